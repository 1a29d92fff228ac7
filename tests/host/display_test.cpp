// The display layer: palette tables, fills, bitmaps, the RGB565 conversion and
// both ways of getting the screen image onto the device screen.
#include <algorithm>
#include <cstring>
#include "host/display.h"
#include "tests/support/framework.h"

namespace {

constexpr int screen_w = 320, screen_h = 240;

// The tests draw 8-bit palette indices into the back buffer, turn them into 16-bit pixels of the
// screen image through the colour table, and copy that image to the device screen. SetUp() makes
// only the window and its context; display and graphics stay closed, so that a test can first load
// the draw library or arm a failure and then call open_all().
class Display : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        dev_windows_clear();
        dev_set_screen_size(screen_w, screen_h);
        app->display_width = screen_w;
        app->display_height = screen_h;
        app->display_depth = 16;
        ASSERT_TRUE(dev_register_class("APPL", dev_default_window_proc, dev_class_redraw, nullptr));
        platform.window = dev_create_window("APPL", "VORNE", dev_style_visible, 0, 0, screen_w, screen_h, nullptr);
        platform.window_context = dev_window_context(platform.window);
    }
    void TearDown() override
    {
        // The reverse order of open_all(). This also runs after tests that opened nothing, opened
        // only the display or have closed both already, so the two calls must tolerate that.
        GfxShutdown();
        DisplayClose();
        dev_windows_clear();
        dev_set_display_library_present(true);
        FrameworkTest::TearDown();
    }

    // Loads the game display library's entries, as the platform record holds them.
    void load_display_library()
    {
        platform.gx_library = dev_load_library("gx.dll");
        ASSERT_NE(platform.gx_library, nullptr);
        // The indices follow the order of dev_gx_export_names: open, close, begin, suspend,
        // resume, end. GXEndDraw is therefore entry 5, not the neighbour of GXBeginDraw at 2. The
        // casts would hide a swapped pair from the compiler.
        platform.GXOpenDisplay = reinterpret_cast<GxOpenDisplayFn>(dev_library_symbol(platform.gx_library, dev_gx_export_names[0]));
        platform.GXCloseDisplay = reinterpret_cast<GxCloseDisplayFn>(dev_library_symbol(platform.gx_library, dev_gx_export_names[1]));
        platform.GXBeginDraw = reinterpret_cast<GxBeginDrawFn>(dev_library_symbol(platform.gx_library, dev_gx_export_names[2]));
        platform.GXSuspend = reinterpret_cast<GxSuspendFn>(dev_library_symbol(platform.gx_library, dev_gx_export_names[3]));
        platform.GXResume = reinterpret_cast<GxResumeFn>(dev_library_symbol(platform.gx_library, dev_gx_export_names[4]));
        platform.GXEndDraw = reinterpret_cast<GxEndDrawFn>(dev_library_symbol(platform.gx_library, dev_gx_export_names[5]));
    }

    void open_all()
    {
        ASSERT_TRUE(DisplayOpen());
        ASSERT_TRUE(GfxInitialize());
    }

    void install_game_palette()
    {
        uint8_t palette[768];
        build_host_palette(palette);
        GfxSetPalette(palette);
    }

    // A back buffer with a pattern that touches every index.
    void fill_pattern()
    {
        // Since 7 is odd, 256 neighbouring columns run through all 256 indices, so a single row of
        // 320 holds each of them. One pixel to the right changes the index by 7 and one row down
        // by 13, so a copy shifted by a column or a row shows up.
        Bitmap* b = app->gfx.back_buffer;
        for (int y = 0; y < b->height; y++)
            for (int x = 0; x < b->width; x++) b->pixels[y * b->width + x] = uint8_t(x * 7 + y * 13);
    }

    // Repeats the formula of fill_pattern(), so the two must change together. Pixel (9, 5) has
    // index 63 + 65 = 128; (20, 30) gives 530, which wraps to 18. It reads the live colour table:
    // call it after the palette is set and before GfxShutdown().
    uint16_t expected(int x, int y) const { return app->gfx.colour_table[uint8_t(x * 7 + y * 13)]; }
};

