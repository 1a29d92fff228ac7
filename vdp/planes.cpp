// Scrolling planes A and B and the fixed window: each line's row of cells is read
// once and drawn with both priorities in one pass into the layer buffer.
#include <cstring>
#include "vdp/tiles.h"
#ifdef VORNE_WIDE_STEPS
#include <immintrin.h>
#endif

// Byte offset of line's entry in the horizontal scroll table, by register 11 bits 1-0.
static uint32_t hscroll_entry_offset(uint8_t mode, int line)
{
    switch (mode & 3) {
    case 1: return uint32_t(line & 7) * 4;
    case 2: return uint32_t(line & ~7) * 4;
    case 3: return uint32_t(line) * 4;
    default: return 0;
    }
}

// How a plane's cells meet the layer buffer: over the backdrop alone as the first
// layer, over earlier layers, or one priority of a single pass.
enum class Layer { first, over, low_only, high_only };

// The byte offset of a cell's row on the line within its tile, by the entry's top
// bits (vertical flip counts the rows from the bottom), for each row offset ro of
// a line: [I2][ro / 4][top bits]. Flipped in double-resolution interlace, the odd
// field's last row lies 4 bytes before the tile; the row address wraps there.
constexpr auto row_offsets = [] {
    std::array<std::array<std::array<uint32_t, 32>, 16>, 2> offsets{};
    for (uint32_t i2 = 0; i2 < 2; i2++) {
        for (uint32_t ro = 0; ro < (32u << i2); ro += 4) {
            for (uint32_t top = 0; top < 32; top++) offsets[i2][ro / 4][top] = (top & 2) ? (28u << i2) - ro : ro;
        }
    }
    return offsets;
}();

// Past the backdrop's 328 entries a transparent pixel of the first layer leaves the
// untouched mark. Only a transparent pixel makes a layer byte 0.
static void mark_untouched_tail(uint8_t* layers)
{
    uint64_t tail = load_bytes(layers + 328);
    uint64_t drawn = opaque_flags(tail) >> 7;
    store_bytes(layers + 328, tail | (drawn ^ bytes_of(1)) * layer_untouched);
}

// A line's 41 cells of a plane or the window from the one at column: the cells
// run through consecutive name-table words up to the row's end (cells are read
// at column & cell_mask), then on from its start; a row of 32 cells is passed
// twice. Each run goes to run(first entry, count), in line order.
template <class Run>
[[gnu::always_inline]] inline void for_each_name_run(const uint16_t* names, uint32_t column, uint32_t cell_mask, Run run)
{
    for (uint32_t left = 41; left > 0;) {
        uint32_t first = column & cell_mask;
        uint32_t count = cell_mask + 1 - first < left ? cell_mask + 1 - first : left;
        run(names + first, count);
        left -= count;
        column = 0;
    }
}

// The line's cells of a plane or the window, from the first cell's name-table
// entry on (cells are read at column & cell_mask), 41 cells 8 entries apart from
// offset. The first layer writes every entry its cells cover, the backdrop where
// they are transparent; the later layers skip an all-zero row at the cost of one
// test.
template <int I2, Layer L>
static void draw_cells(VdpWork& w, const uint16_t* vram, const uint16_t* names, uint32_t column, uint32_t cell_mask,
                       uint32_t offset, uint32_t ro, uint8_t* layers)
{
    const std::array<uint32_t, 32>& row_offset = row_offsets[I2][ro / 4];
    uint8_t* d = layers + offset;
    auto draw = [&](uint32_t entry) {
        if (L == Layer::low_only && (entry & 0x8000)) return;
        if (L == Layer::high_only && !(entry & 0x8000)) return;
        // The VRAM address of the cell's row on the line: the tile's, from the
        // entry's bits 10 to 0, and the row's within it. Without interlace it
        // stays below 0x10000; with it, it may pass the end.
        uint32_t row = I2 ? ((entry << 6) + row_offset[top_bits(entry)]) & 0xFFFC
                          : static_cast<uint16_t>(entry << 5) + row_offset[top_bits(entry)];
        uint32_t bits = row_bits(vram, row);
        if (L == Layer::first) put_first_row(d, kept_row(w, row, bits), entry);
        else if (bits) put_row<L == Layer::over>(d, kept_row(w, row, bits), entry);
    };
    for_each_name_run(names, column, cell_mask, [&](const uint16_t* n, uint32_t count) {
#pragma GCC unroll 2
        for (const uint16_t* end = n + count; n != end; n++, d += 8) draw(*n);
    });
    if (L == Layer::first) mark_untouched_tail(layers);
}

