// Stands in for the Z80's address map: plain memory from 0x4000 up.
#include "tools/z80_conformance/test_bus.h"
#include "z80/z80.h"

TestBus test_bus;

uint8_t z80_read8(uint16_t address)
{
    return test_byte(address);
}

void z80_write8(uint16_t address, uint8_t value)
{
    test_byte(address) = value;
    if (address >= 0x4000) {
        if (test_bus.write_count < test_bus_max_writes) test_bus.writes[test_bus.write_count] = address;
        test_bus.write_count++;
    }
}
