// DMA from 68000 memory, the fill, the copy, and what starts them.
#include "tests/vdp/vdp_fixture.h"

class VdpDma : public VdpFixture {
protected:
    void SetUp() override
    {
        VdpFixture::SetUp();
        reg(1, 0x14);   // DMA enabled
        reg(15, 2);
    }
    void length(uint32_t n)
    {
        reg(19, static_cast<uint8_t>(n));
        reg(20, static_cast<uint8_t>(n >> 8));
    }
    // Source registers from a 68000 byte address, kind bits in register 23.
    void source(uint32_t address, uint8_t kind)
    {
        reg(21, static_cast<uint8_t>(address >> 1));
        reg(22, static_cast<uint8_t>(address >> 9));
        reg(23, static_cast<uint8_t>(kind | ((address >> 17) & 0x7F)));
    }
    uint8_t vram_byte(uint32_t host_index) const { return reinterpret_cast<const uint8_t*>(vram.data())[host_index]; }
};

TEST_F(VdpDma, FromWorkRamIntoVramLeavesRegistersAfterTheLastWord)
{
    ram[0] = 0x1111;
    ram[1] = 0x2222;
    ram[2] = 0x3333;
    ram[3] = 0x4444;
    length(3);
    source(0xFF0000, 0x00);
    command(0x4000, 0x0080);   // VRAM write at 0 with CD5
    EXPECT_EQ(peek(0x0000), 0x1111);
    EXPECT_EQ(peek(0x0002), 0x2222);
    EXPECT_EQ(peek(0x0004), 0x3333);
    EXPECT_EQ(peek(0x0006), 0);
    const uint8_t expected[5] = {0x00, 0x00, 0x03, 0x80, 0x7F};   // source now 0xFF0006
    for (int i = 0; i < 5; i++) EXPECT_EQ(machine.vdp.vdp_reg[19 + i], expected[i]) << "register " << 19 + i;
    EXPECT_EQ(machine.vdp.vdp_address, 6);
}

TEST_F(VdpDma, SourceWrapsWithinIts128KiBBlock)
{
    cart[0x1FFFE / 2] = 0xAAAA;
    cart[0] = 0xBBBB;
    cart[0x20000 / 2] = 0xCCCC;   // would be next without the wrap
    length(2);
    source(0x01FFFE, 0x00);
    command(0x4000, 0x0080);
    EXPECT_EQ(peek(0), 0xAAAA);
    EXPECT_EQ(peek(2), 0xBBBB);
    EXPECT_EQ(machine.vdp.vdp_reg[21], 0x01);   // next source 0x000002
    EXPECT_EQ(machine.vdp.vdp_reg[22], 0x00);
    EXPECT_EQ(machine.vdp.vdp_reg[23], 0x00);
}

TEST_F(VdpDma, IntoCramConvertsEachWord)
{
    ram[0] = 0x0EEE;
    ram[1] = 0x0222;
    length(2);
    source(0xFF0000, 0x40);   // kind 0x40 is also a 68000 transfer
    command(0xC000, 0x0080);
    EXPECT_EQ(machine.vdp.cram[0], 0xFF);
    EXPECT_EQ(machine.vdp.cram[1], 0x24);
    EXPECT_EQ(machine.vdp.vdp_reg[23], 0x7F);   // bit 7 kept clear, source bits from the address
}

TEST_F(VdpDma, IntoVsramDropsEntriesFrom40)
{
    for (int i = 0; i < 42; i++) ram[i] = static_cast<uint16_t>(0x100 + i);
    length(42);
    source(0xFF0000, 0x00);
    command(0x4000, 0x0090);   // VSRAM write with CD5
    EXPECT_EQ(machine.vdp.vsram[0], 0x100);
    EXPECT_EQ(machine.vdp.vsram[39], 0x100 + 39);
    EXPECT_EQ(machine.vdp.vsram[40], 0);
    EXPECT_EQ(machine.vdp.vsram[41], 0);
}

TEST_F(VdpDma, LengthZeroMeans65536)
{
    for (uint32_t i = 0; i < 0x8000; i++) ram[i] = static_cast<uint16_t>(i | 0x8000);
    length(0);
    reg(15, 1);   // 65536 words one byte apart: the last 0x8000 overlap the first
    source(0xFF0000, 0x00);
    command(0x4000, 0x0080);
    EXPECT_EQ(machine.vdp.vdp_address, 0);   // 65536 steps of 1 wrap to the start
    // The source ran 128 KiB from 0xFF0000 and wrapped back to it (bits 23-17 fixed).
    EXPECT_EQ(machine.vdp.vdp_reg[21], 0x00);
    EXPECT_EQ(machine.vdp.vdp_reg[22], 0x80);
    EXPECT_EQ(machine.vdp.vdp_reg[23], 0x7F);

    // A fill of 65536 bytes after the data word at 0 covers every byte, the word's too.
    reg(23, 0x80);
    command(0x4000, 0x0080);
    vdp_write_data(0x5A00);
    for (uint32_t i = 0; i < 0x10000; i += 0x1111) EXPECT_EQ(vram_byte(i), 0x5A) << i;
}

TEST_F(VdpDma, FillRunsAfterTheDataWord)
{
    reg(15, 1);
    length(4);
    reg(23, 0x80);
    command(0x5000, 0x0080);   // VRAM write at 0x1000, fill armed
    EXPECT_EQ(machine.vdp.fill_pending, 1u);
    EXPECT_EQ(peek(0x1000), 0);
    vdp_write_data(0xAB00);
    EXPECT_EQ(machine.vdp.fill_pending, 0u);
    EXPECT_EQ(vram_byte(0x1000), 0x00);   // the data word itself: 0xAB00 at 0x1000
    for (uint32_t i = 0x1001; i <= 0x1004; i++) EXPECT_EQ(vram_byte(i), 0xAB) << std::hex << i;
    EXPECT_EQ(vram_byte(0x1005), 0x00);
    EXPECT_EQ(machine.vdp.vdp_reg[19], 4);   // fill leaves the length
    EXPECT_EQ(machine.vdp.vdp_address, 0x1005);
}

