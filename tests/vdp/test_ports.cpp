// Control-port state machine, data port targets, status word, registers.
#include "tests/vdp/vdp_fixture.h"

using VdpPorts = VdpFixture;

// 0x8F02 splits into the register-write mark in the top two bits, register 15 in the low five bits
// of the high byte, and the value 2 in the low byte. The same word also passes through the address
// and code fields: 0x8F02 >> 14 is code 2, and its low 14 bits become 0x0F02. A register write
// therefore replaces the current data target, and callers must send a new command before using the
// data port.
TEST_F(VdpPorts, RegisterWriteStoresValueAndLeavesCodeTwo)
{
    vdp_write_control(0x8F02);
    EXPECT_EQ(machine.vdp.vdp_reg[15], 2);
    EXPECT_EQ(machine.vdp.vdp_code, 2);
    EXPECT_EQ(machine.vdp.vdp_address & 0x3FFF, 0x0F02);
    EXPECT_EQ(machine.vdp.vdp_pending, 0);
}

// The code is built from both words: its low two bits are bits 15-14 of the first, the rest come
// from bits 7-4 of the second shifted right by 2. For VSRAM write, 0x4000 gives 1 and 0x0010 gives
// 4, together 5.
TEST_F(VdpPorts, TwoWordCommandsSelectEveryTarget)
{
    struct Case {
        uint16_t first, second;
        uint8_t code;
    };
    const Case cases[] = {
        {0x4000, 0x0000, 1},   // VRAM write
        {0xC000, 0x0000, 3},   // CRAM write
        {0x4000, 0x0010, 5},   // VSRAM write
        {0x0000, 0x0000, 0},   // VRAM read
        {0x0000, 0x0020, 8},   // CRAM read
        {0x0000, 0x0010, 4},   // VSRAM read
    };
    for (const Case& c : cases) {
        vdp_write_control(c.first);
        EXPECT_EQ(machine.vdp.vdp_pending, 1);
        vdp_write_control(c.second);
        EXPECT_EQ(machine.vdp.vdp_pending, 0);
        EXPECT_EQ(machine.vdp.vdp_code, c.code) << std::hex << c.first << "/" << c.second;
        EXPECT_EQ(machine.vdp.vdp_address, 0);
    }
}

TEST_F(VdpPorts, SecondWordSetsHighAddressBitsAndLatch)
{
    // The first word supplies the low 14 address bits, 0x2123. The second word's low bits, 3 << 14
    // = 0xC000, supply the top two, which makes 0xE123.
    command(0x6123, 0x0003);   // VRAM write at 0xE123
    EXPECT_EQ(machine.vdp.vdp_address, 0xE123);
    EXPECT_EQ(machine.vdp.vdp_address_latch, 0xC000);
    // A later first word keeps the latched high bits.
    vdp_write_control(0x4010);
    EXPECT_EQ(machine.vdp.vdp_address, 0xC010);
}

TEST_F(VdpPorts, WordWhilePendingIsTakenAsSecondWord)
{
    vdp_write_control(0x4000);
    vdp_write_control(0x8F04);   // looks like a register write
    EXPECT_EQ(machine.vdp.vdp_reg[15], 0);
    EXPECT_EQ(machine.vdp.vdp_pending, 0);
    // CD5..CD2 from bits 7-4 of the second word: 0x04 >> 2 & 0x3C = 0; CD1..0 = 1.
    EXPECT_EQ(machine.vdp.vdp_code, 1);
}

TEST_F(VdpPorts, StatusReadCancelsPendingCommand)
{
    vdp_write_control(0x4000);
    // The returned word is ignored; the read is made for its side effect of dropping the
    // half-finished command.
    vdp_read_status();
    vdp_write_control(0x8F04);   // now a first word: a register write
    EXPECT_EQ(machine.vdp.vdp_reg[15], 4);
}

TEST_F(VdpPorts, DataAccessCancelsPendingCommand)
{
    // Half a command is left open before each kind of data access. If the access kept it pending,
    // the following 0x8F06 or 0x8F08 would be taken as a second word and register 15 would not
    // change.
    vdp_write_control(0x4000);
    vdp_write_data(0x1111);
    vdp_write_control(0x8F06);
    EXPECT_EQ(machine.vdp.vdp_reg[15], 6);
    vdp_write_control(0x0000);
    vdp_read_data();
    vdp_write_control(0x8F08);
    EXPECT_EQ(machine.vdp.vdp_reg[15], 8);
}

