// The I/O block and the Z80 control registers, mostly as the 68000 sees them
// through its address map.
#include "machine/bus.h"
#include "tests/machine/game_fixture.h"

namespace {

constexpr uint32_t version_port = 0xA10001;
constexpr uint32_t data1 = 0xA10003, data2 = 0xA10005, data3 = 0xA10007;
constexpr uint32_t control1 = 0xA10009, control2 = 0xA1000B;
constexpr uint32_t serial_control1 = 0xA10013;
constexpr uint32_t busreq = 0xA11100, reset = 0xA11200;

constexpr uint32_t up = 0x01, down = 0x02, right = 0x04, left = 0x08;
constexpr uint32_t a = 0x10, b = 0x20, c = 0x40, start_button = 0x80;

class IoTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        start();
    }
};

TEST_F(IoTest, PowerOnDefaults)
{
    const uint8_t defaults[16] = {0xA0, 0x7F, 0x7F, 0x7F, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFB, 0, 0};
    for (int n = 0; n < 16; n++) EXPECT_EQ(globals->io.io_reg[n], defaults[n]) << "register " << n;
    EXPECT_EQ(globals->io.th_state, 0u);
    EXPECT_EQ(cpu_read8(data1), 0x33);   // TH low, no button
}

TEST_F(IoTest, PadReadsBothHalvesThroughDataPort1)
{
    struct Case {
        uint8_t th;          // written to data port 1 with control 1 = 0x40
        uint32_t pressed;
        uint8_t expected;
    };
    const Case cases[] = {
        {0x40, 0, 0x7F},
        {0x40, up | c, 0x5E},
        {0x40, down | left | right | b, 0x61},
        {0x40, a | start_button, 0x7F},   // A and Start are only seen with TH low
        {0x00, 0, 0x33},
        {0x00, a | start_button, 0x03},
        {0x00, up | down, 0x30},
        {0x00, left | right | b | c, 0x33},   // nor these with TH high
    };
    cpu_write8(control1, 0x40);
    for (const Case& k : cases) {
        cpu_write8(data1, k.th);
        globals->pad_state = k.pressed;
        EXPECT_EQ(cpu_read8(data1), k.expected) << "TH " << int(k.th) << " pad " << k.pressed;
    }
}

TEST_F(IoTest, DataPort1OnlyTakesOutputBitsAndBit7)
{
    cpu_write8(data1, 0x40);   // control 1 is still 0: TH cannot be driven
    EXPECT_EQ(globals->io.io_reg[1], 0x00);
    EXPECT_EQ(globals->io.th_state, 0u);
    EXPECT_EQ(cpu_read8(data1), 0x33);

    cpu_write8(control1, 0x40);
    cpu_write8(data1, 0xC0);
    EXPECT_EQ(globals->io.th_state, 0x40u);
    EXPECT_EQ(cpu_read8(data1), 0x7F | 0x80);   // the pad byte with the written bit 7
}

TEST_F(IoTest, EmptyPortsReadInputsHighAndOutputsAsWritten)
{
    EXPECT_EQ(cpu_read8(data2), 0x7F);
    cpu_write8(control2, 0x7F);
    cpu_write8(data2, 0x00);
    EXPECT_EQ(cpu_read8(data2), 0x00);
    cpu_write8(control2, 0x0F);
    cpu_write8(data2, 0xFF);
    EXPECT_EQ(globals->io.io_reg[2], 0x8F);
    EXPECT_EQ(cpu_read8(data2), 0xFF);
    EXPECT_EQ(cpu_read8(data3), 0x7F);
}

TEST_F(IoTest, WritableAndReadOnlyRegisters)
{
    struct Case {
        int reg;
        uint8_t written, held;
    };
    const Case cases[] = {
        {0, 0x00, 0xA0},  {4, 0xFF, 0xFF},  {7, 0x12, 0x12},  {8, 0x55, 0x00},  {9, 0xFF, 0xF8},
        {10, 0x34, 0x34}, {11, 0x55, 0x00}, {12, 0x0F, 0x08}, {13, 0x56, 0x56}, {14, 0x55, 0x00},
        {15, 0xF7, 0xF0},
    };
    for (const Case& k : cases) {
        cpu_write8(version_port + 2 * uint32_t(k.reg), k.written);
        EXPECT_EQ(globals->io.io_reg[k.reg], k.held) << "register " << k.reg;
        if (k.reg != 0) {
            EXPECT_EQ(cpu_read8(version_port + 2 * uint32_t(k.reg)), k.held) << "register " << k.reg;
        }
    }
    EXPECT_EQ(cpu_read8(serial_control1), 0xF8);
}

