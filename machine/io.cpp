#include "machine/globals.h"
#include "machine/io.h"

namespace {

constexpr uint8_t io_defaults[16] = {
    0xA0,               // version (computed on read)
    0x7F, 0x7F, 0x7F,   // data ports 1, 2, expansion
    0x00, 0x00, 0x00,   // their control registers: every line an input
    0xFF, 0x00, 0x00,   // serial 1: transmit, receive, control
    0xFF, 0x00, 0x00,   // serial 2
    0xFB, 0x00, 0x00,   // serial 3
};

// Pad bits in pad_state.
constexpr uint32_t pad_up = 0x01, pad_down = 0x02, pad_right = 0x04, pad_left = 0x08;
constexpr uint32_t pad_a = 0x10, pad_b = 0x20, pad_c = 0x40, pad_start = 0x80;

// The region character of the cartridge header decides the version byte: export
// models for "A", "B" and "E", the domestic model for "J", anything else reads as
// an export model without the 50 Hz bit. The machine always runs 262 lines.
uint8_t version_byte(const Globals* g)
{
    if (!g->cpu.cart_rom || g->cart_size <= 0x1F1) return 0xA0;
    // The image is held in host word order, so console byte 0x1F0 sits at 0x1F1.
    char region = char(reinterpret_cast<const uint8_t*>(g->cpu.cart_rom)[0x1F0 ^ 1]);
    if (region == 'A' || region == 'B' || region == 'E') return 0xE0;
    if (region == 'J') return 0x20;
    return 0xA0;
}

uint8_t bus_status(const Z80State& z)
{
    return uint8_t((z.z80_running & z.z80_bus_requested) ^ 1);
}

}

void io_reset()
{
    for (int i = 0; i < 16; i++) globals->io.io_reg[i] = io_defaults[i];
}

void io_write(int reg, uint8_t value)
{
    IoState& io = globals->io;
    switch (reg) {
    case 1:
        // Only lines set as outputs take the written bit; bit 7 is always writable.
        io.io_reg[1] = uint8_t(value & (io.io_reg[4] | 0x80));
        io.th_state = io.io_reg[1] & 0x40u;
        break;
    case 2:
    case 3:
        io.io_reg[reg] = uint8_t(value & (io.io_reg[reg + 3] | 0x80));
        break;
    case 4: case 5: case 6: case 7: case 10: case 13:
        io.io_reg[reg] = value;
        break;
    case 9: case 12: case 15:
        io.io_reg[reg] = uint8_t(value & 0xF8);   // the low three bits are status, read-only
        break;
    default:
        break;   // version and the receive registers are read-only
    }
}

uint8_t io_read(int reg)
{
    const IoState& io = globals->io;
    switch (reg) {
    case 0:
        return version_byte(globals);
    case 1:
        return uint8_t((pad_read() & 0xFF) | (io.io_reg[1] & 0x80));
    case 2:
    case 3:
        // Nothing is plugged in: inputs read high, outputs as last written.
        return uint8_t((0x7F & ~io.io_reg[reg + 3]) | io.io_reg[reg]);
    default:
        return io.io_reg[reg & 0xF];
    }
}

// A set pad bit means pressed; the port reads a pressed button as 0.
uint8_t pad_read()
{
    uint32_t p = globals->pad_state;
    uint8_t v;
    if (globals->io.th_state) {
        v = 0x3F;
        if (p & pad_up) v &= ~0x01;
        if (p & pad_down) v &= ~0x02;
        if (p & pad_left) v &= ~0x04;
        if (p & pad_right) v &= ~0x08;
        if (p & pad_b) v &= ~0x10;
        if (p & pad_c) v &= ~0x20;
        return uint8_t(v | 0x40);
    }
    v = 0x33;
    if (p & pad_up) v &= ~0x01;
    if (p & pad_down) v &= ~0x02;
    if (p & pad_a) v &= ~0x10;
    if (p & pad_start) v &= ~0x20;
    return v;
}

void z80_busreq_write(int bit)
{
    Z80State& z = globals->z80;
    z.z80_bus_requested = uint8_t(bit & 1);
    z.z80_bus_status = bus_status(z);
    // Giving the bus back lets the Z80 run a short slice at once.
    if (z.z80_running == 1 && z.z80_bus_requested == 0) z80_execute(8, globals);
}

void z80_reset_write(int bit)
{
    Z80State& z = globals->z80;
    z.z80_running = uint8_t(bit & 1);
    z.z80_bus_status = bus_status(z);
    if (z.z80_running == 0) {
        // The reset line is shared with the FM synthesizer.
        if (globals->sound.sound_enabled) fm_reset();
        z80_reset();
    }
}