TEST_F(VdpPorts, StatusTogglesBit2ClearsCollisionSetsFifoEmpty)
{
    machine.vdp.vdp_status = 0x0020 | 0x0008;
    uint16_t a = vdp_read_status();
    uint16_t b = vdp_read_status();
    // Comparing two successive reads keeps the check independent of the state the toggle starts
    // in.
    EXPECT_EQ((a ^ b) & 0x0004, 0x0004);
    EXPECT_EQ(a & 0x0020, 0);
    EXPECT_EQ(b & 0x0020, 0);
    EXPECT_EQ(a & 0x4E00, 0x4E00);   // 0x4C00 always, 0x0200 set by the read
    EXPECT_EQ(a & 0x0008, 0x0008);
    EXPECT_EQ(machine.vdp.vdp_status & 0x0020, 0);
}

TEST_F(VdpPorts, AutoIncrementAndItsWrap)
{
    // With an increment of 0 both writes land on address 0, so the second value replaces the
    // first.
    reg(15, 0);
    command(0x4000, 0x0000);
    vdp_write_data(0x1111);
    vdp_write_data(0x2222);
    EXPECT_EQ(peek(0), 0x2222);
    EXPECT_EQ(machine.vdp.vdp_address, 0);

    reg(15, 2);
    command(0x7FFE, 0x0003);   // VRAM write at 0xFFFE
    vdp_write_data(0x3333);
    vdp_write_data(0x4444);
    EXPECT_EQ(peek(0xFFFE), 0x3333);
    EXPECT_EQ(peek(0x0000), 0x4444);
    // 0xFFFE + 2 wraps to 0 in 16 bits, the second word goes there, and its own increment leaves
    // 2.
    EXPECT_EQ(machine.vdp.vdp_address, 2);
}

TEST_F(VdpPorts, OddVramAddressSwapsBytes)
{
    reg(15, 2);
    command(0x4001, 0x0000);
    vdp_write_data(0x1234);
    // The odd address still selects the word at address 0, but the two bytes are stored in
    // exchanged order.
    EXPECT_EQ(peek(0x0000), 0x3412);
}

TEST_F(VdpPorts, VramReadReturnsWordAndAdvances)
{
    reg(15, 2);
    poke(0x1000, 0xBEEF);
    poke(0x1002, 0xCAFE);
    command(0x1000, 0x0000);
    EXPECT_EQ(vdp_read_data(), 0xBEEF);
    EXPECT_EQ(vdp_read_data(), 0xCAFE);
    EXPECT_EQ(machine.vdp.vdp_address, 0x1004);
}

TEST_F(VdpPorts, CramConversionBothWays)
{
    // Written words hold three bits each of blue, green and red at bits 11-9, 7-5 and 3-1. The
    // stored pixel packs red into bits 7-5, green into 4-2 and the upper two blue bits into 1-0.
    // For 0x0222, red 1 gives 0x20, green 1 gives 0x04 and blue 1 is shifted out, so the pixel is
    // 0x24 and reads back as 0x0022.
    struct Case {
        uint16_t written;
        uint8_t pixel;
        uint16_t read;
    };
    const Case cases[] = {
        {0x0EEE, 0xFF, 0x0CEE},   // lowest blue bit is lost
        {0x0222, 0x24, 0x0022},   // blue 1 has no upper bits
        {0x000E, 0xE0, 0x000E},   // red only
        {0x00E0, 0x1C, 0x00E0},   // green only
        {0x0E00, 0x03, 0x0C00},   // blue only
        {0xF111, 0x00, 0x0000},   // the bits outside the colour fields are ignored
    };
    reg(15, 2);
    for (const Case& c : cases) {
        command(0xC002, 0x0000);   // CRAM write, entry 1
        vdp_write_data(c.written);
        EXPECT_EQ(machine.vdp.cram[1], c.pixel) << std::hex << c.written;
        command(0x0002, 0x0020);   // CRAM read, entry 1
        EXPECT_EQ(vdp_read_data(), c.read) << std::hex << c.written;
    }
}

TEST_F(VdpPorts, CramAndVsramUseAddressBits6To1)
{
    reg(15, 2);
    // Entries are two bytes apart, so the entry number is the masked address halved: 0x7E / 2 =
    // 63.
    command(0xC07E, 0x0000);   // entry 63
    vdp_write_data(0x000E);
    EXPECT_EQ(machine.vdp.cram[63], 0xE0);
    command(0xC080, 0x0000);   // 0x80 & 0x7E = 0: entry 0
    vdp_write_data(0x00E0);
    EXPECT_EQ(machine.vdp.cram[0], 0x1C);
}

