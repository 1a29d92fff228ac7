// Scrolling planes A and B and the fixed window. A line's cells are read once into a
// list per priority; each priority pass then draws its list.
#include "vdp/tiles.h"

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

// A tile row's eight nibbles, leftmost in the top one. Rows start on 4-byte
// boundaries, so both words lie inside VRAM; row must already be within 64 KiB.
[[gnu::always_inline]] inline uint32_t row_pixels(const uint16_t* vram, uint32_t row)
{
    const uint16_t* words = vram + (row >> 1);
    return (uint32_t(words[0]) << 16) | words[1];
}

// The line's cells of a plane or the window, from the first cell's name-table
// entry on (cells are read at column & cell_mask), 41 cells 8 entries apart from
// offset. A cell whose row is all zero draws nothing in either pass and is dropped.
// High-priority cells go to their list; low-priority cells too, unless DrawLow,
// when they go straight into the buffer: called in layer order, the low pass of
// each plane then needs no list at all.
template <int I2, bool DrawLow>
static void scan_cells(const Globals* g, const uint16_t* names, uint32_t column, uint32_t cell_mask,
                       uint32_t offset, uint32_t ro, PlaneCells* cells, uint8_t* buffer)
{
    const uint16_t* vram = g->Vram;
    uint32_t flip_ro = (28u << I2) - ro;
    CellRow* low = cells->cells[0];
    CellRow* high = cells->cells[1];
    for (int cell = 0; cell < 41; cell++, offset += 8, column++) {
        uint32_t entry = names[column & cell_mask];
        uint32_t row = ((entry & 0x7FF) << (5 + I2)) + ((entry & 0x1000) ? flip_ro : ro);
        // Without interlace the row stays below 0x10000; with it, it may pass the end.
        uint32_t pixels = row_pixels(vram, I2 ? row & 0xFFFC : row);
        if (!pixels) continue;
        if (DrawLow && !(entry & 0x8000)) {
            RowPalette p = row_palette(g, (entry >> 13) & 3);
            if (entry & 0x0800) put_row<true>(buffer + offset, pixels, p);
            else put_row<false>(buffer + offset, pixels, p);
            continue;
        }
        CellRow* c = (entry & 0x8000) ? high++ : low++;
        c->pixels = pixels;
        c->offset = static_cast<uint16_t>(offset);
        c->entry = static_cast<uint16_t>(entry);
    }
    cells->count[0] = static_cast<uint8_t>(low - cells->cells[0]);
    cells->count[1] = static_cast<uint8_t>(high - cells->cells[1]);
}

template <bool DrawLow>
static void scan_plane(int plane, int line, PlaneCells* cells, uint8_t* buffer)
{
    const Globals* g = globals;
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
    if (i2) scan_cells<1, DrawLow>(g, names, column, cell_mask, offset, ro, cells, buffer);
    else scan_cells<0, DrawLow>(g, names, column, cell_mask, offset, ro, cells, buffer);
}

template <bool DrawLow>
static void scan_window(int line, PlaneCells* cells, uint8_t* buffer)
{
    const Globals* g = globals;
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
    scan_cells<0, DrawLow>(g, names, 0, 63, 8, uint32_t(line & 7) * 4, cells, buffer);
}

void collect_plane_cells(int plane, int line, PlaneCells* cells)
{
    scan_plane<false>(plane, line, cells, nullptr);
}

void collect_window_cells(int line, PlaneCells* cells)
{
    scan_window<false>(line, cells, nullptr);
}

void draw_low_collect_high(int plane, int line, PlaneCells* cells, uint8_t* buffer)
{
    scan_plane<true>(plane, line, cells, buffer);
}

void draw_low_collect_high_window(int line, PlaneCells* cells, uint8_t* buffer)
{
    scan_window<true>(line, cells, buffer);
}

void draw_cells(const PlaneCells* cells, int priority, uint8_t* buffer)
{
    const Globals* g = globals;
    const CellRow* c = cells->cells[priority];
    for (int i = 0, n = cells->count[priority]; i < n; i++) {
        RowPalette p = row_palette(g, (c[i].entry >> 13) & 3);
        if (c[i].entry & 0x0800) put_row<true>(buffer + c[i].offset, c[i].pixels, p);
        else put_row<false>(buffer + c[i].offset, c[i].pixels, p);
    }
}

void render_plane(int plane, int priority, uint8_t* buffer, int line)
{
    Globals* g = globals;
    refresh_pixel_pairs(g);
    collect_plane_cells(plane, line, &g->vdp_work.plane_cells[plane]);
    draw_cells(&g->vdp_work.plane_cells[plane], priority, buffer);
}

void render_window(int priority, uint8_t* buffer, int line)
{
    Globals* g = globals;
    refresh_pixel_pairs(g);
    collect_window_cells(line, &g->vdp_work.plane_cells[0]);
    draw_cells(&g->vdp_work.plane_cells[0], priority, buffer);
}
