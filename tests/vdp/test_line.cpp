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

// On a surface narrower or lower than the picture, each line's run starts where the
// centred placement puts it and runs on across rows; what falls outside the surface's
// pixel block is cut off.
TEST_F(VdpLine, RunsAreClippedToTheSurfaceBlock)
{
    struct Case {
        int w, h;
        uint8_t reg12;
    };
    const Case cases[] = {{240, 320, 0x80}, {240, 320, 0x81}, {200, 100, 0x81}, {200, 100, 0x80}, {64, 16, 0x81}};
    PlanePattern p{32, 32, 4, 0};
    fill_plane(plane_a_at, p);
    for (const Case& c : cases) {
        set_surface(c.w, c.h);
        reg(12, c.reg12);
        render_all();
        EXPECT_TRUE(guards_untouched()) << c.w << " x " << c.h;
        // Byte i of the block last belongs to the latest line whose run covers it.
        int width = (c.reg12 & 1) ? 320 : 256, margin = (c.reg12 & 1) ? 0 : 32;
        int64_t block = int64_t(c.w) * c.h;
        std::vector<int> owner(size_t(block), -1);
        std::vector<int> column(size_t(block), 0);
        for (int line = 0; line < 224; line++) {
            int64_t start = int64_t(line + machine.y_offset) * c.w + machine.x_offset + margin;
            for (int x = 0; x < width; x++) {
                int64_t i = start + x;
                if (i >= 0 && i < block) {
                    owner[size_t(i)] = line;
                    column[size_t(i)] = x;
                }
            }
        }
        for (int64_t i = 0; i < block; i++) {
            uint8_t want = owner[size_t(i)] < 0 ? 0xEE
                                                 : pattern_pixel(p, column[size_t(i)] & 255, owner[size_t(i)]);
            ASSERT_EQ(machine.framebuffer[i], want) << c.w << " x " << c.h << " byte " << i;
        }
    }
}

TEST_F(VdpLine, NarrowSurfaceExampleOf256PixelMode)
{
    // 240 x 320, 256-pixel mode: line L starts 8 bytes before row 48 + L; so row
    // 48 + L shows pixels 8 to 239 of L, then pixels 0 to 7 of line L + 1.
    PlanePattern p{32, 32, 6, 0};
    fill_plane(plane_a_at, p);
    set_surface(240, 320);
    reg(12, 0x80);
    render_all();
    for (int line : {0, 100, 222}) {
        for (int x = 0; x < 232; x++) ASSERT_EQ(surface_at(x, 48 + line), pattern_pixel(p, x + 8, line)) << x;
        for (int x = 232; x < 240; x++) ASSERT_EQ(surface_at(x, 48 + line), pattern_pixel(p, x - 232, line + 1)) << x;
    }
    EXPECT_EQ(surface_at(0, 47), 0xEE);   // only line 0's first 8 bytes reach row 47
    EXPECT_EQ(surface_at(232, 47), pattern_pixel(p, 0, 0));
}