TEST_F(VdpDma, FillUsesTheSwappedHighByteAtAnOddAddress)
{
    reg(15, 2);
    length(2);
    reg(23, 0x80);
    command(0x5001, 0x0080);   // odd address: 0x12CD stored as 0xCD12
    vdp_write_data(0x12CD);
    EXPECT_EQ(peek(0x1000), 0xCD12);
    EXPECT_EQ(vram_byte(0x1003), 0xCD);
    EXPECT_EQ(vram_byte(0x1005), 0xCD);
}

TEST_F(VdpDma, FillSurvivesReadsAndWritesVramWhateverTheTarget)
{
    reg(15, 1);
    length(2);
    reg(23, 0x80);
    command(0x4000, 0x0090);   // VSRAM write target with CD5: fill armed
    vdp_read_status();
    vdp_read_data();
    EXPECT_EQ(machine.vdp.fill_pending, 1u);
    vdp_write_data(0x7700);   // goes to VSRAM entry 0 (address advanced by the read)
    EXPECT_EQ(machine.vdp.vsram[0], 0x7700);
    EXPECT_EQ(vram_byte(2), 0x77);
    EXPECT_EQ(vram_byte(3), 0x77);
    EXPECT_EQ(machine.vdp.fill_pending, 0u);

    // Another command in between, one without CD5, leaves the fill armed; it runs
    // from the address that command set.
    command(0x4000, 0x0080);
    command(0x4010, 0x0010);   // VSRAM write at 0x10
    EXPECT_EQ(machine.vdp.fill_pending, 1u);
    vdp_write_data(0x6600);
    EXPECT_EQ(machine.vdp.vsram[8], 0x6600);
    EXPECT_EQ(vram_byte(0x11), 0x66);
    EXPECT_EQ(vram_byte(0x12), 0x66);
    EXPECT_EQ(vram_byte(0x13), 0x00);
    EXPECT_EQ(machine.vdp.fill_pending, 0u);
}

TEST_F(VdpDma, CopyMovesBytesAndClearsLength)
{
    poke(0x0000, 0x1234);
    reg(15, 1);
    length(2);
    reg(21, 0x00);
    reg(22, 0x00);
    reg(23, 0xC0);
    command(0x6000, 0x00C0);   // destination 0x2000, CD5 set
    EXPECT_EQ(peek(0x2000), 0x1234);
    EXPECT_EQ(machine.vdp.vdp_reg[19], 0);
    EXPECT_EQ(machine.vdp.vdp_reg[20], 0);
    EXPECT_EQ(machine.vdp.vdp_reg[23], 0xC0);
    EXPECT_EQ(machine.vdp.vdp_address, 0x2002);
}

TEST_F(VdpDma, CopySourceWrapsWithinVram)
{
    reinterpret_cast<uint8_t*>(vram.data())[0xFFFF] = 0x11;
    reinterpret_cast<uint8_t*>(vram.data())[0x0000] = 0x22;
    reg(15, 1);
    length(2);
    reg(21, 0xFF);
    reg(22, 0xFF);
    reg(23, 0xC0);
    command(0x4100, 0x00C0);   // destination 0x0100
    EXPECT_EQ(vram_byte(0x100), 0x11);
    EXPECT_EQ(vram_byte(0x101), 0x22);
}

TEST_F(VdpDma, Cd5WithoutDmaEnableStartsNothing)
{
    reg(1, 0x04);   // DMA off
    ram[0] = 0x9999;
    length(1);
    source(0xFF0000, 0x00);
    command(0x4000, 0x0080);
    EXPECT_EQ(peek(0), 0);
    EXPECT_EQ(machine.vdp.vdp_code & 0x20, 0x20);   // the code keeps CD5
    EXPECT_EQ(machine.vdp.vdp_reg[19], 1);
    reg(23, 0x80);
    command(0x4000, 0x0080);
    EXPECT_EQ(machine.vdp.fill_pending, 0u);
}

TEST_F(VdpDma, SourceReadsByArea)
{
    cart[0x100 / 2] = 0x1357;
    ram[0x0100 / 2] = 0x2468;
    ram[0x0020 / 2] = 0x1A2B;
    machine.cart_size = 0x80000;
    machine.io.io_reg[5] = 0x5A;
    machine.io.io_reg[15] = 0xC3;
    struct Case {
        uint32_t address;
        uint8_t bus_status;
        uint16_t word;
    };
    const Case cases[] = {
        {0x000100, 1, 0x1357},
        {0x080100, 1, 0x1357},   // above the image: the image repeats
        {0x3FFFFE, 1, cart[0x7FFFE / 2]},
        {0x400000, 1, 0xFF00},
        {0x7FFFFE, 1, 0xFF00},
        {0xA00100, 0, 0xFFFF},
        {0xA00100, 1, 0x2468},
        {0x800100, 1, 0x2468},
        {0xA1000A, 1, 0x5A5A},   // an I/O register: its byte in both halves
        {0xA1001E, 0, 0xC3C3},
        {0xA10020, 1, 0x1A2B},   // past the I/O registers: work RAM
        {0xC00100, 1, 0x2468},   // the VDP's own ports are not read
        {0xFF0100, 1, 0x2468},
    };
    for (const Case& c : cases) {
        machine.z80.z80_bus_status = c.bus_status;
        EXPECT_EQ(dma_read16(c.address), c.word) << std::hex << c.address;
    }
}