#ifdef VORNE_WIDE_STEPS
// Four cells of draw_cells_wide into d, one to an 8-byte lane: the row's low
// nibbles in its bytes 0 to 3 and its high nibbles in 4 to 7, in the order the
// row lies in VRAM; an attribute word in each half whose byte 0 holds the layer
// bits and whose byte 1 has the priority in bit 7; one with the horizontal flip in
// bit 15. The last step of a line holds one cell only.
template <Layer L, bool Last>
[[gnu::target("avx2")]] [[gnu::always_inline]] inline void put_four_cells(uint8_t* d, __m256i nibbles, __m256i attributes,
                                                                         __m256i flips)
{
    // The row bytes m0..m3 hold the pixels m1 high, m1 low, m0 high, ... m2 low
    // from the left; mirrored, the other way round.
    const __m256i spread = _mm256_setr_epi8(5, 1, 4, 0, 7, 3, 6, 2, 13, 9, 12, 8, 15, 11, 14, 10, 5, 1, 4, 0, 7, 3, 6, 2,
                                            13, 9, 12, 8, 15, 11, 14, 10);
    const __m256i mirrored = _mm256_setr_epi8(2, 6, 3, 7, 0, 4, 1, 5, 10, 14, 11, 15, 8, 12, 9, 13, 2, 6, 3, 7, 0, 4, 1,
                                              5, 10, 14, 11, 15, 8, 12, 9, 13);
    const __m256i byte0 = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0, 8, 8,
                                           8, 8, 8, 8, 8, 8);
    const __m256i byte1 = _mm256_setr_epi8(1, 1, 1, 1, 1, 1, 1, 1, 9, 9, 9, 9, 9, 9, 9, 9, 1, 1, 1, 1, 1, 1, 1, 1, 9, 9,
                                           9, 9, 9, 9, 9, 9);
    // The blends look at bit 7 of each byte only.
    __m256i order = _mm256_blendv_epi8(spread, mirrored, _mm256_shuffle_epi8(flips, byte1));
    __m256i pixels = _mm256_shuffle_epi8(nibbles, order);
    __m256i clear = _mm256_cmpeq_epi8(pixels, _mm256_setzero_si256());
    __m256i colours = _mm256_or_si256(pixels, _mm256_shuffle_epi8(attributes, byte0));
    __m256i out;
    if constexpr (L == Layer::first) {
        out = _mm256_andnot_si256(clear, colours);
    } else {
        // A low cell's pixel stays under a high one already there: the old
        // priority bit moved up to bit 7.
        __m256i old = Last ? _mm256_zextsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d)))
                           : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
        __m256i under = _mm256_andnot_si256(_mm256_shuffle_epi8(attributes, byte1), _mm256_slli_epi16(old, 1));
        out = _mm256_blendv_epi8(colours, old, _mm256_or_si256(clear, under));
    }
    if (Last) _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(out));
    else _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), out);
}

