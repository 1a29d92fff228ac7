// The 68000's address map outside the two inlined fast paths: every write and
// every read that is not cartridge or work RAM. Decoded on the three region
// bits, then on a few fixed masks. The values returned for unmapped or refused
// addresses are what the console's bus shows there; games can read them.
#include "machine/bus.h"
#include "machine/globals.h"
#include "sound/fm.h"
#include "sound/psg.h"

namespace {

// What an unanswered word read floats to: the opcode of NOP (0x4E71) on most of
// the bus, its bytes seen one at a time on byte reads.
constexpr uint8_t open_even = 0x4E;
constexpr uint8_t open_odd = 0x00;

uint8_t open_byte(uint32_t address)
{
    return (address & 1) ? open_odd : open_even;
}

int region(uint32_t address)
{
    return (address >> 21) & 7;
}

// Region 5 holds three blocks: the Z80's 64 KiB, the sixteen I/O registers,
// and above them registers decoded only by address bits 15..8.
bool in_z80_area(uint32_t address)
{
    return address < 0xA10000;
}

bool in_io_block(uint32_t address)
{
    return address >= 0xA10000 && address <= 0xA1001F;
}

int io_register(uint32_t address)
{
    return (address >> 1) & 0xF;
}

int control_page(uint32_t address)
{
    return (address >> 8) & 0xFF;
}

// Control pages that answer with the open-bus pattern rather than 0xFF.
bool control_page_open(int page)
{
    return page == 0x10 || page == 0x12 || page == 0x13 || page == 0x20 || page == 0x30;
}

constexpr int page_busreq = 0x11;
constexpr int page_reset = 0x12;

// The bus-request register shows the bus state in bit 0 of its even byte.
uint8_t busreq_byte()
{
    return uint8_t(open_even | (globals->z80.z80_bus_status & 1));
}

bool z80_bus_refused()
{
    return globals->z80.z80_bus_status == 1;
}

int z80_select(uint32_t address)
{
    return address & 0x6000;
}

constexpr int z80_ram_low = 0x0000, z80_ram_high = 0x2000, z80_fm = 0x4000, z80_bank_register = 0x6000;

uint8_t& z80_ram_byte(uint32_t address)
{
    return globals->z80Ram[address & 0x1FFF];
}

// The bank register is a 9-bit shift register: each write moves the bank right by
// one bit and enters the new bit at address bit 23; nine writes load a bank.
void shift_bank(uint32_t bit23)
{
    uint32_t& bank = globals->z80.z80_bank;
    bank = ((bank >> 1) | bit23) & 0xFF8000;
}

// The VDP answers where bits 18..16 and 7..5 are clear; the 32-byte port block
// repeats wherever the ignored bits allow.
bool is_vdp(uint32_t address)
{
    return (address & 0xE700E0) == 0xC00000;
}

int vdp_port(uint32_t address)
{
    return address & 0x1F;
}

// The HV counter is computed on each read. The vertical count runs 0..234, then
// jumps back to 229; the horizontal part has no real beam to follow and is
// derived from the exception cost counter, so exceptions move it.
uint32_t hv_vertical()
{
    int32_t line = globals->vdp.v_counter;
    return uint32_t(line < 235 ? line : line - 6);
}

int32_t hv_horizontal()
{
    constexpr int32_t line_budget = 487;
    return (line_budget - globals->cpu_tables.exception_cycles) >> 1;
}

// The counter as one 16-bit word: the horizontal part is ORed in whole, so a
// value past 255 spills into the vertical byte. Only the word read does this; a
// byte read gives one part alone (see read8_vdp), which is what lets a program
// wait for a line by polling the even byte after it has taken an exception.
uint16_t hv_word()
{
    return uint16_t((hv_vertical() << 8) | uint32_t(hv_horizontal()));
}

uint16_t& ram_word(uint32_t address)
{
    return globals->cpu.m68kRam[(address & 0xFFFE) >> 1];
}

uint8_t& ram_byte(uint32_t address)
{
    return reinterpret_cast<uint8_t*>(globals->cpu.m68kRam)[(address & 0xFFFF) ^ 1];
}

uint8_t read8_region5(uint32_t address)
{
    if (in_z80_area(address)) {
        if (z80_bus_refused()) return open_byte(address);
        switch (z80_select(address)) {
        case z80_ram_low:
        case z80_ram_high: return z80_ram_byte(address);
        case z80_fm: return fm_read_status();
        default: return 0xFF;
        }
    }
    if (in_io_block(address)) return io_read(io_register(address));
    int page = control_page(address);
    if (page == page_busreq) return (address & 1) ? open_odd : busreq_byte();
    if (page == 0x00 || control_page_open(page)) return open_byte(address);
    return 0xFF;
}

uint8_t read8_vdp(uint32_t address)
{
    int port = vdp_port(address);
    bool odd = address & 1;
    if (port < 4) {
        uint16_t word = vdp_read_data();
        return odd ? uint8_t(word) : uint8_t(word >> 8);
    }
    if (port < 8) {
        uint16_t word = vdp_read_status();
        return odd ? uint8_t(word) : uint8_t((word | 0x4C00) >> 8);
    }
    if (port < 16) return odd ? uint8_t(hv_horizontal()) : uint8_t(hv_vertical());
    if (port < 24) return 0xFF;
    return odd ? 0x71 : open_even;
}

uint16_t read16_region5(uint32_t address)
{
    if (in_z80_area(address)) {
        if (z80_bus_refused()) return open_even << 8;
        switch (z80_select(address)) {
        case z80_ram_low:
        case z80_ram_high: return uint16_t(z80_ram_byte(address) * 0x0101);
        case z80_fm: return uint16_t(fm_read_status() * 0x0101);
        default: return 0xFFFF;
        }
    }
    if (in_io_block(address)) return uint16_t(uint8_t(io_read(io_register(address))) * 0x0101);
    int page = control_page(address);
    if (page == page_busreq) return uint16_t(busreq_byte() << 8);
    if (control_page_open(page)) return open_even << 8;
    return 0x00FF;
}

uint16_t read16_vdp(uint32_t address)
{
    int port = vdp_port(address);
    if (port & 1) return 0xA5A5;
    if (port < 4) return vdp_read_data();
    if (port < 8) return vdp_read_status() | 0x4E00;
    if (port < 16) return hv_word();
    if (port < 24) return 0x00FF;
    return 0x4E71;
}

void write8_region5(uint32_t address, uint8_t value)
{
    if (in_z80_area(address)) {
        if (z80_bus_refused()) return;
        switch (z80_select(address)) {
        case z80_ram_low:
        case z80_ram_high: z80_ram_byte(address) = value; break;
        case z80_fm: fm_write(address & 3, value); break;
        case z80_bank_register:
            // Byte writes reach the bank register only in 0xA06000..0xA060FF.
            if ((address & 0xFF00) == 0x6000) shift_bank(uint32_t(value) << 23);
            break;
        }
        return;
    }
    if (in_io_block(address)) {
        // The I/O registers sit on the odd byte lane.
        if (address & 1) io_write(io_register(address), value);
        return;
    }
    int page = control_page(address);
    if (page == page_busreq && !(address & 1)) z80_busreq_write(value & 1);
    else if (page == page_reset) z80_reset_write(value & 1);
}

void write8_vdp(uint32_t address, uint8_t value)
{
    int port = vdp_port(address);
    uint16_t doubled = uint16_t(value * 0x0101);
    if (port < 4) vdp_write_data(doubled);
    else if (port < 8) vdp_write_control(doubled);
    else if (port >= 17 && port <= 23 && (port & 1)) psg_write(value);
}

void write16_region5(uint32_t address, uint16_t value)
{
    uint8_t high = uint8_t(value >> 8);
    if (in_z80_area(address)) {
        if (z80_bus_refused()) return;
        switch (z80_select(address)) {
        case z80_ram_low:
        case z80_ram_high: z80_ram_byte(address) = high; break;
        case z80_fm: fm_write(address & 3, high); break;
        default:
            // The word form ignores address bit 15 and takes bit 8 of the value.
            if ((address & 0x7F00) == 0x6000) shift_bank(uint32_t(value & 0xFF00) << 15);
            break;
        }
        return;
    }
    if (in_io_block(address)) {
        io_write(io_register(address), uint8_t(value));
        return;
    }
    int page = control_page(address);
    if (page == page_busreq) z80_busreq_write(high & 1);
    else if (page == page_reset) z80_reset_write(high & 1);
}

void write16_vdp(uint32_t address, uint16_t value)
{
    switch (address & 0x1C) {
    case 0x00: vdp_write_data(value); break;
    case 0x04: vdp_write_control(value); break;
    case 0x10:
    case 0x14: psg_write(uint8_t(value)); break;
    default: break;
    }
}

}  // namespace

