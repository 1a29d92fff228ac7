// The 68000 address map linked alone with devices that record every call, so
// each row of the map can be checked for the device, argument and byte lane it
// reaches, whatever the real devices do with it.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "machine/bus.h"
#include "tests/machine/bus_fixture.h"

Globals* globals = nullptr;

namespace {

std::vector<std::string> calls;
uint16_t data_word, status_word;
uint8_t fm_status, io_value;

void record(const char* name, int a, int b = -1)
{
    char text[48];
    if (b < 0) std::snprintf(text, sizeof text, "%s(%X)", name, a);
    else std::snprintf(text, sizeof text, "%s(%X,%X)", name, a, b);
    calls.push_back(text);
}

}  // namespace

uint8_t io_read(int reg) { record("io_read", reg); return io_value; }
void io_write(int reg, uint8_t value) { record("io_write", reg, value); }
void z80_busreq_write(int bit) { record("busreq", bit); }
void z80_reset_write(int bit) { record("reset", bit); }
void fm_write(int port, uint8_t value) { record("fm_write", port, value); }
uint8_t fm_read_status() { record("fm_status", 0); return fm_status; }
void psg_write(uint8_t data) { record("psg", data); }
uint16_t vdp_read_data() { record("vdp_data", 0); return data_word; }
uint16_t vdp_read_status() { record("vdp_status", 0); return status_word; }
void vdp_write_data(uint16_t word) { record("vdp_data", word); }
void vdp_write_control(uint16_t word) { record("vdp_control", word); }

