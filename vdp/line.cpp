// Line composition: the layers back to front into the layer buffer, their colour
// entries to pixel bytes, then the copy of the visible part into the drawing surface.
#include <cstring>
#include "vdp/tiles.h"
#ifdef VORNE_WIDE_STEPS
#include <immintrin.h>

const bool host_has_wide_steps = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#endif

// Whether the window replaces plane A on this line (register 18).
static bool window_on_line(uint8_t r18, int line)
{
    int boundary = r18 & 0x1F;
    int row = line >> 3;
    return (r18 & 0x80) ? row >= boundary : row < boundary;
}

// Copies the line into its own row of the surface at the picture's centred
// placement. Whatever falls outside the row is cut off: on a surface narrower than
// the picture the line loses its edges rather than spilling into the neighbouring
// rows, and a surface lower than the picture drops the lines that have no row.
static void output_line(Globals* g, const uint8_t* pixels, int line, int width, int margin)
{
    if (!g->framebuffer || g->pitch <= 0) return;
    int row = line + g->y_offset;
    if (row < 0 || row >= g->screen_height) return;
    int row_width = g->screen_width < g->pitch ? g->screen_width : g->pitch;
    int start = g->x_offset + margin;
    int from = start < 0 ? 0 : start;
    int to = start + width > row_width ? row_width : start + width;
    if (from >= to) return;
    std::memcpy(g->framebuffer + int64_t(row) * g->pitch + from, pixels + (from - start), size_t(to - from));
}

// Brings the pair table up to date. CRAM changes between lines are common (a
// colour changed by the horizontal interrupt), so only the pairs of the entries
// that changed are made again. The table's index is the 16-bit word of two
// adjacent layer bytes: its high byte is the one whose pixel goes high, in either
// byte order of the host. An entry stands on either side of a pair, with either
// priority: two rows of the table (one high byte, every low byte), written in wide
// stores from the pixel bytes of the low ones, and two columns.
static void refresh_colour_pairs(Globals* g)
{
    VdpWork& w = g->vdp_work;
    const uint16_t* cram = g->vdp.cram;
    uint16_t* lows = w.pairs_lows;
    uint16_t backdrop = cram[g->vdp.vdp_reg[7] & 0x3F] & 0xFF;
    if (w.pairs_valid && backdrop == lows[0] && std::memcmp(w.pairs_cram, cram, sizeof w.pairs_cram) == 0) return;
    uint8_t changed[64];
    int count = 0;
    auto note = [&](uint32_t c, uint16_t colour) {
        if (colour == lows[c]) return;
        lows[c] = lows[c | layer_high] = colour;
        changed[count++] = static_cast<uint8_t>(c);
    };
    note(0, backdrop);
    // Entries 16, 32 and 48 are never drawn; four entries are compared at once.
    for (int k = 0; k < 64; k += 4) {
        if (std::memcmp(cram + k, w.pairs_cram + k, 8) == 0 && w.pairs_valid) continue;
        for (int c = k; c < k + 4; c++) {
            if (c & 15) note(uint32_t(c), cram[c] & 0xFF);
        }
    }
    std::memcpy(w.pairs_cram, cram, sizeof w.pairs_cram);
    uint16_t* pairs = w.colour_pairs;
    auto fill_row = [&](uint32_t high) {
        uint16_t* row = pairs + (high << 8);
        uint16_t top = static_cast<uint16_t>(lows[high] << 8);
        for (uint32_t low = 0; low < 0x80; low++) row[low] = lows[low] | top;
    };
    if (!w.pairs_valid || count > 8) {
        for (uint32_t high = 0; high < 0x80; high++) fill_row(high);
        w.pairs_valid = 1;
        return;
    }
    for (int i = 0; i < count; i++) {
        uint32_t c = changed[i];
        fill_row(c);
        fill_row(c | layer_high);
        uint16_t* column = pairs + c;
        for (uint32_t high = 0; high < 0x80; high++, column += 0x100) {
            uint16_t pair = static_cast<uint16_t>(lows[high] << 8 | lows[c]);
            column[0] = pair;
            column[layer_high] = pair;
        }
    }
}

// Layer bytes to their pixel bytes, two at a time.
static void pixels_of(const uint16_t* pairs, const uint8_t* layers, uint8_t* pixels, int count)
{
    for (int k = 0; k < count; k += 2) {
        uint16_t x;
        std::memcpy(&x, layers + k, 2);
        std::memcpy(pixels + k, &pairs[x], 2);
    }
}

#ifdef VORNE_WIDE_STEPS
// The step table brought up to date with CRAM and the backdrop entry: the pixel
// byte of entry c is the exclusive or of steps c, c - 16, ... down to its first
// 16, which lets a line's entries look up all 64 in four 16-byte shuffles.
static void refresh_pixel_steps(Globals* g)
{
    VdpWork& w = g->vdp_work;
    const uint16_t* cram = g->vdp.cram;
    uint16_t backdrop = cram[g->vdp.vdp_reg[7] & 0x3F] & 0xFF;
    if (w.steps_valid && backdrop == w.steps_backdrop && std::memcmp(w.steps_cram, cram, sizeof w.steps_cram) == 0)
        return;
    std::memcpy(w.steps_cram, cram, sizeof w.steps_cram);
    w.steps_backdrop = backdrop;
    w.steps_valid = 1;
    uint8_t pixels[64];
    for (int c = 0; c < 64; c++) pixels[c] = static_cast<uint8_t>(cram[c]);
    pixels[0] = static_cast<uint8_t>(backdrop);   // entries 16, 32 and 48 are never drawn
    for (int c = 0; c < 64; c++) w.pixel_steps[c] = static_cast<uint8_t>(pixels[c] ^ (c >= 16 ? pixels[c - 16] : 0));
}

