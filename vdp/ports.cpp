// The control and data ports, the registers and their derived fields, the status
// word, CRAM colour conversion and the interrupt acknowledge.
#include "machine/globals.h"

// Blue bits 11-9, green 7-5, red 3-1 become RRRGGGBB; the lowest blue bit is lost.
uint8_t cram_to_pixel(uint16_t word)
{
    // For example 0x0E42 gives red 0x20, green 0x08 and blue 3, so the pixel is 0x2B.
    return static_cast<uint8_t>(((word & 0x00E) << 4) | ((word & 0x0E0) >> 3) | ((word & 0xC00) >> 10));
}

uint16_t pixel_to_cram(uint8_t pixel)
{
    // 0x2B comes back as 0x0C42, not 0x0E42, because the pixel byte holds two bits of blue.
    return static_cast<uint16_t>(((pixel & 0x1C) << 3) | ((pixel & 0x03) << 10) | ((pixel & 0xE0) >> 4));
}

void vdp_write_control(uint16_t word)
{
    VdpState& v = globals->vdp;
    if (!v.vdp_pending) {
        if ((word & 0xC000) == 0x8000) {
            // Bits 12-8 name the register and the low byte is its value: 0x8F02 puts 2 in register
            // 15. No second word is awaited.
            vdp_register_write((word >> 8) & 0x1F, static_cast<uint8_t>(word));
            v.vdp_code = 0;
        } else {
            v.vdp_pending = 1;
        }
        // The first word's address and code bits act at once, even for a register
        // write, which so leaves code 2 behind.
        v.vdp_address = static_cast<uint16_t>((v.vdp_address_latch & 0xC000) | (word & 0x3FFF));
        v.vdp_code = static_cast<uint8_t>((v.vdp_code & 0x3C) | ((word >> 14) & 3));
        return;
    }
    v.vdp_pending = 0;
    // The second word supplies address bits 15-14 and code bits 5-2. The pair 0x4000, 0x0003 gives
    // address 0xC000 and code 1, a VRAM write.
    v.vdp_address = static_cast<uint16_t>((v.vdp_address & 0x3FFF) | ((word & 3) << 14));
    v.vdp_code = static_cast<uint8_t>((v.vdp_code & 3) | ((word >> 2) & 0x3C));
    // Kept for the next first word, which carries only 14 address bits and takes the top two from
    // here.
    v.vdp_address_latch = v.vdp_address & 0xC000;
    // Code bit 5 starts DMA only while register 1 bit 4 is set. A fill is merely armed, since its
    // value arrives with the next data write; the other two run before this returns.
    if ((v.vdp_code & 0x20) && (v.vdp_reg[1] & 0x10)) {
        switch (v.vdp_reg[23] & 0xC0) {
        case 0x80: v.fill_pending = 1; break;
        case 0xC0: vdp_dma_copy(); break;
        default: vdp_dma_from_68k(); break;
        }
    }
}

uint16_t vdp_read_status()
{
    VdpState& v = globals->vdp;
    v.vdp_pending = 0;
    v.vdp_status &= ~0x0020;
    v.vdp_status |= 0x0200;
    // Bit 2 flips on each read, so two successive reads differ in it.
    v.vdp_status ^= 0x0004;
    return static_cast<uint16_t>((v.vdp_status & 0x3BF) | 0x4C00);
}

void vdp_write_data(uint16_t word)
{
    Globals* g = globals;
    VdpState& v = g->vdp;
    v.vdp_pending = 0;
    switch (v.vdp_code & 0xF) {
    case 1:
        // The index drops address bit 0, so an odd address stores the word byte-swapped in the
        // same place: 0x1234 at address 1 becomes 0x3412 in Vram[0].
        if (v.vdp_address & 1) word = static_cast<uint16_t>((word << 8) | (word >> 8));
        g->Vram[v.vdp_address >> 1] = word;
        break;
    case 3: v.cram[(v.vdp_address & 0x7E) >> 1] = cram_to_pixel(word); break;
    case 5:
        // 0x50 bytes are 40 entries; a write above them is dropped, but the address still
        // advances.
        if ((v.vdp_address & 0x7E) < 0x50) v.vsram[(v.vdp_address & 0x7E) >> 1] = word;
        break;
    default: break;
    }
    v.vdp_address = static_cast<uint16_t>(v.vdp_address + v.vdp_reg[15]);
    // Runs after the word itself is stored and the address stepped, so the fill sees the stepped
    // address.
    if (v.fill_pending) vdp_dma_fill(static_cast<uint8_t>(word >> 8));
}