TEST_F(Display, NearestColorPinsBlackAndWhiteAndBreaksTiesUpward)
{
    open_all();
    uint8_t palette[768] = {};
    for (int i = 0; i < 256; i++) palette[i * 3] = uint8_t(i);   // a red ramp
    palette[3 * 3 + 0] = 10, palette[3 * 3 + 1] = 20, palette[3 * 3 + 2] = 30;
    palette[7 * 3 + 0] = 10, palette[7 * 3 + 1] = 20, palette[7 * 3 + 2] = 30;
    GfxSetPalette(palette);
    // Entry 0 of this palette is exact black, yet black gives 255; white gives 0 although that
    // entry is as far from it as a colour can be.
    EXPECT_EQ(GfxNearestColor(0, 0, 0), 255);        // whatever the palette holds
    EXPECT_EQ(GfxNearestColor(255, 255, 255), 0);
    EXPECT_EQ(GfxNearestColor(10, 20, 30), 7);       // entries 3 and 7 tie: the higher wins
    EXPECT_EQ(GfxNearestColor(200, 0, 0), 200);      // the ramp's exact entry
}

TEST_F(Display, NearestColorWithoutPaletteIsZero)
{
    EXPECT_EQ(GfxNearestColor(10, 20, 30), 0);
    EXPECT_EQ(GfxNearestColor(0, 0, 0), 255);
}

TEST_F(Display, ColourTableUnderTheGamePalette)
{
    open_all();
    install_game_palette();
    // Three cases fill one bit field of the index each: 0xE0 gives full red, 0x1C full green, 0x03
    // full blue. 0x49 sets a part of all three; its 0x4A4A unpacks to red 9, green 18 and blue 10.
    const struct {
        int index;
        uint16_t rgb565;
    } cases[] = {{0x00, 0x0000}, {0xE0, 0xF800}, {0x1C, 0x07E0}, {0x03, 0x001F}, {0x49, 0x4A4A}, {0xFF, 0xFFFF}};
    for (const auto& c : cases) EXPECT_EQ(app->gfx.colour_table[c.index], c.rgb565) << std::hex << c.index;
}

TEST_F(Display, FillRectClipsToTheTarget)
{
    open_all();
    Bitmap* b = app->gfx.back_buffer;
    std::memset(b->pixels, 0, size_t(b->width) * b->height);
    // Spans -10 to 9 in both directions, so a 10 x 10 square is left: the 100 pixels counted
    // below.
    GfxRect corner{-10, -10, 20, 20};
    GfxFillRect(&corner, 9);
    // Starts in the first column past the right edge. Without clipping, column 320 of a row is
    // column 0 of the next, and index 5 would turn up there.
    GfxRect outside{screen_w, 0, 30, 30};
    GfxFillRect(&outside, 5);
    int filled = 0;
    for (int y = 0; y < b->height; y++)
        for (int x = 0; x < b->width; x++)
            if (b->pixels[y * b->width + x]) {
                filled++;
                EXPECT_TRUE(x < 10 && y < 10 && b->pixels[y * b->width + x] == 9) << x << "," << y;
            }
    EXPECT_EQ(filled, 100);
}

TEST_F(Display, ClearScreenFillsWithTheIndexOfWhite)
{
    open_all();
    install_game_palette();
    std::memset(app->gfx.back_buffer->pixels, 0x77, size_t(screen_w) * screen_h);
    GfxClearScreen();
    // White is pinned to index 0, which the game's palette shows as black.
    for (int i = 0; i < screen_w * screen_h; i++) ASSERT_EQ(app->gfx.back_buffer->pixels[i], 0) << i;
}

