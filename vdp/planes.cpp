// Scrolling planes A and B and the fixed window, drawn one priority at a time.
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

void render_plane(int plane, int priority, uint8_t* buffer, int line)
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
    uint32_t flip_row = (28u << i2) - ro;

    // Fine scroll moves the first cell left into the margin; the coarse part picks
    // the first column, counted from the row's end so that it stays positive.
    uint8_t* d = buffer + 8 - ((-hs) & 7);
    uint32_t cell_mask = v.plane_row_mask >> 1;
    uint32_t column = uint32_t(((-hs) >> 3) + int(cell_mask) + 1);
    uint32_t want = priority ? 0x8000 : 0;
    for (int cell = 0; cell < 41; cell++, d += 8, column++) {
        uint16_t entry = names[column & cell_mask];
        if ((entry & 0x8000) != want) continue;
        uint32_t tile = uint32_t(entry & 0x7FF) << (5 + i2);
        uint32_t row = tile + ((entry & 0x1000) ? flip_row : ro);
        draw_tile_row(vram, row, row_palette(g, (entry >> 13) & 3), entry & 0x0800, d);
    }
}

void render_window(int priority, uint8_t* buffer, int line)
{
    Globals* g = globals;
    const VdpState& v = g->vdp;
    const uint16_t* vram = g->Vram;
    // The window's rows are 64 cells long in the 320-pixel mode, 32 in the 256-pixel
    // mode, whatever the plane size; it never scrolls.
    uint32_t row_base = v.window_base + uint32_t(line >> 3) * ((v.vdp_reg[12] & 1) ? 128 : 64);
    uint32_t ro = uint32_t(line & 7) * 4;
    uint8_t* d = buffer + 8;
    uint32_t want = priority ? 0x8000 : 0;
    for (int col = 0; col < 82; col += 2, d += 8) {
        uint16_t entry = vram_word(vram, row_base + (col & 0x7F));
        if ((entry & 0x8000) != want) continue;
        uint32_t tile = uint32_t(entry & 0x7FF) << 5;
        uint32_t row = tile + ((entry & 0x1000) ? 28 - ro : ro);
        draw_tile_row(vram, row, row_palette(g, (entry >> 13) & 3), entry & 0x0800, d);
    }
}
