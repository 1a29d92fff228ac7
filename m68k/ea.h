#pragma once
// The twelve addressing modes, as template constants, so that each handler
// contains the code of its own modes and only takes register numbers from the
// opcode. The byte forms of (A7)+ and -(A7) are two more modes with the
// register fixed and a step of 2, served by rows of their own.
//
// A mode is used in three steps: ea_loc forms the operand's location once
// (consuming extension words and applying the increment or decrement), then
// ea_read and ea_write use that location. The location is the register number
// for Dn and An, the 32-bit address for the memory modes, and the value itself
// for an immediate. Addresses stay 32-bit until the access reduces them.
#include "m68k/core.h"

enum EaMode : int {
    DREG,     // Dn
    AREG,     // An
    AIND,     // (An)
    APOST,    // (An)+
    APRE,     // -(An)
    ADISP,    // (d16,An)
    AIDX,     // (d8,An,Xn)
    ABSW,     // abs.w
    ABSL,     // abs.l
    PCDISP,   // (d16,PC)
    PCIDX,    // (d8,PC,Xn)
    IMM,      // #imm
    APOST7,   // (A7)+ for bytes: step 2
    APRE7,    // -(A7) for bytes: step 2
    EA_MODE_COUNT
};

constexpr bool ea_is_memory(int m) { return m != DREG && m != AREG && m != IMM; }

// The 6-bit mode/register field of a mode, and whether its register is free.
constexpr uint32_t ea_field(int m, uint32_t reg = 0)
{
    switch (m) {
    case DREG: return 0x00 | reg;
    case AREG: return 0x08 | reg;
    case AIND: return 0x10 | reg;
    case APOST: return 0x18 | reg;
    case APRE: return 0x20 | reg;
    case ADISP: return 0x28 | reg;
    case AIDX: return 0x30 | reg;
    case ABSW: return 0x38;
    case ABSL: return 0x39;
    case PCDISP: return 0x3A;
    case PCIDX: return 0x3B;
    case IMM: return 0x3C;
    case APOST7: return 0x1F;
    case APRE7: return 0x27;
    default: return 0;
    }
}
constexpr bool ea_reg_free(int m) { return m <= AIDX; }

// (d8,base,Xn): the index word names any of the sixteen registers; bit 11
// chooses the whole register over its sign-extended low word; bits 10..8 are
// ignored.
inline uint32_t index_address(const Globals* g, uint32_t base, const uint16_t* word)
{
    uint32_t ext = *word;
    uint32_t index = g->cpu.dar[ext >> 12];
    if (!(ext & 0x800)) index = sign_extend<2>(index);
    return base + index + sign_extend<1>(ext);
}
inline uint32_t pc_index_address(const Globals* g, const uint16_t* word)
{
    return index_address(g, pc_address(g, word), word);
}

// The step of (An)+ and -(An).
template <int M, int S> constexpr uint32_t ea_step = (M == APOST7 || M == APRE7) ? 2 : S;

template <int M, int S> inline uint32_t ea_loc(Globals* g, size_t reg)
{
    Cpu68kState& c = g->cpu;
    if constexpr (M == DREG || M == AREG) return reg;
    else if constexpr (M == AIND) return areg(g, reg);
    else if constexpr (M == APOST || M == APOST7) {
        uint32_t& an = areg(g, M == APOST7 ? 7 : reg);
        uint32_t a = an;
        an = a + ea_step<M, S>;
        return a;
    } else if constexpr (M == APRE || M == APRE7) {
        uint32_t& an = areg(g, M == APRE7 ? 7 : reg);
        an -= ea_step<M, S>;
        return an;
    } else if constexpr (M == ADISP) return areg(g, reg) + sign_extend<2>(fetch16(g));
    else if constexpr (M == AIDX) {
        uint32_t a = index_address(g, areg(g, reg), c.pc);
        c.pc++;
        return a;
    } else if constexpr (M == ABSW) return sign_extend<2>(fetch16(g));
    else if constexpr (M == ABSL) return fetch32(g);
    else if constexpr (M == PCDISP) {
        uint32_t base = pc_address(g, c.pc);
        return base + sign_extend<2>(fetch16(g));
    } else if constexpr (M == PCIDX) {
        uint32_t a = pc_index_address(g, c.pc);
        c.pc++;
        return a;
    } else {
        static_assert(M == IMM);
        if constexpr (S == 4) return fetch32(g);
        else return fetch16(g) & size_mask<S>;
    }
}

template <int M, int S> inline uint32_t ea_read(Globals* g, uint32_t loc)
{
    if constexpr (M == DREG) return g->cpu.dar[loc] & size_mask<S>;
    else if constexpr (M == AREG) return areg(g, loc) & size_mask<S>;
    else if constexpr (M == IMM) return loc;
    else return fast_read<S>(g, loc);
}

// A word written to An by MOVEA and friends is sign-extended by the caller;
// here An takes the value as given.
template <int M, int S> inline void ea_write(Globals* g, uint32_t loc, uint32_t v)
{
    static_assert(M != IMM && M != PCDISP && M != PCIDX, "not an alterable mode");
    if constexpr (M == DREG) write_dreg<S>(g, loc, v);
    else if constexpr (M == AREG) areg(g, loc) = v;
    else write_mem<S>(g, loc, v);
}

// Source operand in one step.
template <int M, int S> inline uint32_t ea_get(Globals* g, size_t reg) { return ea_read<M, S>(g, ea_loc<M, S>(g, reg)); }

// Register fields of the opcode.
// Taken from the opcode widened to 64 bits, the compiler forms each index once.
inline size_t op_reg_lo(uint16_t op) { return uint64_t(op) & 7; }
inline size_t op_reg_hi(uint16_t op) { return (uint64_t(op) >> 9) & 7; }

// Base execution time of a mode's operand access (byte and word, then long),
// for the cycles column of the rows.
constexpr int ea_cycles(int m, int s)
{
    constexpr int bw[EA_MODE_COUNT] = {0, 0, 4, 4, 6, 8, 10, 8, 12, 8, 10, 4, 4, 6};
    constexpr int l[EA_MODE_COUNT] = {0, 0, 8, 8, 10, 12, 14, 12, 16, 12, 14, 8, 8, 10};
    return s == 4 ? l[m] : bw[m];
}