TEST_F(Display, BitmapsOwnOrBorrowTheirPixels)
{
    open_all();
    uint16_t before = app->mem_count;
    // Makes the nth allocation from here on fail, once: the creation after the two failures
    // succeeds without the counter being reset.
    dev_heap_fail_at(1);
    EXPECT_EQ(GfxCreateBitmap(240, 320), nullptr);
    EXPECT_EQ(dev_heap_last_request(), 76800u);   // the pixels come first: 240 x 320 bytes
    dev_heap_fail_at(2);
    EXPECT_EQ(GfxCreateBitmap(240, 320), nullptr);   // no record: the pixels go again
    EXPECT_EQ(app->mem_count, before);
    Bitmap* b = GfxCreateBitmap(240, 320);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->owned, 1);
    EXPECT_EQ(app->mem_count, before + 2);
    GfxDestroyBitmap(b);
    EXPECT_EQ(app->mem_count, before);

    uint8_t own[16];
    Bitmap* wrapped = GfxWrapBitmap(4, 4, own);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->owned, 0);
    GfxDestroyBitmap(wrapped);                    // frees the record, not our array
    EXPECT_EQ(app->mem_count, before);
    EXPECT_EQ(GfxWrapBitmap(4, 4, nullptr), nullptr);
    GfxDestroyBitmap(nullptr);
}

TEST_F(Display, SetTargetIgnoresNullAndInfoFillsWhatIsAsked)
{
    open_all();
    Bitmap* target = GfxGetTarget();
    ASSERT_EQ(target, app->gfx.back_buffer);
    GfxSetTarget(nullptr);
    EXPECT_EQ(GfxGetTarget(), target);
    uint8_t* pixels = nullptr;
    int16_t width = 0;
    GfxGetBitmapInfo(target, &pixels, &width, nullptr);
    EXPECT_EQ(pixels, target->pixels);
    EXPECT_EQ(width, screen_w);
    EXPECT_EQ(app->gfx.clip_rect.width, screen_w);
    EXPECT_EQ(app->gfx.clip_rect.height, screen_h);
}

TEST_F(Display, OpenMakesAWhiteTopDownScreenImage)
{
    ASSERT_TRUE(DisplayOpen());
    const DevBitmapHeader& h = platform.bitmap_header;
    EXPECT_EQ(h.size, 40u);
    EXPECT_EQ(h.width, screen_w);
    // A negative height means the rows are stored from the top down, so pixel (x, y) lies at y *
    // width + x, the way the tests index the image.
    EXPECT_EQ(h.height, -screen_h);
    EXPECT_EQ(h.bit_count, 16);
    EXPECT_EQ(h.compression, 3u);
    EXPECT_EQ(h.size_image, uint32_t(screen_h * screen_w * 2));
    EXPECT_EQ(h.masks[0], 0xF800u);
    EXPECT_EQ(h.masks[1], 0x07E0u);
    EXPECT_EQ(h.masks[2], 0x001Fu);
    ASSERT_NE(platform.screen_pixels, nullptr);
    for (int i = 0; i < screen_w * screen_h; i++) ASSERT_EQ(platform.screen_pixels[i], 0xFFFF) << i;
}

TEST_F(Display, OpenFailsCleanlyWithoutItsPlatformObjects)
{
    for (bool context : {true, false}) {
        // Exactly one of the two flags is set in each round. Whichever object cannot be made, all
        // three pointers must be null again, with nothing left half open.
        dev_graphics_fail_next(context, !context);
        long heap_before = dev_heap_allocations();
        EXPECT_FALSE(DisplayOpen()) << context;
        EXPECT_EQ(platform.memory_context, nullptr);
        EXPECT_EQ(platform.screen_image, nullptr);
        EXPECT_EQ(platform.screen_pixels, nullptr);
        (void)heap_before;
    }
    // A failing heap inside the section's creation gives the same.
    dev_heap_fail_at(2);
    EXPECT_FALSE(DisplayOpen());
    EXPECT_EQ(platform.memory_context, nullptr);
}

TEST_F(Display, InitializeFailsCleanlyOnEachAllocation)
{
    ASSERT_TRUE(DisplayOpen());
    uint16_t before = app->mem_count;
    // Pixels, bitmap record, palette, scratch, colour and pair tables, the rows shown.
    for (int nth = 1; nth <= 7; nth++) {
        dev_heap_fail_at(nth);
        EXPECT_FALSE(GfxInitialize()) << nth;
        EXPECT_EQ(app->gfx.back_buffer, nullptr);
        EXPECT_EQ(app->gfx.shown, nullptr);
        EXPECT_EQ(app->gfx.palette, nullptr);
        EXPECT_EQ(app->gfx.colour_table, nullptr);
        EXPECT_EQ(app->gfx.pair_table, nullptr);
        EXPECT_EQ(app->gfx.present_converter, nullptr);
        EXPECT_EQ(app->mem_count, before) << nth;
    }
    dev_heap_fail_at(0);
    EXPECT_TRUE(GfxInitialize());
}

