#pragma once
// The 68000's hot path: instruction fetch, the inlined reads of the cartridge
// and work RAM, the stack operations, operand sizes and condition tests. Every
// handler includes this (through m68k/ea.h).
//
// Memory model of the fast reads: the address is reduced to 24 bits; work RAM
// (0xE00000 and up) and the cartridge image are read directly, everything else
// goes through the address map. A word or long at an odd address is read from
// the even address below it in the two memories (the address map sees the
// address unchanged). The cartridge area is 4 MiB but the image is cart_size
// bytes: above the image, reads and instruction fetches see the image again
// (the address taken modulo the image size), so nothing is ever read outside
// the image buffer.
#include <cstdint>
#include "machine/bus.h"
#include "machine/globals.h"

// ---- operand sizes -------------------------------------------------------

template <int S> constexpr uint32_t size_mask = S == 1 ? 0xFFu : S == 2 ? 0xFFFFu : 0xFFFFFFFFu;
template <int S> constexpr int size_bits = S * 8;

// The top byte of a value, where the N flag word wants bit 7.
template <int S> inline uint32_t top_byte(uint32_t v) { return v >> (S * 8 - 8); }

template <int S> inline uint32_t sign_extend(uint32_t v)
{
    if constexpr (S == 1) return uint32_t(int32_t(int8_t(v)));
    else if constexpr (S == 2) return uint32_t(int32_t(int16_t(v)));
    else return v;
}

// N and Z from a result, V and C cleared: the flags of moves and logic.
template <int S> inline void set_logic_flags(Globals* g, uint32_t v)
{
    g->cpu.flag_n = top_byte<S>(v);
    g->cpu.flag_not_z = v & size_mask<S>;
    g->cpu.flag_v = 0;
    g->cpu.flag_c = 0;
}

// ---- instruction stream ----------------------------------------------------

inline uint32_t fetch16(Globals* g) { return *g->cpu.pc++; }

inline uint32_t fetch32(Globals* g)
{
    uint16_t* pc = g->cpu.pc;
    g->cpu.pc = pc + 2;
    return (uint32_t(pc[0]) << 16) | pc[1];
}

// ---- inlined reads -----------------------------------------------------------

// Cartridge area above the image: the image repeats.
uint32_t cart_mirror_offset(const Globals* g, uint32_t address);

inline uint32_t cart_limit(const Globals* g) { return uint32_t(g->cart_size) & ~1u; }

inline const uint8_t* cart_bytes(const Globals* g) { return reinterpret_cast<const uint8_t*>(g->cpu.cart_rom); }
inline const uint8_t* ram_bytes(const Globals* g) { return reinterpret_cast<const uint8_t*>(g->cpu.m68kRam); }

inline uint32_t fast_read8(Globals* g, uint32_t address)
{
    uint32_t a = address & 0xFFFFFF;
    if (a < uint32_t(g->cart_size)) return cart_bytes(g)[a ^ 1];
    if (a >= 0xE00000) return ram_bytes(g)[(a & 0xFFFF) ^ 1];
    if (a < 0x400000) return cart_bytes(g)[cart_mirror_offset(g, a) ^ 1];
    return cpu_read8(a);
}

inline uint32_t fast_read16(Globals* g, uint32_t address)
{
    uint32_t a = address & 0xFFFFFF;
    uint32_t even = a & ~1u;
    if (even < cart_limit(g)) return g->cpu.cart_rom[even >> 1];
    if (a >= 0xE00000) return g->cpu.m68kRam[(even & 0xFFFF) >> 1];
    if (a < 0x400000) return g->cpu.cart_rom[cart_mirror_offset(g, even) >> 1];
    return cpu_read16(a);
}

// Two word reads, high first; in work RAM the second word of a long at 0xFFFE
// wraps to offset 0 of the block.
inline uint32_t fast_read32(Globals* g, uint32_t address)
{
    uint32_t a = address & 0xFFFFFF;
    if (a >= 0xE00000) {
        uint32_t even = a & 0xFFFE;
        return (uint32_t(g->cpu.m68kRam[even >> 1]) << 16) | g->cpu.m68kRam[((even + 2) & 0xFFFF) >> 1];
    }
    if ((a & ~1u) + 2 < cart_limit(g)) {
        const uint16_t* w = g->cpu.cart_rom + (a >> 1);
        return (uint32_t(w[0]) << 16) | w[1];
    }
    return (fast_read16(g, a) << 16) | fast_read16(g, a + 2);
}

