#pragma once
// The step every renderer shares: one 8-pixel row of a tile into the line buffer.
#include <cstdint>
#include <cstring>
#include "machine/globals.h"

// The VDP word at byte address a, which wraps within the 64 KiB of VRAM.
inline uint16_t vram_word(const uint16_t* vram, uint32_t a)
{
    return vram[(a & 0xFFFF) >> 1];
}

// The colours of one palette line, one at a time and two at a time. Passed by value
// so that the stores into the line buffer do not force their reloading.
struct RowPalette {
    const uint16_t* colours;       // 16 CRAM entries
    const uint8_t (*pairs)[2];     // 256 byte pairs
};

inline RowPalette row_palette(const Globals* g, uint32_t line)
{
    return {&g->vdp.cram[line * 16], g->vdp_work.pixel_pairs[line]};
}

// Flags the zero nibbles of a row with their bit 3. A borrow can also flag a 1 just
// above a zero, which only sends that pair down the slower, exact path.
inline uint32_t zero_nibbles(uint32_t pixels)
{
    return (pixels - 0x11111111u) & ~pixels & 0x88888888u;
}

// Pixels 2i and 2i + 1 of the row (the pattern byte i from the left) into q[0], q[1]
// (q[1], q[0] flipped), two at once when neither is transparent.
template <bool Flip, int I>
[[gnu::always_inline]] inline void put_pixel_pair(uint8_t* d, uint32_t pixels, uint32_t zeros, RowPalette p)
{
    constexpr int shift = 24 - 8 * I;
    uint8_t* q = Flip ? d + 6 - 2 * I : d + 2 * I;
    uint32_t b = (pixels >> shift) & 0xFF;
    if (!(zeros & (0x88u << shift))) {
        const uint8_t* pair = p.pairs[b];
        if (Flip) {
            q[0] = pair[1];
            q[1] = pair[0];
        } else {
            std::memcpy(q, pair, 2);
        }
        return;
    }
    uint32_t left = b >> 4, right = b & 0xF;
    if (left) q[Flip ? 1 : 0] = static_cast<uint8_t>(p.colours[left]);
    if (right) q[Flip ? 0 : 1] = static_cast<uint8_t>(p.colours[right]);
}

// Eight pixels, leftmost in the top nibble. Always inlined: this is the innermost
// step of the whole renderer, and a call would cost as much as an opaque row.
template <bool Flip>
[[gnu::always_inline]] inline void put_row(uint8_t* d, uint32_t pixels, RowPalette p)
{
    uint32_t zeros = zero_nibbles(pixels);
    if (!zeros) {
        // Opaque rows, the common case of backgrounds: four pair look-ups, no tests.
        put_pixel_pair<Flip, 0>(d, pixels, 0, p);
        put_pixel_pair<Flip, 1>(d, pixels, 0, p);
        put_pixel_pair<Flip, 2>(d, pixels, 0, p);
        put_pixel_pair<Flip, 3>(d, pixels, 0, p);
        return;
    }
    put_pixel_pair<Flip, 0>(d, pixels, zeros, p);
    put_pixel_pair<Flip, 1>(d, pixels, zeros, p);
    put_pixel_pair<Flip, 2>(d, pixels, zeros, p);
    put_pixel_pair<Flip, 3>(d, pixels, zeros, p);
}

// Row at VRAM address row: two words, eight nibbles, most significant first, into
// d[0..7] (d[7..0] flipped). Zero pixels are transparent; an all-zero row costs one test.
[[gnu::always_inline]] inline void draw_tile_row(const uint16_t* vram, uint32_t row, RowPalette p, bool hflip, uint8_t* d)
{
    // Rows start on 4-byte boundaries, so both words lie inside VRAM.
    const uint16_t* words = vram + ((row >> 1) & 0x7FFE);
    uint32_t pixels = (uint32_t(words[0]) << 16) | words[1];
    if (!pixels) return;
    if (hflip) put_row<true>(d, pixels, p);
    else put_row<false>(d, pixels, p);
}

// Double-resolution interlace: tiles of 16 rows, two fields.
inline int interlace_shift(const VdpState& v)
{
    return (v.vdp_reg[12] & 6) == 6 ? 1 : 0;
}

// Brings the pair table up to date with CRAM (vdp/line.cpp).
void refresh_pixel_pairs(Globals* g);
