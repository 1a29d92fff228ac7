// The Z80's address map: its RAM, the FM ports, the bank register, the PSG
// port and the 32 KiB window onto the 68000's address space. The interpreter
// reaches RAM below 0x4000 directly and comes here for everything else.
#include "machine/bus.h"
#include "machine/globals.h"
#include "sound/fm.h"
#include "sound/psg.h"
#include "z80/z80.h"

namespace {

// A window read from a cartridge bank past the end of the image. The image
// is all the cartridge there is; reading it like an unmapped Z80 address
// keeps every read inside the image buffer.
constexpr uint8_t beyond_image = 0xFF;

uint8_t window_read(const Globals* g, uint32_t w)
{
    uint32_t bank = g->z80.z80_bank;
    if ((bank >> 21) == 7) {
        // Work RAM answers everywhere in 0xE00000 to 0xFFFFFF, repeating every 64 KiB.
        return reinterpret_cast<const uint8_t*>(g->cpu.m68kRam)[(w ^ 1) & 0xFFFF];
    }
    if (bank < 0x400000) {
        uint32_t offset = w ^ 1;   // the image is in host word order
        if (offset >= uint32_t(g->cart_size)) return beyond_image;
        return reinterpret_cast<const uint8_t*>(g->cpu.cart_rom)[offset];
    }
    return cpu_read8(w);
}

}   // namespace

uint8_t z80_read8(uint16_t address)
{
    const Globals* g = globals;
    if (address < 0x4000) return g->z80Ram[address & 0x1FFF];
    if (address < 0x6000) return fm_read_status();
    if (address < 0x8000) return 0xFF;
    return window_read(g, g->z80.z80_bank | (address & 0x7FFFu));
}

void z80_write8(uint16_t address, uint8_t value)
{
    Globals* g = globals;
    if (address < 0x4000) {
        g->z80Ram[address & 0x1FFF] = value;
    } else if (address < 0x6000) {
        fm_write(address & 3, value);
    } else if (address < 0x6100) {
        // The bank register is a 9-bit shift register: each write moves the
        // bits down one place and enters bit 0 of the value at address bit 23.
        Z80State& z = g->z80;
        z.z80_bank = ((uint32_t(value) << 23) | (z.z80_bank >> 1)) & 0xFF8000;
    } else if (address >= 0x8000) {
        // Writes always take the 68000's own path, even onto work RAM or the cartridge.
        cpu_write8(g->z80.z80_bank | (address & 0x7FFFu), value);
    } else if (address == 0x7F11 || address == 0x7F13 || address == 0x7F15 || address == 0x7F17) {
        psg_write(value);
    }
}