// Layer bytes to pixel bytes, 32 at a time: a shuffle gives 0 for an index with its
// top bit set, so the k-th 16 of the step table reaches only the entries 16 x k and
// up, and the exclusive or of the four leaves each entry its own pixel byte.
[[gnu::target("avx2")]] static void finish_wide(const uint8_t* steps, const uint8_t* layers, uint8_t* pixels,
                                                uint8_t* tail)
{
    __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(steps));
    __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(steps + 16));
    __m128i s2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(steps + 32));
    __m128i s3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(steps + 48));
    __m256i t0 = _mm256_broadcastsi128_si256(s0), t1 = _mm256_broadcastsi128_si256(s1);
    __m256i t2 = _mm256_broadcastsi128_si256(s2), t3 = _mm256_broadcastsi128_si256(s3);
    __m256i entry = _mm256_set1_epi8(0x3F), n16 = _mm256_set1_epi8(16), n32 = _mm256_set1_epi8(32),
            n48 = _mm256_set1_epi8(48);
    for (int i = 0; i < 320; i += 32) {
        __m256i x = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(layers + i)), entry);
        __m256i p = _mm256_xor_si256(
            _mm256_xor_si256(_mm256_shuffle_epi8(t0, x), _mm256_shuffle_epi8(t1, _mm256_sub_epi8(x, n16))),
            _mm256_xor_si256(_mm256_shuffle_epi8(t2, _mm256_sub_epi8(x, n32)),
                             _mm256_shuffle_epi8(t3, _mm256_sub_epi8(x, n48))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i), p);
    }
    __m128i x = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(layers + 320)), _mm_set1_epi8(0x3F));
    __m128i p = _mm_xor_si128(
        _mm_xor_si128(_mm_shuffle_epi8(s0, x), _mm_shuffle_epi8(s1, _mm_sub_epi8(x, _mm_set1_epi8(16)))),
        _mm_xor_si128(_mm_shuffle_epi8(s2, _mm_sub_epi8(x, _mm_set1_epi8(32))),
                      _mm_shuffle_epi8(s3, _mm_sub_epi8(x, _mm_set1_epi8(48)))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(tail), p);
}
#endif

// The composed layer bytes to the line buffer's pixel bytes: the 328 entries the
// backdrop covers whole, the 8 beyond where drawn.
static void finish_line(Globals* g)
{
    VdpWork& w = g->vdp_work;
    uint8_t tail[16];   // the pixel bytes of entries 320 to 335
#ifdef VORNE_WIDE_STEPS
    if (draw_wide(w)) {
        refresh_pixel_steps(g);
        finish_wide(w.pixel_steps, w.layers, w.line_buffer, tail);
    } else
#endif
    {
        refresh_colour_pairs(g);
        const uint16_t* pairs = w.colour_pairs;
        for (int i = 0; i < 320; i += 16) pixels_of(pairs, w.layers + i, w.line_buffer + i, 16);
        pixels_of(pairs, w.layers + 320, tail, 16);
    }
    std::memcpy(w.line_buffer + 320, tail, 8);
    uint64_t beyond = load_bytes(tail + 8);
    uint64_t drawn = (((load_bytes(w.layers + 328) ^ bytes_of(layer_untouched)) + bytes_of(0x7F)) & bytes_of(0x80)) >> 7;
    uint64_t old = load_bytes(w.line_buffer + 328);
    store_bytes(w.line_buffer + 328, old ^ ((old ^ beyond) & (drawn * 0xFF)));
}

uint8_t* begin_single_pass(Globals* g)
{
    std::memset(g->vdp_work.layers, layer_untouched, sizeof g->vdp_work.layers);
    return g->vdp_work.layers;
}

void end_single_pass(Globals* g, uint8_t* buffer)
{
    const uint8_t* layers = g->vdp_work.layers;
    for (size_t i = 0; i < sizeof g->vdp_work.layers; i++) {
        if (layers[i] != layer_untouched) buffer[i] = static_cast<uint8_t>(g->vdp.cram[layers[i] & 0x3F]);
    }
}

void vdp_render_line(int line)
{
    Globals* g = globals;
    const VdpState& v = g->vdp;
    VdpWork& w = g->vdp_work;
    if (v.vdp_reg[1] & 0x40) {
        uint8_t* layers = w.layers;
        draw_line_plane_b(line, layers);
        if (window_on_line(v.vdp_reg[18], line)) draw_line_window(line, layers);
        else draw_line_plane_a(line, layers);
        draw_line_sprites(line, layers);
        finish_line(g);
    } else {
        std::memset(w.line_buffer, static_cast<uint8_t>(v.cram[v.vdp_reg[7] & 0x3F]), 328);
    }
    bool wide = v.vdp_reg[12] & 1;
    output_line(g, w.line_buffer + 8, line, wide ? 320 : 256, wide ? 0 : 32);
}
