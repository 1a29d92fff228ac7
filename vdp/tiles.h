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

// The colours of one palette line as pixel pairs: entry b holds the pixel bytes of
// pattern byte b's two nibbles, left then right. Entry n below 16 holds colour n on
// its right, so one pointer serves single pixels too. Passed by value so that the
// stores into the line buffer do not force its reloading.
struct RowPalette {
    const uint8_t (*pairs)[2];     // 256 byte pairs
};

inline RowPalette row_palette(const Globals* g, uint32_t line)
{
    return {g->vdp_work.pixel_pairs[line]};
}

// Flags the zero nibbles of a row with their bit 3. A borrow can also flag a 1 just
// above a zero, which only sends that pair down the slower, exact path.
inline uint32_t zero_nibbles(uint32_t pixels)
{
    return (pixels - 0x11111111u) & ~pixels & 0x88888888u;
}

// Pattern byte I from the left (pixels 2I and 2I + 1) of an opaque row: one pair
// look-up and one two-byte store, the pair reversed when flipped.
template <bool Flip, int I>
[[gnu::always_inline]] inline void put_opaque_pair(uint8_t* d, uint32_t pixels, RowPalette p)
{
    uint16_t both;
    std::memcpy(&both, p.pairs[(pixels >> (24 - 8 * I)) & 0xFF], 2);
    if (Flip) both = static_cast<uint16_t>((both >> 8) | (both << 8));
    std::memcpy(Flip ? d + 6 - 2 * I : d + 2 * I, &both, 2);
}

// The same pair of a row that has transparent pixels: at once when neither is 0,
// otherwise pixel by pixel.
template <bool Flip, int I>
[[gnu::always_inline]] inline void put_sparse_pair(uint8_t* d, uint32_t pixels, uint32_t zeros, RowPalette p)
{
    constexpr int shift = 24 - 8 * I;
    if (!(zeros & (0x88u << shift))) {
        put_opaque_pair<Flip, I>(d, pixels, p);
        return;
    }
    uint8_t* q = Flip ? d + 6 - 2 * I : d + 2 * I;
    uint32_t b = (pixels >> shift) & 0xFF;
    if (b >> 4) q[Flip ? 1 : 0] = p.pairs[b >> 4][1];
    if (b & 15) q[Flip ? 0 : 1] = p.pairs[b & 15][1];
}

// A row with transparent pixels. Kept out of line so that the opaque path, which
// needs none of its tests, stays short.
template <bool Flip>
[[gnu::noinline]] void put_sparse_row(uint8_t* d, uint32_t pixels, RowPalette p)
{
    uint32_t zeros = zero_nibbles(pixels);
    put_sparse_pair<Flip, 0>(d, pixels, zeros, p);
    put_sparse_pair<Flip, 1>(d, pixels, zeros, p);
    put_sparse_pair<Flip, 2>(d, pixels, zeros, p);
    put_sparse_pair<Flip, 3>(d, pixels, zeros, p);
}

// Eight pixels, leftmost in the top nibble. Opaque rows, the common case of
// backgrounds, take four pair look-ups and no tests.
template <bool Flip>
[[gnu::always_inline]] inline void put_row(uint8_t* d, uint32_t pixels, RowPalette p)
{
    if (zero_nibbles(pixels)) {
        put_sparse_row<Flip>(d, pixels, p);
        return;
    }
    put_opaque_pair<Flip, 0>(d, pixels, p);
    put_opaque_pair<Flip, 1>(d, pixels, p);
    put_opaque_pair<Flip, 2>(d, pixels, p);
    put_opaque_pair<Flip, 3>(d, pixels, p);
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
