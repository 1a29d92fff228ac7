#pragma once
// The step every renderer shares: one 8-pixel row of a tile into the line's layer
// buffer, eight pixels at a time in one 64-bit word.
//
// A line is composed as colour entries, not as pixel bytes: each layer-buffer byte
// holds the CRAM entry (palette line x 16 + pixel value) in bits 5 to 0 and the
// priority of the cell or sprite that drew it in bit 6. That priority is what makes
// one pass per layer enough: the layers are drawn plane B, plane A (or the window),
// sprites, and a pixel of a later layer wins when its priority is at least the
// priority already there, which gives exactly the seven-step order of low and high
// passes. The entries become pixel bytes once, when the line is finished.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include "machine/globals.h"

// On an x86-64 host that has AVX2 the planes and the finish of a line take 32-byte
// vector steps; elsewhere, and with VdpWork::portable_only, the portable code.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VORNE_WIDE_STEPS 1
extern const bool host_has_wide_steps;   // vdp/line.cpp

inline bool draw_wide(const VdpWork& w)
{
    return host_has_wide_steps && !w.portable_only;
}
#endif

// Pixel value 0 is transparent, so no tile ever draws an entry 16 x n. Entry 0
// stands for the backdrop, whichever CRAM entry register 7 names; entry 16 marks a
// byte no layer has drawn on a pass that must leave the line buffer's own byte
// there: the entries beyond the 328 the backdrop covers, and every entry of a
// single pass into a caller's buffer.
constexpr uint8_t layer_backdrop = 0x00;
constexpr uint8_t layer_untouched = 0x10;
constexpr uint8_t layer_high = 0x40;

constexpr uint64_t bytes_of(uint8_t b)
{
    return 0x0101010101010101ull * b;
}

inline uint64_t reverse_bytes(uint64_t v)
{
    v = ((v & 0x00FF00FF00FF00FFull) << 8) | ((v >> 8) & 0x00FF00FF00FF00FFull);
    v = ((v & 0x0000FFFF0000FFFFull) << 16) | ((v >> 16) & 0x0000FFFF0000FFFFull);
    return (v << 32) | (v >> 32);
}

// Eight layer bytes in memory order, the first in the low byte of the word.
inline uint64_t load_bytes(const uint8_t* d)
{
    uint64_t v;
    std::memcpy(&v, d, 8);
    if constexpr (std::endian::native == std::endian::big) v = reverse_bytes(v);
    return v;
}

inline void store_bytes(uint8_t* d, uint64_t v)
{
    if constexpr (std::endian::native == std::endian::big) v = reverse_bytes(v);
    std::memcpy(d, &v, 8);
}

// The VDP word at byte address a, which wraps within the 64 KiB of VRAM.
inline uint16_t vram_word(const uint16_t* vram, uint32_t a)
{
    return vram[(a & 0xFFFF) >> 1];
}

// The tile row at VRAM byte address row (a multiple of 4 below 0x10000) as it
// lies in memory: all that is needed to tell an empty row, or a row as it was.
[[gnu::always_inline]] inline uint32_t row_bits(const uint16_t* vram, uint32_t row)
{
    uint32_t bits;
    std::memcpy(&bits, reinterpret_cast<const uint8_t*>(vram) + row, 4);
    return bits;
}

// Those bits as eight nibbles, the leftmost pixel in the top one.
inline uint32_t row_nibbles(uint32_t bits)
{
    if constexpr (std::endian::native == std::endian::little) return std::rotr(bits, 16);
    return bits;
}

// A row's eight nibbles spread to the eight bytes of a word, the rightmost pixel in
// the first byte (the order a mirrored cell is drawn in).
inline uint64_t spread_nibbles(uint32_t pixels)
{
    uint64_t y = pixels;
    y = (y | (y << 16)) & 0x0000FFFF0000FFFFull;
    y = (y | (y << 8)) & 0x00FF00FF00FF00FFull;
    return (y | (y << 4)) & 0x0F0F0F0F0F0F0F0Full;
}

// Bit 7 of each byte of a row's values: the pixel is opaque (each byte is 15 at
// most, so nothing carries).
inline uint64_t opaque_flags(uint64_t values)
{
    return (values + bytes_of(0x7F)) & bytes_of(0x80);
}

