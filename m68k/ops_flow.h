#pragma once
// Program control and system instructions: branches, DBcc, JMP, JSR, the
// returns, the CCR and SR instructions, STOP, RESET and NOP. Relative branches
// add their displacement to the host pointer; everything else goes through
// jump_to_address. A displacement is in bytes; an odd one lands on the even
// address below, as every odd program address does here.
#include "m68k/ea.h"

inline uint16_t* displaced(uint16_t* from, uint32_t bytes)
{
    // In bytes, then down to the even address: one addition and one mask.
    uintptr_t target = reinterpret_cast<uintptr_t>(from) + uintptr_t(intptr_t(int32_t(bytes)));
    return reinterpret_cast<uint16_t*>(target & ~uintptr_t(1));
}

// Bcc/BRA with the displacement in the opcode's low byte (nonzero).
template <int CC> void op_bcc8(Globals* g, uint16_t op)
{
    if (test_condition<CC>(g)) branch_to(g, displaced(g->cpu.pc, sign_extend<1>(op)));
}

// With a displacement word: relative to the word's own address.
template <int CC> void op_bcc16(Globals* g, uint16_t)
{
    uint16_t* ext = g->cpu.pc;
    if (test_condition<CC>(g)) branch_to(g, displaced(ext, sign_extend<2>(*ext)));
    else g->cpu.pc = ext + 1;
}

// BSR: pc is already past the instruction when the return address is pushed,
// so a push that reaches a device and lets an interrupt in leaves the right pc
// in the frame.
inline void op_bsr8(Globals* g, uint16_t op)
{
    push32(g, pc_now_address(g));
    branch_to(g, displaced(g->cpu.pc, sign_extend<1>(op)));
}

inline void op_bsr16(Globals* g, uint16_t)
{
    uint16_t* ext = g->cpu.pc;
    g->cpu.pc = ext + 1;
    push32(g, pc_now_address(g));
    branch_to(g, displaced(ext, sign_extend<2>(*ext)));
}

// DBcc: a true condition ends the loop; otherwise the low word counts down and
// the branch is taken unless it has passed zero.
template <int CC> void op_dbcc(Globals* g, uint16_t op)
{
    uint16_t* ext = g->cpu.pc;
    if (!test_condition<CC>(g)) {
        uint32_t& dn = dreg(g, op_reg_lo(op));
        uint32_t count = dn & 0xFFFF;
        write_low<2>(dn, count - 1);
        if (count != 0) return branch_to(g, displaced(ext, sign_extend<2>(*ext)));
    }
    g->cpu.pc = ext + 1;
}

template <int M> void op_jmp(Globals* g, uint16_t op) { jump_to_address(g, ea_loc<M, 4>(g, op_reg_lo(op))); }

template <int M> void op_jsr(Globals* g, uint16_t op)
{
    uint32_t target = ea_loc<M, 4>(g, op_reg_lo(op));
    push32(g, pc_now_address(g));
    jump_to_address(g, target);
}

inline void op_rts(Globals* g, uint16_t) { jump_to_address(g, pop32(g)); }

inline void op_rtr(Globals* g, uint16_t)
{
    set_ccr(g, pop16(g));
    jump_to_address(g, pop32(g));
}

// A new SR may unmask a pending interrupt, which is then taken at once.
inline void write_sr(Globals* g, uint32_t sr)
{
    set_sr(g, sr);
    check_pending_interrupt(g);
}

inline void op_rte(Globals* g, uint16_t)
{
    if (!g->cpu.flag_s) return privilege_violation(g);
    uint32_t sr = pop16(g);
    jump_to_address(g, pop32(g));
    write_sr(g, sr);
}

// STOP loads SR and carries on: the processor never halts.
inline void op_stop(Globals* g, uint16_t)
{
    if (!g->cpu.flag_s) return privilege_violation(g);
    write_sr(g, fetch16(g));
}

// RESET reaches no device: nothing happens in supervisor mode.
inline void op_reset(Globals* g, uint16_t)
{
    if (!g->cpu.flag_s) privilege_violation(g);
}

inline void op_nop(Globals*, uint16_t) {}

// ORI, ANDI, EORI to CCR (OP 0, 1, 2) combine the immediate with the CCR bits.
template <int OP> inline uint32_t combine(uint32_t a, uint32_t b)
{
    if constexpr (OP == 0) return a | b;
    else if constexpr (OP == 1) return a & b;
    else return a ^ b;
}

template <int OP> void op_logic_ccr(Globals* g, uint16_t)
{
    uint32_t imm = fetch16(g);
    set_ccr(g, combine<OP>(get_sr(g), imm) & 0x1F);
}

template <int OP> void op_logic_sr(Globals* g, uint16_t)
{
    if (!g->cpu.flag_s) return privilege_violation(g);
    uint32_t imm = fetch16(g);
    write_sr(g, combine<OP>(get_sr(g), imm));
}

// MOVE SR,<ea> is allowed in user mode here (it shows S = 0 there).
template <int M> void op_move_from_sr(Globals* g, uint16_t op)
{
    uint32_t loc = ea_loc<M, 2>(g, op_reg_lo(op));
    ea_write<M, 2>(g, loc, get_sr(g));
}

template <int M> void op_move_to_ccr(Globals* g, uint16_t op) { set_ccr(g, ea_get<M, 2>(g, op_reg_lo(op))); }

template <int M> void op_move_to_sr(Globals* g, uint16_t op)
{
    if (!g->cpu.flag_s) return privilege_violation(g);
    write_sr(g, ea_get<M, 2>(g, op_reg_lo(op)));
}

// Exception-only instructions (m68k/exceptions.cpp).
void op_line_a(Globals* g, uint16_t op);
void op_line_f(Globals* g, uint16_t op);
void op_trap(Globals* g, uint16_t op);
void op_trapv(Globals* g, uint16_t op);