TEST_F(IoTest, ThLineSurvivesARegisterResetAndIgnoresPort2)
{
    io_write(4, 0x40);
    io_write(1, 0x40);
    io_reset();   // the registers return to their defaults, the line keeps its level
    EXPECT_EQ(globals->io.th_state, 0x40u);
    EXPECT_EQ(io_read(1), 0x7F);
    io_write(5, 0x40);
    io_write(2, 0x00);   // port 2 has a TH line of its own, which nothing reads
    EXPECT_EQ(globals->io.th_state, 0x40u);
}

class VersionTest : public GameTest {};

TEST_F(VersionTest, RegionCharacterGivesTheVersionByte)
{
    struct Case {
        char region;
        uint8_t version;
    };
    const Case cases[] = {{'A', 0xE0}, {'B', 0xE0}, {'E', 0xE0}, {'J', 0x20}, {'U', 0xA0}, {'4', 0xA0}};
    for (const Case& k : cases) {
        provide_cartridge(k.region);
        ASSERT_TRUE(game_start());
        EXPECT_EQ(cpu_read8(version_port), k.version) << k.region;
        game_shutdown();
    }
}

TEST_F(IoTest, BusRequestStatusFollowsRunningAndRequested)
{
    // After power-on the Z80 is held in reset: its area is closed, the request
    // register reads bit 0 set.
    EXPECT_EQ(cpu_read8(busreq), 0x4F);
    globals->z80Ram[0x10] = 0x5A;
    EXPECT_EQ(cpu_read8(0xA00010), 0x4E);   // open bus, not Z80 RAM

    struct Step {
        uint32_t address;
        uint8_t value;
        uint8_t status;   // bit 0 of the request register and z80_bus_status
    };
    const Step steps[] = {
        {busreq, 1, 1},   // requested while held in reset: still closed
        {reset, 1, 0},    // reset released with the bus held: the 68000 owns it
        {busreq, 0, 1},   // released: the Z80 runs
        {busreq, 1, 0},
        {reset, 0, 1},    // back into reset
    };
    for (const Step& s : steps) {
        cpu_write8(s.address, s.value);
        EXPECT_EQ(globals->z80.z80_bus_status, s.status) << std::hex << s.address << " " << int(s.value);
        EXPECT_EQ(cpu_read8(busreq), 0x4E | s.status);
    }
}

TEST_F(IoTest, Z80RamIsReachableOnlyWhileTheBusIsHeld)
{
    globals->z80Ram[0x10] = 0x00;
    cpu_write8(busreq, 1);
    cpu_write8(0xA00010, 0x11);
    EXPECT_EQ(globals->z80Ram[0x10], 0x00);   // held in reset: the write is dropped
    cpu_write8(reset, 1);
    cpu_write8(0xA00010, 0x22);
    EXPECT_EQ(cpu_read8(0xA00010), 0x22);
    cpu_write8(busreq, 0);
    EXPECT_EQ(cpu_read8(0xA00010), 0x4E);
}

TEST_F(IoTest, ControlBitsTakeBit0Only)
{
    z80_reset_write(0xFE);
    EXPECT_EQ(globals->z80.z80_running, 0);
    z80_reset_write(3);
    EXPECT_EQ(globals->z80.z80_running, 1);
    z80_busreq_write(2);
    EXPECT_EQ(globals->z80.z80_bus_requested, 0);
    z80_busreq_write(0xFF);
    EXPECT_EQ(globals->z80.z80_bus_requested, 1);
    EXPECT_EQ(globals->z80.z80_bus_status, 0);
}

} // namespace
