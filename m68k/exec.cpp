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

// An instruction is at most five words long; one that starts within the last
// four words of its block is run from a copy (see step_at_block_edge).
static constexpr uint32_t edge_bytes = 8;

void jump_to_address(Globals* g, uint32_t address)
{
    Cpu68kState& c = g->cpu;
    uint32_t a = address & 0xFFFFFF;
    if (a >= 0x400000) {
        // Regions 2 and up: work RAM, mirrored every 64 KiB.
        c.pc_base = c.m68kRam;
        c.pc_end = c.m68kRam + (0x10000 - edge_bytes) / 2;
        c.pc = c.m68kRam + ((a & 0xFFFF) >> 1);
        return;
    }
    uint32_t limit = cart_limit(g);
    if (a >= limit) a = cart_mirror_offset(g, a);
    c.pc_base = c.cart_rom;
    c.pc_end = c.cart_rom + (limit > edge_bytes ? (limit - edge_bytes) / 2 : 0);
    c.pc = c.cart_rom + (a >> 1);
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

// pc ran out of its block (past the end by stepping, or past either end by a
// branch): the address it stands for is found again by the jump rule, so the
// 24-bit address space wraps as on the real bus and the image repeats.
void pc_left_block(Globals* g)
{
    Cpu68kState& c = g->cpu;
    intptr_t offset = reinterpret_cast<intptr_t>(c.pc) - reinterpret_cast<intptr_t>(c.pc_base);
    jump_to_address(g, uint32_t(block_address(c) + uint32_t(offset)));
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

// One instruction whose words might run past the end of the block: its five
// possible words are copied, with the addresses beyond the block read by the
// fetch rule, and the handler runs on the copy. pc_address knows the copy, so
// PC-relative operands and pushed return addresses are right; afterwards a pc
// still counted from the copy is turned back into a real one.
static void step_at_block_edge(Globals* g, M68kHandler* jump_table)
{
    Cpu68kState& c = g->cpu;
    uint32_t a = (block_address(c) + uint32_t(reinterpret_cast<intptr_t>(c.pc) - reinterpret_cast<intptr_t>(c.pc_base))) &
                 0xFFFFFE;
    for (uint32_t i = 0; i < 5; i++) c.edge_words[i] = program_word(g, a + 2 * i);
    c.edge_address = a;
    c.pc_base = c.edge_words;
    c.pc_end = c.edge_words;
    c.pc = c.edge_words + 1;
    uint16_t opcode = c.edge_words[0];
    jump_table[opcode](g, opcode);
    if (c.pc_base == c.edge_words) pc_left_block(g);
}

// One instruction: its opcode word, pc past it, its handler.
static inline void step(Globals* g, M68kHandler* jump_table)
{
    Cpu68kState& c = g->cpu;
    uint16_t* pc = c.pc;
    if (pc >= c.pc_end) [[unlikely]] {
        step_at_block_edge(g, jump_table);
    } else {
        uint16_t opcode = *pc;
        c.pc = pc + 1;
        jump_table[opcode](g, opcode);
    }
}

// Instructions run in rounds of this many, so the count is tested once a round.
static constexpr int32_t steps_per_round = 8;

void m68k_execute(int32_t budget)
{
    Globals* g = globals;
    // Without a built table there is nothing to run (the build reported why).
    if (!g->cpu_tables.table_built) return;
    // Each instruction costs 10 and the budget is tested after it: at least one
    // runs, and a budget of 487 runs 49. The leftover is dropped.
    int32_t count = budget > 0 ? (budget + 9) / 10 : 1;
    M68kHandler* jump_table = g->jump_table;
    for (int32_t i = count % steps_per_round; i > 0; i--) step(g, jump_table);
    for (int32_t round = count / steps_per_round; round > 0; round--) {
#pragma GCC unroll 8
        for (int32_t i = 0; i < steps_per_round; i++) step(g, jump_table);
    }
}

// ---- reset -------------------------------------------------------------------------

static uint32_t image_long(Globals* g, uint32_t offset) { return fast_read32(g, offset); }

void m68k_reset()
{
    Globals* g = globals;
    if (!g->cpu_tables.table_built && build_opcode_table()) g->cpu_tables.table_built = 1;
    g->cpu_tables.exception_cycles = 0;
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