uint8_t cpu_read8(uint32_t address)
{
    address &= 0xFFFFFF;
    switch (region(address)) {
    case 4: return 0xFF;
    case 5: return read8_region5(address);
    case 6: return is_vdp(address) ? read8_vdp(address) : 0xFF;
    default: return open_byte(address);   // cartridge and work RAM belong to the fast path
    }
}

uint16_t cpu_read16(uint32_t address)
{
    address &= 0xFFFFFF;
    switch (region(address)) {
    case 4: return 0x00FF;
    case 5: return read16_region5(address);
    case 6: return is_vdp(address) ? read16_vdp(address) : 0x00FF;
    default: return 0x4E71;
    }
}

void cpu_write8(uint32_t address, uint8_t value)
{
    address &= 0xFFFFFF;
    switch (region(address)) {
    case 5: write8_region5(address, value); break;
    case 6:
        if (is_vdp(address)) write8_vdp(address, value);
        break;
    case 7: ram_byte(address) = value; break;
    default: break;   // the cartridge is read-only and region 4 is empty
    }
}

void cpu_write16(uint32_t address, uint16_t value)
{
    address &= 0xFFFFFF;
    switch (region(address)) {
    case 5: write16_region5(address, value); break;
    case 6:
        if (is_vdp(address)) write16_vdp(address, value);
        break;
    case 7: ram_word(address) = value; break;   // an odd address stores at the even one below
    default: break;
    }
}

// No long-specific behaviour: two words, high first. The second address is not
// masked, so 0xFFFFFE + 2 lands on 0x1000000, whose region bits are 0 (dropped).
void cpu_write32(uint32_t address, uint32_t value)
{
    cpu_write16(address, uint16_t(value >> 16));
    cpu_write16(address + 2, uint16_t(value));
}