// 0xFF in the bytes whose bit 7 is set, 0 in the others.
inline uint64_t byte_masks(uint64_t flags)
{
    return (flags >> 7) * 0xFF;
}

// The row at VRAM byte address row, spread: its pixel values one per byte,
// leftmost first, and the opaque ones' masks. Spreading a row takes a dozen steps
// per cell, so each VRAM row keeps its spread form with the bits it came from; a
// row drawn again as it was costs one comparison. Any write to VRAM, by whatever
// path, shows as other bits.
[[gnu::always_inline]] inline const KeptRow& kept_row(VdpWork& w, uint32_t row, uint32_t bits)
{
    // Rows are 4 bytes apart, kept rows 16: the byte offsets of the row's records
    // are row and 4 x row.
    uint32_t* kept_bits = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(w.kept_bits) + row);
    KeptRow* kept = reinterpret_cast<KeptRow*>(reinterpret_cast<uint8_t*>(w.kept_rows) + 4 * size_t(row));
    if (*kept_bits != bits) [[unlikely]] {
        *kept_bits = bits;
        kept->values = reverse_bytes(spread_nibbles(row_nibbles(bits)));
        kept->opaque = byte_masks(opaque_flags(kept->values));
    }
    return *kept;
}

// A name-table entry and a sprite's attribute word 2 share their top five bits:
// priority, palette line, vertical and horizontal flip. Both renderers look up
// what those bits mean for a row once per line in tables indexed by them.
constexpr uint32_t top_bits(uint32_t attributes)
{
    return attributes >> 11;
}

// The layer bits a row is drawn with (priority, palette line), in every byte.
constexpr std::array<uint64_t, 32> layer_bits_of = [] {
    std::array<uint64_t, 32> bits{};
    for (uint32_t top = 0; top < 32; top++) bits[top] = bytes_of(static_cast<uint8_t>((top >> 2) << 4));
    return bits;
}();

// A kept row as a cell or sprite column draws it: mirrored with attribute bit 11,
// in the layer bits of attribute bits 15 to 13.
struct RowColours {
    uint64_t colours;   // layer bytes, d[0] in the low byte
    uint64_t opaque;    // 0xFF where the pixel is not 0
};

[[gnu::always_inline]] inline RowColours row_colours(const KeptRow& r, uint32_t attributes)
{
    uint64_t values = r.values, opaque = r.opaque;
    if (attributes & 0x0800) {
        values = reverse_bytes(values);
        opaque = reverse_bytes(opaque);
    }
    return {values | layer_bits_of[top_bits(attributes)], opaque};
}

// One row into d[0..7] (d[7..0] mirrored, attribute bit 11) with the priority and
// palette of attribute bits 15 to 13; zero pixels are transparent. With Ordered,
// the buffer may already hold high-priority pixels, which a low-priority row
// leaves alone; without it (a single pass) every opaque pixel lands. All eight
// pixels are merged at once, whatever their mix of zeros.
template <bool Ordered>
[[gnu::always_inline]] inline void put_row(uint8_t* d, const KeptRow& r, uint32_t attributes)
{
    RowColours c = row_colours(r, attributes);
    if (!Ordered || (attributes & 0x8000)) {
        if (c.opaque == ~uint64_t(0)) {
            store_bytes(d, c.colours);
            return;
        }
    }
    uint64_t old = load_bytes(d);
    if (Ordered && !(attributes & 0x8000)) c.opaque &= ~byte_masks((old << 1) & bytes_of(0x80));   // their priority bits
    store_bytes(d, old ^ ((old ^ c.colours) & c.opaque));
}

// A row of the first layer, over nothing but the backdrop (entry 0): no need to
// read what is there, and a transparent pixel is the backdrop.
[[gnu::always_inline]] inline void put_first_row(uint8_t* d, const KeptRow& r, uint32_t attributes)
{
    RowColours c = row_colours(r, attributes);
    store_bytes(d, c.colours & c.opaque);
}

// Double-resolution interlace: tiles of 16 rows, two fields.
inline int interlace_shift(const VdpState& v)
{
    return (v.vdp_reg[12] & 6) == 6 ? 1 : 0;
}

// A single pass into a caller's buffer: the layer buffer starts untouched, and
// afterwards every byte a layer drew becomes its pixel byte in buffer.
uint8_t* begin_single_pass(Globals* g);
void end_single_pass(Globals* g, uint8_t* buffer);
