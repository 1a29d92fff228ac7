// Line composition: the seven layers back to front, then the copy of the visible
// part into the drawing surface.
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

void refresh_pixel_pairs(Globals* g)
{
    VdpWork& w = g->vdp_work;
    const uint16_t* cram = g->vdp.cram;
    for (int line = 0; line < 4; line++) {
        if (std::memcmp(&w.pairs_source[line * 16], &cram[line * 16], 16 * sizeof(uint16_t)) == 0) continue;
        std::memcpy(&w.pairs_source[line * 16], &cram[line * 16], 16 * sizeof(uint16_t));
        for (int b = 0; b < 256; b++) {
            w.pixel_pairs[line][b][0] = static_cast<uint8_t>(cram[line * 16 + (b >> 4)]);
            w.pixel_pairs[line][b][1] = static_cast<uint8_t>(cram[line * 16 + (b & 15)]);
        }
    }
}

void vdp_render_line(int line)
{
    Globals* g = globals;
    const VdpState& v = g->vdp;
    uint8_t* buffer = g->vdp_work.line_buffer;
    std::memset(buffer, static_cast<uint8_t>(v.cram[v.vdp_reg[7] & 0x3F]), 328);
    if (v.vdp_reg[1] & 0x40) {
        select_line_sprites(line);   // also brings the pair table up to date
        // Each plane's row is read once. Read in layer order, plane B then plane A or
        // the window, their low-priority cells are drawn as they are read; the high
        // ones wait in lists for their pass after the low sprites.
        PlaneCells* a = &g->vdp_work.plane_cells[0];
        PlaneCells* b = &g->vdp_work.plane_cells[1];
        draw_low_collect_high(1, line, b, buffer);
        if (window_on_line(v.vdp_reg[18], line)) draw_low_collect_high_window(line, a, buffer);
        else draw_low_collect_high(0, line, a, buffer);
        render_sprites(0, buffer, line);
        draw_cells(b, 1, buffer);
        draw_cells(a, 1, buffer);
        render_sprites(1, buffer, line);
    }
    bool wide = v.vdp_reg[12] & 1;
    output_line(g, buffer + 8, line, wide ? 320 : 256, wide ? 0 : 32);
}
