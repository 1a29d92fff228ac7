#pragma once
// Data movement: MOVE, MOVEA, MOVEQ, MOVEM, MOVEP, LEA, PEA, EXG, SWAP, EXT,
// CLR, LINK, UNLK, Scc and MOVE USP. One template per family, over size and
// addressing modes; no flags change unless said.
#include <bit>
#include "m68k/ea.h"

// A MOVE's write outside work RAM, then its flags: kept out of line so that the
// handlers of the common case stay small.
template <int S> [[gnu::noinline]] void move_to_bus(Globals* g, uint32_t address, uint32_t v)
{
    write_slow<S>(g, address, v);
    set_logic_flags<S>(g, v);
}

// MOVE after its source: form the destination, write, then N and Z from the
// moved value, V and C cleared, X kept. A data-register destination keeps its
// bits above the size.
template <int S, int DM> inline void move_store(Globals* g, uint16_t op, uint32_t v)
{
    if constexpr (DM == APRE && S == 4) {
        // A long pushed by MOVE goes out as two words, the low one first.
        uint32_t& an = areg(g, op_reg_hi(op));
        an -= 4;
        write16(g, an + 2, v);
        write16(g, an, v >> 16);
    } else if constexpr (ea_is_memory(DM)) {
        uint32_t a = ea_loc<DM, S>(g, op_reg_hi(op));
        if (!store_if_ram<S>(g, a, v)) return move_to_bus<S>(g, a, v);
    } else {
        ea_write<DM, S>(g, ea_loc<DM, S>(g, op_reg_hi(op)), v);
    }
    set_logic_flags<S>(g, v);
}

// A source outside work RAM and the image (the mirror or the address map),
// out of line for the same reason.
template <int S, int DM> [[gnu::noinline]] void move_from_far_source(Globals* g, uint16_t op, uint32_t a)
{
    move_store<S, DM>(g, op, fast_read<S>(g, a));
}

// MOVE: the source with its extension words first, then the destination's.
template <int S, int SM, int DM> void op_move(Globals* g, uint16_t op)
{
    if constexpr (ea_is_memory(SM)) {
        uint32_t a = ea_loc<SM, S>(g, op_reg_lo(op));
        uint32_t v;
        if (!try_direct_read<S>(g, a, v)) [[unlikely]] return move_from_far_source<S, DM>(g, op, a);
        move_store<S, DM>(g, op, v);
    } else {
        move_store<S, DM>(g, op, ea_get<SM, S>(g, op_reg_lo(op)));
    }
}

// MOVEA: the whole An, a word source sign-extended.
template <int S, int SM> void op_movea(Globals* g, uint16_t op)
{
    areg(g, op_reg_hi(op)) = sign_extend<S>(ea_get<SM, S>(g, op_reg_lo(op)));
}

inline void op_moveq(Globals* g, uint16_t op)
{
    uint32_t v = sign_extend<1>(op);
    dreg(g, op_reg_hi(op)) = v;
    set_logic_flags<4>(g, v);
}

// MOVEM registers to memory in a control mode: ascending from the address,
// D0 first.
template <int S, int M> void op_movem_to_mem(Globals* g, uint16_t op)
{
    uint32_t mask = fetch16(g);
    uint32_t a = ea_loc<M, S>(g, op_reg_lo(op));
    for (; mask; mask &= mask - 1, a += S) write_mem<S>(g, a, g->cpu.dar[std::countr_zero(mask)]);
}

// MOVEM registers to -(An): the mask is reversed (bit 0 is A7) and registers go
// downward from An, A7 first; a long is written low word first. An changes only
// at the end, so An itself is stored with its value from before.
template <int S> [[gnu::noinline]] void movem_predec_by_words(Globals* g, uint32_t& an, uint32_t mask)
{
    uint32_t a = an;
    for (; mask; mask &= mask - 1) {
        uint32_t v = g->cpu.dar[15 - std::countr_zero(mask)];
        if constexpr (S == 2) {
            a -= 2;
            write16(g, a, v);
        } else {
            write16(g, a - 2, v);
            write16(g, a - 4, v >> 16);
            a -= 4;
        }
    }
    an = a;
}

template <int S> void op_movem_predec(Globals* g, uint16_t op)
{
    uint32_t mask = fetch16(g);
    uint32_t& an = areg(g, op_reg_lo(op));
    uint32_t a = an;
    if (!in_ram_stretch(g, a - movem_reach<S>, movem_reach<S>)) [[unlikely]] return movem_predec_by_words<S>(g, an, mask);
    uint16_t* const top = ram_stretch_words(g, a - movem_reach<S>) + movem_reach<S> / 2;
    uint16_t* w = top;
    for (; mask; mask &= mask - 1) {
        uint32_t v = g->cpu.dar[15 - unsigned(std::countr_zero(mask))];
        w -= S / 2;
        if constexpr (S == 4) store_long_at_offset(w, 0, v);
        else w[0] = uint16_t(v);
    }
    an = a - uint32_t(top - w) * 2;
}

// MOVEM memory to registers: D0 .. A7 from ascending addresses; words are
// sign-extended into the whole register. With (An)+ the final address lands in
// An last, over any value loaded into it.
template <int S, int M> [[gnu::noinline]] void movem_to_reg_by_reads(Globals* g, uint16_t op, uint32_t a, uint32_t mask)
{
    for (; mask; mask &= mask - 1, a += S) g->cpu.dar[std::countr_zero(mask)] = sign_extend<S>(fast_read<S>(g, a));
    if constexpr (M == APOST) areg(g, op_reg_lo(op)) = a;
}

