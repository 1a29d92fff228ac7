// The embedded game played headless by the real program: a scripted minute of
// play checked at fixed ticks against reference pictures, the ship following
// the pad, the music in the recording, and the same game booted from a file.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "host/picture.h"
#include "host/wav_file.h"

namespace {

const std::string tests_dir = VORNE_CART_TESTS;

struct Picture {
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    const uint8_t* at(int x, int y) const { return &rgb[size_t(y * width + x) * 3]; }
};

std::string temp_path(const std::string& name) { return ::testing::TempDir() + "vorne_cart_" + name; }

// Runs the program headless; true when it exited 0.
bool run_vorne(const std::string& arguments)
{
    std::string command = std::string("\"") + VORNE_EXE + "\" --headless " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

bool read_picture(const std::string& path, Picture* p)
{
    return picture_read_rgb(path.c_str(), &p->rgb, &p->width, &p->height);
}

// Screenshot of the script at a tick: the picture the program last presented.
Picture play_until(long ticks, const std::string& script, const std::string& name)
{
    Picture p;
    std::string shot = temp_path(name + ".png");
    std::remove(shot.c_str());
    EXPECT_TRUE(run_vorne("--ticks " + std::to_string(ticks) + " --input \"" + script + "\" --screenshot \"" +
                          shot + "\""));
    EXPECT_TRUE(read_picture(shot, &p)) << shot;
    return p;
}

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

// ---------------------------------------------------------------- the music
struct Samples {
    std::vector<double> v;
    uint32_t rate = 0;
};

Samples record(long ticks, const std::string& script, const std::string& name)
{
    Samples s;
    std::string wav = temp_path(name + ".wav");
    EXPECT_TRUE(run_vorne("--ticks " + std::to_string(ticks) + " --input \"" + script + "\" --record-audio \"" + wav +
                          "\""));
    WavData data;
    EXPECT_TRUE(wav_read(wav.c_str(), &data));
    EXPECT_EQ(data.channels, 1);
    EXPECT_EQ(data.bits, 16);
    s.rate = data.rate;
    for (size_t i = 0; i + 1 < data.samples.size(); i += 2) s.v.push_back(int16_t(data.samples[i] | data.samples[i + 1] << 8));
    return s;
}

double rms(const Samples& s, double from, double to)
{
    size_t a = size_t(from * s.rate), b = std::min(s.v.size(), size_t(to * s.rate));
    double sum = 0;
    for (size_t i = a; i < b; i++) sum += s.v[i] * s.v[i];
    return b > a ? std::sqrt(sum / double(b - a)) : 0;
}

// The strongest frequency between lo and hi (0.25 Hz steps) in n samples from start.
double strongest(const Samples& s, size_t start, size_t n, double lo, double hi)
{
    double best = 0, best_f = 0;
    for (double f = lo; f <= hi; f += 0.25) {
        double w = 2 * M_PI * f / s.rate, re = 0, im = 0;
        for (size_t i = 0; i < n && start + i < s.v.size(); i++) {
            double hann = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n));
            re += s.v[start + i] * hann * std::cos(w * double(i));
            im += s.v[start + i] * hann * std::sin(w * double(i));
        }
        if (re * re + im * im > best) {
            best = re * re + im * im;
            best_f = f;
        }
    }
    return best_f;
}

TEST(CartSound, MusicPlaysAndTheTitleTuneOpensOnA4)
{
    Samples s = record(300, tests_dir + "/play.txt", "music");
    ASSERT_EQ(s.rate, 22050u);
    ASSERT_GT(s.v.size(), size_t(19 * s.rate));
    // The title tune from the start, the game's tune after the space tap at tick 20.
    EXPECT_GT(rms(s, 0.5, 1.3), 300.0);
    EXPECT_GT(rms(s, 3.0, 19.0), 300.0);
    // The first note: the lead alone on A4 for 24 frames. FM block 4, frequency
    // number 1083, multiple 1 makes a phase step of 2 x ((1083 x 19) >> 1) << 4 =
    // 329216 per sample with one wave cycle 2^24: 432.7 Hz at 22050 Hz.
    size_t onset = 0;
    while (onset < s.v.size() && std::fabs(s.v[onset]) < 200) onset++;
    ASSERT_LT(onset, s.v.size());
    double f = strongest(s, onset + 600, 4096, 300, 600);
    EXPECT_NEAR(f, 432.7, 3.0);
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
