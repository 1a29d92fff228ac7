// Sprites: the chain walk and its limits, drawing order, flips, multi-cell sizes.
#include <algorithm>
#include <functional>
#include "tests/vdp/vdp_fixture.h"

class VdpSprites : public VdpFixture {
protected:
    void SetUp() override
    {
        VdpFixture::SetUp();
        standard_setup();
        // Tile 1..8: solid pixel value equal to the index (palette line 0).
        for (int t = 1; t <= 8; t++) solid_tile(t, static_cast<uint8_t>(t));
    }
    // Ten-pixel-wide check of which sprite colour shows at screen x.
    uint8_t at(int x) const { return line_pixels()[x]; }
};

TEST_F(VdpSprites, FirstSpriteWithLinkZeroEndsTheChain)
{
    sprite(0, 0, 1, 1, 0, 1, 0);
    sprite(1, 0, 1, 1, 0, 2, 16);   // not linked
    vdp_render_line(0);
    EXPECT_EQ(at(0), colour(1));
    EXPECT_EQ(at(16), colour(0));
}

TEST_F(VdpSprites, EarlierInChainShowsInFront)
{
    sprite(0, 0, 1, 1, 1, 1, 10);
    sprite(1, 0, 1, 1, 0, 2, 14);   // overlaps the right half of sprite 0
    vdp_render_line(0);
    EXPECT_EQ(at(10), colour(1));
    EXPECT_EQ(at(17), colour(1));
    EXPECT_EQ(at(18), colour(2));
    EXPECT_EQ(at(21), colour(2));
}

TEST_F(VdpSprites, TenthSpriteOf32PixelsIsNotDrawn)
{
    // Ten 4 x 1 sprites side by side: totals 32, 64, ..., 320; the tenth passes 319.
    for (int i = 0; i < 10; i++) sprite(i, 0, 4, 1, i + 1, static_cast<uint16_t>(1 + (i & 1)), 32 * i);
    sprite(10, 0, 1, 1, 0, 3, 300);   // after the tenth: not drawn either
    vdp_render_line(0);
    for (int i = 0; i < 9; i++) EXPECT_EQ(at(32 * i), colour(1 + (i & 1))) << "sprite " << i;
    EXPECT_EQ(at(288), colour(0));
    EXPECT_EQ(at(300), colour(0));
    // Sprites that miss the line do not count: on line 8 nothing crosses.
    vdp_render_line(8);
    EXPECT_EQ(at(0), colour(0));
}

TEST_F(VdpSprites, WidthLimitCountsBothPriorities)
{
    // Nine wide high-priority sprites use 288 pixels; a 32-pixel low one after them
    // makes 320 and stops the walk for both passes.
    for (int i = 0; i < 9; i++) sprite(i, 0, 4, 1, i + 1, 0x8000 | 1, 32 * i);
    sprite(9, 0, 4, 1, 10, 2, 288);
    sprite(10, 0, 1, 1, 0, 0x8000 | 3, 310);
    vdp_render_line(0);
    EXPECT_EQ(at(0), colour(1));
    EXPECT_EQ(at(290), colour(0));
    EXPECT_EQ(at(310), colour(0));
}

TEST_F(VdpSprites, TwentyFirstOfAPriorityIsNotDrawnButTheOtherPassGoesOn)
{
    for (int i = 0; i < 21; i++) sprite(i, 0, 1, 1, i + 1, 1, 8 * i);
    sprite(21, 0, 1, 1, 0, 0x8000 | 2, 8 * 21);   // high priority, after them
    vdp_render_line(0);
    for (int i = 0; i < 20; i++) EXPECT_EQ(at(8 * i), colour(1)) << "sprite " << i;
    EXPECT_EQ(at(8 * 20), colour(0));   // the 21st low one
    EXPECT_EQ(at(8 * 21), colour(2));   // the high pass caches only one
}

TEST_F(VdpSprites, HorizontalPositionZeroEndsTheWalk)
{
    sprite(0, 0, 1, 1, 1, 1, 16);
    sprite(1, 0, 1, 1, 2, 2, -128);        // position 0 on the line
    sprite(2, 0, 1, 1, 0, 0x8000 | 3, 40); // other priority, after it
    vdp_render_line(0);
    EXPECT_EQ(at(16), colour(1));
    EXPECT_EQ(at(40), colour(0));
    // A position-0 sprite off the line has no effect.
    sprite(1, 50, 1, 1, 2, 2, -128);
    vdp_render_line(0);
    EXPECT_EQ(at(16), colour(1));
    EXPECT_EQ(at(40), colour(3));
}

