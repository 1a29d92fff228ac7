#pragma once
// A machine with Z80 RAM, work RAM and a 512 KiB cartridge, the real Z80 and
// the real 68000 address map behind the bank window, and helpers to place a
// small Z80 program and run it.
#include <gtest/gtest.h>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>
#include "machine/globals.h"
#include "z80/z80.h"

class Z80Test : public ::testing::Test {
protected:
    static constexpr uint8_t halt = 0x76;

    void SetUp() override
    {
        machine = std::make_unique<Globals>();
        globals = machine.get();
        g = globals;
        g->z80Ram = z80_ram.data();
        g->cpu.m68kRam = reinterpret_cast<uint16_t*>(work_ram.data());
        g->cpu.cart_rom = reinterpret_cast<uint16_t*>(cart.data());
        g->cart_size = int32_t(cart.size());
        g->z80.z80_bus_status = 1;
        z80_reset();
    }
    void TearDown() override { globals = nullptr; }

    // Places bytes in Z80 RAM and points PC at the first.
    void program(uint16_t at, std::initializer_list<uint8_t> bytes)
    {
        uint16_t a = at;
        for (uint8_t b : bytes) ram(a++) = b;
        z().PC = at;
    }

    uint8_t& ram(uint16_t address) { return z80_ram[address & 0x1FFF]; }
    Z80State& z() { return g->z80; }
    uint8_t b() { return uint8_t(z().BC >> 8); }

    // The byte the 68000 sees at an address of its work RAM or cartridge (host word order).
    uint8_t& work_byte(uint32_t address) { return work_ram[(address ^ 1) & 0xFFFF]; }
    uint8_t& cart_byte(uint32_t address) { return cart[address ^ 1]; }

    std::unique_ptr<Globals> machine;
    Globals* g = nullptr;
    std::vector<uint8_t> z80_ram = std::vector<uint8_t>(0x2000);
    std::vector<uint8_t> work_ram = std::vector<uint8_t>(0x10000);
    std::vector<uint8_t> cart = std::vector<uint8_t>(0x80000);
};