template <int S> inline uint32_t fast_read(Globals* g, uint32_t address)
{
    if constexpr (S == 1) return fast_read8(g, address);
    else if constexpr (S == 2) return fast_read16(g, address);
    else return fast_read32(g, address);
}

// Every data write goes to the address map, with the address reduced to 24 bits.
template <int S> inline void write_mem(uint32_t address, uint32_t value)
{
    if constexpr (S == 1) cpu_write8(address & 0xFFFFFF, uint8_t(value));
    else if constexpr (S == 2) cpu_write16(address & 0xFFFFFF, uint16_t(value));
    else cpu_write32(address & 0xFFFFFF, value);
}

// ---- stack ---------------------------------------------------------------------

inline void push16(Globals* g, uint32_t v)
{
    g->cpu.dar[15] -= 2;
    cpu_write16(g->cpu.dar[15] & 0xFFFFFF, uint16_t(v));
}

inline void push32(Globals* g, uint32_t v)
{
    g->cpu.dar[15] -= 4;
    cpu_write32(g->cpu.dar[15] & 0xFFFFFF, v);
}

inline uint32_t pop16(Globals* g)
{
    uint32_t sp = g->cpu.dar[15];
    g->cpu.dar[15] = sp + 2;
    return fast_read16(g, sp);
}

inline uint32_t pop32(Globals* g)
{
    uint32_t sp = g->cpu.dar[15];
    g->cpu.dar[15] = sp + 4;
    return fast_read32(g, sp);
}

// ---- registers -------------------------------------------------------------------

inline uint32_t& dreg(Globals* g, uint32_t n) { return g->cpu.dar[n]; }
inline uint32_t& areg(Globals* g, uint32_t n) { return g->cpu.dar[8 + n]; }

// A byte or word written to a data register replaces only the low part.
template <int S> inline void write_dreg(Globals* g, uint32_t n, uint32_t v)
{
    uint32_t& r = g->cpu.dar[n];
    if constexpr (S == 4) r = v;
    else r = (r & ~size_mask<S>) | (v & size_mask<S>);
}

// ---- conditions ---------------------------------------------------------------------

// The sixteen tests of Bcc, DBcc and Scc by their 4-bit code.
template <int CC> inline bool test_condition(const Globals* g)
{
    const Cpu68kState& c = g->cpu;
    bool cf = c.flag_c & 0x100, zf = c.flag_not_z == 0, vf = c.flag_v & 0x80, nf = c.flag_n & 0x80;
    if constexpr (CC == 0) return true;
    else if constexpr (CC == 1) return false;
    else if constexpr (CC == 2) return !cf && !zf;
    else if constexpr (CC == 3) return cf || zf;
    else if constexpr (CC == 4) return !cf;
    else if constexpr (CC == 5) return cf;
    else if constexpr (CC == 6) return !zf;
    else if constexpr (CC == 7) return zf;
    else if constexpr (CC == 8) return !vf;
    else if constexpr (CC == 9) return vf;
    else if constexpr (CC == 10) return !nf;
    else if constexpr (CC == 11) return nf;
    else if constexpr (CC == 12) return nf == vf;
    else if constexpr (CC == 13) return nf != vf;
    else if constexpr (CC == 14) return nf == vf && !zf;
    else return nf != vf || zf;
}

// ---- exceptions (m68k/exceptions.cpp) -------------------------------------------

// The exceptions an instruction raises with the next instruction's address on
// the stack: cost is subtracted from exception_cycles (divide by zero 38, CHK 40,
// TRAP and TRAPV 34).
void m68k_trap(Globals* g, int vector, int cost);
// User-mode use of a privileged instruction: vector 8, nothing else happens.
void privilege_violation(Globals* g);

// ---- relative branches -------------------------------------------------------------

// A branch adds its displacement to the host pointer. The loop catches a pc
// that runs past the end of its block; a backward branch below the block's
// start is caught here.
void pc_left_block(Globals* g);
inline void branch_to(Globals* g, uint16_t* target)
{
    g->cpu.pc = target;
    if (target < g->cpu.pc_base) [[unlikely]] pc_left_block(g);
}
