#pragma once
// The conformance harness's flat 64 KiB test bus. The interpreter reaches the
// bottom 8 KiB directly as its RAM (repeated below 0x4000, as on the machine);
// everything from 0x4000 up comes through z80_read8 and z80_write8 here.
#include <cstdint>

constexpr int test_bus_max_writes = 64;

struct TestBus {
    uint8_t memory[0x10000];
    uint16_t writes[test_bus_max_writes];   // addresses written through the bus
    int write_count;                        // may exceed the array: only the first are kept
};

extern TestBus test_bus;

// The byte the Z80 sees at an address.
inline uint8_t& test_byte(uint16_t address)
{
    return test_bus.memory[address < 0x4000 ? address & 0x1FFF : address];
}