TEST_F(Display, ConvertClipsNegativeDestinations)
{
    open_all();
    install_game_palette();
    fill_pattern();
    const struct {
        int dx, dy;
    } cases[] = {{-5, 0}, {0, -3}, {-7, -9}, {3, 2}};
    for (const auto& c : cases) {
        std::memset(platform.screen_pixels, 0, size_t(screen_w) * screen_h * 2);
        GfxRect all{0, 0, screen_w, screen_h};
        GfxConvert16(app->gfx.back_buffer, &all, c.dx, c.dy);
        // For (-7, -9) the copy starts at source (7, 9) and screen (0, 0) and is 313 x 231 pixels,
        // ending at screen (312, 230). For (3, 2) it starts at source (0, 0) and is 317 x 238,
        // ending in the screen's last pixel.
        int sx = c.dx < 0 ? -c.dx : 0, sy = c.dy < 0 ? -c.dy : 0;   // the source start
        int ox = c.dx > 0 ? c.dx : 0, oy = c.dy > 0 ? c.dy : 0;     // the screen start
        EXPECT_EQ(platform.screen_pixels[oy * screen_w + ox], expected(sx, sy)) << c.dx << "," << c.dy;
        // The copy stops at whichever edge comes first, the source's or the screen's.
        int w = std::min(screen_w - sx, screen_w - ox), h = std::min(screen_h - sy, screen_h - oy);
        int last = (oy + h - 1) * screen_w + ox + w - 1;
        EXPECT_EQ(platform.screen_pixels[last], expected(sx + w - 1, sy + h - 1));
        // When the copy reaches the right edge, last + 1 is no longer the neighbour in that row,
        // and for (3, 2) it lies past the end of the image.
        if (ox + w < screen_w) {
            EXPECT_EQ(platform.screen_pixels[last + 1], 0);
        }
        if (ox > 0) {
            EXPECT_EQ(platform.screen_pixels[oy * screen_w + ox - 1], 0);
        }
    }
}

TEST_F(Display, ConvertMatchesTheTableAtEveryAlignment)
{
    open_all();
    install_game_palette();
    fill_pattern();
    // Start columns and widths that enter the eight-pixel steps at different
    // points, or never, and leave tails of every length.
    for (int x0 = 0; x0 < 8; x0++) {
        for (int width : {1, 3, 8, 9, 15, 16, 17, 33}) {
            for (int dx : {0, 1, 2, 6}) {
                std::memset(platform.screen_pixels, 0, size_t(screen_w) * screen_h * 2);
                // Source rows 4 and 5 go to screen rows 1 and 2. With x0 = 3, width = 17 and dx =
                // 2, screen column 2 shows source column 3, and column 19 must stay 0.
                GfxRect area{int16_t(x0), 4, int16_t(width), 2};
                GfxConvert16(app->gfx.back_buffer, &area, dx, 1);
                for (int y = 0; y < 2; y++) {
                    for (int x = 0; x < width; x++)
                        ASSERT_EQ(platform.screen_pixels[(1 + y) * screen_w + dx + x], expected(x0 + x, 4 + y))
                            << x0 << " " << width << " " << dx << " " << x;
                    ASSERT_EQ(platform.screen_pixels[(1 + y) * screen_w + dx + width], 0);
                }
            }
        }
    }
}

