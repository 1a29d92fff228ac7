// The 68000 address map over a machine record: fixed values of unmapped and
// refused addresses, work RAM, Z80 RAM, the bank register and the HV counter.
// The routing to the other devices is checked in bus_devices/.
#include <gtest/gtest.h>
#include <algorithm>
#include "machine/bus.h"
#include "tests/machine/bus_fixture.h"

namespace {

enum Width { byte, word };

struct ReadCase {
    uint32_t address;
    Width width;
    uint8_t bus_status;   // 1: the Z80 runs or is in reset, the 68000 is refused
    uint16_t expected;
};

uint16_t read(uint32_t address, Width width)
{
    return width == byte ? cpu_read8(address) : cpu_read16(address);
}

// Z80 RAM holds 0x12 at 0x0010 and 0x34 at 0x0011 in these cases.
const ReadCase fixed_reads[] = {
    // Cartridge and work RAM are the fast path's; here they float to NOP.
    {0x000000, byte, 0, 0x4E}, {0x000001, byte, 0, 0x00}, {0x000000, word, 0, 0x4E71},
    {0x400000, byte, 0, 0x4E}, {0x7FFFFF, byte, 0, 0x00}, {0x600000, word, 0, 0x4E71},
    {0xFF0000, byte, 0, 0x4E}, {0xFF0001, byte, 0, 0x00}, {0xE00000, word, 0, 0x4E71},
    // Region 4 is empty.
    {0x800000, byte, 0, 0xFF}, {0x9FFFFF, byte, 0, 0xFF}, {0x800000, word, 0, 0x00FF},
    // The Z80's RAM, repeating every 8 KiB across the low half of its 32 KiB.
    {0xA00010, byte, 0, 0x12}, {0xA00011, byte, 0, 0x34}, {0xA02010, byte, 0, 0x12},
    {0xA08010, byte, 0, 0x12}, {0xA0A011, byte, 0, 0x34},
    {0xA00010, word, 0, 0x1212}, {0xA00011, word, 0, 0x3434},
    // The bank register reads as 0xFF.
    {0xA06000, byte, 0, 0xFF}, {0xA0E001, byte, 0, 0xFF}, {0xA06000, word, 0, 0xFFFF},
    // Refused while the Z80 has the bus, RAM and bank register alike.
    {0xA00010, byte, 1, 0x4E}, {0xA00011, byte, 1, 0x00}, {0xA00010, word, 1, 0x4E00},
    {0xA06000, byte, 1, 0x4E}, {0xA04000, word, 1, 0x4E00},
    // Above the I/O block, bits 15..8 alone decide.
    {0xA10020, byte, 0, 0x4E}, {0xA10021, byte, 0, 0x00}, {0xA10020, word, 0, 0x00FF},
    {0xA11000, byte, 0, 0x4E}, {0xA11000, word, 0, 0x4E00},
    {0xA11200, byte, 0, 0x4E}, {0xA11201, byte, 0, 0x00}, {0xA11200, word, 0, 0x4E00},
    {0xA11300, byte, 0, 0x4E}, {0xA12000, byte, 0, 0x4E}, {0xA13000, word, 0, 0x4E00},
    {0xA14000, byte, 0, 0xFF}, {0xA14000, word, 0, 0x00FF}, {0xA1FF00, byte, 0, 0xFF},
    // Bus request: bit 0 of the even byte shows the bus state; bits 20..16 are ignored.
    {0xA11100, byte, 1, 0x4F}, {0xA11100, byte, 0, 0x4E}, {0xA11101, byte, 1, 0x00},
    {0xA11101, byte, 0, 0x00}, {0xA11100, word, 1, 0x4F00}, {0xA11100, word, 0, 0x4E00},
    {0xB31100, byte, 1, 0x4F}, {0xBF1000, byte, 0, 0x4E}, {0xA21100, word, 1, 0x4F00},
    // Region 6 outside the VDP's decode (bits 18..16 or 7..5 set).
    {0xC00020, byte, 0, 0xFF}, {0xC10000, byte, 0, 0xFF}, {0xC000E0, word, 0, 0x00FF},
    // VDP ports that answer with constants, and their mirrors.
    {0xC00010, byte, 0, 0xFF}, {0xC00017, byte, 0, 0xFF}, {0xC00016, word, 0, 0x00FF},
    {0xC00018, byte, 0, 0x4E}, {0xC00019, byte, 0, 0x71}, {0xC0001E, word, 0, 0x4E71},
    {0xC00001, word, 0, 0xA5A5}, {0xC00005, word, 0, 0xA5A5}, {0xC00009, word, 0, 0xA5A5},
    {0xD8FF18, byte, 0, 0x4E}, {0xC0FF19, byte, 0, 0x71},
};

TEST(Bus, UnmappedAndRefusedReadsGiveFixedValues)
{
    BusMachine m;
    m.z80_ram[0x10] = 0x12;
    m.z80_ram[0x11] = 0x34;
    m.ram[0] = 0xBEEF;   // the map never looks at RAM or cartridge on a read
    m.cart[0] = 0xBEEF;
    for (const ReadCase& c : fixed_reads) {
        m.record->z80.z80_bus_status = c.bus_status;
        EXPECT_EQ(read(c.address, c.width), c.expected)
            << std::hex << "address 0x" << c.address << (c.width == byte ? " byte" : " word");
    }
}

// A TRAP lowers exception_cycles by 34, so after n TRAPs H = (487 + 34n) >> 1:
// 0x104 after one, 0x115 after two, 0x19D after ten.
struct HvCase {
    int32_t line;
    int32_t exception_cycles;
    uint16_t word;   // (V << 8) | H, the whole of H ORed in
    uint8_t even;    // V alone
    uint8_t odd;     // H cut to 8 bits
};

const HvCase hv_cases[] = {
    {0, 0, 0x00F3, 0x00, 0xF3},     // H = 487 >> 1 = 243 with no exception taken
    {100, 0, 0x64F3, 0x64, 0xF3},
    {234, 0, 0xEAF3, 0xEA, 0xF3},   // the last line counted straight
    {235, 0, 0xE5F3, 0xE5, 0xF3},   // then the count jumps back to 229
    {240, 0, 0xEAF3, 0xEA, 0xF3},
    {261, 0, 0xFFF3, 0xFF, 0xF3},
    {100, -24, 0x64FF, 0x64, 0xFF},   // H = 255, the last value that stays in the low byte
    {100, -25, 0x6500, 0x64, 0x00},   // H = 0x100: the word's high byte takes its ninth bit
    {0, -34, 0x0104, 0x00, 0x04},     // one TRAP
    {100, -34, 0x6504, 0x64, 0x04},
    {101, -34, 0x6504, 0x65, 0x04},   // the same word as line 100; the even byte tells them apart
    {224, -34, 0xE104, 0xE0, 0x04},
    {240, -34, 0xEB04, 0xEA, 0x04},
    {100, -68, 0x6515, 0x64, 0x15},   // two TRAPs
    {224, -68, 0xE115, 0xE0, 0x15},
    {234, -68, 0xEB15, 0xEA, 0x15},
    {0, -340, 0x019D, 0x00, 0x9D},    // ten TRAPs
    {100, -340, 0x659D, 0x64, 0x9D},
    {224, -340, 0xE19D, 0xE0, 0x9D},
    {261, -340, 0xFF9D, 0xFF, 0x9D},
    {100, -1000, 0x66E7, 0x64, 0xE7},   // H = 1487 >> 1 = 0x2E7
};

TEST(Bus, HvCounterByteReadsGiveOnePartAndTheWordReadOrsBoth)
{
    BusMachine m;
    for (const HvCase& c : hv_cases) {
        m.record->vdp.v_counter = c.line;
        m.record->cpu_tables.exception_cycles = c.exception_cycles;
        SCOPED_TRACE(c.line);
        SCOPED_TRACE(c.exception_cycles);
        for (uint32_t port : {0xC00008u, 0xC0000Au, 0xC0000Cu, 0xC0000Eu, 0xC8FF08u}) {
            EXPECT_EQ(cpu_read16(port), c.word);
            EXPECT_EQ(cpu_read8(port), c.even);
            EXPECT_EQ(cpu_read8(port + 1), c.odd);
        }
    }
}

TEST(Bus, WorkRamWritesUseHostWordOrderAndMirror)
{
    BusMachine m;
    cpu_write8(0xFF1234, 0xAB);
    cpu_write8(0xE01235, 0xCD);   // mirrored every 64 KiB
    EXPECT_EQ(m.ram_word(0x1234), 0xABCD);
    cpu_write16(0xFF2000, 0x1122);
    EXPECT_EQ(m.ram_byte(0x2000), 0x11);
    EXPECT_EQ(m.ram_byte(0x2001), 0x22);
    cpu_write16(0xFF3001, 0x5566);   // an odd word write stores at the even address below
    EXPECT_EQ(m.ram_word(0x3000), 0x5566);
    cpu_write32(0xFF4000, 0x01020304);
    EXPECT_EQ(m.ram_word(0x4000), 0x0102);
    EXPECT_EQ(m.ram_word(0x4002), 0x0304);
}

TEST(Bus, LongWriteAtTopOfRamDropsItsLowWord)
{
    BusMachine m;
    m.cart[0] = 0x7777;
    cpu_write32(0xFFFFFE, 0xAAAABBBB);
    EXPECT_EQ(m.ram_word(0xFFFE), 0xAAAA);
    EXPECT_EQ(m.ram_word(0x0000), 0x0000);   // 0x1000000 is not RAM: region bits 0
    EXPECT_EQ(m.cart[0], 0x7777);
}

TEST(Bus, WritesOutsideRamAndDevicesChangeNothing)
{
    BusMachine m;
    std::fill(m.cart.begin(), m.cart.end(), 0x1111);
    for (uint32_t address : {0x000000u, 0x000101u, 0x3FFFFEu, 0x7FFFFEu, 0x800000u, 0x9FFFFBu}) {
        cpu_write8(address, 0x55);
        cpu_write16(address, 0x5555);
        cpu_write32(address, 0x55555555);
    }
    EXPECT_TRUE(std::all_of(m.cart.begin(), m.cart.end(), [](uint16_t w) { return w == 0x1111; }));
    EXPECT_TRUE(std::all_of(m.ram.begin(), m.ram.end(), [](uint16_t w) { return w == 0; }));
    EXPECT_TRUE(std::all_of(m.z80_ram.begin(), m.z80_ram.end(), [](uint8_t b) { return b == 0; }));
}

TEST(Bus, Z80RamTakesBytesAndTheHighByteOfWords)
{
    BusMachine m;
    cpu_write8(0xA00100, 0x11);
    cpu_write8(0xA02101, 0x22);   // the 8 KiB mirror
    cpu_write16(0xA08200, 0x3344);
    cpu_write32(0xA00300, 0x55667788);
    EXPECT_EQ(m.z80_ram[0x100], 0x11);
    EXPECT_EQ(m.z80_ram[0x101], 0x22);
    EXPECT_EQ(m.z80_ram[0x200], 0x33);
    EXPECT_EQ(m.z80_ram[0x201], 0x00);
    EXPECT_EQ(m.z80_ram[0x300], 0x55);
    EXPECT_EQ(m.z80_ram[0x302], 0x77);
}

TEST(Bus, Z80AreaWritesAreLostWhileTheZ80HasItsBus)
{
    BusMachine m;
    m.record->z80.z80_bus_status = 1;
    cpu_write8(0xA00100, 0x11);
    cpu_write16(0xA00200, 0x2233);
    for (int i = 0; i < 9; i++) cpu_write8(0xA06000, 1);
    EXPECT_EQ(m.z80_ram[0x100], 0x00);
    EXPECT_EQ(m.z80_ram[0x200], 0x00);
    EXPECT_EQ(m.record->z80.z80_bank, 0u);
}

struct BankCase {
    const char* name;
    uint32_t address;
    Width width;
    uint16_t values[9];
    uint32_t bank;
};

const BankCase bank_cases[] = {
    // The first bit written travels down to bit 15.
    {"byte, first bit 1", 0xA06000, byte, {1, 0, 0, 0, 0, 0, 0, 0, 0}, 0x008000},
    {"byte, last bit 1", 0xA060FF, byte, {0, 0, 0, 0, 0, 0, 0, 0, 1}, 0x800000},
    {"byte, only bit 0 counts", 0xA06000, byte, {0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFF}, 0x800000},
    {"byte, all ones", 0xA06001, byte, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0xFF8000},
    {"byte, outside 0xA060xx", 0xA0E000, byte, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0},
    {"byte, page 0x61", 0xA06100, byte, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0},
    // Word writes take bit 8 and also answer with address bit 15 set.
    {"word, bit 8", 0xA06000, word, {0x100, 0, 0, 0, 0, 0, 0, 0, 0}, 0x008000},
    {"word, bit 0 ignored", 0xA06000, word, {0x0FF, 0x0FF, 0x0FF, 0x0FF, 0x0FF, 0x0FF, 0x0FF, 0x0FF, 0x0FF}, 0},
    {"word, mirror at 0xA0E0xx", 0xA0E000, word, {0, 0, 0, 0, 0, 0, 0, 0, 0x100}, 0x800000},
    {"word, page 0x61", 0xA06100, word, {0x100, 0x100, 0x100, 0x100, 0x100, 0x100, 0x100, 0x100, 0x100}, 0},
};

TEST(Bus, BankRegisterShiftsOneBitPerWrite)
{
    BusMachine m;
    for (const BankCase& c : bank_cases) {
        m.record->z80.z80_bank = 0;
        for (uint16_t v : c.values) {
            if (c.width == byte) cpu_write8(c.address, uint8_t(v));
            else cpu_write16(c.address, v);
        }
        EXPECT_EQ(m.record->z80.z80_bank, c.bank) << c.name;
    }
}

TEST(Bus, TenthBankWriteDropsTheOldestBit)
{
    BusMachine m;
    for (int i = 0; i < 9; i++) cpu_write8(0xA06000, 1);
    cpu_write8(0xA06000, 0);
    EXPECT_EQ(m.record->z80.z80_bank, 0x7F8000u);
}

}  // namespace
