// The 68000's state, status register, program counter, execution loop and reset.
#include <cstring>
#include "m68k/core.h"

uint32_t get_sr(Globals* g)
{
    const Cpu68kState& c = g->cpu;
    return (c.flag_t & 0x8000) | (c.flag_s == 4 ? 0x2000 : 0) | (c.int_mask & 0x700) | ((c.flag_x >> 4) & 0x10) |
           ((c.flag_n >> 4) & 0x08) | (c.flag_not_z == 0 ? 0x04 : 0) | ((c.flag_v >> 6) & 0x02) | ((c.flag_c >> 8) & 0x01);
}

void set_ccr(Globals* g, uint32_t value)
{
    Cpu68kState& c = g->cpu;
    c.flag_x = (value & 0x10) << 4;
    c.flag_n = (value & 0x08) << 4;
    c.flag_not_z = (value & 0x04) ? 0 : 1;
    c.flag_v = (value & 0x02) << 6;
    c.flag_c = (value & 0x01) << 8;
}

void set_s_flag(Globals* g, uint32_t s)
{
    Cpu68kState& c = g->cpu;
    c.sp_save[c.flag_s >> 2] = c.dar[15];
    c.flag_s = s;
    c.dar[15] = c.sp_save[s >> 2];
}

void set_sr(Globals* g, uint32_t value)
{
    g->cpu.flag_t = value & 0x8000;
    g->cpu.int_mask = value & 0x700;
    set_s_flag(g, (value >> 11) & 4);
    set_ccr(g, value & 0x1F);
}

// ---- program counter -----------------------------------------------------------

uint32_t cart_mirror_offset(const Globals* g, uint32_t address)
{
    uint32_t limit = cart_limit(g);
    return limit ? address % limit : 0;
}

// A round runs at most steps_per_round instructions of at most five words, so
// it reads at most round_words words from where it begins.
static constexpr int32_t steps_per_round = 16;
static constexpr uint32_t round_words = 5 * steps_per_round;
static_assert(sizeof(Cpu68kState::edge_words) == round_words * 2, "the copy holds one round");

// The bytes at the start of a block of code in which a whole round fits.
static uint32_t cart_safe_bytes(uint32_t block_bytes)
{
    return block_bytes > 2 * round_words ? block_bytes - 2 * round_words : 0;
}

// The instruction word the processor fetches at a 68000 address.
static uint16_t program_word(const Globals* g, uint32_t address)
{
    uint32_t a = address & 0xFFFFFF;
    if (a >= 0x400000) return g->cpu.m68kRam[(a & 0xFFFF) >> 1];
    a &= ~1u;
    if (a >= cart_limit(g)) a = cart_mirror_offset(g, a);
    return g->cpu.cart_rom[a >> 1];
}

// The words of the copy, by the fetch rule: past the end of the block they
// are those of the addresses that follow (the 24-bit bus wraps from work RAM
// to the cartridge, and the image repeats above itself).
static void fill_edge_words(Globals* g)
{
    Cpu68kState& c = g->cpu;
    for (uint32_t i = 0; i < round_words; i++) c.edge_words[i] = program_word(g, c.edge_address + 2 * i);
}

void edge_words_written(Globals* g)
{
    if (g->cpu.pc_base == g->cpu.edge_words) fill_edge_words(g);
}

// pc from a 68000 address. Regions 2 and up are work RAM, mirrored every
// 64 KiB; below, the cartridge area, in which the image repeats. The
// cartridge block is at most the 4 MiB of its area. Near the end of the block,
// while instructions run, pc is put in the copy (see Cpu68kState).
static void set_pc(Globals* g, uint32_t address, bool may_copy)
{
    Cpu68kState& c = g->cpu;
    uint32_t a = address & 0xFFFFFF;
    if (a < c.cart_pc_end && c.bounds_size == g->cart_size) {
        // Within the image, where a whole round fits: the common case.
        c.pc_base = c.cart_rom;
        c.pc_end = c.cart_rom + c.cart_pc_end / 2;
        c.pc = c.cart_rom + a / 2;
        c.ram_store_mask = 0xFFFFFF;
        return;
    }
    uint16_t* base;
    uint32_t block_address, safe_bytes, offset;
    if (a >= 0x400000) {
        base = c.m68kRam;
        block_address = 0xFF0000;
        safe_bytes = 0x10000 - 2 * round_words;
        offset = a & 0xFFFE;
    } else {
        uint32_t limit = cart_limit(g);
        if (a >= limit) a = cart_mirror_offset(g, a);
        uint32_t block_bytes = limit < 0x400000 ? limit : 0x400000;
        base = c.cart_rom;
        block_address = 0;
        safe_bytes = cart_safe_bytes(block_bytes);
        offset = a & ~1u;
    }
    if (offset < safe_bytes || !may_copy) [[likely]] {
        c.pc_base = base;
        c.pc_end = base + safe_bytes / 2;
        c.pc = base + offset / 2;
        c.ram_store_mask = 0xFFFFFF;
        return;
    }
    c.edge_address = block_address + offset;
    fill_edge_words(g);
    c.pc_base = c.edge_words;
    c.pc_end = c.edge_words;
    c.pc = c.edge_words;
    c.ram_store_mask = 0;
}