// Whatever the palette, the screen shows each pixel's entry of the colour
// table: the game's palette (which converts by the pixels' two halves), the
// same with one entry changed (which no longer splits so, and must not be
// converted as if it did) and a grey ramp.
TEST_F(Display, ConvertMatchesTheTableUnderEveryPalette)
{
    open_all();
    fill_pattern();
    const struct {
        const char* name;
        void (*make)(uint8_t* palette);
    } cases[] = {
        {"the game's", [](uint8_t*) {}},
        {"the game's but one entry",
         [](uint8_t* palette) {
             palette[0x49 * 3] = 200;
             palette[0x49 * 3 + 2] = 7;
         }},
        {"a grey ramp",
         [](uint8_t* palette) {
             for (int i = 0; i < 768; i++) palette[i] = uint8_t(i / 3);
         }},
    };
    for (const auto& c : cases) {
        uint8_t palette[768];
        build_host_palette(palette);
        c.make(palette);
        GfxSetPalette(palette);
        std::memset(platform.screen_pixels, 0, size_t(screen_w) * screen_h * 2);
        GfxRect all{0, 0, screen_w, screen_h};
        GfxConvert16(app->gfx.back_buffer, &all, 0, 0);
        for (int y = 0; y < screen_h; y++)
            for (int x = 0; x < screen_w; x++)
                ASSERT_EQ(platform.screen_pixels[y * screen_w + x], expected(x, y)) << c.name << " " << x << "," << y;
    }
}

// Presenting again converts only the rows that changed; whatever else changed
// what the screen image should show (a row, the palette, a convert of another
// area) still shows in full on the next present.
TEST_F(Display, PresentingAgainShowsEveryChangeWhateverItsKind)
{
    open_all();
    install_game_palette();
    fill_pattern();
    Bitmap* b = app->gfx.back_buffer;
    auto shows_the_back_buffer = [&] {
        for (int y = 0; y < screen_h; y++)
            for (int x = 0; x < screen_w; x++)
                if (platform.screen_pixels[y * screen_w + x] != app->gfx.colour_table[b->pixels[y * screen_w + x]])
                    return ::testing::AssertionFailure() << "pixel " << x << "," << y;
        return ::testing::AssertionSuccess();
    };
    GfxPresentScreen();
    ASSERT_TRUE(shows_the_back_buffer());
    const struct {
        const char* change;
        void (*make)(Bitmap* b);
    } cases[] = {
        {"one pixel of a row", [](Bitmap* b) { b->pixels[7 * screen_w + 300] ^= 0x55; }},
        {"the last row", [](Bitmap* b) { std::memset(b->pixels + (screen_h - 1) * screen_w, 0x1C, screen_w); }},
        {"the palette",
         [](Bitmap*) {
             uint8_t palette[768];
             for (int i = 0; i < 768; i++) palette[i] = uint8_t(255 - i / 3);
             GfxSetPalette(palette);
         }},
        {"a convert of another area",
         [](Bitmap* b) {
             GfxRect corner{0, 0, 16, 16};
             GfxConvert16(b, &corner, 100, 50);
         }},
        {"nothing", [](Bitmap*) {}},
    };
    for (const auto& c : cases) {
        c.make(b);
        GfxPresentScreen();
        EXPECT_TRUE(shows_the_back_buffer()) << c.change;
    }
}

// A screen whose rows are not a whole number of the converter's steps: a
// change anywhere in a row, its last few pixels too, shows on the next present.
TEST_F(Display, PresentingAgainShowsAChangeAnywhereInARow)
{
    constexpr int w = 330, h = 6;
    dev_set_screen_size(w, h);
    app->display_width = w;
    app->display_height = h;
    open_all();
    install_game_palette();
    fill_pattern();
    Bitmap* b = app->gfx.back_buffer;
    GfxPresentScreen();
    for (int column : {0, 31, 32, 200, 319, 320, 325, 329}) {
        b->pixels[3 * w + column] ^= 0x5A;
        GfxPresentScreen();
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                ASSERT_EQ(platform.screen_pixels[y * w + x], app->gfx.colour_table[b->pixels[y * w + x]])
                    << "column " << column << ": pixel " << x << "," << y;
    }
}