TEST_F(VdpPorts, VsramLimitDropsWritesAtAndAbove0x50)
{
    reg(15, 2);
    command(0x404E, 0x0010);   // entry 39, the last one stored
    vdp_write_data(0x0123);
    // The increment from the previous write moved the address from 0x4E to 0x50, so no new command
    // is needed to reach the limit.
    vdp_write_data(0x0456);    // address 0x50: dropped
    EXPECT_EQ(machine.vdp.vsram[39], 0x0123);
    EXPECT_EQ(machine.vdp.vsram[40], 0);
    command(0x0050, 0x0010);
    EXPECT_EQ(vdp_read_data(), 0);
    command(0x004E, 0x0010);
    EXPECT_EQ(vdp_read_data(), 0x0123);
}

// The address advances after a data access even when the code does not match its direction, so a
// mismatched access still shifts the ones that follow.
TEST_F(VdpPorts, WritesWithoutTargetStoreNothingButAdvance)
{
    reg(15, 2);
    command(0x0000, 0x0000);   // code 0: a read command
    vdp_write_data(0x5555);
    EXPECT_EQ(peek(0), 0);
    EXPECT_EQ(machine.vdp.vdp_address, 2);
    command(0x4000, 0x0000);   // code 1: a write command
    EXPECT_EQ(vdp_read_data(), 0);
    EXPECT_EQ(machine.vdp.vdp_address, 2);
}

TEST_F(VdpPorts, EnablingAnInterruptWhoseFlagIsSetRaisesIt)
{
    struct Case {
        int reg;
        uint8_t value;
        bool hint, vint;
        uint32_t level;   // int_level afterwards; 0xFF00 means untouched
    };
    const Case cases[] = {
        {1, 0x20, false, true, 0x600},
        {1, 0x40, false, true, 0x000},    // VINT disabled: request withdrawn
        {1, 0x20, false, false, 0xFF00},  // nothing pending: no call
        {0, 0x10, true, false, 0x400},
        {0, 0x00, true, false, 0x000},
        {0, 0x10, false, true, 0xFF00},   // register 0 looks at the HINT flag only
    };
    for (const Case& c : cases) {
        // The marker is restored for each case because 0 is itself a valid result: it tells a
        // withdrawn request from one that was not touched.
        machine.cpu.int_level = 0xFF00;
        // The flags must be in place before the register write, since that write is what compares
        // them with the new enable bit.
        machine.vdp.hint_pending = c.hint;
        machine.vdp.vint_pending = c.vint;
        reg(c.reg, c.value);
        EXPECT_EQ(machine.cpu.int_level, c.level) << "register " << c.reg << " value " << int(c.value);
        EXPECT_EQ(machine.vdp.vdp_reg[c.reg], c.value);
    }
}

TEST_F(VdpPorts, InterruptAcknowledgeClearsItsFlags)
{
    machine.vdp.hint_pending = 1;
    machine.vdp.vint_pending = 1;
    machine.vdp.vdp_status = 0x0088;
    // Level 4 clears the HINT flag alone. Level 6 clears the VINT flag and also bit 7 of the
    // status, so 0x0088 becomes 0x0008.
    interrupt_acknowledge(4);
    EXPECT_EQ(machine.vdp.hint_pending, 0u);
    EXPECT_EQ(machine.vdp.vint_pending, 1u);
    EXPECT_EQ(machine.vdp.vdp_status, 0x0088);
    interrupt_acknowledge(6);
    EXPECT_EQ(machine.vdp.vint_pending, 0u);
    EXPECT_EQ(machine.vdp.vdp_status, 0x0008);
    // The flag is set again because the level 4 acknowledge cleared it; level 7 must then leave it
    // alone.
    machine.vdp.hint_pending = 1;
    interrupt_acknowledge(7);
    EXPECT_EQ(machine.vdp.hint_pending, 1u);
}

