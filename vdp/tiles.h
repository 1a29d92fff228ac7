#pragma once
// The step every renderer shares: one 8-pixel row of a tile into the line buffer.
#include <cstdint>
#include "machine/globals.h"

// The VDP word at byte address a, which wraps within the 64 KiB of VRAM.
inline uint16_t vram_word(const uint16_t* vram, uint32_t a)
{
    return vram[(a & 0xFFFF) >> 1];
}

// Row at VRAM address row: two words, eight nibbles, most significant first.
// palette points at the 16 CRAM entries of the cell's palette line; zero pixels
// are transparent, and an all-zero row costs one test.
inline void draw_tile_row(const uint16_t* vram, uint32_t row, const uint16_t* palette, bool hflip, uint8_t* d)
{
    uint32_t pixels = (uint32_t(vram_word(vram, row)) << 16) | vram_word(vram, row + 2);
    if (!pixels) return;
    if (hflip) {
        for (int k = 0; k < 8; k++) {
            uint32_t n = (pixels >> (4 * k)) & 0xF;
            if (n) d[k] = static_cast<uint8_t>(palette[n]);
        }
    } else {
        for (int k = 0; k < 8; k++) {
            uint32_t n = (pixels >> (28 - 4 * k)) & 0xF;
            if (n) d[k] = static_cast<uint8_t>(palette[n]);
        }
    }
}

// Double-resolution interlace: tiles of 16 rows, two fields.
inline int interlace_shift(const VdpState& v)
{
    return (v.vdp_reg[12] & 6) == 6 ? 1 : 0;
}
