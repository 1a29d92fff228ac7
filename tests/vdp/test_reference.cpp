// The line renderer against a plain model of the same rules: each layer drawn by
// its own walk over VRAM, pixel by pixel, in layer order. The renderer reads each
// plane row once, keeps a decoded sprite chain and draws through pair tables; over
// many random scenes its line buffer must come out byte for byte as the model's.
#include <random>
#include "tests/vdp/vdp_fixture.h"

namespace {

// The address is in bytes: the mask wraps it at 64 KB and the shift drops bit 0, so 0x10002 reads
// word 1. Callers may therefore let table and tile addresses run past the end.
uint16_t word_at(const Globals& g, uint32_t a) { return g.Vram[(a & 0xFFFF) >> 1]; }

void model_tile_row(const Globals& g, uint32_t row, int palette, bool flip, uint8_t* d)
{
    uint32_t pixels = (uint32_t(word_at(g, row)) << 16) | word_at(g, row + 2);
    for (int k = 0; k < 8; k++) {
        // Pixels are four bits wide, leftmost in the top bits: k = 0 takes bits 31 to 28. Value 0
        // is transparent and leaves what an earlier layer drew.
        int n = (pixels >> (28 - 4 * k)) & 15;
        if (n) d[flip ? 7 - k : k] = static_cast<uint8_t>(g.vdp.cram[palette * 16 + n]);
    }
}

// One cell of a plane or the window, if its priority is the pass's.
void model_cell(const Globals& g, uint16_t entry, int priority, int i2, uint32_t ro, uint8_t* d)
{
    if ((entry >> 15) != priority) return;
    uint32_t tile = uint32_t(entry & 0x7FF) << (5 + i2);
    // ro is the row's byte offset in the tile. Outside interlace, a vertical flip turns offset 8
    // (row 2) into 28 - 8 = 20 (row 5).
    uint32_t row = (entry & 0x1000) ? tile + (28u << i2) - ro : tile + ro;
    model_tile_row(g, row, (entry >> 13) & 3, entry & 0x0800, d);
}

void model_plane(const Globals& g, int plane, int priority, uint8_t* buffer, int line)
{
    const VdpState& v = g.vdp;
    int i2 = (v.vdp_reg[12] & 6) == 6;
    const int entry_of_mode[4] = {0, line & 7, line & ~7, line};
    int hs = word_at(g, v.hscroll_base + 4 * uint32_t(entry_of_mode[v.vdp_reg[11] & 3]) + 2 * uint32_t(plane)) & 0x3FF;
    int vs = v.vsram[plane];
    int y = (line + (i2 ? vs >> 1 : vs)) & v.plane_v_mask;
    uint32_t ro = i2 ? uint32_t(((y & 7) << 3) | ((v.vdp_status & 0x10) ? 4 : 0)) : uint32_t(y & 7) * 4;
    uint32_t names = (plane ? v.plane_b_base : v.plane_a_base) + (uint32_t(y >> 3) << v.plane_row_shift);
    int first_cell = -((hs + 7) / 8);   // floor(-hs / 8)
    int col = 2 * first_cell + v.plane_row_mask + 1;
    // The first cell may start left of the screen, whose pixel 0 is entry 8. With hs = 3 it is
    // cell -1 and starts at entry 3, so its pixel 5 lands on entry 8. From the latest start, entry
    // 8, 41 cells end exactly at entry 335.
    uint8_t* d = buffer + 8 - ((-hs) & 7);
    for (int cell = 0; cell < 41; cell++, d += 8, col += 2)
        model_cell(g, word_at(g, names + uint32_t(col & v.plane_row_mask)), priority, i2, ro, d);
}

void model_window(const Globals& g, int priority, uint8_t* buffer, int line)
{
    const VdpState& v = g.vdp;
    uint32_t names = v.window_base + uint32_t(line >> 3) * ((v.vdp_reg[12] & 1) ? 128 : 64);
    // The window ignores scrolling, and the 0 passed for i2 keeps its tiles at 32 bytes even in
    // interlace.
    for (int cell = 0; cell < 41; cell++)
        model_cell(g, word_at(g, names + uint32_t(2 * cell)), priority, 0, uint32_t(line & 7) * 4, buffer + 8 + 8 * cell);
}

void model_sprites(const Globals& g, int priority, uint8_t* buffer, int line)
{
    const VdpState& v = g.vdp;
    int i2 = (v.vdp_reg[12] & 6) == 6;
    SpriteCacheEntry cache[20];
    int link = 0, total = 0, visited = 0, cached = 0;
    for (;;) {
        uint32_t a = v.sprite_base + 8 * uint32_t(link);
        uint16_t w0 = word_at(g, a), w1 = word_at(g, a + 2), w2 = word_at(g, a + 4), w3 = word_at(g, a + 6);
        int y = ((w0 >> i2) & 0x1FF) - 128;
        int height = ((w1 >> 8) & 3) + 1;
        if (y <= line && line < y + 8 * height) {
            int width = ((w1 >> 10) & 3) + 1;
            // Width is added before the priority test, so sprites of the other pass count too. The
            // sprite that takes the total past 319 is itself dropped: ten of 32 pixels make 320,
            // and nine remain.
            total += 8 * width;
            if ((w3 & 0x1FF) == 0 || total > 319) break;
            if ((w2 >> 15) == priority) {
                cache[cached++] = {int16_t(y), int16_t((w3 & 0x1FF) - 120), w2, uint8_t(height), uint8_t(width)};
                // This limit counts the current pass's sprites alone, so the other pass can still
                // go further along the chain.
                if (cached == 20) break;
            }
        }
        link = w1 & 0x7F;
        // Besides link 0, the visit count ends the walk, which also stops a chain that loops.
        if (link == 0 || ++visited == 80) break;
    }
    // Drawn backwards, so that sprites earlier in the chain overwrite later ones.
    for (int i = cached - 1; i >= 0; i--) {
        const SpriteCacheEntry& e = cache[i];
        int row = (e.pattern & 0x1000) ? 8 * e.height - (line - e.y) - 1 : line - e.y;
        int tile = (e.pattern & 0x7FF) + (row >> 3);
        int step = e.height;
        // Tiles run down each column, so the next column is height tiles on. A flipped 2 x 2
        // sprite starts at tile + 2 and steps back to tile + 0, each tile being mirrored as well.
        if (e.pattern & 0x0800) {
            tile += (e.width - 1) * e.height;
            step = -step;
        }
        uint32_t address = (uint32_t(tile) << (5 + i2)) +
                           (i2 ? uint32_t(((row & 7) << 3) | ((v.vdp_status & 0x10) ? 4 : 0)) : uint32_t(row & 7) * 4);
        for (int col = 0, d = e.x; col < e.width; col++, d += 8, address += uint32_t(step) << (5 + i2))
            if (d >= 0 && d < 328) model_tile_row(g, address & 0xFFFF, (e.pattern >> 13) & 3, e.pattern & 0x0800, buffer + d);
    }
}

void model_line(const Globals& g, int line, uint8_t* buffer)
{
    const VdpState& v = g.vdp;
    std::memset(buffer, static_cast<uint8_t>(v.cram[v.vdp_reg[7]]), 328);
    if (!(v.vdp_reg[1] & 0x40)) return;
    uint8_t r18 = v.vdp_reg[18];
    bool window = (r18 & 0x80) ? (line >> 3) >= (r18 & 0x1F) : (line >> 3) < (r18 & 0x1F);
    // All low-priority layers come before any high one, so a high plane B cell covers a low
    // sprite.
    for (int priority = 0; priority < 2; priority++) {
        model_plane(g, 1, priority, buffer, line);
        if (window) model_window(g, priority, buffer, line);
        else model_plane(g, 0, priority, buffer, line);
        model_sprites(g, priority, buffer, line);
    }
}

}   // namespace

