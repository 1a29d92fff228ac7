// The flat test bus that replaces the console's address map in the conformance
// harness: every address is memory, with no devices and no fixed values.
#include "tools/m68k_conformance/test_bus.h"
#include <cstdlib>
#include "machine/bus.h"
#include "machine/globals.h"

namespace {
uint8_t* side_store;   // regions 2..6, indexed by the whole 24-bit address
}

bool test_bus_init()
{
    side_store = static_cast<uint8_t*>(std::calloc(0x1000000, 1));
    return side_store != nullptr;
}

void test_bus_free()
{
    std::free(side_store);
    side_store = nullptr;
}

uint8_t& test_bus_byte(uint32_t address)
{
    uint32_t a = address & 0xFFFFFF;
    if (a < uint32_t(test_cart_size)) return reinterpret_cast<uint8_t*>(globals->cpu.cart_rom)[a ^ 1];
    if (a >= 0xE00000) return reinterpret_cast<uint8_t*>(globals->cpu.m68kRam)[(a & 0xFFFF) ^ 1];
    return side_store[a];
}

uint8_t cpu_read8(uint32_t address)
{
    return test_bus_byte(address);
}

uint16_t cpu_read16(uint32_t address)
{
    return uint16_t((test_bus_byte(address) << 8) | test_bus_byte(address + 1));
}

void cpu_write8(uint32_t address, uint8_t value)
{
    test_bus_byte(address) = value;
}

void cpu_write16(uint32_t address, uint16_t value)
{
    test_bus_byte(address) = uint8_t(value >> 8);
    test_bus_byte(address + 1) = uint8_t(value);
}

void cpu_write32(uint32_t address, uint32_t value)
{
    cpu_write16(address, uint16_t(value >> 16));
    cpu_write16(address + 2, uint16_t(value));
}

// No VDP here: nothing to acknowledge.
void interrupt_acknowledge(int) {}
