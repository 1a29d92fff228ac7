#pragma once
// Integer arithmetic and logic: ADD, SUB, CMP and their address, quick,
// immediate and extended forms, AND, OR, EOR, NOT, NEG, NEGX, TST, TAS, the
// multiplies and divides, and CHK. One template per form, over the operation,
// the size and the addressing modes.
//
// Flags follow the raw-word scheme: for bytes and words the sum or difference
// is formed in 32 bits so that bit 8 (bytes) or bit 16 (words) holds the carry;
// the words stored are chosen so that the tested bit carries the flag.
#include "m68k/ea.h"

enum AluOp { ALU_ADD, ALU_SUB, ALU_CMP, ALU_AND, ALU_OR, ALU_EOR };

constexpr bool alu_stores(int op) { return op != ALU_CMP; }

// d + s (+ carry in): C, X, V, N and the result. Z is left to the caller.
template <int S> inline uint32_t add_flags(Globals* g, uint32_t s, uint32_t d, uint32_t carry_in)
{
    Cpu68kState& c = g->cpu;
    uint32_t r = d + s + carry_in;
    if constexpr (S == 1) {
        c.flag_x = c.flag_c = r;
        c.flag_v = (d ^ r) & (s ^ r);
        c.flag_n = r;
    } else if constexpr (S == 2) {
        c.flag_x = c.flag_c = r >> 8;
        set_bit7_flag(c.flag_v, ((d ^ r) & (s ^ r)) >> 8);
        c.flag_n = r >> 8;
    } else {
        c.flag_x = c.flag_c = (((s | d) & ~r) | (s & d)) >> 23;
        set_bit7_flag(c.flag_v, ((d ^ r) & (s ^ r)) >> 24);
        set_bit7_flag(c.flag_n, r >> 24);
    }
    return r & size_mask<S>;
}

// d - s (- borrow in): C, V, N and the result; X only where the caller says.
// V is set when the result's sign differs from d's and equals s's, which is
// the same as d and s differing in sign and the result differing from d; this
// form builds V from the result only, as the sum does.
template <int S, bool SET_X> inline uint32_t sub_flags(Globals* g, uint32_t s, uint32_t d, uint32_t borrow_in)
{
    Cpu68kState& c = g->cpu;
    uint32_t r = d - s - borrow_in;
    if constexpr (S == 1) {
        c.flag_c = r;
        c.flag_v = (d ^ r) & ~(s ^ r);
        c.flag_n = r;
    } else if constexpr (S == 2) {
        c.flag_c = r >> 8;
        set_bit7_flag(c.flag_v, ((d ^ r) & ~(s ^ r)) >> 8);
        c.flag_n = r >> 8;
    } else {
        c.flag_c = (((s | r) & ~d) | (s & r)) >> 23;
        set_bit7_flag(c.flag_v, ((d ^ r) & ~(s ^ r)) >> 24);
        set_bit7_flag(c.flag_n, r >> 24);
    }
    if constexpr (SET_X) c.flag_x = c.flag_c;
    return r & size_mask<S>;
}

inline uint32_t x_bit(const Globals* g) { return (g->cpu.flag_x >> 8) & 1; }

// The operation of the two-operand forms, flags included; s and d are masked
// to the size.
template <int OP, int S> inline uint32_t alu(Globals* g, uint32_t s, uint32_t d)
{
    uint32_t r;
    if constexpr (OP == ALU_ADD) r = add_flags<S>(g, s, d, 0);
    else if constexpr (OP == ALU_SUB) r = sub_flags<S, true>(g, s, d, 0);
    else if constexpr (OP == ALU_CMP) r = sub_flags<S, false>(g, s, d, 0);
    else {
        if constexpr (OP == ALU_AND) r = d & s;
        else if constexpr (OP == ALU_OR) r = d | s;
        else r = d ^ s;
        set_logic_flags<S>(g, r);
        return r;
    }
    g->cpu.flag_not_z = r;
    return r;
}