// draw_cells for the first and the over layers, eight cells to a step: the
// entries' row addresses, the rows' bits gathered from VRAM and split into
// nibbles, then per four cells the nibbles put in order by a shuffle (either
// way round), the layer bits and the opaque pixels' merge as the portable code
// does it cell by cell.
template <int I2, Layer L>
[[gnu::target("avx2")]] static void draw_cells_wide(const uint16_t* vram, const uint16_t* names, uint32_t column,
                                                    uint32_t cell_mask, uint32_t offset, uint32_t ro, uint8_t* layers)
{
    // The 41 entries in line order; the 7 after them make up the last step and
    // are not drawn.
    uint16_t entries[48];
    uint32_t k = 0;
    for_each_name_run(names, column, cell_mask, [&](const uint16_t* n, uint32_t count) {
        std::memcpy(entries + k, n, count * 2);
        k += count;
    });
    std::memset(entries + 41, 0, 7 * 2);

    const __m256i ro_v = _mm256_set1_epi32(int(ro));
    const __m256i flipped_less = _mm256_set1_epi32(int((28u << I2) - 2 * ro));   // the flipped row's offset, less ro
    const __m256i bit12 = _mm256_set1_epi32(0x1000), bit15 = _mm256_set1_epi32(0x8000);
    const __m256i row_mask = _mm256_set1_epi32(0xFFFC), layer_mask = _mm256_set1_epi32(0x70);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const int* rows = reinterpret_cast<const int*>(vram);
    uint8_t* d = layers + offset;
    for (int c = 0;; c += 8, d += 64) {
        // Cells 0, 1, 4, 5, 2, 3, 6, 7 in the 32-bit lanes: the unpacking of
        // each half of the lanes then gives four cells in order.
        __m256i e = _mm256_permute4x64_epi64(
            _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(entries + c))), 0xD8);
        __m256i vflip = _mm256_cmpeq_epi32(_mm256_and_si256(e, bit12), bit12);
        __m256i row_offset = _mm256_add_epi32(ro_v, _mm256_and_si256(vflip, flipped_less));
        __m256i row = _mm256_and_si256(_mm256_add_epi32(_mm256_slli_epi32(e, 5 + I2), row_offset), row_mask);
        __m256i bits = _mm256_i32gather_epi32(rows, row, 1);
        __m256i lows = _mm256_and_si256(bits, nibble), highs = _mm256_and_si256(_mm256_srli_epi32(bits, 4), nibble);
        __m256i attributes = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(e, 9), layer_mask),
                                             _mm256_and_si256(e, bit15));
        __m256i flips = _mm256_slli_epi32(e, 4);
        if (c == 40) {
            put_four_cells<L, true>(d, _mm256_unpacklo_epi32(lows, highs), _mm256_unpacklo_epi32(attributes, attributes),
                                    _mm256_unpacklo_epi32(flips, flips));
            return;
        }
        put_four_cells<L, false>(d, _mm256_unpacklo_epi32(lows, highs), _mm256_unpacklo_epi32(attributes, attributes),
                                 _mm256_unpacklo_epi32(flips, flips));
        put_four_cells<L, false>(d + 32, _mm256_unpackhi_epi32(lows, highs),
                                 _mm256_unpackhi_epi32(attributes, attributes), _mm256_unpackhi_epi32(flips, flips));
    }
}
#endif

