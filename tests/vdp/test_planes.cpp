// Planes A and B: scrolling in every mode, plane sizes and wraps, flips, the tile-row
// draw, interlace; and the window.
#include "tests/vdp/vdp_fixture.h"

using VdpPlanes = PatternFixture;

static int wrap(int v, int m) { return ((v % m) + m) % m; }

TEST_F(VdpPlanes, HorizontalScrollInEveryMode)
{
    struct Case {
        int plane;   // 0 = A, 1 = B
        int mode;    // register 11 bits 1-0
        int h;       // scroll of table entry 0
    };
    std::vector<Case> cases;
    for (int plane = 0; plane < 2; plane++)
        for (int mode = 0; mode < 4; mode++)
            for (int h : {0, 1, 8}) cases.push_back({plane, mode, h});
    // Entry i of the table holds h + i for A and h + 3i for B, with junk in the
    // unused top six bits; which entry a line gets depends on the mode.
    auto entry_for = [](int mode, int line) {
        switch (mode) {
        case 1: return line & 7;
        case 2: return line & ~7;
        case 3: return line;
        default: return 0;
        }
    };
    for (const Case& c : cases) {
        std::fill(vram.begin() + plane_a_at / 2, vram.begin() + 0xF000 / 2, 0);
        PlanePattern p{32, 32, c.plane ? 5 : 0, 0};
        fill_plane(c.plane ? plane_b_at : plane_a_at, p);
        for (int i = 0; i < 224; i++) {
            poke(hscroll_at + 4 * i, static_cast<uint16_t>(0xFC00 | (c.h + i)));
            poke(hscroll_at + 4 * i + 2, static_cast<uint16_t>(0xFC00 | (c.h + 3 * i)));
        }
        reg(11, static_cast<uint8_t>(c.mode));
        std::fill(surface.begin(), surface.end(), 0xEE);
        render_all();
        auto expect = [&](int x, int line) {
            int i = entry_for(c.mode, line);
            int hs = (c.plane ? c.h + 3 * i : c.h + i) & 0x3FF;
            return pattern_pixel(p, wrap(x - hs, 256), line);
        };
        EXPECT_EQ(first_mismatch(*this, machine.framebuffer, machine.pitch, expect), "")
            << "plane " << c.plane << " mode " << c.mode << " scroll " << c.h;
    }
}

TEST_F(VdpPlanes, ScrollOneShowsLastColumnAtScreenPixelZero)
{
    PlanePattern p{32, 32, 0, 0};
    fill_plane(plane_a_at, p);
    poke(hscroll_at, 1);
    vdp_render_line(0);
    EXPECT_EQ(line_pixels()[0], pattern_pixel(p, 255, 0));   // column 31's last pixel
    EXPECT_EQ(line_pixels()[1], pattern_pixel(p, 0, 0));
}

TEST_F(VdpPlanes, PlaneSizesWrapBothWays)
{
    struct Case {
        uint8_t reg16;
        int cells_w, cells_h;
        int hs, vs;
    };
    const Case cases[] = {
        {0x00, 32, 32, 0x3FF, 0x0FF}, {0x01, 64, 32, 300, 0x1F8}, {0x03, 128, 32, 5, 0x123},
        {0x10, 32, 64, 100, 0x1F0},   {0x11, 64, 64, 513, 0x03F}, {0x30, 32, 128, 7, 0x3F8},
    };
    for (const Case& c : cases) {
        std::fill(vram.begin() + plane_a_at / 2, vram.begin() + plane_b_at / 2, 0);
        PlanePattern p{c.cells_w, c.cells_h, 3, 0};
        fill_plane(plane_a_at, p);
        reg(16, c.reg16);
        poke(hscroll_at, static_cast<uint16_t>(c.hs));
        machine.vdp.vsram[0] = static_cast<uint16_t>(c.vs);
        machine.vdp.vsram[1] = 0x55;   // plane B's value must not matter
        render_all();
        auto expect = [&](int x, int line) {
            return pattern_pixel(p, wrap(x - c.hs, 8 * c.cells_w), (line + c.vs) % (8 * c.cells_h));
        };
        EXPECT_EQ(first_mismatch(*this, machine.framebuffer, machine.pitch, expect), "")
            << "register 16 = " << int(c.reg16);
    }
}

TEST_F(VdpPlanes, VerticalScrollUsesEntryOneForPlaneB)
{
    PlanePattern p{32, 32, 1, 0};
    fill_plane(plane_b_at, p);
    machine.vdp.vsram[0] = 0x33;   // plane A's
    machine.vdp.vsram[1] = 0x10;
    render_all();
    // Screen line 0 shows plane row 16: cell row 2, tile row 0.
    auto expect = [&](int x, int line) { return pattern_pixel(p, x & 255, (line + 0x10) & 0xFF); };
    EXPECT_EQ(first_mismatch(*this, machine.framebuffer, machine.pitch, expect), "");
}