class VdpReference : public VdpFixture {
protected:
    std::mt19937 rng{20261218};
    uint32_t below(uint32_t n) { return uint32_t(rng() % n); }

    // Random VRAM of a chosen sparseness, colours, scrolls and registers; then, on
    // most scenes, a sprite chain from sprite 0 whose sprites gather on the lines
    // tested, sometimes narrow and all of one priority to reach the per-pass limit.
    // Returns the range of lines to test.
    int scene()
    {
        uint32_t sparse = below(4);
        for (uint16_t& w : vram) {
            uint32_t x = rng();
            w = sparse == 0 ? uint16_t(x) : below(sparse + 1) ? uint16_t(x & (x >> 16)) : 0;
        }
        for (uint16_t& c : machine.vdp.cram) c = uint16_t(rng() & 0xFF);
        for (int i = 0; i < 40; i++) machine.vdp.vsram[i] = uint16_t(rng());
        // Registers are set before the sprites are laid out, because sprite_base is read below to
        // place them.
        for (int n : {1, 2, 3, 4, 5, 7, 11, 12, 13, 16, 18}) vdp_register_write(n, uint8_t(rng()));
        if (below(2)) vdp_register_write(1, 0x40);
        if (below(3) == 0) vdp_register_write(12, uint8_t(0x06 | below(2)));   // interlace
        machine.vdp.vdp_status = below(2) ? 0x10 : 0;
        if (below(4) == 0) return 224;
        int count = 1 + int(below(90));
        bool gathered = below(2), narrow = below(3) == 0;
        uint16_t priority = uint16_t(below(2) << 15);
        for (int i = 0; i < 128; i++) {
            uint32_t a = machine.vdp.sprite_base + 8 * uint32_t(i);
            // Narrow sprites keep just their height bits. Twenty of them total 160 pixels, so the
            // pass limit can be reached before the width limit.
            uint16_t size = narrow ? uint16_t(word_at(machine, a + 2) & 0x0300) : uint16_t(word_at(machine, a + 2) & 0x0F00);
            poke(a, uint16_t(88 + below(gathered ? 70 : 300)));
            poke(a + 2, uint16_t(size | (i + 1 < count ? i + 1 : 0)));
            if (narrow) poke(a + 4, uint16_t((word_at(machine, a + 4) & 0x7FFF) | priority));
            if (below(10)) poke(a + 6, uint16_t(below(2) ? 88 + below(400) : 1 + below(0x1FF)));
        }
        return gathered ? 40 : 224;
    }
};

// Both ways of drawing a line (the portable code, and the vector steps where the
// host has them), scenes taking turns.
TEST_F(VdpReference, EveryLineAsThePlainModelDrawsIt)
{
    for (int round = 0; round < 1500; round++) {
        machine.vdp_work.portable_only = uint8_t(round & 1);
        int lines = scene();
        for (int k = 0; k < 6; k++) {
            int line = int(below(uint32_t(lines)));
            uint8_t want[336];
            std::memcpy(want, machine.vdp_work.line_buffer, sizeof want);
            model_line(machine, line, want);
            vdp_render_line(line);
            int differ = 0;
            while (differ < 336 && want[differ] == machine.vdp_work.line_buffer[differ]) differ++;
            ASSERT_EQ(differ, 336) << "scene " << round << (round & 1 ? " (portable)" : "") << ", line " << line << ": entry " << differ << " is 0x" << std::hex
                                   << int(machine.vdp_work.line_buffer[differ]) << ", the model has 0x" << int(want[differ]);
        }
    }
}