// <ea>,Dn: ADD, SUB, CMP, AND, OR.
template <int OP, int S, int M> void op_alu_to_dreg(Globals* g, uint16_t op)
{
    uint32_t s = ea_get<M, S>(g, op_reg_lo(op));
    uint32_t& dn = dreg(g, op_reg_hi(op));
    uint32_t r = alu<OP, S>(g, s, dn & size_mask<S>);
    if constexpr (alu_stores(OP)) write_low<S>(dn, r);
}

// Dn,<ea>: ADD, SUB, AND, OR and EOR to memory (EOR also to Dn).
template <int OP, int S, int M> void op_alu_to_ea(Globals* g, uint16_t op)
{
    uint32_t s = dreg(g, op_reg_hi(op)) & size_mask<S>;
    uint32_t loc = ea_loc<M, S>(g, op_reg_lo(op));
    ea_write<M, S>(g, loc, alu<OP, S>(g, s, ea_read<M, S>(g, loc)));
}

// #imm,<ea>: ADDI, SUBI, CMPI, ANDI, ORI, EORI. The immediate comes first.
template <int OP, int S, int M> void op_alu_imm(Globals* g, uint16_t op)
{
    uint32_t s = ea_loc<IMM, S>(g, 0);
    uint32_t loc = ea_loc<M, S>(g, op_reg_lo(op));
    uint32_t r = alu<OP, S>(g, s, ea_read<M, S>(g, loc));
    if constexpr (alu_stores(OP)) ea_write<M, S>(g, loc, r);
}

// ADDQ, SUBQ: the data is bits 11..9 with 0 meaning 8.
inline uint32_t quick_data(uint16_t op) { return ((op_reg_hi(op) - 1) & 7) + 1; }

template <int OP, int S, int M> void op_alu_quick(Globals* g, uint16_t op)
{
    uint32_t loc = ea_loc<M, S>(g, op_reg_lo(op));
    ea_write<M, S>(g, loc, alu<OP, S>(g, quick_data(op), ea_read<M, S>(g, loc)));
}

// To an address register the whole 32 bits change and no flag does, the word
// form included.
template <int OP> void op_alu_quick_areg(Globals* g, uint16_t op)
{
    uint32_t& a = areg(g, op_reg_lo(op));
    if constexpr (OP == ALU_ADD) a += quick_data(op);
    else a -= quick_data(op);
}

// ADDA, SUBA, CMPA: word sources are sign-extended; CMPA compares all 32 bits.
template <int OP, int S, int M> void op_alu_areg(Globals* g, uint16_t op)
{
    uint32_t s = sign_extend<S>(ea_get<M, S>(g, op_reg_lo(op)));
    uint32_t& a = areg(g, op_reg_hi(op));
    if constexpr (OP == ALU_ADD) a += s;
    else if constexpr (OP == ALU_SUB) a -= s;
    else g->cpu.flag_not_z = sub_flags<4, false>(g, s, a, 0);
}

// ADDX, SUBX: X joins the sum, and Z can only be cleared, so a multi-precision
// chain ends with Z set only when every part was zero. M is DREG for Dy,Dx, or
// APRE / APRE7 for the memory form (source first).
template <int OP, int S, int SM, int DM> void op_alu_extend(Globals* g, uint16_t op)
{
    uint32_t s = ea_get<SM, S>(g, op_reg_lo(op));
    uint32_t loc = ea_loc<DM, S>(g, op_reg_hi(op));
    uint32_t d = ea_read<DM, S>(g, loc);
    uint32_t r = OP == ALU_ADD ? add_flags<S>(g, s, d, x_bit(g)) : sub_flags<S, true>(g, s, d, x_bit(g));
    g->cpu.flag_not_z |= r;
    ea_write<DM, S>(g, loc, r);
}

// CMPM (Ay)+,(Ax)+: the source first.
template <int S, int SM, int DM> void op_cmpm(Globals* g, uint16_t op)
{
    uint32_t s = ea_get<SM, S>(g, op_reg_lo(op));
    uint32_t d = ea_get<DM, S>(g, op_reg_hi(op));
    alu<ALU_CMP, S>(g, s, d);
}