TEST_F(VdpPlanes, FlippedCells)
{
    const uint16_t flips[] = {0x0800, 0x1000, 0x1800};
    for (uint16_t flags : flips) {
        PlanePattern p{32, 32, 2, flags};
        fill_plane(plane_a_at, p);
        poke(hscroll_at, 3);
        render_all();
        auto expect = [&](int x, int line) { return pattern_pixel(p, wrap(x - 3, 256), line & 0xFF); };
        EXPECT_EQ(first_mismatch(*this, machine.framebuffer, machine.pitch, expect), "") << "flags " << flags;
    }
}

TEST_F(VdpPlanes, ZeroRowsAreTransparentWhateverThePalette)
{
    // Tile 20 has pixels only in its last column; palette line 3.
    uint8_t px[8] = {0, 0, 0, 0, 0, 0, 0, 9};
    for (int r = 0; r < 8; r++) tile_row(20 * 32 + uint32_t(r) * 4, px);
    poke(plane_a_at, 0x6000 | 20);
    poke(plane_b_at, 0x0000 | 1);   // stripes under it
    vdp_render_line(0);
    PlanePattern b{32, 32, 0, 0};
    for (int x = 0; x < 7; x++) EXPECT_EQ(line_pixels()[x], pattern_pixel(b, x, 0)) << x;
    EXPECT_EQ(line_pixels()[7], colour(48 + 9));
    // An all-zero tile with palette 3 leaves the backdrop.
    poke(plane_b_at, 0x6000 | 21);
    poke(plane_a_at, 0);
    vdp_render_line(0);
    for (int x = 0; x < 8; x++) EXPECT_EQ(line_pixels()[x], colour(0)) << x;
}

class VdpInterlace : public VdpFixture {
protected:
    // Tile 2 of 16 rows at 0x80: row r holds 1 + (r & 7) in its first seven pixels and
    // 9 + (r >> 3) in its last, so the pair names the row.
    void SetUp() override
    {
        VdpFixture::SetUp();
        standard_setup();
        reg(12, 0x87);   // 320 pixels, double-resolution interlace
        for (int r = 0; r < 16; r++) {
            uint8_t px[8] = {0, 0, 0, 0, 0, 0, 0, 0};
            for (int k = 0; k < 7; k++) px[k] = static_cast<uint8_t>(1 + (r & 7));
            px[7] = static_cast<uint8_t>(9 + (r >> 3));
            tile_row(2 * 64 + uint32_t(r) * 4, px);
        }
    }
};

TEST_F(VdpInterlace, PlaneTilesHaveSixteenRowsAndTwoFields)
{
    poke(plane_a_at, 2);
    poke(plane_a_at + 128, 2 | 0x1000);   // cell row 2 (of 16 lines each) vertically flipped
    machine.vdp.vsram[0] = 0;
    for (int odd = 0; odd < 2; odd++) {
        machine.vdp.vdp_status = odd ? 0x10 : 0;
        for (int line = 0; line < 8; line++) {
            vdp_render_line(line);
            int row = 2 * line + odd;
            EXPECT_EQ(line_pixels()[0], colour(1 + (row & 7))) << "field " << odd << " line " << line;
            EXPECT_EQ(line_pixels()[7], colour(9 + (row >> 3))) << "field " << odd << " line " << line;
        }
    }
    // The vertical scroll counts in half lines: 32 reaches plane row 16, cell row 2,
    // whose cell is flipped: the even field's line 0 shows tile row 14.
    machine.vdp.vsram[0] = 32;
    machine.vdp.vdp_status = 0;
    vdp_render_line(0);
    EXPECT_EQ(line_pixels()[0], colour(1 + 6));
    EXPECT_EQ(line_pixels()[7], colour(9 + 1));
}

TEST_F(VdpInterlace, FlippedOddFieldLastRowReadsBeforeTheTile)
{
    // Tile 0 flipped, odd field, tile line 7: the row address is 0 + 56 - 60, the four
    // bytes at the top of VRAM.
    poke(plane_a_at, 0x1000);
    uint8_t px[8] = {4, 4, 4, 4, 4, 4, 4, 4};
    tile_row(0xFFFC, px);
    machine.vdp.vdp_status = 0x10;
    vdp_render_line(7);
    EXPECT_EQ(line_pixels()[0], colour(4));
    EXPECT_EQ(line_pixels()[7], colour(4));
}

TEST_F(VdpInterlace, SpritesUseHalfPositionsAndSixteenRowTiles)
{
    // Word 0 holds the position in bits 9-1: 2 x (128 + 3) puts the top at line 3.
    poke(sprites_at, 2 * (128 + 3));
    poke(sprites_at + 2, 0x0000);   // 1 x 1, link 0
    poke(sprites_at + 4, 0x8002);
    poke(sprites_at + 6, 128 + 10);
    for (int odd = 0; odd < 2; odd++) {
        machine.vdp.vdp_status = odd ? 0x10 : 0;
        vdp_render_line(2);
        EXPECT_EQ(line_pixels()[10], colour(0));
        vdp_render_line(5);   // sprite row 2
        EXPECT_EQ(line_pixels()[10], colour(1 + 4 + odd));
        EXPECT_EQ(line_pixels()[17], colour(9));
    }
}

using VdpWindow = PatternFixture;