TEST_F(VdpSprites, WalkEndsAfterEightySprites)
{
    // Sprites 0 to 78 miss the line; sprite 79, the 80th examined, crosses it.
    for (int i = 0; i < 80; i++) sprite(i, 100, 1, 1, (i + 1) % 80, 1, 0);
    sprite(79, 0, 1, 1, 0, 2, 24);   // the 80th examined: drawn
    vdp_render_line(0);
    EXPECT_EQ(at(24), colour(2));
    // With one more sprite in front of it, the crossing sprite would be the 81st.
    for (int i = 0; i < 80; i++) sprite(i, 100, 1, 1, i + 1, 1, 0);
    sprite(80, 0, 1, 1, 0, 3, 32);   // the 81st examined: not reached
    vdp_render_line(0);
    EXPECT_EQ(at(32), colour(0));
}

TEST_F(VdpSprites, PositionsAndClippingAtTheEdges)
{
    const uint8_t* entries = machine.vdp_work.line_buffer;
    sprite(0, 0, 4, 1, 1, 1, -120);   // word 3 = 8: columns start at entries -112, -104, ...: all skipped
    sprite(1, 0, 1, 1, 2, 2, 0);      // position 128: screen x 0, entry 8
    sprite(2, 0, 2, 1, 0, 3, 312);    // columns at entries 320 and 328: the second is skipped
    vdp_render_line(0);
    EXPECT_EQ(entries[7], colour(0));
    EXPECT_EQ(at(0), colour(2));
    EXPECT_EQ(entries[327], colour(3));
    for (int e = 328; e < 336; e++) EXPECT_EQ(entries[e], 0) << e;   // never written
    // A column starting at entry 321 is drawn whole, up to entry 328.
    sprite(2, 0, 1, 1, 0, 3, 313);
    vdp_render_line(0);
    EXPECT_EQ(entries[328], colour(3));
    EXPECT_EQ(entries[329], 0);
}

TEST_F(VdpSprites, MultiCellSpriteAndHorizontalFlip)
{
    // Tiles 0x100..0x103: tile 0x100 + j has row pixels j + 1, j + 2, ..., so each is
    // told apart and its mirror image too.
    for (int j = 0; j < 4; j++) {
        for (int r = 0; r < 8; r++) {
            uint8_t px[8];
            for (int k = 0; k < 8; k++) px[k] = static_cast<uint8_t>(1 + (4 * j + k) % 15);
            tile_row((0x100u + uint32_t(j)) * 32 + uint32_t(r) * 4, px);
        }
    }
    auto tile_pixel = [](int j, int k) { return colour(1 + (4 * j + k) % 15); };
    struct Case {
        uint16_t flags;
        int line;
        int left, right;   // tiles expected in the left and right column
    };
    const Case cases[] = {
        {0x0000, 0, 0, 2}, {0x0800, 0, 2, 0}, {0x0000, 8, 1, 3}, {0x0800, 15, 3, 1},
        {0x1000, 0, 1, 3},   // vertical flip: the first line shows the lower cells
    };
    for (const Case& c : cases) {
        sprite(0, 0, 2, 2, 0, static_cast<uint16_t>(0x100 | c.flags), 40);
        vdp_render_line(c.line);
        bool h = c.flags & 0x0800;
        for (int k = 0; k < 8; k++) {
            EXPECT_EQ(at(40 + k), tile_pixel(c.left, h ? 7 - k : k)) << "flags " << c.flags << " line " << c.line;
            EXPECT_EQ(at(48 + k), tile_pixel(c.right, h ? 7 - k : k)) << "flags " << c.flags << " line " << c.line;
        }
    }
}

TEST_F(VdpSprites, VerticalFlipShowsLastRowFirst)
{
    uint8_t top[8] = {5, 5, 5, 5, 5, 5, 5, 5};
    uint8_t bottom[8] = {6, 6, 6, 6, 6, 6, 6, 6};
    tile_row(9 * 32 + 0, top);
    tile_row(9 * 32 + 28, bottom);
    sprite(0, 10, 1, 1, 0, 0x1000 | 9, 0);
    vdp_render_line(10);
    EXPECT_EQ(at(0), colour(6));
    vdp_render_line(17);
    EXPECT_EQ(at(0), colour(5));
}

