// Line composition: the layers back to front into the layer buffer, their colour
// entries to pixel bytes, then the copy of the visible part into the drawing surface.
#include <cstring>
#include "vdp/tiles.h"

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

// Pixel byte pair for the pair table's index x, the 16-bit word of two adjacent
// layer bytes: its high byte is the one whose pixel goes high, in either byte
// order of the host.
static uint16_t pair_of(const uint8_t* colours, uint32_t x)
{
    return static_cast<uint16_t>(colours[(x >> 8) & 0x3F] << 8 | colours[x & 0x3F]);
}

// Brings the pair table up to date. CRAM changes between lines are common (a
// colour changed by the horizontal interrupt), so only the pairs of the entries
// that changed are made again; entries 16, 32 and 48 are never drawn.
static void refresh_colour_pairs(Globals* g)
{
    VdpWork& w = g->vdp_work;
    const uint16_t* cram = g->vdp.cram;
    uint8_t backdrop = static_cast<uint8_t>(cram[g->vdp.vdp_reg[7] & 0x3F]);
    if (w.pairs_valid && backdrop == w.pairs_colours[0] && std::memcmp(w.pairs_cram, cram, sizeof w.pairs_cram) == 0)
        return;
    uint8_t changed[64];
    int count = 0;
    if (backdrop != w.pairs_colours[0]) changed[count++] = 0;
    w.pairs_colours[0] = backdrop;
    for (int c = 1; c < 64; c++) {
        uint8_t colour = static_cast<uint8_t>(cram[c]);
        if ((c & 15) && colour != w.pairs_colours[c]) changed[count++] = static_cast<uint8_t>(c);
        w.pairs_colours[c] = colour;
    }
    std::memcpy(w.pairs_cram, cram, sizeof w.pairs_cram);
    uint16_t* pairs = w.colour_pairs;
    if (!w.pairs_valid || count > 8) {
        for (uint32_t x = 0; x < 0x7F80; x++) pairs[x] = pair_of(w.pairs_colours, x);
        w.pairs_valid = 1;
        return;
    }
    // Each entry stands on either side of a pair, a tile's with either priority; the
    // backdrop's entry 0 only ever low.
    for (int i = 0; i < count; i++) {
        uint32_t mine = w.pairs_colours[changed[i]];
        for (uint32_t c = changed[i]; c < 0x80; c += changed[i] ? layer_high : 0x80) {
            for (uint32_t other = 0; other < 0x80; other++) {
                uint32_t theirs = w.pairs_colours[other & 0x3F];
                pairs[c << 8 | other] = static_cast<uint16_t>(mine << 8 | theirs);
                pairs[other << 8 | c] = static_cast<uint16_t>(theirs << 8 | mine);
            }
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

// The composed layer bytes to the line buffer's pixel bytes through the pair
// table: the 328 entries the backdrop covers whole, the 8 beyond where drawn.
static void finish_line(Globals* g)
{
    VdpWork& w = g->vdp_work;
    const uint16_t* pairs = w.colour_pairs;
    for (int i = 0; i < 320; i += 16) pixels_of(pairs, w.layers + i, w.line_buffer + i, 16);
    pixels_of(pairs, w.layers + 320, w.line_buffer + 320, 8);
    uint8_t beyond[8];
    pixels_of(pairs, w.layers + 328, beyond, 8);
    uint64_t tail = load_bytes(w.layers + 328);
    uint64_t drawn = (((tail ^ bytes_of(layer_untouched)) + bytes_of(0x7F)) & bytes_of(0x80)) >> 7;
    uint64_t old = load_bytes(w.line_buffer + 328);
    store_bytes(w.line_buffer + 328, old ^ ((old ^ load_bytes(beyond)) & (drawn * 0xFF)));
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
        refresh_colour_pairs(g);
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