TEST_F(VdpWindow, ReplacesPlaneAAboveOrBelowTheBoundaryInBothWidths)
{
    struct Case {
        uint8_t reg12, reg18;
        int first_window_line, last_window_line;   // -1, -1: never
    };
    const Case cases[] = {
        {0x81, 0x85, 40, 223}, {0x81, 0x05, 0, 39}, {0x81, 0x00, -1, -1}, {0x81, 0x80, 0, 223},
        {0x80, 0x85, 40, 223}, {0x80, 0x05, 0, 39}, {0x80, 0x9F, -1, -1}, {0x80, 0x1F, 0, 223},
    };
    PlanePattern a{32, 32, 0, 0};
    fill_plane(plane_a_at, a);
    for (const Case& c : cases) {
        bool wide = c.reg12 & 1;
        // The window's rows are 64 cells long in the 320-pixel mode, 32 in the other.
        PlanePattern w{wide ? 64 : 32, 28, 7, 0};
        std::fill(vram.begin() + window_at / 2, vram.begin() + plane_a_at / 2, 0);
        fill_plane(window_at, w);
        reg(12, c.reg12);
        reg(3, 0x2C);
        reg(18, c.reg18);
        poke(hscroll_at, 5);   // plane A scrolls, the window does not
        machine.vdp.vsram[0] = 2;
        std::fill(surface.begin(), surface.end(), 0xEE);
        render_all();
        int width = wide ? 320 : 256, margin = wide ? 0 : 32;
        auto expect = [&](int x, int line) -> uint8_t {
            if (x < margin || x >= margin + width) return 0xEE;
            int sx = x - margin;
            if (line >= c.first_window_line && line <= c.last_window_line) return pattern_pixel(w, sx, line);
            return pattern_pixel(a, wrap(sx - 5, 256), line + 2);
        };
        EXPECT_EQ(first_mismatch(*this, machine.framebuffer, machine.pitch, expect), "")
            << "register 12 = " << int(c.reg12) << ", register 18 = " << int(c.reg18);
    }
}

TEST_F(VdpWindow, DrawsEachPriorityInItsPass)
{
    reg(18, 0x80);
    poke(window_at, 0x8000 | 1);   // cell 0 high
    poke(window_at + 2, 0x0000 | 1);   // cell 1 low
    PlanePattern b{32, 32, 0, 0x8000};
    fill_plane(plane_b_at, b);   // high-priority plane B everywhere
    vdp_render_line(0);
    PlanePattern w{64, 1, 0, 0};
    EXPECT_EQ(line_pixels()[0], pattern_pixel(w, 0, 0));   // high window over high B
    EXPECT_EQ(line_pixels()[8], pattern_pixel(b, 8, 0));   // low window under high B
}

TEST_F(VdpWindow, RowAtTheTopOfVramRunsOnAtItsStart)
{
    // 256-pixel mode, window at 0xF800: row 31 starts at 0xFFC0, so its cells 32 to
    // 40 (beyond the 256 pixels shown) are read from address 0 on.
    reg(12, 0x80);
    reg(3, 0x3E);
    poke(0xFFC0, 1);   // cell 0: tile 1
    poke(0x0000, 2);   // cell 32: tile 2
    uint8_t buffer[336];
    std::memset(buffer, 0x11, sizeof buffer);
    render_window(0, buffer, 249);   // tile row 1: tile 0's row 1 is zero
    for (int k = 0; k < 8; k++) {
        EXPECT_EQ(buffer[8 + k], colour(1 + (0 + k + 3) % 15)) << k;
        EXPECT_EQ(buffer[16 + k], 0x11) << k;
        EXPECT_EQ(buffer[8 + 8 * 32 + k], colour(1 + (1 + k + 3) % 15)) << k;
    }
}

TEST_F(VdpPlanes, SinglePassesDrawOnlyTheirPriority)
{
    // Plane A: column 0 high, column 1 low, stripe tile 1 (row 0 shows 1, 2, ..., 8).
    // Window: column 0 low, column 1 high, stripe tile 2 (row 0 shows 2, 3, ..., 9).
    poke(plane_a_at, 0x8000 | 1);
    poke(plane_a_at + 2, 0x0000 | 1);
    poke(window_at, 0x0000 | 2);
    poke(window_at + 2, 0x8000 | 2);
    for (int priority = 0; priority < 2; priority++) {
        uint8_t plane[336], window[336];
        std::memset(plane, 0x11, sizeof plane);
        std::memset(window, 0x11, sizeof window);
        render_plane(0, priority, plane, 0);
        render_window(priority, window, 0);
        for (int x = 0; x < 8; x++) {
            EXPECT_EQ(plane[8 + x], priority == 1 ? colour(1 + x) : 0x11) << "priority " << priority;
            EXPECT_EQ(plane[16 + x], priority == 0 ? colour(1 + x) : 0x11) << "priority " << priority;
            EXPECT_EQ(window[8 + x], priority == 0 ? colour(2 + x) : 0x11) << "priority " << priority;
            EXPECT_EQ(window[16 + x], priority == 1 ? colour(2 + x) : 0x11) << "priority " << priority;
        }
    }
}