template <int S, int M> void op_movem_to_reg(Globals* g, uint16_t op)
{
    uint32_t mask = fetch16(g);
    uint32_t a = M == APOST ? areg(g, op_reg_lo(op)) : ea_loc<M, S>(g, op_reg_lo(op));
    if (!in_ram_stretch(g, a, movem_reach<S>)) [[unlikely]] return movem_to_reg_by_reads<S, M>(g, op, a, mask);
    const uint16_t* const first = ram_stretch_words(g, a);
    const uint16_t* w = first;
    for (; mask; mask &= mask - 1, w += S / 2) {
        uint32_t v = S == 4 ? long_at_offset(w, 0) : w[0];
        g->cpu.dar[unsigned(std::countr_zero(mask))] = sign_extend<S>(v);
    }
    if constexpr (M == APOST) areg(g, op_reg_lo(op)) = a + uint32_t(w - first) * 2;
}

// MOVEP: the bytes of Dx, most significant first, at every other address.
template <int S> void op_movep_to_mem(Globals* g, uint16_t op)
{
    uint32_t a = areg(g, op_reg_lo(op)) + sign_extend<2>(fetch16(g));
    uint32_t v = dreg(g, op_reg_hi(op));
    for (int shift = S * 8 - 8; shift >= 0; shift -= 8, a += 2) write8(g, a, v >> shift);
}

template <int S> void op_movep_to_reg(Globals* g, uint16_t op)
{
    uint32_t a = areg(g, op_reg_lo(op)) + sign_extend<2>(fetch16(g));
    uint32_t v = 0;
    for (int i = 0; i < S; i++, a += 2) v = (v << 8) | fast_read8(g, a);
    write_dreg<S>(g, op_reg_hi(op), v);
}

// LEA and PEA deliver the address itself, all 32 bits of it.
template <int M> void op_lea(Globals* g, uint16_t op) { areg(g, op_reg_hi(op)) = ea_loc<M, 4>(g, op_reg_lo(op)); }
template <int M> void op_pea(Globals* g, uint16_t op) { push32(g, ea_loc<M, 4>(g, op_reg_lo(op))); }

// EXG: X is the register of bits 11..9, Y that of bits 2..0; the kinds are the
// register-file offsets (0 data, 8 address).
template <int KX, int KY> void op_exg(Globals* g, uint16_t op)
{
    uint32_t& x = g->cpu.dar[KX + op_reg_hi(op)];
    uint32_t& y = g->cpu.dar[KY + op_reg_lo(op)];
    uint32_t t = x;
    x = y;
    y = t;
}

inline void op_swap(Globals* g, uint16_t op)
{
    uint32_t& d = dreg(g, op_reg_lo(op));
    d = (d >> 16) | (d << 16);
    set_logic_flags<4>(g, d);
}

// EXT.w: byte to word; EXT.l: word to long.
template <int S> void op_ext(Globals* g, uint16_t op)
{
    uint32_t n = op_reg_lo(op);
    uint32_t v = sign_extend<S / 2>(dreg(g, n));
    write_dreg<S>(g, n, v);
    set_logic_flags<S>(g, v);
}

// CLR writes its zero without reading the operand first.
template <int S, int M> void op_clr(Globals* g, uint16_t op)
{
    uint32_t loc = ea_loc<M, S>(g, op_reg_lo(op));
    ea_write<M, S>(g, loc, 0);
    set_logic_flags<S>(g, 0);
}

// LINK: the displacement is fetched before the push, so a push that reaches a
// device leaves pc at the next instruction.
inline void op_link(Globals* g, uint16_t op)
{
    uint32_t d = sign_extend<2>(fetch16(g));
    uint32_t& an = areg(g, op_reg_lo(op));
    push32(g, an);
    an = g->cpu.dar[15];
    g->cpu.dar[15] += d;
}

// LINK A7 stores the lowered A7 itself.
inline void op_link_a7(Globals* g, uint16_t)
{
    uint32_t d = sign_extend<2>(fetch16(g));
    uint32_t& sp = g->cpu.dar[15];
    sp -= 4;
    write32(g, sp, sp);
    sp += d;
}

inline void op_unlk(Globals* g, uint16_t op)
{
    uint32_t& an = areg(g, op_reg_lo(op));
    g->cpu.dar[15] = an;
    an = pop32(g);
}

// UNLK A7 loads A7 from the stack and does not step it afterwards.
inline void op_unlk_a7(Globals* g, uint16_t) { g->cpu.dar[15] = fast_read32(g, g->cpu.dar[15]); }

// Scc: a byte of all ones or zeros, written without a read.
template <int CC, int M> void op_scc(Globals* g, uint16_t op)
{
    uint32_t loc = ea_loc<M, 1>(g, op_reg_lo(op));
    ea_write<M, 1>(g, loc, test_condition<CC>(g) ? 0xFF : 0x00);
}

// MOVE USP: the user stack pointer is the saved entry 0 while in supervisor mode.
inline void op_move_to_usp(Globals* g, uint16_t op)
{
    if (!g->cpu.flag_s) return privilege_violation(g);
    g->cpu.sp_save[0] = areg(g, op_reg_lo(op));
}

inline void op_move_from_usp(Globals* g, uint16_t op)
{
    if (!g->cpu.flag_s) return privilege_violation(g);
    areg(g, op_reg_lo(op)) = g->cpu.sp_save[0];
}
