// The Z80's address map in the whole machine: RAM mirror, fixed reads, the
// bank register and the window onto work RAM, the cartridge and the rest of
// the 68000's space.
#include "machine/bus.h"
#include "sound/fm.h"
#include "tests/z80/z80_fixture.h"

namespace {

class Z80BusTest : public Z80Test {
protected:
    // Loads the bank register with nine writes, bit 15 of the 68000 address first.
    void select_bank(uint32_t base)
    {
        for (int bit = 15; bit <= 23; bit++) z80_write8(0x6000, uint8_t((base >> bit) & 1));
    }
};

TEST_F(Z80BusTest, RamRepeatsBelow0x4000)
{
    ram(0x0005) = 0x5A;
    EXPECT_EQ(z80_read8(0x2005), 0x5A);
    EXPECT_EQ(z80_read8(0x0005), 0x5A);
    z80_write8(0x3FFF, 0xC3);
    EXPECT_EQ(z80_ram[0x1FFF], 0xC3);
}

TEST_F(Z80BusTest, FixedReads)
{
    for (uint16_t a : {0x4000, 0x4001, 0x4003, 0x5FFF}) EXPECT_EQ(z80_read8(a), fm_read_status()) << std::hex << a;
    for (uint16_t a : {0x6000, 0x60FF, 0x6100, 0x7EFF, 0x7F11, 0x7FFF}) EXPECT_EQ(z80_read8(a), 0xFF) << std::hex << a;
}

TEST_F(Z80BusTest, BankRegisterAfterNineWrites)
{
    struct Case {
        uint8_t bits[9];   // first write to ninth
        uint32_t bank;
    };
    const Case cases[] = {
        {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 0xFF8000},
        {{1, 1, 0, 0, 0, 0, 0, 0, 0}, 0x018000},
        {{1, 0, 0, 0, 0, 0, 0, 0, 0}, 0x008000},   // the first bit written ends in bit 15
        {{0, 0, 0, 0, 0, 0, 0, 0, 1}, 0x800000},
        {{0xFF, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE}, 0x008000},   // only bit 0 counts
    };
    for (const Case& c : cases) {
        z().z80_bank = 0x5A8000;   // nine writes replace whatever was there
        for (uint8_t bit : c.bits) z80_write8(0x6000, bit);
        EXPECT_EQ(z().z80_bank, c.bank);
    }
    // The whole page 0x6000 to 0x60FF is the register; 0x6100 is not.
    z().z80_bank = 0;
    z80_write8(0x60FF, 1);
    EXPECT_EQ(z().z80_bank, 0x800000u);
    z80_write8(0x6100, 1);
    EXPECT_EQ(z().z80_bank, 0x800000u);
}

TEST_F(Z80BusTest, ProgramLoadsTheBankAndReadsWorkRam)
{
    // LD HL,0x6000; LD A,1; nine times LD (HL),A; LD A,(0x8000); HALT
    std::vector<uint8_t> code = {0x21, 0x00, 0x60, 0x3E, 0x01};
    for (int i = 0; i < 9; i++) code.push_back(0x77);
    code.insert(code.end(), {0x3A, 0x00, 0x80, halt});
    for (size_t i = 0; i < code.size(); i++) ram(uint16_t(i)) = code[i];
    work_byte(0xFF8000) = 0x3C;
    z80_run(100, g);
    EXPECT_EQ(z().z80_bank, 0xFF8000u);
    EXPECT_EQ(z().A, 0x3C);
}

TEST_F(Z80BusTest, WindowReads)
{
    for (uint32_t i = 0; i < 0x10000; i++) work_ram[i] = uint8_t(i ^ (i >> 8));
    for (uint32_t i = 0; i < cart.size(); i++) cart[i] = uint8_t(i * 13 + (i >> 9));

    select_bank(0xFF8000);
    EXPECT_EQ(z80_read8(0x8000), work_ram[0x8001]);   // 68000 address 0xFF8000, host word order
    EXPECT_EQ(z80_read8(0x8001), work_byte(0xFF8001));

    select_bank(0xE08000);   // work RAM repeats every 64 KiB through 0xE00000 to 0xFFFFFF
    EXPECT_EQ(z80_read8(0x8123), work_byte(0xFF8123));
    select_bank(0xE00000);
    EXPECT_EQ(z80_read8(0xFFFF), work_byte(0xFF7FFF));

    select_bank(0x018000);
    EXPECT_EQ(z80_read8(0x8001), cart[0x18000]);
    EXPECT_EQ(z80_read8(0xFFFE), cart_byte(0x01FFFE));

    select_bank(0x078000);   // the last bank of the image
    EXPECT_EQ(z80_read8(0xFFFF), cart_byte(0x07FFFF));
}

TEST_F(Z80BusTest, WindowBeyondTheImageReadsFF)
{
    for (uint8_t& b : cart) b = 0x00;
    for (uint32_t bank : {0x080000u, 0x100000u, 0x3F8000u}) {
        select_bank(bank);
        EXPECT_EQ(z80_read8(0x8000), 0xFF) << std::hex << bank;
        EXPECT_EQ(z80_read8(0xFFFF), 0xFF) << std::hex << bank;
    }
    // A smaller image ends earlier.
    g->cart_size = 0x10000;
    select_bank(0x008000);
    EXPECT_EQ(z80_read8(0x8000), 0x00);
    select_bank(0x010000);
    EXPECT_EQ(z80_read8(0x8000), 0xFF);
}

TEST_F(Z80BusTest, WindowElsewhereTakesThe68000Map)
{
    select_bank(0xA10000);   // the I/O block
    EXPECT_EQ(z80_read8(0x8001), cpu_read8(0xA10001));
    EXPECT_EQ(z80_read8(0x9101), cpu_read8(0xA11101));
}

TEST_F(Z80BusTest, WindowWritesGoThroughThe68000Map)
{
    select_bank(0xFF8000);
    z80_write8(0x8010, 0x77);
    EXPECT_EQ(work_byte(0xFF8010), 0x77);

    // The 68000 map never writes the cartridge.
    select_bank(0x000000);
    uint8_t before = cart_byte(0x0010);
    z80_write8(0x8010, uint8_t(before + 1));
    EXPECT_EQ(cart_byte(0x0010), before);
}

}   // namespace