void jump_to_address(Globals* g, uint32_t address)
{
    set_pc(g, address, g->cpu.in_execute != 0);
}

uint32_t pc_address(const Globals* g, const uint16_t* pointer)
{
    const Cpu68kState& c = g->cpu;
    uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
    uintptr_t in_ram = p - reinterpret_cast<uintptr_t>(c.m68kRam);
    if (in_ram <= 0xFFFF) return 0xFF0000 + uint32_t(in_ram);
    uintptr_t in_edge = p - reinterpret_cast<uintptr_t>(c.edge_words);
    if (in_edge <= sizeof(c.edge_words)) return (c.edge_address + uint32_t(in_edge)) & 0xFFFFFF;
    return uint32_t(p - reinterpret_cast<uintptr_t>(c.cart_rom));
}

// The 68000 address of the start of the block pc_base names.
static uint32_t block_address(const Cpu68kState& c)
{
    if (c.pc_base == c.m68kRam) return 0xFF0000;
    if (c.pc_base == c.edge_words) return c.edge_address;
    return 0;
}

// The address pc stands for, found again by the jump rule: pc ran past the end
// of its block (by stepping, or by a branch past either end) or into its last
// stretch, so the 24-bit address space wraps as on the real bus and the image
// repeats.
static void settle_pc(Globals* g, bool may_copy)
{
    Cpu68kState& c = g->cpu;
    intptr_t offset = reinterpret_cast<intptr_t>(c.pc) - reinterpret_cast<intptr_t>(c.pc_base);
    set_pc(g, uint32_t(block_address(c) + uint32_t(offset)), may_copy);
}

void pc_left_block(Globals* g)
{
    settle_pc(g, g->cpu.in_execute != 0);
}

// The direct-read bounds from the image size. The cartridge area is 4 MiB: a
// larger image is read directly only up to its end, where the address map's
// regions begin.
static void set_cart_bounds(Cpu68kState& c, int32_t cart_size)
{
    c.bounds_size = cart_size;
    uint32_t end = cart_size > 0 ? uint32_t(cart_size) & ~1u : 0;
    if (end > 0x400000) end = 0x400000;
    c.cart_end = end;
    c.cart_end_long = end >= 2 ? end - 2 : 0;
    c.cart_pc_end = cart_safe_bytes(end);
}

// One instruction: its opcode word, pc past it, its handler.
static inline void step(Globals* g, M68kHandler* jump_table)
{
    Cpu68kState& c = g->cpu;
    uint16_t* pc = c.pc;
    uint16_t opcode = *pc;
    c.pc = pc + 1;
    jump_table[opcode](g, opcode);
}

// The one test of pc in a round, before its first instruction.
static inline void begin_round(Globals* g)
{
    if (g->cpu.pc >= g->cpu.pc_end) [[unlikely]] settle_pc(g, true);
}

void m68k_execute(int32_t budget)
{
    Globals* g = globals;
    // Without a built table there is nothing to run (the build reported why).
    if (!g->cpu_tables.table_built) return;
    // Each instruction costs 10 and the budget is tested after it: at least one
    // runs, and a budget of 487 runs 49. The leftover is dropped.
    int32_t count = budget > 0 ? (budget + 9) / 10 : 1;
    if (g->cpu.bounds_size != g->cart_size) [[unlikely]] set_cart_bounds(g->cpu, g->cart_size);
    M68kHandler* jump_table = g->jump_table;
    g->cpu.in_execute = 1;
    if (int32_t first = count % steps_per_round) {
        begin_round(g);
        for (int32_t i = first; i > 0; i--) step(g, jump_table);
    }
    for (int32_t round = count / steps_per_round; round > 0; round--) {
        begin_round(g);
#pragma GCC unroll 16
        for (int32_t i = 0; i < steps_per_round; i++) step(g, jump_table);
    }
    g->cpu.in_execute = 0;
    // Between calls pc stands in its block, never in the copy.
    if (g->cpu.pc_base == g->cpu.edge_words) settle_pc(g, false);
}

// ---- reset -------------------------------------------------------------------------

static uint32_t image_long(Globals* g, uint32_t offset) { return fast_read32(g, offset); }

void m68k_reset()
{
    Globals* g = globals;
    if (!g->cpu_tables.table_built && build_opcode_table()) g->cpu_tables.table_built = 1;
    g->cpu_tables.exception_cycles = 0;
    set_cart_bounds(g->cpu, g->cart_size);
    g->cpu.int_mask = 0x700;
    set_s_flag(g, 4);
    g->cpu.dar[15] = image_long(g, 0);
    jump_to_address(g, image_long(g, 4));
}

void init_shift_masks()
{
    Cpu68kTables& t = globals->cpu_tables;
    for (int n = 0; n <= 64; n++) {
        int b8 = n < 8 ? n : 8, b16 = n < 16 ? n : 16, b32 = n < 32 ? n : 32;
        t.shift_mask8[n] = uint8_t(0xFF00u >> b8);
        t.shift_mask16[n] = uint16_t(0xFFFF0000u >> b16);
        t.shift_mask32[n] = b32 ? uint32_t(0xFFFFFFFF00000000ull >> b32) : 0;
    }
}