// ---- one operand ------------------------------------------------------------------

enum UnaryOp { UN_NEG, UN_NEGX, UN_NOT, UN_TST };

template <int OP, int S, int M> void op_unary(Globals* g, uint16_t op)
{
    uint32_t loc = ea_loc<M, S>(g, op_reg_lo(op));
    uint32_t d = ea_read<M, S>(g, loc);
    if constexpr (OP == UN_TST) {
        set_logic_flags<S>(g, d);
        return;
    } else {
        uint32_t r;
        if constexpr (OP == UN_NEG) {
            r = sub_flags<S, true>(g, d, 0, 0);
            g->cpu.flag_not_z = r;
        } else if constexpr (OP == UN_NEGX) {
            r = sub_flags<S, true>(g, d, 0, x_bit(g));
            g->cpu.flag_not_z |= r;
        } else {
            r = ~d & size_mask<S>;
            set_logic_flags<S>(g, r);
        }
        ea_write<M, S>(g, loc, r);
    }
}

// TAS: flags from the byte, then bit 7 set. The console's bus has no
// read-modify-write cycle, so a memory operand is only read.
template <int M> void op_tas(Globals* g, uint16_t op)
{
    uint32_t loc = ea_loc<M, 1>(g, op_reg_lo(op));
    uint32_t v = ea_read<M, 1>(g, loc);
    set_logic_flags<1>(g, v);
    if constexpr (M == DREG) write_dreg<1>(g, loc, v | 0x80);
}

// ---- multiply, divide, bounds ------------------------------------------------------

template <bool SIGNED, int M> void op_mul(Globals* g, uint16_t op)
{
    uint32_t s = ea_get<M, 2>(g, op_reg_lo(op));
    uint32_t& d = dreg(g, op_reg_hi(op));
    uint32_t r;
    if constexpr (SIGNED) r = uint32_t(int32_t(int16_t(s)) * int32_t(int16_t(d)));
    else r = s * (d & 0xFFFF);
    d = r;
    set_logic_flags<4>(g, r);
}

// A quotient that does not fit sets V and leaves the register and the other
// flags as they were. A zero divisor traps with the flags unchanged.
template <bool SIGNED, int M> void op_div(Globals* g, uint16_t op)
{
    constexpr int zero_divide_vector = 5, zero_divide_cost = 38;
    uint32_t s = ea_get<M, 2>(g, op_reg_lo(op));
    uint32_t& d = dreg(g, op_reg_hi(op));
    Cpu68kState& c = g->cpu;
    if (s == 0) return m68k_trap(g, zero_divide_vector, zero_divide_cost);
    uint32_t quotient, remainder;
    if constexpr (SIGNED) {
        int32_t divisor = int16_t(s), dividend = int32_t(d);
        if (d == 0x80000000u && divisor == -1) {
            // The one quotient the host cannot form; taken as 0, not as an overflow.
            d = 0;
            set_logic_flags<4>(g, 0);
            return;
        }
        int32_t q = dividend / divisor;
        if (q < -32768 || q > 32767) {
            c.flag_v = 0x80;
            return;
        }
        quotient = uint32_t(q);
        remainder = uint32_t(dividend % divisor);
    } else {
        quotient = d / s;
        if (quotient > 0xFFFF) {
            c.flag_v = 0x80;
            return;
        }
        remainder = d % s;
    }
    d = (remainder << 16) | (quotient & 0xFFFF);
    set_logic_flags<2>(g, quotient);
}

// CHK: the low word of Dn, signed, must lie in 0..bound. Out of bounds only N
// changes (set for a negative register) before the trap.
template <int M> void op_chk(Globals* g, uint16_t op)
{
    constexpr int chk_vector = 6, chk_cost = 40;
    int32_t bound = int16_t(ea_get<M, 2>(g, op_reg_lo(op)));
    int32_t value = int16_t(dreg(g, op_reg_hi(op)));
    if (value >= 0 && value <= bound) return;
    g->cpu.flag_n = value < 0 ? 0x80 : 0;
    m68k_trap(g, chk_vector, chk_cost);
}