template <Layer L>
static void draw_plane(Globals* g, int plane, int line, uint8_t* layers)
{
    const VdpState& v = g->vdp;
    const uint16_t* vram = g->Vram;
    int i2 = interlace_shift(v);

    uint32_t entry_address = v.hscroll_base + hscroll_entry_offset(v.vdp_reg[11], line);
    int hs = vram_word(vram, entry_address + 2 * plane) & 0x3FF;

    uint32_t vs = v.vsram[plane];
    uint32_t y, ro;
    if (!i2) {
        y = (uint32_t(line) + vs) & v.plane_v_mask;
        ro = (y & 7) * 4;
    } else {
        y = (uint32_t(line) + (vs >> 1)) & v.plane_v_mask;
        ro = ((y & 7) << 3) | ((v.vdp_status & 0x10) ? 4 : 0);
    }
    // A name-table row never crosses the end of VRAM: the bases are multiples of 8 KiB
    // and a row is at most 256 bytes.
    uint32_t row_base = (plane ? v.plane_b_base : v.plane_a_base) + ((y >> 3) << v.plane_row_shift);
    const uint16_t* names = vram + ((row_base & 0xFFFF) >> 1);

    // Fine scroll moves the first cell left into the margin; the coarse part picks
    // the first column, counted from the row's end so that it stays positive.
    uint32_t offset = uint32_t(8 - ((-hs) & 7));
    uint32_t cell_mask = v.plane_row_mask >> 1;
    uint32_t column = uint32_t(((-hs) >> 3) + int(cell_mask) + 1);
#ifdef VORNE_WIDE_STEPS
    if constexpr (L == Layer::first || L == Layer::over) {
        if (draw_wide(g->vdp_work)) {
            if (i2) draw_cells_wide<1, L>(vram, names, column, cell_mask, offset, ro, layers);
            else draw_cells_wide<0, L>(vram, names, column, cell_mask, offset, ro, layers);
            if (L == Layer::first) mark_untouched_tail(layers);
            return;
        }
    }
#endif
    if (i2) draw_cells<1, L>(g->vdp_work, vram, names, column, cell_mask, offset, ro, layers);
    else draw_cells<0, L>(g->vdp_work, vram, names, column, cell_mask, offset, ro, layers);
}

template <Layer L>
static void draw_window(Globals* g, int line, uint8_t* layers)
{
    const VdpState& v = g->vdp;
    const uint16_t* vram = g->Vram;
    // The window's rows are 64 cells long in the 320-pixel mode, 32 in the 256-pixel
    // mode, whatever the plane size; it never scrolls and ignores interlace. Its 41
    // cells run on from the row's start (in the 256-pixel mode into the next row),
    // and only a row at the very top of VRAM runs past the end: those few are copied.
    uint32_t row_base = (v.window_base + uint32_t(line >> 3) * ((v.vdp_reg[12] & 1) ? 128 : 64)) & 0xFFFF;
    const uint16_t* names = vram + (row_base >> 1);
    uint16_t wrapped[41];
    if (row_base + 82 > 0x10000) {
        for (uint32_t cell = 0; cell < 41; cell++) wrapped[cell] = vram_word(vram, row_base + 2 * cell);
        names = wrapped;
    }
#ifdef VORNE_WIDE_STEPS
    if constexpr (L == Layer::over) {
        if (draw_wide(g->vdp_work)) {
            draw_cells_wide<0, L>(vram, names, 0, 63, 8, uint32_t(line & 7) * 4, layers);
            return;
        }
    }
#endif
    draw_cells<0, L>(g->vdp_work, vram, names, 0, 63, 8, uint32_t(line & 7) * 4, layers);
}

void draw_line_plane_b(int line, uint8_t* layers)
{
    // The entries left of the first cell, and those its last cell may leave, are the
    // backdrop's up to 328 and untouched beyond.
    store_bytes(layers, bytes_of(layer_backdrop));
    store_bytes(layers + 320, bytes_of(layer_backdrop));
    store_bytes(layers + 328, bytes_of(layer_untouched));
    draw_plane<Layer::first>(globals, 1, line, layers);
}

void draw_line_plane_a(int line, uint8_t* layers)
{
    draw_plane<Layer::over>(globals, 0, line, layers);
}

void draw_line_window(int line, uint8_t* layers)
{
    draw_window<Layer::over>(globals, line, layers);
}

void render_plane(int plane, int priority, uint8_t* buffer, int line)
{
    Globals* g = globals;
    uint8_t* layers = begin_single_pass(g);
    if (priority) draw_plane<Layer::high_only>(g, plane, line, layers);
    else draw_plane<Layer::low_only>(g, plane, line, layers);
    end_single_pass(g, buffer);
}

void render_window(int priority, uint8_t* buffer, int line)
{
    Globals* g = globals;
    uint8_t* layers = begin_single_pass(g);
    if (priority) draw_window<Layer::high_only>(g, line, layers);
    else draw_window<Layer::low_only>(g, line, layers);
    end_single_pass(g, buffer);
}
