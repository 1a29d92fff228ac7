// The Z80's address map alone, linked with an FM, a PSG and a 68000 map that
// record what reaches them, so the port decoding and the window's paths show.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "machine/bus.h"
#include "machine/globals.h"
#include "sound/fm.h"
#include "sound/psg.h"
#include "z80/z80.h"

Globals* globals = nullptr;

namespace {
std::string calls;

std::string hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", v);
    return text;
}
}   // namespace

void fm_write(int port, uint8_t value) { calls += "fm(" + std::to_string(port) + "," + hex(value) + ") "; }
uint8_t fm_read_status() { return 0x83; }
void psg_write(uint8_t value) { calls += "psg(" + hex(value) + ") "; }
uint8_t cpu_read8(uint32_t address)
{
    calls += "read(" + hex(address) + ") ";
    return 0x5C;
}
void cpu_write8(uint32_t address, uint8_t value) { calls += "write(" + hex(address) + "," + hex(value) + ") "; }

namespace {

class Z80MapDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        globals = machine.get();
        machine->z80Ram = z80_ram.data();
        machine->cpu.m68kRam = reinterpret_cast<uint16_t*>(work_ram.data());
        machine->cpu.cart_rom = reinterpret_cast<uint16_t*>(cart.data());
        machine->cart_size = int32_t(cart.size());
        // The log is a namespace-scope string that outlives each test, so it must be emptied here
        // or entries would carry over.
        calls.clear();
    }
    void TearDown() override { globals = nullptr; }

    std::unique_ptr<Globals> machine = std::make_unique<Globals>();
    std::vector<uint8_t> z80_ram = std::vector<uint8_t>(0x2000);
    std::vector<uint8_t> work_ram = std::vector<uint8_t>(0x10000, 0x11);
    std::vector<uint8_t> cart = std::vector<uint8_t>(0x80000, 0x22);
};

TEST_F(Z80MapDevices, FmPortsRepeatThroughTheirRange)
{
    // The low two address bits pick the port: 0x5FFE gives port 2, and its low byte 0xFE is the
    // value written.
    for (uint16_t a : {0x4000, 0x4001, 0x4002, 0x4003, 0x4004, 0x5FFE}) z80_write8(a, uint8_t(a));
    EXPECT_EQ(calls, "fm(0,0) fm(1,1) fm(2,2) fm(3,3) fm(0,4) fm(2,FE) ");
    EXPECT_EQ(z80_read8(0x4000), 0x83);
    EXPECT_EQ(z80_read8(0x5FFF), 0x83);
}

TEST_F(Z80MapDevices, PsgAnswersAtFourAddressesOnly)
{
    for (uint16_t a : {0x7F10, 0x7F11, 0x7F12, 0x7F13, 0x7F15, 0x7F17, 0x7F19, 0x7F00, 0x7EFF, 0x6100}) {
        z80_write8(a, uint8_t(a));
    }
    EXPECT_EQ(calls, "psg(11) psg(13) psg(15) psg(17) ");
    EXPECT_EQ(machine->z80.z80_bank, 0u);   // 0x6100 is not the bank register
}

TEST_F(Z80MapDevices, WindowWritesAlwaysTakeThe68000Path)
{
    machine->z80.z80_bank = 0xFF8000;   // work RAM
    z80_write8(0x8001, 0x42);
    machine->z80.z80_bank = 0x018000;   // the cartridge
    z80_write8(0xFFFF, 0x43);
    machine->z80.z80_bank = 0xC00000;   // the VDP
    z80_write8(0x8011, 0x44);
    // The 68000 address is the bank plus the low 15 bits of the Z80 address: 0x018000 + 0x7FFF =
    // 0x1FFFF.
    EXPECT_EQ(calls, "write(FF8001,42) write(1FFFF,43) write(C00011,44) ");
    // In host word order the byte at 0xFF8001 would sit at index 0x8001 ^ 1 = 0x8000, so that is
    // where a direct write would show.
    EXPECT_EQ(work_ram[0x8000], 0x11);   // nothing written directly
}

TEST_F(Z80MapDevices, WindowReadsReachThe68000MapOnlyOutsideRamAndImage)
{
    machine->z80.z80_bank = 0xFF8000;
    EXPECT_EQ(z80_read8(0x8000), 0x11);
    machine->z80.z80_bank = 0x018000;
    EXPECT_EQ(z80_read8(0x8000), 0x22);
    machine->z80.z80_bank = 0x3F8000;   // past the image
    EXPECT_EQ(z80_read8(0x8000), 0xFF);
    // Checked before the next bank is chosen, so all three reads above, including the 0xFF past
    // the image, are shown to bypass cpu_read8.
    EXPECT_EQ(calls, "");
    machine->z80.z80_bank = 0xC00000;
    EXPECT_EQ(z80_read8(0x8004), 0x5C);
    machine->z80.z80_bank = 0x400000;   // the first bank above the cartridge area
    EXPECT_EQ(z80_read8(0xFFFF), 0x5C);
    EXPECT_EQ(calls, "read(C00004) read(407FFF) ");
}

}   // namespace