uint16_t vdp_read_data()
{
    Globals* g = globals;
    VdpState& v = g->vdp;
    v.vdp_pending = 0;
    uint16_t value = 0;
    switch (v.vdp_code & 0xF) {
    case 0: value = g->Vram[v.vdp_address >> 1]; break;
    case 4: value = v.vsram[(v.vdp_address & 0x7E) >> 1]; break;
    case 8: value = pixel_to_cram(static_cast<uint8_t>(v.cram[(v.vdp_address & 0x7E) >> 1])); break;
    default: break;
    }
    v.vdp_address = static_cast<uint16_t>(v.vdp_address + v.vdp_reg[15]);
    return value;
}

// Register 12 bit 0 picks the 320-pixel mode, on which the window and sprite
// table address granularity depend.
static void apply_width(VdpState& v, bool wide)
{
    globals->active_width = wide ? 320 : 256;
    // With register 3 at 0x3E the base is 0xF000 in the wide mode and 0xF800 otherwise. Registers
    // 3 and 5 are kept unmasked, so a width change can derive both bases again.
    v.window_base = static_cast<uint16_t>((v.vdp_reg[3] << 10) & (wide ? 0xF000 : 0xF800));
    v.sprite_base_mask = wide ? 0xFC00 : 0xFE00;
    v.sprite_base = static_cast<uint16_t>((v.vdp_reg[5] << 9) & v.sprite_base_mask);
}

void vdp_register_write(int reg, uint8_t value)
{
    VdpState& v = globals->vdp;
    bool wide = v.vdp_reg[12] & 1;
    switch (reg) {
    case 0:
        // Enabling the interrupt while its flag waits raises it now; disabling withdraws it.
        if (v.hint_pending) m68k_set_irq((value & 0x10) ? 4 : 0);
        break;
    case 1:
        if (v.vint_pending) m68k_set_irq((value & 0x20) ? 6 : 0);
        break;
    case 2: v.plane_a_base = static_cast<uint16_t>((value & 0x38) << 10); break;
    case 3: v.window_base = static_cast<uint16_t>((value << 10) & (wide ? 0xF000 : 0xF800)); break;
    case 4: v.plane_b_base = static_cast<uint16_t>((value & 0x07) << 13); break;
    case 5:
        v.sprite_base_mask = wide ? 0xFC00 : 0xFE00;
        v.sprite_base = static_cast<uint16_t>((value << 9) & v.sprite_base_mask);
        break;
    case 7: value &= 0x3F; break;
    // The new width is passed in because register 12 itself is stored only after the switch.
    case 12: apply_width(v, value & 1); break;
    case 13: v.hscroll_base = static_cast<uint16_t>(value << 10); break;
    case 16:
        // The mask is the plane's height in lines less one: bits 5-4 equal to 1 give 0x1FF, 64
        // rows of cells.
        v.plane_v_mask = static_cast<uint16_t>(((value & 0x30) << 4) | 0xFF);
        if (value & 2) {
            v.plane_row_shift = 8;
            v.plane_row_mask = 0xFF;
        } else {
            // Shift and mask describe one name-table row in bytes: value 1 gives 7 and 0x7F, 128
            // bytes or 64 cells.
            v.plane_row_shift = static_cast<uint8_t>(6 | (value & 1));
            v.plane_row_mask = static_cast<uint8_t>(((value & 1) << 6) | 0x3F);
        }
        break;
    default: break;
    }
    v.vdp_reg[reg & 0x1F] = value;
}

void interrupt_acknowledge(int level)
{
    VdpState& v = globals->vdp;
    if (level == 4) {
        v.hint_pending = 0;
    } else if (level == 6) {
        // Level 6 also drops bit 7 of the status word, which later status reads would otherwise
        // still show.
        v.vdp_status &= ~0x0080;
        v.vint_pending = 0;
    }
}

bool vdp_reset()
{
    VdpState& v = globals->vdp;
    v.vdp_status = 0;
    v.vdp_address_latch = 0;
    v.vdp_address = 0;
    v.vdp_pending = 0;
    v.vdp_code = 0;
    v.hscroll_base = 0;
    v.window_base = 0;
    v.plane_b_base = 0;
    v.plane_a_base = 0;
    v.sprite_base = 0;
    v.sprite_base_mask = 0xFE00;
    v.plane_row_shift = 6;
    v.plane_row_mask = 0x3F;
    v.plane_v_mask = 0xFF;
    v.vint_pending = 0;
    v.hint_pending = 0;
    v.hint_counter = 0;
    v.v_counter = 0;
    return true;
}
