// Sprites: the link-chain walk with its per-line limits, then the drawing of the
// selected sprites back to front.
#include "vdp/tiles.h"

// Walks the chain from sprite 0 and caches the sprites of this priority that cross
// the line. Returns how many were cached.
static int select_sprites(const VdpState& v, const uint16_t* vram, int priority, int line, int i2,
                          SpriteCacheEntry* cache)
{
    uint32_t link = 0;
    int total = 0;
    int visited = 0;
    int cached = 0;
    uint16_t want = priority ? 0x8000 : 0;
    for (;;) {
        uint32_t a = v.sprite_base + link * 8;
        uint16_t w0 = vram_word(vram, a);
        uint16_t w1 = vram_word(vram, a + 2);
        int y = ((w0 >> i2) & 0x1FF) - 128;
        int height = ((w1 >> 8) & 3) + 1;
        if (y <= line && line < y + 8 * height) {
            int width = ((w1 >> 10) & 3) + 1;
            total += 8 * width;
            uint16_t w3 = vram_word(vram, a + 6);
            // Both limits count sprites of either priority, so both passes stop at
            // the same place in the chain.
            if ((w3 & 0x1FF) == 0) break;
            if (total > 319) break;
            uint16_t w2 = vram_word(vram, a + 4);
            if ((w2 & 0x8000) == want) {
                SpriteCacheEntry& e = cache[cached++];
                e.y = static_cast<int16_t>(y);
                e.x = static_cast<int16_t>((w3 & 0x1FF) - 120);
                e.pattern = w2;
                e.height = static_cast<uint8_t>(height);
                e.width = static_cast<uint8_t>(width);
                if (cached == 20) break;
            }
        }
        link = w1 & 0x7F;
        if (link == 0) break;
        if (++visited == 80) break;
    }
    return cached;
}

void render_sprites(int priority, uint8_t* buffer, int line)
{
    Globals* g = globals;
    const VdpState& v = g->vdp;
    const uint16_t* vram = g->Vram;
    int i2 = interlace_shift(v);
    SpriteCacheEntry* cache = g->vdp_work.sprite_cache;
    int cached = select_sprites(v, vram, priority, line, i2, cache);

    // Last selected first, so that sprites earlier in the chain end up in front.
    int tile_shift = 5 + i2;
    uint32_t odd_field = (i2 && (v.vdp_status & 0x10)) ? 4 : 0;
    for (int i = cached - 1; i >= 0; i--) {
        const SpriteCacheEntry& e = cache[i];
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
        const uint16_t* palette = &v.cram[(e.pattern >> 9) & 0x30];
        int d = e.x;
        for (int col = 0; col < e.width; col++, d += 8) {
            // A column starting outside the buffer's 328 entries is skipped whole.
            if (d >= 0 && d < 328) draw_tile_row(vram, a & 0xFFFF, palette, hflip, buffer + d);
            a += uint32_t(step * (1 << tile_shift));
        }
    }
}
