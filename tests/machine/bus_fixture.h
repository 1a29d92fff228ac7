#pragma once
// A machine record with just the memories the 68000's address map touches,
// shared by the address-map tests.
#include <cstdint>
#include <memory>
#include <vector>
#include "machine/globals.h"

struct BusMachine {
    std::unique_ptr<Globals> record = std::make_unique<Globals>();
    std::vector<uint16_t> ram = std::vector<uint16_t>(0x8000);
    std::vector<uint16_t> cart = std::vector<uint16_t>(0x1000);
    std::vector<uint8_t> z80_ram = std::vector<uint8_t>(0x2000);

    BusMachine()
    {
        globals = record.get();
        record->cpu.m68kRam = ram.data();
        record->cpu.cart_rom = cart.data();
        record->z80Ram = z80_ram.data();
        record->cart_size = int32_t(cart.size() * 2);
        record->z80.z80_bus_status = 0;   // the 68000 holds the Z80's bus
    }
    ~BusMachine() { globals = nullptr; }

    // 68000 byte at a work-RAM address, through the host word order.
    uint8_t ram_byte(uint32_t address) const
    {
        return reinterpret_cast<const uint8_t*>(ram.data())[(address & 0xFFFF) ^ 1];
    }
    uint16_t ram_word(uint32_t address) const { return ram[(address & 0xFFFF) >> 1]; }
};
