#pragma once
// Packed-decimal arithmetic (ABCD, SBCD, NBCD), the eight shifts and rotates in
// register and memory forms, and the single-bit operations.
#include "m68k/ea.h"

// ---- BCD ------------------------------------------------------------------------

// The BCD results leave V alone and, like ADDX, can only clear Z.
inline void bcd_carry(Globals* g, bool carry)
{
    g->cpu.flag_x = g->cpu.flag_c = carry ? 0x100 : 0;
}

inline uint32_t bcd_add(Globals* g, uint32_t s, uint32_t d)
{
    uint32_t low = (d & 0x0F) + (s & 0x0F) + ((g->cpu.flag_x >> 8) & 1);
    if (low > 9) low += 6;
    uint32_t r = low + (d & 0xF0) + (s & 0xF0);
    bool carry = r > 0x99;
    if (carry) r -= 0xA0;
    bcd_carry(g, carry);
    g->cpu.flag_n = r;
    g->cpu.flag_not_z |= r & 0xFF;
    return r & 0xFF;
}

// Unsigned intermediates: a digit that borrows wraps to a large value.
inline uint32_t bcd_sub(Globals* g, uint32_t s, uint32_t d)
{
    uint32_t low = (d & 0x0F) - ((g->cpu.flag_x >> 8) & 1) - (s & 0x0F);
    if (low > 9) low -= 6;
    uint32_t r = low + (d & 0xF0) - (s & 0xF0);
    bool carry = r > 0x99;
    if (carry) r += 0xA0;
    bcd_carry(g, carry);
    g->cpu.flag_n = r & 0xFF;
    g->cpu.flag_not_z |= r & 0xFF;
    return r & 0xFF;
}

// ABCD, SBCD: Dy,Dx (SM = DM = DREG) or -(Ay),-(Ax), source first.
template <bool SUB, int SM, int DM> void op_bcd(Globals* g, uint16_t op)
{
    uint32_t s = ea_get<SM, 1>(g, op_reg_lo(op));
    uint32_t loc = ea_loc<DM, 1>(g, op_reg_hi(op));
    uint32_t d = ea_read<DM, 1>(g, loc);
    ea_write<DM, 1>(g, loc, SUB ? bcd_sub(g, s, d) : bcd_add(g, s, d));
}

// NBCD: 0 - d - X in decimal. A zero operand with X clear writes nothing; N and
// V are never changed.
template <int M> void op_nbcd(Globals* g, uint16_t op)
{
    uint32_t loc = ea_loc<M, 1>(g, op_reg_lo(op));
    uint32_t d = ea_read<M, 1>(g, loc);
    uint32_t r = (0x9A - ((g->cpu.flag_x >> 8) & 1) - d) & 0xFF;
    if (r == 0x9A) {
        bcd_carry(g, false);
        return;
    }
    if ((r & 0x0F) == 0x0A) r = ((r & 0xF0) + 0x10) & 0xFF;
    ea_write<M, 1>(g, loc, r);
    g->cpu.flag_not_z |= r;
    bcd_carry(g, true);
}

// ---- shifts and rotates ------------------------------------------------------------

enum ShiftOp { SH_AS, SH_LS, SH_ROX, SH_RO };

template <int S> inline uint32_t shift_fill(const Globals* g, uint32_t n)
{
    if constexpr (S == 1) return g->cpu_tables.shift_mask8[n];
    else if constexpr (S == 2) return g->cpu_tables.shift_mask16[n];
    else return g->cpu_tables.shift_mask32[n];
}

template <int S> inline uint32_t bit_of(uint32_t v, uint32_t n) { return (v >> n) & 1; }

template <int S> inline void shift_n_z(Globals* g, uint32_t r)
{
    g->cpu.flag_n = top_byte<S>(r);
    g->cpu.flag_not_z = r;
}

