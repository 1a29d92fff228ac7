// The embedded game played headless by the real program: a scripted minute of
// play checked at fixed ticks against reference pictures, the ship following
// the pad, and the same game booted from a file.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "tests/cart/cart_run.h"

namespace {

// The number of pixels that differ, and the first one.
long differing_pixels(const Picture& a, const Picture& b, std::string* first)
{
    if (a.width != b.width || a.height != b.height) return -1;
    long count = 0;
    for (int y = 0; y < a.height; y++) {
        for (int x = 0; x < a.width; x++) {
            const uint8_t *p = a.at(x, y), *q = b.at(x, y);
            if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) {
                if (!count++) *first = std::to_string(x) + "," + std::to_string(y);
            }
        }
    }
    return count;
}

// Setting VORNE_UPDATE_CART_PICTURES writes the pictures instead of comparing
// (for when the game itself changes); the test then fails so it is never left on.
bool updating() { return std::getenv("VORNE_UPDATE_CART_PICTURES") != nullptr; }

void copy_file(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
}

// ---------------------------------------------------------------- the scripted minute
struct Checkpoint {
    long tick;
    const char* what;
};
const Checkpoint checkpoints[] = {
    {18, "title"},       // the title with its circling shards, before the space tap at 20
    {120, "play"},       // the game under way after the ship's first moves
    {300, "collected"},  // shards gathered: the score has moved
    {450, "hit"},        // after an ember struck the ship: one life fewer
    {520, "paused"},     // a touch on the upper half paused the game
    {600, "resumed"},    // and another went on
    {900, "minute"},     // a minute in
};

class ScriptedMinute : public ::testing::TestWithParam<Checkpoint> {};

TEST_P(ScriptedMinute, ScreenMatchesItsPicture)
{
    const Checkpoint& c = GetParam();
    std::string name = std::string("tick") + std::to_string(c.tick) + "_" + c.what;
    Picture shot = play_until(c.tick, tests_dir + "/play.txt", name);
    std::string reference = tests_dir + "/pictures/" + name + ".png";
    if (updating()) {
        copy_file(temp_path(name + ".png"), reference);
        FAIL() << "wrote " << reference;
    }
    Picture expected;
    ASSERT_TRUE(read_picture(reference, &expected)) << reference;
    std::string first;
    EXPECT_EQ(differing_pixels(shot, expected, &first), 0) << c.what << ": first difference at " << first;
}

INSTANTIATE_TEST_SUITE_P(Cart, ScriptedMinute, ::testing::ValuesIn(checkpoints),
                         [](const ::testing::TestParamInfo<Checkpoint>& info) {
                             return std::string("Tick") + std::to_string(info.param.tick);
                         });

// ---------------------------------------------------------------- the pad moves the ship
// Below the status bar (whose life icons share the colour) the ship is the only
// thing in its canopy colour; the top-left corner of that colour says where it is.
bool find_ship(const Picture& p, int* x, int* y)
{
    constexpr int below_status_bar = 8 + 16;
    int left = p.width, top = p.height, count = 0;
    for (int j = below_status_bar; j < p.height; j++) {
        for (int i = 0; i < p.width; i++) {
            const uint8_t* c = p.at(i, j);
            if (c[0] == 222 && c[1] == 182 && c[2] == 0) { // the canopy, colour (6, 5, 0) of the ship's palette
                left = std::min(left, i);
                top = std::min(top, j);
                count++;
            }
        }
    }
    *x = left;
    *y = top;
    return count > 0;
}

TEST(CartPad, DirectionsMoveTheShip)
{
    // Begin, wait until the new ship stops blinking, hold right for 8 ticks,
    // later down for 4; each picture is taken while the ship stands still.
    std::string script = temp_path("moves.txt");
    std::ofstream(script) << "20 tap space\n50 press right\n58 release right\n62 press down\n66 release down\n";
    int x0, y0, x1, y1, x2, y2;
    ASSERT_TRUE(find_ship(play_until(50, script, "moves_a"), &x0, &y0));
    ASSERT_TRUE(find_ship(play_until(62, script, "moves_b"), &x1, &y1));
    ASSERT_TRUE(find_ship(play_until(74, script, "moves_c"), &x2, &y2));
    // Two pixels a frame, four frames a tick: 8 ticks right is 64 pixels, 4 down 32.
    EXPECT_EQ(x1 - x0, 64);
    EXPECT_EQ(y1, y0);
    EXPECT_EQ(x2, x1);
    EXPECT_EQ(y2 - y1, 32);
}

// ---------------------------------------------------------------- --cart
TEST(CartFile, ACartridgeFileReplacesTheBuiltInGame)
{
    // The built image with its title word changed: the picture must follow the file.
    std::ifstream in(VORNE_CART_IMAGE, std::ios::binary);
    std::vector<char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(image.size(), 0x80000u);
    const std::string word("STARFALL\0", 9);
    auto at = std::search(image.begin(), image.end(), word.begin(), word.end());
    ASSERT_NE(at, image.end());
    std::copy_n("STARWALL", 8, at);
    std::string file = temp_path("patched.bin");
    std::ofstream(file, std::ios::binary).write(image.data(), std::streamsize(image.size()));

    std::string shot = temp_path("patched.png");
    std::string script = temp_path("idle.txt");
    std::ofstream(script) << "# nothing pressed\n";
    ASSERT_TRUE(run_vorne("--cart \"" + file + "\" --ticks 18 --input \"" + script + "\" --screenshot \"" + shot + "\""));
    Picture patched, title;
    ASSERT_TRUE(read_picture(shot, &patched));
    ASSERT_TRUE(read_picture(tests_dir + "/pictures/tick18_title.png", &title));
    // The 2x letters sit on plane rows 5 and 6: screen lines 40 to 55, 8 lines
    // lower on the 240-line device screen. Only there may the two pictures differ.
    long inside = 0, outside = 0;
    for (int y = 0; y < title.height; y++) {
        for (int x = 0; x < title.width; x++) {
            const uint8_t *p = patched.at(x, y), *q = title.at(x, y);
            bool same = p[0] == q[0] && p[1] == q[1] && p[2] == q[2];
            if (!same) (y >= 48 && y < 64 ? inside : outside)++;
        }
    }
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
}

TEST(CartFile, AMissingCartridgeFileIsRefused)
{
    EXPECT_FALSE(run_vorne("--cart \"" + temp_path("no_such_cart.bin") + "\" --ticks 1"));
}

} // namespace