namespace {

enum Access { read8, read16, write8, write16, write32 };

struct Case {
    uint32_t address;
    Access access;
    uint32_t value;       // written value, or the expected read result
    uint8_t bus_status;
    std::vector<std::string> expected_calls;
};

const std::vector<Case> cases = {
    // I/O block: both bytes of a word read the same register; only odd bytes write.
    {0xA10000, read8, 0xA0, 0, {"io_read(0)"}},
    {0xA10001, read8, 0xA0, 0, {"io_read(0)"}},
    {0xA1001F, read8, 0xA0, 0, {"io_read(F)"}},
    {0xA10002, read16, 0xA0A0, 0, {"io_read(1)"}},
    {0xA10002, write8, 0x40, 0, {}},
    {0xA10003, write8, 0x40, 0, {"io_write(1,40)"}},
    {0xA10002, write16, 0x1240, 0, {"io_write(1,40)"}},
    {0xA10009, write16, 0x1240, 0, {"io_write(4,40)"}},
    {0xA10008, write32, 0x11223344, 0, {"io_write(4,22)", "io_write(5,44)"}},
    // The I/O block does not depend on the Z80's bus.
    {0xA10003, write8, 0x40, 1, {"io_write(1,40)"}},
    // Z80 bus request and reset: even byte or high byte of a word; reset answers on both bytes.
    {0xA11100, write8, 0x01, 0, {"busreq(1)"}},
    {0xA11100, write8, 0xFE, 0, {"busreq(0)"}},
    {0xA11101, write8, 0x01, 0, {}},
    {0xA11100, write16, 0x0100, 1, {"busreq(1)"}},
    {0xA11100, write16, 0x00FF, 1, {"busreq(0)"}},
    {0xA11200, write8, 0x01, 0, {"reset(1)"}},
    {0xA11201, write8, 0x01, 0, {"reset(1)"}},
    {0xA11200, write16, 0x0100, 0, {"reset(1)"}},
    {0xBE1200, write16, 0x0000, 0, {"reset(0)"}},   // bits 20..16 are ignored
    {0xA11300, write8, 0x01, 0, {}},
    {0xA11000, write16, 0x0100, 0, {}},
    // FM ports in the Z80 area, only while the 68000 holds the Z80's bus.
    {0xA04000, read8, 0x83, 0, {"fm_status(0)"}},
    {0xA04003, read16, 0x8383, 0, {"fm_status(0)"}},
    {0xA04001, read8, 0x00, 1, {}},
    {0xA04002, write8, 0x2A, 0, {"fm_write(2,2A)"}},
    {0xA05FFD, write8, 0x2A, 0, {"fm_write(1,2A)"}},
    {0xA04000, write16, 0x2B80, 0, {"fm_write(0,2B)"}},
    {0xA04000, write8, 0x2A, 1, {}},
    // VDP data and control ports: byte writes double the byte; word reads whole.
    {0xC00000, read16, 0x1234, 0, {"vdp_data(0)"}},
    {0xC00002, read16, 0x1234, 0, {"vdp_data(0)"}},
    {0xC00000, read8, 0x12, 0, {"vdp_data(0)"}},
    {0xC00003, read8, 0x34, 0, {"vdp_data(0)"}},
    {0xC00004, read16, 0x7E08, 0, {"vdp_status(0)"}},   // status 0x3208 | 0x4E00
    {0xC00006, read8, 0x7E, 0, {"vdp_status(0)"}},       // (0x3208 | 0x4C00) >> 8
    {0xC00007, read8, 0x08, 0, {"vdp_status(0)"}},
    {0xC00001, read16, 0xA5A5, 0, {}},
    {0xC00000, write16, 0x8F02, 0, {"vdp_data(8F02)"}},
    {0xC00002, write16, 0x8F02, 0, {"vdp_data(8F02)"}},
    {0xC00004, write16, 0x8F02, 0, {"vdp_control(8F02)"}},
    {0xC00006, write16, 0x8F02, 0, {"vdp_control(8F02)"}},
    {0xC00004, write32, 0x40000010, 0, {"vdp_control(4000)", "vdp_control(10)"}},
    {0xC00000, write32, 0x11112222, 0, {"vdp_data(1111)", "vdp_data(2222)"}},
    {0xC00001, write8, 0x5A, 0, {"vdp_data(5A5A)"}},
    {0xC00003, write8, 0x5A, 0, {"vdp_data(5A5A)"}},
    {0xC00005, write8, 0x81, 0, {"vdp_control(8181)"}},
    {0xC00007, write8, 0x81, 0, {"vdp_control(8181)"}},
    {0xC8FF04, write16, 0x8F02, 0, {"vdp_control(8F02)"}},   // mirror: bits 19 and 15..8 ignored
    {0xC00024, write16, 0x8F02, 0, {}},                      // bit 5 set: not the VDP
    {0xC40004, write16, 0x8F02, 0, {}},                      // bit 18 set: not the VDP
    {0xC00008, write16, 0x1234, 0, {}},                      // the HV counter is read only
    // PSG: odd bytes 0x11..0x17, or a word write to 0x10..0x17 with its low byte.
    {0xC00011, write8, 0x9F, 0, {"psg(9F)"}},
    {0xC00017, write8, 0x9F, 0, {"psg(9F)"}},
    {0xC00010, write8, 0x9F, 0, {}},
    {0xC00019, write8, 0x9F, 0, {}},
    {0xC00010, write16, 0x1234, 0, {"psg(34)"}},
    {0xC00016, write16, 0x1234, 0, {"psg(34)"}},
    {0xC00018, write16, 0x1234, 0, {}},
    {0xC00010, write32, 0x11223344, 0, {"psg(22)", "psg(44)"}},
};

TEST(BusDevices, EachAddressReachesItsDeviceWithTheRightLane)
{
    BusMachine m;
    data_word = 0x1234;
    status_word = 0x3208;
    fm_status = 0x83;
    io_value = 0xA0;
    for (const Case& c : cases) {
        m.record->z80.z80_bus_status = c.bus_status;
        calls.clear();
        SCOPED_TRACE(testing::Message() << std::hex << "address 0x" << c.address << " access " << c.access);
        switch (c.access) {
        case read8: EXPECT_EQ(cpu_read8(c.address), c.value); break;
        case read16: EXPECT_EQ(cpu_read16(c.address), c.value); break;
        case write8: cpu_write8(c.address, uint8_t(c.value)); break;
        case write16: cpu_write16(c.address, uint16_t(c.value)); break;
        case write32: cpu_write32(c.address, c.value); break;
        }
        EXPECT_EQ(calls, c.expected_calls);
    }
}

TEST(BusDevices, DataPortByteReadsTakeOneWordEach)
{
    // Each byte read is a whole data-port read with its side effects.
    BusMachine m;
    calls.clear();
    cpu_read8(0xC00000);
    cpu_read8(0xC00001);
    EXPECT_EQ(calls, (std::vector<std::string>{"vdp_data(0)", "vdp_data(0)"}));
}

TEST(BusDevices, UnmappedAccessesCallNoDevice)
{
    BusMachine m;
    calls.clear();
    for (uint32_t address : {0x000000u, 0x800000u, 0xA06000u, 0xA10020u, 0xA14000u, 0xC00010u, 0xC00018u,
                             0xC00020u, 0xFF0000u}) {
        cpu_read8(address);
        cpu_read16(address);
    }
    EXPECT_TRUE(calls.empty());
}

}  // namespace