TEST_F(VdpSprites, TileAddressPastTheEndWrapsToVramStart)
{
    // Tile 0x7FF lies at 0xFFE0; the second column's tile 0x800 wraps to address 0.
    uint8_t px[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    tile_row(0xFFE0, px);
    uint8_t zero_px[8] = {8, 8, 8, 8, 8, 8, 8, 8};
    tile_row(0x0000, zero_px);
    sprite(0, 0, 2, 1, 0, 0x7FF, 100);
    vdp_render_line(0);
    EXPECT_EQ(at(100), colour(7));
    EXPECT_EQ(at(108), colour(8));
}

TEST_F(VdpSprites, PaletteLineFromPattern)
{
    sprite(0, 0, 1, 1, 0, 0x4000 | 3, 0);   // palette line 2
    vdp_render_line(0);
    EXPECT_EQ(at(0), colour(32 + 3));
}

TEST_F(VdpSprites, EachLineShowsExactlyTheSpritesThatCrossIt)
{
    // Sprites partly above and below the picture, of every height, in one chain.
    struct Placed {
        int y, height, x;
    };
    const Placed placed[] = {{-20, 4, 0}, {-8, 1, 16}, {-7, 1, 32}, {0, 1, 48}, {100, 3, 64},
                             {201, 3, 80}, {216, 2, 96}, {223, 1, 112}, {224, 4, 128}, {300, 4, 144}};
    const int n = int(sizeof placed / sizeof placed[0]);
    // Sprite i starts at tile 1 + i; its cell row r shows solid tile 1 + i + r.
    for (int t = 9; t <= 15; t++) solid_tile(t, static_cast<uint8_t>(t));
    for (int i = 0; i < n; i++)
        sprite(i, placed[i].y, 1, placed[i].height, i + 1 < n ? i + 1 : 0, static_cast<uint16_t>(1 + i), placed[i].x);
    for (int line = 0; line < 224; line++) {
        vdp_render_line(line);
        for (int i = 0; i < n; i++) {
            int row = line - placed[i].y;
            bool crosses = row >= 0 && row < 8 * placed[i].height;
            EXPECT_EQ(at(placed[i].x), crosses ? colour(1 + i + row / 8) : colour(0)) << "sprite " << i << " line " << line;
        }
    }
    // Asked for a line below the picture, the selection still follows the chain.
    sprite(0, 236, 1, 1, 0, 5, 200);
    select_line_sprites(240);
    render_sprites(0, machine.vdp_work.line_buffer, 240);
    EXPECT_EQ(at(200), colour(5));
}

TEST_F(VdpSprites, ChainThatLoopsIsFollowedUpToItsLimits)
{
    // 0 -> 1 -> 2 -> 1 -> 2 ...: the walk keeps visiting sprites 1 and 2 until a
    // limit ends it. On line 50 they are the only sprites crossing the line.
    sprite(0, 0, 1, 1, 1, 1, 0);
    sprite(1, 50, 1, 1, 2, 2, 8);
    sprite(2, 50, 1, 1, 1, 0x8000 | 3, 16);
    vdp_render_line(0);
    EXPECT_EQ(at(0), colour(1));
    EXPECT_EQ(at(8), colour(0));
    vdp_render_line(50);
    EXPECT_EQ(at(0), colour(0));
    EXPECT_EQ(at(8), colour(2));
    EXPECT_EQ(at(16), colour(3));
}

// The sprite table changing between two lines of a frame, in every way the
// machine can change it: the next line shows the sprites as they now are.
class VdpSpriteTableChanges : public VdpSprites {
protected:
    // A VRAM write command at address, with the DMA bit when dma is set.
    void vram_command(uint32_t address, bool dma)
    {
        command(static_cast<uint16_t>(0x4000 | (address & 0x3FFF)),
                static_cast<uint16_t>(((address >> 14) & 3) | (dma ? 0x80 : 0)));
    }
    void port_write(uint32_t address, uint16_t word)
    {
        reg(15, 2);
        vram_command(address, false);
        vdp_write_data(word);
    }
    void dma_registers(uint32_t length, uint32_t source_word_address, uint8_t kind)
    {
        reg(1, 0x54);   // display and DMA on
        reg(19, static_cast<uint8_t>(length));
        reg(20, static_cast<uint8_t>(length >> 8));
        reg(21, static_cast<uint8_t>(source_word_address));
        reg(22, static_cast<uint8_t>(source_word_address >> 8));
        reg(23, static_cast<uint8_t>(kind | ((source_word_address >> 16) & 0x7F)));
    }
};

TEST_F(VdpSpriteTableChanges, NextLineShowsTheNewTable)
{
    struct Case {
        const char* name;
        std::function<void()> change;
        int x;           // where a sprite now shows
        uint8_t shows;   // and its colour
    };
    const Case cases[] = {
        {"data-port write of the position",
         [this] { port_write(sprites_at + 6, 128 + 200); }, 200, colour(1)},
        {"data-port write of the pattern",
         [this] { port_write(sprites_at + 4, 4); }, 40, colour(4)},
        {"data-port write of the link, to an entry beyond the old chain",
         [this] { port_write(sprites_at + 2, 0x0005); }, 96, colour(6)},
        {"entry beyond the chain written, then linked",
         [this] {
             port_write(sprites_at + 5 * 8 + 6, 128 + 250);   // not in the chain yet: no change
             vdp_render_line(10);
             EXPECT_EQ(at(250), colour(0));
             port_write(sprites_at + 2, 0x0005);
         },
         250, colour(6)},
        {"DMA from work RAM over the entry",
         [this] {
             const uint16_t entry[4] = {128 + 8, 0x0000, 7, 128 + 150};
             for (int i = 0; i < 4; i++) ram[size_t(0x100 + i)] = entry[i];
             dma_registers(4, 0x7F8100, 0x00);   // 0xFF0200 in words
             reg(15, 2);
             vram_command(sprites_at, true);
         },
         150, colour(7)},
        {"DMA fill of the position's high byte",
         [this] {
             // The data word lands just before the table; the fill then writes one
             // byte at host index 0xF807, the position word's high byte: 0x01A8.
             dma_registers(1, 0, 0x80);
             reg(15, 8);
             vram_command(sprites_at - 1, true);
             vdp_write_data(0x0001);   // stored swapped at the odd address: fill byte 0x01
         },
         40 + 256, colour(1)},
        {"DMA copy of another entry onto it",
         [this] {
             dma_registers(8, sprites_at + 7 * 8, 0xC0);   // the copy's source is a byte address
             reg(15, 1);
             vram_command(sprites_at, true);
         },
         180, colour(8)},
        {"register 5 moves the table",
         [this] { reg(5, 0x78); }, 120, colour(2)},
        {"register 12 width moves the table",
         [this] {
             reg(5, 0x79);    // 0xF200 in the 256-pixel mode, 0xF000 in the 320-pixel mode
             vdp_render_line(10);
             EXPECT_EQ(at(120), colour(2));
             reg(12, 0x80);
         },
         60, colour(3)},
        {"register 12 interlace reads the position from bits 9 to 1: lines -60 to -53",
         [this] { reg(12, 0x87); }, 40, colour(0)},
        {"direct store into VRAM",
         [this] { poke(sprites_at + 6, 128 + 10); }, 10, colour(1)},
    };
    for (const Case& c : cases) {
        machine = Globals{};
        std::fill(vram.begin(), vram.end(), 0);
        SetUp();
        // Sprite 0: one cell on lines 8 to 15, tile 1, at x 40; sprite 5 (outside the
        // chain) tile 6 at x 96; sprite 7 tile 8 at x 180. A second table at 0xF000
        // whose sprite shows at x 120, a third at 0xF200 whose sprite shows at x 60.
        sprite(0, 8, 1, 1, 0, 1, 40);
        sprite(5, 8, 1, 1, 0, 6, 96);
        sprite(7, 8, 1, 1, 0, 8, 180);
        poke(0xF000, 128 + 8);
        poke(0xF002, 0);
        poke(0xF004, 2);
        poke(0xF006, 128 + 120);
        poke(0xF200, 128 + 8);
        poke(0xF202, 0);
        poke(0xF204, 3);
        poke(0xF206, 128 + 60);
        vdp_render_line(10);
        ASSERT_EQ(at(40), colour(1)) << c.name;
        c.change();
        vdp_render_line(11);
        EXPECT_EQ(at(c.x), c.shows) << c.name;
        TearDown();
    }
}

TEST_F(VdpSpriteTableChanges, TableAtTheTopOfVramRunsOnAtItsStart)
{
    // 256-pixel mode, table at 0xFE00: sprite 64 lies 512 bytes on, at address 0.
    // Its words overwrite tile 0's rows 0 and 1; line 10 reads row 2 of the planes.
    reg(12, 0x80);
    reg(5, 0x7F);
    const uint32_t top = 0xFE00;
    poke(top, 128 + 8);
    poke(top + 2, 64);   // one cell, link 64
    poke(top + 4, 1);
    poke(top + 6, 128 + 40);
    const uint16_t wrapped[4] = {128 + 8, 0, 2, 128 + 100};
    for (int i = 0; i < 4; i++) poke(uint32_t(2 * i), wrapped[i]);
    vdp_render_line(10);
    EXPECT_EQ(at(40), colour(1));
    EXPECT_EQ(at(100), colour(2));
    port_write(0x0006, 128 + 120);   // sprite 64 moves
    vdp_render_line(11);
    EXPECT_EQ(at(100), colour(0));
    EXPECT_EQ(at(120), colour(2));
}
