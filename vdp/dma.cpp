// DMA: 68000 memory into VRAM, CRAM or VSRAM, the VRAM fill and the VRAM copy.
// Nothing is timed: each transfer runs to its end inside the port write that starts it.
#include "machine/globals.h"

// Register 19/20 hold the length; 0 stands for 65536.
static uint32_t dma_length(const VdpState& v)
{
    uint32_t n = v.vdp_reg[19] | (v.vdp_reg[20] << 8);
    return n ? n : 0x10000;
}

uint16_t dma_read16(uint32_t address)
{
    Globals* g = globals;
    address &= 0xFFFFFF;
    if (address < 0x400000) {
        // The image is smaller than the cartridge area; above it the image repeats,
        // as the 68000's own reads there see it.
        uint32_t size = g->cart_size > 0 ? static_cast<uint32_t>(g->cart_size) & ~1u : 0;
        if (size == 0 || !g->cpu.cart_rom) return 0xFFFF;
        return g->cpu.cart_rom[(address % size) >> 1];
    }
    if (address < 0x800000) return 0xFF00;
    if (address >= 0xA00000 && address <= 0xA0FFFF) {
        if (g->z80.z80_bus_status == 0) return 0xFFFF;
        return g->cpu.m68kRam[(address & 0xFFFF) >> 1];
    }
    if (address >= 0xA10000 && address <= 0xA1001F) {
        uint8_t b = io_read((address >> 1) & 0xF);
        return static_cast<uint16_t>(b * 0x0101);
    }
    return g->cpu.m68kRam[(address & 0xFFFF) >> 1];
}

void vdp_dma_from_68k()
{
    VdpState& v = globals->vdp;
    uint32_t n = dma_length(v);
    uint32_t s = (((v.vdp_reg[23] & 0x7F) << 16) | (v.vdp_reg[22] << 8) | v.vdp_reg[21]) << 1;
    uint32_t high = s & 0xFE0000;
    // Each word takes the whole data-port path: target by code, swap, conversion, step.
    for (uint32_t i = 0; i < n; i++) {
        vdp_write_data(dma_read16(s));
        s = ((s + 2) & 0x1FFFF) | high;
    }
    v.vdp_reg[19] = 0;
    v.vdp_reg[20] = 0;
    v.vdp_reg[21] = static_cast<uint8_t>(s >> 1);
    v.vdp_reg[22] = static_cast<uint8_t>(s >> 9);
    v.vdp_reg[23] = static_cast<uint8_t>((v.vdp_reg[23] & 0x80) | ((s >> 17) & 0x7F));
}

// The fill and the copy address host bytes of the VRAM block directly.
static uint8_t* vram_bytes()
{
    return reinterpret_cast<uint8_t*>(globals->Vram);
}

void vdp_dma_fill(uint8_t fill)
{
    VdpState& v = globals->vdp;
    uint8_t* vram = vram_bytes();
    uint32_t n = dma_length(v);
    for (uint32_t i = 0; i < n; i++) {
        vram[v.vdp_address] = fill;
        v.vdp_address = static_cast<uint16_t>(v.vdp_address + v.vdp_reg[15]);
    }
    v.fill_pending = 0;
}

void vdp_dma_copy()
{
    VdpState& v = globals->vdp;
    uint8_t* vram = vram_bytes();
    uint32_t n = dma_length(v);
    uint16_t r = static_cast<uint16_t>(v.vdp_reg[21] | (v.vdp_reg[22] << 8));
    for (uint32_t i = 0; i < n; i++) {
        vram[v.vdp_address] = vram[r];
        r = static_cast<uint16_t>(r + 1);
        v.vdp_address = static_cast<uint16_t>(v.vdp_address + v.vdp_reg[15]);
    }
    v.vdp_reg[19] = 0;
    v.vdp_reg[20] = 0;
}
