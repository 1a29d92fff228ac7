// Text over the picture: where the box goes, what it holds, how long it stays,
// and that the game's own surface never keeps it.
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include "host/display.h"
#include "host/overlay.h"

namespace {

constexpr uint8_t game_colour = 0x1C;   // a green the box never uses

struct Surface {
    std::vector<uint8_t> pixels;
    Bitmap bitmap;
    Surface(int w, int h) : pixels(size_t(w * h), game_colour), bitmap{int16_t(w), int16_t(h), pixels.data(), 0} {}
    // The rows and columns that the text changed: the box's bounds.
    void bounds(int* left, int* top, int* right, int* bottom) const
    {
        *left = bitmap.width, *top = bitmap.height, *right = -1, *bottom = -1;
        for (int y = 0; y < bitmap.height; y++)
            for (int x = 0; x < bitmap.width; x++)
                if (pixels[size_t(y * bitmap.width + x)] != game_colour) {
                    *left = std::min(*left, x), *right = std::max(*right, x);
                    *top = std::min(*top, y), *bottom = std::max(*bottom, y);
                }
    }
    long count(uint8_t colour) const { return long(std::count(pixels.begin(), pixels.end(), colour)); }
};

// Every letter is five by seven with a gap of one, inside a margin of three:
// a line of n letters makes a box 6n - 1 + 6 wide and 7 + 6 high.
TEST(Overlay, ALineSitsCentredInABoxNearTheBottom)
{
    Surface s(320, 240);
    overlay_draw(&s.bitmap, "Saved to slot 3", OverlayPlace::bottom);
    int left, top, right, bottom;
    s.bounds(&left, &top, &right, &bottom);
    int width = 15 * 6 - 1 + 6, height = 7 + 6;
    EXPECT_EQ(right - left + 1, width);
    EXPECT_EQ(bottom - top + 1, height);
    EXPECT_EQ(left, (320 - width) / 2);
    EXPECT_EQ(bottom, 240 - 16 - 1);
    EXPECT_GT(s.count(0xFF), 15 * 5);   // every letter left some ink
    EXPECT_GT(s.count(0x00), 0);
}

// Letters are capitals whichever way they were written, and signs without a
// glyph of their own are shown as a question mark.
TEST(Overlay, SmallLettersLookLikeCapitals)
{
    Surface lower(320, 240), upper(320, 240), unknown(320, 240), question(320, 240);
    overlay_draw(&lower.bitmap, "slot 4 is empty", OverlayPlace::middle);
    overlay_draw(&upper.bitmap, "SLOT 4 IS EMPTY", OverlayPlace::middle);
    EXPECT_EQ(lower.pixels, upper.pixels);
    overlay_draw(&unknown.bitmap, "a~b", OverlayPlace::middle);
    overlay_draw(&question.bitmap, "a?b", OverlayPlace::middle);
    EXPECT_EQ(unknown.pixels, question.pixels);
}

// A message wider than the screen goes on over as many lines as it needs,
// broken at spaces, and none of it runs past the edges.
TEST(Overlay, LongTextWrapsAtSpacesWithinTheScreen)
{
    const struct {
        int width;
        const char* text;
        int lines;
    } cases[] = {
        {320, "Slot 3: this state was made by a newer version of Vorne", 2},
        {160, "Slot 3: this state was made by a newer version of Vorne", 3},
        {320, "Loaded slot 3", 1},
        {64, "abcdefghijklmnopqrstuvwxyz", 3},   // one word longer than a line is cut
    };
    for (const auto& c : cases) {
        Surface s(c.width, 240);
        overlay_draw(&s.bitmap, c.text, OverlayPlace::middle);
        int left, top, right, bottom;
        s.bounds(&left, &top, &right, &bottom);
        EXPECT_EQ(bottom - top + 1, c.lines * 9 - 2 + 6) << c.text << " at " << c.width;
        EXPECT_GE(left, 0) << c.text;
        EXPECT_LT(right, c.width) << c.text;
    }
}

TEST(Overlay, NothingIsDrawnWithoutTextOrRoom)
{
    Surface s(320, 240), narrow(8, 240);
    overlay_draw(&s.bitmap, "", OverlayPlace::bottom);
    overlay_draw(&s.bitmap, "   ", OverlayPlace::bottom);
    overlay_draw(&narrow.bitmap, "Saved", OverlayPlace::bottom);
    EXPECT_EQ(s.count(game_colour), 320 * 240);
    EXPECT_EQ(narrow.count(game_colour), 8 * 240);
    overlay_draw(nullptr, "Saved", OverlayPlace::bottom);
}

}
