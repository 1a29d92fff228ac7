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


// The window on 0xA10000 reaches the Z80's own control registers: 0x9100 is
// the bus request (0xA11100), 0x9200 the reset (0xA11200).
class Z80OwnControlTest : public Z80BusTest {
protected:
    void SetUp() override
    {
        Z80BusTest::SetUp();
        z().z80_running = 1;
        z().z80_bus_requested = 0;
        z().z80_bank = 0xA10000;
    }
};

TEST_F(Z80OwnControlTest, ReleasingTheBusFromInsideARunStartsNoSecondRun)
{
    // A write of 0 to the bus request gives a released bus a short slice at
    // once; written by the running Z80 itself it must not start a run inside
    // its own, which would begin again from the stored PC and meet the same write.
    z().A = 0;
    program(0x0100, {0x32, 0x00, 0x91,   // LD (0x9100),A
                     0x18, 0xFB});       // JR 0x0100
    // Thirteen passes of 6 units leave 2; the fourteenth LD ends the run.
    EXPECT_EQ(z80_run(80, g), -1);
    EXPECT_EQ(z().PC, 0x0103);
    EXPECT_EQ(z().z80_bus_requested, 0);
    EXPECT_EQ(z().z80_bus_status, 1);
}

TEST_F(Z80OwnControlTest, HoldingItselfInResetEndsTheRunInTheResetState)
{
    // Each program writes 0 to the reset register first; what it would run
    // next stores 0x99 at 0x1000. The instruction that writes the reset
    // finishes (a PUSH its second byte, a CALL its jump), then the run ends
    // with the registers as z80_reset leaves them, not as the run had them.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;   // at 0x0200
    };
    const Case cases[] = {
        {"LD (nn),A", {0x32, 0x00, 0x92, 0x36, 0x99, halt}},
        {"PUSH BC, high byte onto the register", {0xC5, 0x36, 0x99, halt}},
        {"CALL, return address 0x0203 pushed", {0xCD, 0x00, 0x03, halt}},
    };
    for (const Case& c : cases) {
        SetUp();
        z().A = 0;
        z().BC = 0x0034;   // PUSH BC writes B = 0 at SP - 1 = 0x9200
        z().HL = 0x1000;
        z().SP = 0x9201;
        z().F = 0x01;
        z().IFF1 = z().IFF2 = 1;
        uint16_t at = 0x0200;
        for (uint8_t v : c.bytes) ram(at++) = v;
        z().PC = 0x0200;
        ram(0x0300) = 0x36;   // the CALL's target: LD (HL),0x99
        ram(0x0301) = 0x99;
        ram(0x0302) = halt;
        EXPECT_LE(z80_run(80, g), 0) << c.name;
        EXPECT_EQ(z().z80_running, 0) << c.name;
        EXPECT_EQ(ram(0x1000), 0x00) << c.name;   // nothing after the resetting instruction ran
        EXPECT_EQ(z().PC, 0) << c.name;
        EXPECT_EQ(z().F, 0x80) << c.name;
        EXPECT_EQ(z().BC | z().HL, 0) << c.name;
        EXPECT_EQ(z().SP, 0xFFFE) << c.name;
        EXPECT_EQ(z().IX, 0xFFFF) << c.name;
        EXPECT_EQ(z().IFF1, 0) << c.name;
    }

    // The interrupt's push is no different.
    SetUp();
    z().SP = 0x9201;
    z().PC = 0x0234;   // high byte 0x02 lands on the register
    z().IM = 1;
    z().IFF1 = z().IFF2 = 1;
    z().z80_irq_line = 1;
    z80_interrupt();
    EXPECT_EQ(z().z80_running, 0);
    EXPECT_EQ(z().PC, 0);
    EXPECT_EQ(z().SP, 0xFFFE);
    EXPECT_EQ(z().z80_irq_line, 0);
}

}   // namespace