TEST_F(VdpPorts, Register12SetsWidthAndTableMasks)
{
    // Both table registers are written before register 12, so the checks below show that a width
    // change recomputes the bases from the stored register values.
    reg(3, 0x2C);
    reg(5, 0x7F);
    reg(12, 0x81);
    EXPECT_EQ(machine.active_width, 320);
    EXPECT_EQ(machine.vdp.sprite_base_mask, 0xFC00);
    EXPECT_EQ(machine.vdp.sprite_base, 0xFC00);   // 0x7F << 9 = 0xFE00, bit 9 dropped
    EXPECT_EQ(machine.vdp.window_base, 0xB000);   // 0x2C << 10, bit 11 dropped
    reg(12, 0x80);   // bit 7 plays no part in the width
    EXPECT_EQ(machine.active_width, 256);
    EXPECT_EQ(machine.vdp.sprite_base_mask, 0xFE00);
    EXPECT_EQ(machine.vdp.sprite_base, 0xFE00);
    EXPECT_EQ(machine.vdp.window_base, 0xB000);
    // 0x2C has no bit that lands on address bit 11, so it gives the same base in both widths. 0x2E
    // << 10 = 0xB800 does have it and shows the difference.
    reg(3, 0x2E);
    EXPECT_EQ(machine.vdp.window_base, 0xB800);   // 256-pixel mode keeps bit 11
    reg(12, 0x01);
    reg(3, 0x2E);
    EXPECT_EQ(machine.vdp.window_base, 0xB000);
}

// The shift is the base-2 logarithm of a row's size in bytes, at two bytes a cell: 32 cells take
// 64 bytes, shift 6, mask 0x3F. Bits 5-4 of the value go straight into bits 9-8 of the vertical
// mask above a fixed 0xFF, so 0x20 gives 0x2FF, a mask with a gap. Width value 2 behaves like 3.
TEST_F(VdpPorts, Register16SetsPlaneSize)
{
    struct Case {
        uint8_t value;
        uint8_t shift, mask;
        uint16_t v_mask;
    };
    const Case cases[] = {
        {0x00, 6, 0x3F, 0x0FF}, {0x01, 7, 0x7F, 0x0FF}, {0x03, 8, 0xFF, 0x0FF}, {0x02, 8, 0xFF, 0x0FF},
        {0x10, 6, 0x3F, 0x1FF}, {0x20, 6, 0x3F, 0x2FF}, {0x30, 6, 0x3F, 0x3FF}, {0x11, 7, 0x7F, 0x1FF},
    };
    for (const Case& c : cases) {
        reg(16, c.value);
        EXPECT_EQ(machine.vdp.plane_row_shift, c.shift) << int(c.value);
        EXPECT_EQ(machine.vdp.plane_row_mask, c.mask) << int(c.value);
        EXPECT_EQ(machine.vdp.plane_v_mask, c.v_mask) << int(c.value);
    }
}

TEST_F(VdpPorts, TableBaseRegisters)
{
    // All-ones values reveal which bits each base keeps: plane tables start on multiples of
    // 0x2000, the scroll table on multiples of 0x400.
    reg(2, 0xFF);
    EXPECT_EQ(machine.vdp.plane_a_base, 0xE000);
    reg(4, 0xFF);
    EXPECT_EQ(machine.vdp.plane_b_base, 0xE000);
    reg(13, 0xFF);
    EXPECT_EQ(machine.vdp.hscroll_base, 0xFC00);
    reg(7, 0xE5);
    // The mask is applied when the register is stored, 0xE5 & 0x3F = 0x25, so readers of register
    // 7 get a ready palette index.
    EXPECT_EQ(machine.vdp.vdp_reg[7], 0x25);   // backdrop index is 6 bits
}

TEST_F(VdpPorts, ResetSetsPowerOnStateAndKeepsMemories)
{
    // A size other than the default makes the reset visible: the derived shift and masks return to
    // 32 x 32 cells while register 16 keeps 0x13. After a reset the derived fields therefore do
    // not follow from the registers until those are written again.
    reg(16, 0x13);
    reg(12, 0x81);
    machine.vdp.cram[5] = 0x42;
    machine.vdp.vsram[2] = 0x99;
    machine.vdp.fill_pending = 1;
    machine.vdp.vdp_status = 0x0288;
    machine.vdp.v_counter = 100;
    EXPECT_TRUE(vdp_reset());
    EXPECT_EQ(machine.vdp.vdp_status, 0);
    EXPECT_EQ(machine.vdp.plane_row_shift, 6);
    EXPECT_EQ(machine.vdp.plane_row_mask, 0x3F);
    EXPECT_EQ(machine.vdp.plane_v_mask, 0xFF);
    EXPECT_EQ(machine.vdp.sprite_base_mask, 0xFE00);
    EXPECT_EQ(machine.vdp.v_counter, 0);
    EXPECT_EQ(machine.vdp.cram[5], 0x42);
    EXPECT_EQ(machine.vdp.vsram[2], 0x99);
    EXPECT_EQ(machine.vdp.fill_pending, 1u);
    EXPECT_EQ(machine.vdp.vdp_reg[16], 0x13);
    EXPECT_EQ(machine.active_width, 320);
}
