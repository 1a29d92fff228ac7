#pragma once
// A machine with a 512 KiB cartridge and work RAM, the real opcode table and
// address map, and helpers to place a small program and run it.
#include <initializer_list>
#include <vector>
#include "m68k/core.h"
#include "tests/support/framework.h"

class CpuTest : public FrameworkTest {
protected:
    static constexpr uint32_t program_start = 0x000200;
    static constexpr uint32_t stack_top = 0x00FFF000;

    void SetUp() override
    {
        FrameworkTest::SetUp();
        g = framework_new_globals();
        ASSERT_NE(g, nullptr);
        ASSERT_TRUE(globals_init());
        g->cart_size = cart_default_size;
        g->cpu.cart_rom = static_cast<uint16_t*>(mem_alloc_large(uint32_t(g->cart_size)));
        ASSERT_NE(g->cpu.cart_rom, nullptr);
        std::memset(g->cpu.cart_rom, 0, size_t(g->cart_size));
        std::memset(g->cpu.m68kRam, 0, 0x10000);
        std::memset(g->z80Ram, 0, 0x2000);
        g->z80.z80_bus_status = 1;
        put_long(0, stack_top);
        put_long(4, program_start);
        m68k_reset();
        ASSERT_EQ(g->cpu_tables.table_built, 1u);
    }

    // Words and longs at a 68000 address of the cartridge or of work RAM.
    uint16_t* word_slot(uint32_t address)
    {
        address &= 0xFFFFFF;
        if (address >= 0xE00000) return &g->cpu.m68kRam[(address & 0xFFFF) >> 1];
        return &g->cpu.cart_rom[address >> 1];
    }
    void put_word(uint32_t address, uint16_t w) { *word_slot(address) = w; }
    void put_long(uint32_t address, uint32_t v)
    {
        put_word(address, uint16_t(v >> 16));
        put_word(address + 2, uint16_t(v));
    }
    uint16_t word_at(uint32_t address) { return *word_slot(address); }
    uint32_t long_at(uint32_t address) { return (uint32_t(word_at(address)) << 16) | word_at(address + 2); }
    uint8_t byte_at(uint32_t address) { return uint8_t(fast_read8(g, address)); }
    void put_byte(uint32_t address, uint8_t v)
    {
        uint16_t* w = word_slot(address);
        *w = (address & 1) ? uint16_t((*w & 0xFF00) | v) : uint16_t((*w & 0x00FF) | (v << 8));
    }

    // Places the words at an address and points pc there.
    void program(uint32_t address, std::initializer_list<uint16_t> words)
    {
        uint32_t a = address;
        for (uint16_t w : words) {
            put_word(a, w);
            a += 2;
        }
        jump_to_address(g, address);
    }
    void program(std::initializer_list<uint16_t> words) { program(program_start, words); }
    // The same for the code of a table case.
    void program(const std::vector<uint16_t>& words)
    {
        uint32_t a = program_start;
        for (uint16_t w : words) {
            put_word(a, w);
            a += 2;
        }
        jump_to_address(g, program_start);
    }

    // Runs exactly n instructions (the flat cost is 10 each).
    void run(int n = 1) { m68k_execute(10 * n); }

    uint32_t pc_now() { return pc_address(g, g->cpu.pc); }
    uint32_t& d(int n) { return g->cpu.dar[n]; }
    uint32_t& a(int n) { return g->cpu.dar[8 + n]; }
    uint32_t sr() { return get_sr(g); }

    Globals* g = nullptr;
};
