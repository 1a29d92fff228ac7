// Sprites: the link-chain walk with its per-line limits, then the drawing of the
// selected sprites of each priority back to front.
#include "vdp/tiles.h"

// The chain walk is the same for both priority passes: the width total and the
// position-0 stop count sprites of either priority. So it runs once per line and
// keeps every crossing sprite up to the stop; each pass then takes its own.
// I2 is 1 in double-resolution interlace, where word 0 holds the position in bits 9-1.
template <int I2>
static int walk_chain(const uint16_t* vram, uint32_t table, int line, SpriteCacheEntry* out)
{
    uint32_t link = 0;
    int total = 0;
    int count = 0;
    uint32_t line128 = uint32_t(line + 128);
    for (int visited = 1;; visited++) {
        // An entry's four words never straddle the end of VRAM: it is 8-byte aligned.
        const uint16_t* s = vram + ((table + link * 4) & 0x7FFF);
        uint32_t w1 = s[1];
        uint32_t top = (uint32_t(s[0]) >> I2) & 0x1FF;
        // Crossing when 0 <= line - y < 8 x height, with both sides offset by 128.
        if (line128 - top < ((w1 >> 5) & 0x18) + 8) {
            int width = ((w1 >> 10) & 3) + 1;
            total += 8 * width;
            uint32_t x = s[3] & 0x1FF;
            if (x == 0 || total > 319) break;
            SpriteCacheEntry& e = out[count++];
            e.y = static_cast<int16_t>(int(top) - 128);
            e.x = static_cast<int16_t>(int(x) - 120);
            e.pattern = s[2];
            e.height = static_cast<uint8_t>(((w1 >> 8) & 3) + 1);
            e.width = static_cast<uint8_t>(width);
        }
        link = w1 & 0x7F;
        if (link == 0 || visited == 80) break;
    }
    return count;
}

void select_line_sprites(int line)
{
    Globals* g = globals;
    const VdpState& v = g->vdp;
    VdpWork& w = g->vdp_work;
    refresh_pixel_pairs(g);   // the passes that follow draw through the pair table
    uint32_t table = v.sprite_base >> 1;
    w.line_sprite_count = interlace_shift(v) ? walk_chain<1>(g->Vram, table, line, w.line_sprites)
                                             : walk_chain<0>(g->Vram, table, line, w.line_sprites);
}

void render_sprites(int priority, uint8_t* buffer, int line)
{
    Globals* g = globals;
    const VdpState& v = g->vdp;
    const uint16_t* vram = g->Vram;
    VdpWork& w = g->vdp_work;

    // The pass's cache: the first 20 of its priority; the walk would stop there.
    uint16_t want = priority ? 0x8000 : 0;
    int cached = 0;
    for (int i = 0; i < w.line_sprite_count && cached < 20; i++) {
        if ((w.line_sprites[i].pattern & 0x8000) == want) w.sprite_cache[cached++] = w.line_sprites[i];
    }

    // Last selected first, so that sprites earlier in the chain end up in front.
    int i2 = interlace_shift(v);
    int tile_shift = 5 + i2;
    uint32_t odd_field = (i2 && (v.vdp_status & 0x10)) ? 4 : 0;
    for (int i = cached - 1; i >= 0; i--) {
        const SpriteCacheEntry& e = w.sprite_cache[i];
        int row = line - e.y;
        if (e.pattern & 0x1000) row = 8 * e.height - row - 1;
        int tile = (e.pattern & 0x7FF) + (row >> 3);
        int step = e.height;
        bool hflip = e.pattern & 0x0800;
        if (hflip) {
            tile += (e.width - 1) * e.height;
            step = -step;
        }
        uint32_t a = uint32_t(tile) << tile_shift;
        a += i2 ? (uint32_t(row & 7) << 3) | odd_field : uint32_t(row & 7) * 4;
        RowPalette palette = row_palette(g, (e.pattern >> 13) & 3);
        int d = e.x;
        for (int col = 0; col < e.width; col++, d += 8) {
            // A column starting outside the buffer's 328 entries is skipped whole.
            if (d >= 0 && d < 328) draw_tile_row(vram, a, palette, hflip, buffer + d);
            a += uint32_t(step * (1 << tile_shift));
        }
    }
}