// Shifts v (masked to the size) by count 0..63 and sets every flag the
// operation defines. Returns the result masked to the size.
template <int OP, bool LEFT, int S> inline uint32_t shift(Globals* g, uint32_t v, uint32_t count)
{
    constexpr uint32_t bits = size_bits<S>;
    constexpr uint32_t mask = size_mask<S>;
    Cpu68kState& c = g->cpu;
    uint32_t r = v;
    c.flag_v = 0;
    if (count == 0) {
        c.flag_c = OP == SH_ROX ? c.flag_x : 0;
        shift_n_z<S>(g, v);
        return v;
    }
    uint32_t carry;   // the last bit out, 0 or 1
    if constexpr (OP == SH_AS && !LEFT) {
        bool negative = bit_of<S>(v, bits - 1);
        if (count < bits) {
            r = (v >> count) | (negative ? shift_fill<S>(g, count) : 0);
            carry = bit_of<S>(v, count - 1);
        } else {
            r = negative ? mask : 0;
            carry = negative;
        }
    } else if constexpr (OP == SH_AS) {
        if (count < bits) {
            r = (v << count) & mask;
            carry = bit_of<S>(v, bits - count);
            // V: the bits that pass through the sign, and the sign, must all agree.
            uint32_t top = shift_fill<S>(g, count + 1);
            uint32_t passed = v & top;
            if (passed != 0 && passed != top) c.flag_v = 0x80;
        } else {
            r = 0;
            carry = count == bits ? (v & 1) : 0;
            if (v != 0) c.flag_v = 0x80;
        }
    } else if constexpr (OP == SH_LS) {
        if (count > bits) {
            r = 0;
            carry = 0;
        } else if constexpr (LEFT) {
            r = uint32_t(uint64_t(v) << count) & mask;
            carry = bit_of<S>(v, bits - count);
        } else {
            r = uint32_t(uint64_t(v) >> count);
            carry = bit_of<S>(v, count - 1);
        }
    } else if constexpr (OP == SH_RO) {
        uint32_t n = count % bits;
        if (n != 0) r = LEFT ? ((v << n) | (v >> (bits - n))) & mask : ((v >> n) | (v << (bits - n))) & mask;
        carry = LEFT ? (r & 1) : bit_of<S>(r, bits - 1);
    } else {
        // Through X: a (size + 1)-bit rotation with X above the top bit.
        uint32_t n = count % (bits + 1);
        uint64_t x = (c.flag_x >> 8) & 1;
        uint64_t wide = (x << bits) | v;
        uint64_t wide_mask = (uint64_t(1) << (bits + 1)) - 1;
        if (n != 0) {
            uint32_t back = bits + 1 - n;
            wide = LEFT ? ((wide << n) | (wide >> back)) & wide_mask : ((wide >> n) | (wide << back)) & wide_mask;
        }
        r = uint32_t(wide) & mask;
        carry = uint32_t(wide >> bits) & 1;
    }
    c.flag_c = carry << 8;
    if constexpr (OP != SH_RO) c.flag_x = c.flag_c;
    shift_n_z<S>(g, r);
    return r;
}

// Register forms: the count from bits 11..9 (immediate, 0 meaning 8) or from
// the low six bits of the data register those bits name.
template <int OP, bool LEFT, int S, bool COUNT_IN_REGISTER> void op_shift_reg(Globals* g, uint16_t op)
{
    uint32_t count = COUNT_IN_REGISTER ? dreg(g, op_reg_hi(op)) & 63 : ((op_reg_hi(op) - 1) & 7) + 1;
    uint32_t n = op_reg_lo(op);
    write_dreg<S>(g, n, shift<OP, LEFT, S>(g, dreg(g, n) & size_mask<S>, count));
}

// Memory forms: a word, by one bit, written back to the same address.
template <int OP, bool LEFT, int M> void op_shift_mem(Globals* g, uint16_t op)
{
    uint32_t loc = ea_loc<M, 2>(g, op_reg_lo(op));
    ea_write<M, 2>(g, loc, shift<OP, LEFT, 2>(g, ea_read<M, 2>(g, loc), 1));
}

// ---- single bits -------------------------------------------------------------------

enum BitOp { BIT_TST, BIT_CHG, BIT_CLR, BIT_SET };

// The bit number from Dn (bits 11..9) or from an immediate word that comes
// before the operand's extension words. A data register operand is 32 bits
// wide, a memory operand one byte.
template <int OP, bool STATIC, int M> void op_bit(Globals* g, uint16_t op)
{
    constexpr int S = M == DREG ? 4 : 1;
    uint32_t number = STATIC ? fetch16(g) : dreg(g, op_reg_hi(op));
    uint32_t mask = 1u << (number & (S == 4 ? 31 : 7));
    uint32_t loc = ea_loc<M, S>(g, op_reg_lo(op));
    uint32_t v = ea_read<M, S>(g, loc);
    g->cpu.flag_not_z = v & mask;
    if constexpr (OP == BIT_CHG) ea_write<M, S>(g, loc, v ^ mask);
    else if constexpr (OP == BIT_CLR) ea_write<M, S>(g, loc, v & ~mask);
    else if constexpr (OP == BIT_SET) ea_write<M, S>(g, loc, v | mask);
}