TEST_F(Display, BothFlushPathsShowTheSameScreen)
{
    std::vector<uint16_t> shown[2];
    uint16_t pixel_9_5 = 0;
    for (int path = 0; path < 2; path++) {
        if (path == 0) load_display_library();
        open_all();
        install_game_palette();
        fill_pattern();
        std::memset(dev_screen_pixels(), 0, size_t(screen_w) * screen_h * 2);
        GfxPresentScreen();
        shown[path].assign(dev_screen_pixels(), dev_screen_pixels() + screen_w * screen_h);
        pixel_9_5 = expected(9, 5);
        GfxShutdown();
        DisplayClose();
        if (platform.gx_library) dev_free_library(platform.gx_library);
        // Clears gx_library and the six entry pointers in one go, which relies on their lying one
        // after another in the platform record. A stale entry would send the second round down the
        // first path again.
        std::memset(&platform.gx_library, 0, sizeof(void*) * 7);
    }
    EXPECT_EQ(shown[0], shown[1]);
    EXPECT_EQ(shown[0][5 * screen_w + 9], pixel_9_5);
}

TEST_F(Display, WindowCopyPathWhenTheDrawEntryIsMissing)
{
    load_display_library();
    platform.GXBeginDraw = nullptr;   // only one of the pair: the window copy takes over
    open_all();
    install_game_palette();
    fill_pattern();
    std::memset(dev_screen_pixels(), 0, size_t(screen_w) * screen_h * 2);
    GfxPresentScreen();
    EXPECT_EQ(dev_screen_pixels()[7 * screen_w + 3], expected(3, 7));
}

TEST_F(Display, SuspendedDisplayMemoryIsLeftAlone)
{
    load_display_library();
    open_all();
    install_game_palette();
    fill_pattern();
    std::memset(dev_screen_pixels(), 0, size_t(screen_w) * screen_h * 2);
    platform.GXSuspend();
    // Still converts the back buffer into the screen image; just the copy to the display memory is
    // left out. That is why GfxRepaint() finds the picture ready after the resume.
    GfxPresentScreen();
    EXPECT_EQ(dev_screen_pixels()[0], 0);
    platform.GXResume();
    GfxRepaint();   // the screen image again, without converting
    EXPECT_EQ(dev_screen_pixels()[7 * screen_w + 3], expected(3, 7));
}

// A present copies only the rows it converted into the display memory; one
// the display missed while suspended leaves its rows to the next present.
TEST_F(Display, APresentMissedWhileSuspendedShowsAtTheNext)
{
    load_display_library();
    open_all();
    install_game_palette();
    fill_pattern();
    Bitmap* b = app->gfx.back_buffer;
    GfxPresentScreen();
    std::memset(b->pixels + 7 * screen_w, 0xE0, screen_w);
    platform.GXSuspend();
    GfxPresentScreen();
    EXPECT_NE(dev_screen_pixels()[7 * screen_w + 3], 0xF800);
    platform.GXResume();
    GfxPresentScreen();   // the back buffer has not changed since the missed one
    for (int y = 0; y < screen_h; y++)
        for (int x = 0; x < screen_w; x++)
            ASSERT_EQ(dev_screen_pixels()[y * screen_w + x], app->gfx.colour_table[b->pixels[y * screen_w + x]])
                << x << "," << y;
    EXPECT_EQ(dev_screen_pixels()[7 * screen_w + 3], 0xF800);   // red, from 0xE0
}

TEST_F(Display, FlushClipsItsRectangleToTheScreen)
{
    open_all();
    install_game_palette();
    fill_pattern();
    GfxRect all{0, 0, screen_w, screen_h};
    GfxConvert16(app->gfx.back_buffer, &all, 0, 0);
    std::memset(dev_screen_pixels(), 0, size_t(screen_w) * screen_h * 2);
    // Starts at (316, 238), so 4 x 2 of its 50 x 50 pixels are on the screen. Row 237, just above,
    // must stay untouched.
    GfxRect overhang{int16_t(screen_w - 4), int16_t(screen_h - 2), 50, 50};
    DisplayFlush(&overhang);
    EXPECT_EQ(dev_screen_pixels()[(screen_h - 1) * screen_w + screen_w - 1], expected(screen_w - 1, screen_h - 1));
    EXPECT_EQ(dev_screen_pixels()[(screen_h - 3) * screen_w + screen_w - 1], 0);
    GfxRect left_of{-8, 0, 10, 1};
    DisplayFlush(&left_of);   // only its two visible columns
    EXPECT_EQ(dev_screen_pixels()[1], expected(1, 0));
    EXPECT_EQ(dev_screen_pixels()[2], 0);
}

}  // namespace
