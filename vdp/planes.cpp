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

// One name-table entry: the tile row it shows on this line, appended to its
// priority's list when it has pixels. ro is the row offset within the tile, flip_ro
// the one for vertically flipped cells.
static inline void collect_cell(const uint16_t* vram, uint16_t entry, int tile_shift, uint32_t ro, uint32_t flip_ro,
                                uint32_t offset, CellRow** low, CellRow** high)
{
    uint32_t row = (uint32_t(entry & 0x7FF) << tile_shift) + ((entry & 0x1000) ? flip_ro : ro);
    // Rows start on 4-byte boundaries, so both words lie inside VRAM.
    const uint16_t* words = vram + ((row >> 1) & 0x7FFE);
    uint32_t pixels = (uint32_t(words[0]) << 16) | words[1];
    if (!pixels) return;   // an all-zero row draws nothing in either pass
    CellRow* c = (entry & 0x8000) ? (*high)++ : (*low)++;
    c->pixels = pixels;
    c->offset = static_cast<uint16_t>(offset);
    c->entry = entry;
}

static inline void close_lists(PlaneCells* cells, const CellRow* low, const CellRow* high)
{
    cells->count[0] = static_cast<uint8_t>(low - cells->cells[0]);
    cells->count[1] = static_cast<uint8_t>(high - cells->cells[1]);
}

void collect_plane_cells(int plane, int line, PlaneCells* cells)
{
    Globals* g = globals;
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
    uint32_t flip_ro = (28u << i2) - ro;

    // Fine scroll moves the first cell left into the margin; the coarse part picks
    // the first column, counted from the row's end so that it stays positive.
    uint32_t offset = uint32_t(8 - ((-hs) & 7));
    uint32_t cell_mask = v.plane_row_mask >> 1;
    uint32_t column = uint32_t(((-hs) >> 3) + int(cell_mask) + 1);
    CellRow* low = cells->cells[0];
    CellRow* high = cells->cells[1];
    for (int cell = 0; cell < 41; cell++, offset += 8, column++)
        collect_cell(vram, names[column & cell_mask], 5 + i2, ro, flip_ro, offset, &low, &high);
    close_lists(cells, low, high);
}

void collect_window_cells(int line, PlaneCells* cells)
{
    Globals* g = globals;
    const VdpState& v = g->vdp;
    const uint16_t* vram = g->Vram;
    // The window's rows are 64 cells long in the 320-pixel mode, 32 in the 256-pixel
    // mode, whatever the plane size; it never scrolls and ignores interlace.
    uint32_t row_base = v.window_base + uint32_t(line >> 3) * ((v.vdp_reg[12] & 1) ? 128 : 64);
    uint32_t ro = uint32_t(line & 7) * 4;
    CellRow* low = cells->cells[0];
    CellRow* high = cells->cells[1];
    for (uint32_t col = 0; col < 82; col += 2)
        collect_cell(vram, vram_word(vram, row_base + (col & 0x7F)), 5, ro, 28 - ro, 8 + 4 * col, &low, &high);
    close_lists(cells, low, high);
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
