// Exception entry, autovectored interrupts and the handlers of the
// instructions that do nothing but raise an exception.
#include "m68k/ops_flow.h"
#include "vdp/vdp.h"

// Vectors come straight from the cartridge image; they cannot be relocated.
static uint32_t vector_long(Globals* g, int vector) { return fast_read32(g, uint32_t(vector) * 4); }

// The short frame: the PC long first, then SR below it. The SR is taken before
// anything changes, so it holds the mode, T and mask of the interrupted code.
void push_exception_frame(Globals* g, const uint16_t* pc)
{
    uint32_t sr = get_sr(g);
    push32(g, pc_address(g, pc));
    push16(g, sr);
}

// Entry keeps the processor mode and T: the frame goes to the active stack and
// the handler runs in the mode of the code it interrupted.
void m68k_exception(Globals* g, int vector, const uint16_t* pushed_pc)
{
    push_exception_frame(g, pushed_pc);
    jump_to_address(g, vector_long(g, vector) & 0xFFFFFF);
}

void m68k_trap(Globals* g, int vector, int cost)
{
    g->cpu_tables.exception_cycles -= cost;
    m68k_exception(g, vector, g->cpu.pc);
}

// The VDP is acknowledged before the frame is pushed. An autovector of 0 sends
// the interrupt to vector 15.
static void enter_interrupt(Globals* g, uint32_t level)
{
    interrupt_acknowledge(int(level));
    push_exception_frame(g, g->cpu.pc);
    g->cpu.int_mask = level << 8;
    uint32_t vector = vector_long(g, 24 + int(level));
    if (vector == 0) vector = vector_long(g, 15);
    jump_to_address(g, vector & 0xFFFFFF);
    g->cpu.int_level = 0;
}

void take_interrupt(Globals* g) { enter_interrupt(g, g->cpu.int_level >> 8); }

void check_pending_interrupt(Globals* g)
{
    if (g->cpu.int_mask < g->cpu.int_level) take_interrupt(g);
}

void m68k_set_irq(int level)
{
    Globals* g = globals;
    uint32_t old = g->cpu.int_level;
    g->cpu.int_level = uint32_t(level & 7) << 8;
    // Before the first reset there is no program to interrupt; the request waits.
    if (!g->cpu_tables.table_built) return;
    // Level 7 cannot be masked: it is taken on the rising edge of the request.
    if (old != 0x700 && g->cpu.int_level == 0x700) {
        enter_interrupt(g, 7);
        return;
    }
    if (g->cpu.int_mask >= g->cpu.int_level) return;
    take_interrupt(g);
}

// ---- exception-only instructions ------------------------------------------------

void m68k_illegal(Globals* g, uint16_t) { m68k_exception(g, 4, g->cpu.pc); }

void privilege_violation(Globals* g) { m68k_exception(g, 8, g->cpu.pc); }

// The emulation traps push the address of the opcode itself, so the handler can
// decode it.
void op_line_a(Globals* g, uint16_t) { m68k_exception(g, 10, g->cpu.pc - 1); }
void op_line_f(Globals* g, uint16_t) { m68k_exception(g, 11, g->cpu.pc - 1); }

void op_trap(Globals* g, uint16_t opcode) { m68k_trap(g, 32 + (opcode & 15), 34); }

void op_trapv(Globals* g, uint16_t)
{
    if (g->cpu.flag_v & 0x80) m68k_trap(g, 7, 34);
}
