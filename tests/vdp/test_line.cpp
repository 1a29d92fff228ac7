// Line composition: layer order, display enable, backdrop, the picture's placement
// on surfaces of any size.
#include "tests/vdp/vdp_fixture.h"

class VdpLine : public PatternFixture {};

TEST_F(VdpLine, SevenLayersInTheirOrder)
{
    // Solid tiles: plane B low 1, plane B high 2, plane A low 3, plane A high 4,
    // sprite low 5, sprite high 6. Cell c of row 0 gets combination c of
    // B (none, low, high) x A (none, low, high) x sprites (none, low, high, both).
    for (int t = 1; t <= 6; t++) solid_tile(16 + t, static_cast<uint8_t>(t));
    reg(16, 0x01);   // 64-cell rows hold all 36 combinations
    struct Combo {
        int b, a, s;
    };
    std::vector<Combo> combos;
    for (int b = 0; b < 3; b++)
        for (int a = 0; a < 3; a++)
            for (int s = 0; s < 4; s++) combos.push_back({b, a, s});
    int next_sprite = 0;
    auto add_sprite = [&](int x, uint16_t pattern) {
        sprite(next_sprite, 0, 1, 1, next_sprite + 1, pattern, x);
        next_sprite++;
    };
    for (size_t c = 0; c < combos.size(); c++) {
        const Combo& k = combos[c];
        uint32_t offset = uint32_t(2 * c);
        if (k.b) poke(plane_b_at + offset, static_cast<uint16_t>((k.b == 2 ? 0x8000 : 0) | (16 + k.b)));
        if (k.a) poke(plane_a_at + offset, static_cast<uint16_t>((k.a == 2 ? 0x8000 : 0) | (18 + k.a)));
        if (k.s & 1) add_sprite(int(8 * c), 16 + 5);
        if (k.s & 2) add_sprite(int(8 * c), 0x8000 | (16 + 6));
    }
    sprite(next_sprite - 1, 0, 1, 1, 0, peek(sprites_at + 8 * uint32_t(next_sprite - 1) + 4),
           peek(sprites_at + 8 * uint32_t(next_sprite - 1) + 6) - 128);   // end the chain
    vdp_render_line(0);
    for (size_t c = 0; c < combos.size(); c++) {
        const Combo& k = combos[c];
        // Front to back: high sprite, high A, high B, low sprite, low A, low B, backdrop.
        int want = 0;
        if (k.s & 2) want = 6;
        else if (k.a == 2) want = 4;
        else if (k.b == 2) want = 2;
        else if (k.s & 1) want = 5;
        else if (k.a == 1) want = 3;
        else if (k.b == 1) want = 1;
        for (int x = 0; x < 8; x++)
            EXPECT_EQ(line_pixels()[8 * c + x], colour(want)) << "B " << k.b << " A " << k.a << " sprites " << k.s;
    }
}

TEST_F(VdpLine, DisabledDisplayShowsOnlyTheBackdrop)
{
    PlanePattern p{32, 32, 0, 0x8000};
    fill_plane(plane_a_at, p);
    fill_plane(plane_b_at, p);
    sprite(0, 0, 4, 4, 0, 0x8001, 0);
    reg(1, 0x04);
    reg(7, 0x25);   // palette line 2, colour 5
    render_all();
    auto expect = [](int, int) { return colour(37); };
    EXPECT_EQ(first_mismatch(*this, machine.framebuffer, machine.pitch, expect), "");
}

TEST_F(VdpLine, BackdropShowsThroughTransparentPixels)
{
    reg(7, 0x3F);
    vdp_render_line(0);
    for (int x = 0; x < 320; x++) EXPECT_EQ(line_pixels()[x], colour(63)) << x;
}

TEST_F(VdpLine, PlacementOn320By240)
{
    struct Case {
        uint8_t reg12;
        int first_col, last_col;
    };
    const Case cases[] = {{0x81, 0, 319}, {0x80, 32, 287}};
    PlanePattern p{32, 32, 0, 0};
    fill_plane(plane_a_at, p);
    for (const Case& c : cases) {
        set_surface(320, 240);
        reg(12, c.reg12);
        render_all();
        for (int y = 0; y < 240; y++) {
            for (int x = 0; x < 320; x++) {
                bool inside = y >= 8 && y < 232 && x >= c.first_col && x <= c.last_col;
                uint8_t want = inside ? pattern_pixel(p, (x - c.first_col) & 255, y - 8) : 0xEE;
                ASSERT_EQ(surface_at(x, y), want) << "register 12 " << int(c.reg12) << " at " << x << "," << y;
            }
        }
        EXPECT_TRUE(guards_untouched());
    }
}

// On a surface narrower or lower than the picture each line keeps to its own row:
// the picture stays centred and loses its edges, and lines without a row are
// dropped. Each case gives the row of line 0 and the console pixel shown in the
// first written column of every row.
TEST_F(VdpLine, NarrowAndLowSurfacesClipEachLineToItsRow)
{
    struct Case {
        int w, h;
        uint8_t reg12;
        int row_of_line0, first_col, first_pixel, columns;
    };
    const Case cases[] = {
        {240, 320, 0x81, 48, 0, 40, 240},    // 40 pixels lost on each side
        {240, 320, 0x80, 48, 0, 8, 240},     // 256 wide: 8 lost on each side
        {256, 224, 0x81, 0, 0, 32, 256},
        {256, 224, 0x80, 0, 0, 0, 256},      // the narrow picture fills the row exactly
        {200, 100, 0x81, -62, 0, 60, 200},   // lower than the picture: lines 62 to 161 show
        {200, 100, 0x80, -62, 0, 28, 200},
        {64, 16, 0x81, -104, 0, 128, 64},
        {300, 224, 0x80, 0, 22, 0, 256},     // narrower than 320 but wide enough for 256
    };
    PlanePattern p{32, 32, 4, 0};
    fill_plane(plane_a_at, p);
    for (const Case& c : cases) {
        set_surface(c.w, c.h);
        reg(12, c.reg12);
        render_all();
        EXPECT_TRUE(guards_untouched()) << c.w << " x " << c.h;
        for (int y = 0; y < c.h; y++) {
            int line = y - c.row_of_line0;
            for (int x = 0; x < c.w; x++) {
                bool inside = line >= 0 && line < 224 && x >= c.first_col && x < c.first_col + c.columns;
                uint8_t want = inside ? pattern_pixel(p, (c.first_pixel + x - c.first_col) & 255, line) : 0xEE;
                ASSERT_EQ(surface_at(x, y), want) << c.w << " x " << c.h << " register 12 " << int(c.reg12)
                                                  << " at " << x << "," << y;
            }
        }
    }
}
