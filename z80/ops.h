#pragma once
// The Z80's instructions as templates over their opcode fields. Each opcode
// x yyy zzz (x = bits 7-6, y = bits 5-3, z = bits 2-0) is decoded at compile
// time, so every case of the dispatch switches in cpu.cpp is a specialised
// body. The index parameter ix selects HL (0), IX (1) or IY (2): under a DD
// or FD prefix H and L read as the index register's halves and (HL) becomes
// (IX+d), with the prefixed forms' own costs.
//
// Flags are this machine's reduced model: Z in bit 7, C in bit 0. An
// instruction that sets flags writes the whole byte, so the other six bits
// are zero afterwards.
#include <bit>
#include <cstddef>
#include <cstdint>
#include "z80/z80.h"

namespace z80ops {

static_assert(std::endian::native == std::endian::little, "register pairs are read through their byte halves");

constexpr uint8_t flag_z = 0x80;
constexpr uint8_t flag_c = 0x01;
constexpr uint8_t halt_opcode = 0x76;

// The working set of one run: PC and F are copies held for the whole run,
// every other register is used in place.
// Everything an instruction does is forced inline into its page's switch, so
// that a run's working set (the Core below) never leaves host registers.
#define Z80_INLINE [[gnu::always_inline]] inline

struct Core {
    Z80State& z;
    uint8_t* ram;   // 8 KiB, reached directly below 0x4000
    uint16_t pc;
    uint8_t f;
    int32_t budget;
};

// F for a 9-bit result: Z from bits 0 to 7, C from bit 8 (a carry, or the
// borrow of a subtraction done in wider unsigned arithmetic).
struct FlagTable {
    uint8_t f[512];
};

constexpr FlagTable make_flag_table()
{
    FlagTable t{};
    for (int i = 0; i < 512; i++) t.f[i] = uint8_t(((i & 0xFF) == 0 ? flag_z : 0) | (i >> 8));
    return t;
}

inline constexpr FlagTable zc_table = make_flag_table();

inline uint8_t zero_carry(uint32_t value) { return zc_table.f[value & 0x1FF]; }
inline uint8_t zero_flag(uint32_t value) { return zc_table.f[value & 0xFF]; }

// ---- Memory: the 8 KiB RAM is repeated once below 0x4000, the rest is the address map.
// The first copy of the RAM is the fast path; the mirror and the map are out of line.

[[gnu::noinline]] inline uint32_t read_above_ram(const uint8_t* ram, uint16_t a)
{
    return a < 0x4000 ? ram[a & 0x1FFF] : z80_read8(a);
}

// True when the write held the Z80 in reset (its own write to the reset
// register through the window): the run must end with this instruction.
[[gnu::noinline]] inline bool write_above_ram(Z80State& z, uint8_t* ram, uint16_t a, uint8_t v)
{
    if (a < 0x4000) {
        ram[a & 0x1FFF] = v;
        return false;
    }
    z80_write8(a, v);
    return z.z80_reset_held != 0;
}

Z80_INLINE uint8_t read8(Core& c, uint16_t a) { return a < 0x2000 ? c.ram[a] : uint8_t(read_above_ram(c.ram, a)); }

Z80_INLINE void write8(Core& c, uint16_t a, uint8_t v)
{
    if (a < 0x2000) c.ram[a] = v;
    else if (write_above_ram(c.z, c.ram, a, v)) c.budget = 0;   // nothing more runs after this instruction
}

Z80_INLINE uint16_t read16(Core& c, uint16_t a) { return uint16_t(read8(c, a) | read8(c, uint16_t(a + 1)) << 8); }

Z80_INLINE void write16(Core& c, uint16_t a, uint16_t v)
{
    write8(c, a, uint8_t(v));
    write8(c, uint16_t(a + 1), uint8_t(v >> 8));
}

Z80_INLINE uint8_t fetch8(Core& c) { return read8(c, c.pc++); }

// The opcode fetch of the dispatch: both paths give a zero-extended byte,
// so the jump needs no further extension.
Z80_INLINE uint32_t fetch_opcode(Core& c)
{
    uint16_t a = c.pc++;
    return a < 0x2000 ? uint32_t(c.ram[a]) : read_above_ram(c.ram, a) & 0xFF;
}

Z80_INLINE uint16_t fetch16(Core& c)
{
    uint16_t v = read16(c, c.pc);
    c.pc = uint16_t(c.pc + 2);
    return v;
}

// High byte at SP - 1, then low byte at SP - 2.
Z80_INLINE void push16(Core& c, uint16_t v)
{
    write8(c, --c.z.SP, uint8_t(v >> 8));
    write8(c, --c.z.SP, uint8_t(v));
}

Z80_INLINE uint16_t pop16(Core& c)
{
    uint16_t v = read16(c, c.z.SP);
    c.z.SP = uint16_t(c.z.SP + 2);
    return v;
}

// ---- Registers by their field codes.

Z80_INLINE uint8_t& low(uint16_t& pair) { return reinterpret_cast<uint8_t*>(&pair)[0]; }
Z80_INLINE uint8_t& high(uint16_t& pair) { return reinterpret_cast<uint8_t*>(&pair)[1]; }

template <int ix>
Z80_INLINE uint16_t& index_pair(Z80State& z)
{
    if constexpr (ix == 0) return z.HL;
    else if constexpr (ix == 1) return z.IX;
    else return z.IY;
}

// 0 B, 1 C, 2 D, 3 E, 4 H, 5 L, 7 A; code 6 is the memory operand and has no register.
// Under an index prefix H and L stand for the index register's halves.
template <int r, int ix>
Z80_INLINE uint8_t& reg8(Z80State& z)
{
    static_assert(r != 6, "code 6 is the memory operand");
    if constexpr (r == 0) return high(z.BC);
    else if constexpr (r == 1) return low(z.BC);
    else if constexpr (r == 2) return high(z.DE);
    else if constexpr (r == 3) return low(z.DE);
    else if constexpr (r == 4) return high(index_pair<ix>(z));
    else if constexpr (r == 5) return low(index_pair<ix>(z));
    else return z.A;
}

// 0 BC, 1 DE, 2 HL (or the index register), 3 SP.
template <int p, int ix>
Z80_INLINE uint16_t& pair16(Z80State& z)
{
    if constexpr (p == 0) return z.BC;
    else if constexpr (p == 1) return z.DE;
    else if constexpr (p == 2) return index_pair<ix>(z);
    else return z.SP;
}

// The address of the memory operand: (HL), or (IX+d) with d fetched here.
template <int ix>
Z80_INLINE uint16_t memory_operand(Core& c)
{
    if constexpr (ix == 0) {
        return c.z.HL;
    } else {
        int8_t d = int8_t(fetch8(c));
        return uint16_t(index_pair<ix>(c.z) + d);
    }
}

// Conditions: 0 NZ, 1 Z, 2 NC, 3 C, 4 PO, 5 PE, 6 P, 7 M. There is no sign or
// parity flag: P and M look at bit 7 of A, PO and PE are never true.
template <int cc>
Z80_INLINE bool condition(const Core& c)
{
    if constexpr (cc == 0) return !(c.f & flag_z);
    else if constexpr (cc == 1) return (c.f & flag_z) != 0;
    else if constexpr (cc == 2) return !(c.f & flag_c);
    else if constexpr (cc == 3) return (c.f & flag_c) != 0;
    else if constexpr (cc == 6) return !(c.z.A & 0x80);
    else if constexpr (cc == 7) return (c.z.A & 0x80) != 0;
    else return false;
}

// ---- Arithmetic and logic.

// 0 ADD, 1 ADC, 2 SUB, 3 SBC, 4 AND, 5 XOR, 6 OR, 7 CP. The adds and
// subtracts remember A in daa_ref for DAA; the logic operations and CP leave it.
template <int op>
Z80_INLINE void alu(Core& c, uint8_t v)
{
    Z80State& z = c.z;
    uint32_t a = z.A;
    if constexpr (op <= 3) {
        uint32_t carry = (op == 1 || op == 3) ? (c.f & flag_c) : 0;
        uint32_t r = (op <= 1) ? a + v + carry : a - v - carry;
        z.daa_ref = uint8_t(a);
        z.A = uint8_t(r);
        c.f = zero_carry(r);
    } else if constexpr (op == 7) {
        uint32_t r = a - v;
        c.f = zero_carry(r);
    } else {
        uint32_t r = op == 4 ? (a & v) : op == 5 ? (a ^ v) : (a | v);
        z.A = uint8_t(r);
        c.f = zero_flag(r);
    }
}

// INC and DEC: Z from the result, C kept. Only the A forms feed DAA.
template <bool dec>
Z80_INLINE uint8_t inc_dec(Core& c, uint8_t v, bool is_a)
{
    if (is_a) c.z.daa_ref = v;
    uint8_t r = dec ? uint8_t(v - 1) : uint8_t(v + 1);
    c.f = uint8_t((c.f & flag_c) | zero_flag(r));
    return r;
}

// CB rotates and shifts by y: 0 RLC, 1 RRC, 2 RL, 3 RR, 4 SLA, 5 SRA, 6 SWAP
// on the plain CB page or SLL (bit 0 set to 1) on the indexed page, 7 SRL.
template <int y, bool indexed>
Z80_INLINE uint8_t shift(Core& c, uint8_t v)
{
    uint32_t r, carry;
    if constexpr (y == 0) { carry = v >> 7; r = uint32_t(v << 1) | carry; }
    else if constexpr (y == 1) { carry = v & 1; r = uint32_t(v >> 1) | (carry << 7); }
    else if constexpr (y == 2) { carry = v >> 7; r = uint32_t(v << 1) | (c.f & flag_c); }
    else if constexpr (y == 3) { carry = v & 1; r = uint32_t(v >> 1) | uint32_t((c.f & flag_c) << 7); }
    else if constexpr (y == 4) { carry = v >> 7; r = uint32_t(v << 1); }
    else if constexpr (y == 5) { carry = v & 1; r = uint32_t(v >> 1) | (v & 0x80); }
    else if constexpr (y == 6 && !indexed) { carry = 0; r = uint32_t(v >> 4) | uint32_t(v << 4); }
    else if constexpr (y == 6) { carry = v >> 7; r = uint32_t(v << 1) | 1; }
    else { carry = v & 1; r = uint32_t(v >> 1); }
    c.f = zero_carry((carry << 8) | (r & 0xFF));
    return uint8_t(r);
}

// DAA from daa_ref: the last operation counts as a subtraction when A moved
// away from daa_ref in the direction the carry says.
Z80_INLINE void daa(Core& c)
{
    Z80State& z = c.z;
    uint32_t a = z.A, p = z.daa_ref, carry = c.f & flag_c;
    bool subtract = (a > p && carry) || (a < p && !carry);
    uint32_t r = a;
    if (subtract) {
        if ((a & 0x0F) > (p & 0x0F)) r = (r - 6) & 0xFF;
        carry = (r & 0xF0) > (p & 0xF0);
        if (carry) r = (r - 0x60) & 0xFF;
    } else {
        if ((a & 0x0F) < (p & 0x0F) || (a & 0x0F) > 9) r = (r + 6) & 0xFF;
        carry = (r & 0xF0) < (p & 0xF0) || (r & 0xF0) > 0x90;
        if (carry) r = (r + 0x60) & 0xFF;
    }
    z.A = uint8_t(r);
    c.f = uint8_t(zero_flag(r) | carry);
}

// ---- Unprefixed opcodes and their DD/FD forms. Returns the cost. The
// prefixes 0xCB, 0xDD, 0xED, 0xFD and HALT are dispatched by the loop itself.

// The opcodes that have an indexed form; under DD or FD every other opcode
// drops the prefix.
constexpr bool has_index_form(int op)
{
    switch (op) {
    case 0x09: case 0x19: case 0x29: case 0x39: case 0x21: case 0x22: case 0x23: case 0x24:
    case 0x25: case 0x26: case 0x2A: case 0x2B: case 0x2C: case 0x2D: case 0x2E: case 0x34:
    case 0x35: case 0x36: case 0xCB: case 0xE1: case 0xE3: case 0xE5: case 0xE9: case 0xF9:
        return true;
    default:
        break;
    }
    auto uses_hl = [](int r) { return r == 4 || r == 5 || r == 6; };
    if (op >= 0x40 && op < 0x80) return op != halt_opcode && (uses_hl((op >> 3) & 7) || uses_hl(op & 7));
    if (op >= 0x80 && op < 0xC0) return uses_hl(op & 7);
    return false;
}

template <int op, int ix>
Z80_INLINE int exec_x0(Core& c)
{
    constexpr int y = (op >> 3) & 7, zz = op & 7, p = y >> 1, q = y & 1;
    Z80State& z = c.z;
    if constexpr (zz == 0) {
        if constexpr (y == 0) {
            return 1;   // NOP
        } else if constexpr (y == 1) {
            uint8_t a = z.A, f = c.f;
            z.A = z.A2;
            c.f = z.F2;
            z.A2 = a;
            z.F2 = f;
            return 1;
        } else if constexpr (y == 2) {
            int8_t e = int8_t(fetch8(c));
            if (--high(z.BC) != 0) c.pc = uint16_t(c.pc + e);
            return 5;
        } else {
            int8_t e = int8_t(fetch8(c));
            if (y == 3 || condition<y - 4>(c)) c.pc = uint16_t(c.pc + e);
            return 3;
        }
    } else if constexpr (zz == 1) {
        if constexpr (q == 0) {
            pair16<p, ix>(z) = fetch16(c);
            return 3;
        } else {
            uint16_t& hl = index_pair<ix>(z);
            uint32_t r = uint32_t(hl) + pair16<p, ix>(z);
            hl = uint16_t(r);
            c.f = uint8_t((c.f & flag_z) | (r >> 16));
            return ix ? 4 : 2;
        }
    } else if constexpr (zz == 2) {
        if constexpr (p == 0 || p == 1) {
            uint16_t a = p == 0 ? z.BC : z.DE;
            if constexpr (q == 0) write8(c, a, z.A);
            else z.A = read8(c, a);
            return 2;
        } else if constexpr (p == 2) {
            uint16_t a = fetch16(c);
            if constexpr (q == 0) {
                write16(c, a, index_pair<ix>(z));
                return 5;
            } else {
                index_pair<ix>(z) = read16(c, a);
                return ix ? 5 : 4;
            }
        } else {
            uint16_t a = fetch16(c);
            if constexpr (q == 0) write8(c, a, z.A);
            else z.A = read8(c, a);
            return 3;
        }
    } else if constexpr (zz == 3) {
        uint16_t& rr = pair16<p, ix>(z);
        rr = q == 0 ? uint16_t(rr + 1) : uint16_t(rr - 1);
        if constexpr (ix != 0) return 0;   // INC IX and DEC IX are free
        else if constexpr (q == 1 && p == 3) return 1;
        else return 2;
    } else if constexpr (zz == 4 || zz == 5) {
        constexpr bool dec = zz == 5;
        if constexpr (y == 6) {
            uint16_t a = memory_operand<ix>(c);
            write8(c, a, inc_dec<dec>(c, read8(c, a), false));
            return ix ? 6 : 3;
        } else {
            uint8_t& r = reg8<y, ix>(z);
            r = inc_dec<dec>(c, r, y == 7);
            return ix ? 2 : 1;
        }
    } else if constexpr (zz == 6) {
        if constexpr (y == 6) {
            uint16_t a = memory_operand<ix>(c);
            write8(c, a, fetch8(c));
            return ix ? 5 : 3;
        } else {
            reg8<y, ix>(z) = fetch8(c);
            return 2;
        }
    } else {
        uint32_t a = z.A;
        if constexpr (y == 0) {
            uint32_t carry = a >> 7;
            z.A = uint8_t((a << 1) | carry);
            c.f = uint8_t(carry);   // RLCA, RRCA and RRA leave C alone in F
        } else if constexpr (y == 1) {
            uint32_t carry = a & 1;
            z.A = uint8_t((a >> 1) | (carry << 7));
            c.f = uint8_t(carry);
        } else if constexpr (y == 2) {
            z.A = uint8_t((a << 1) | (c.f & flag_c));
            c.f = uint8_t((c.f & ~flag_c) | (a >> 7));   // RLA keeps the other bits
        } else if constexpr (y == 3) {
            z.A = uint8_t((a >> 1) | uint32_t((c.f & flag_c) << 7));
            c.f = uint8_t(a & 1);
        } else if constexpr (y == 4) {
            daa(c);
        } else if constexpr (y == 5) {
            z.A = uint8_t(~a);
        } else if constexpr (y == 6) {
            c.f |= flag_c;
        } else {
            c.f ^= flag_c;
        }
        return 1;
    }
}

// LD r,r' and its memory forms. Under an index prefix the memory forms use
// the real H and L, the register forms IXH and IXL.
template <int op, int ix>
Z80_INLINE int exec_x1(Core& c)
{
    constexpr int y = (op >> 3) & 7, zz = op & 7;
    if constexpr (zz == 6) {
        uint16_t a = memory_operand<ix>(c);
        reg8<y, 0>(c.z) = read8(c, a);
        return ix ? 5 : 2;
    } else if constexpr (y == 6) {
        uint16_t a = memory_operand<ix>(c);
        write8(c, a, reg8<zz, 0>(c.z));
        return ix ? 5 : 2;
    } else {
        reg8<y, ix>(c.z) = reg8<zz, ix>(c.z);
        return ix ? 2 : 1;
    }
}

template <int op, int ix>
Z80_INLINE int exec_x2(Core& c)
{
    constexpr int y = (op >> 3) & 7, zz = op & 7;
    if constexpr (zz == 6) {
        alu<y>(c, read8(c, memory_operand<ix>(c)));
        return ix ? 5 : 2;
    } else {
        alu<y>(c, reg8<zz, ix>(c.z));
        return ix ? 2 : 1;
    }
}

template <int op, int ix>
Z80_INLINE int exec_x3(Core& c)
{
    constexpr int y = (op >> 3) & 7, zz = op & 7, p = y >> 1, q = y & 1;
    Z80State& z = c.z;
    if constexpr (zz == 0) {
        if constexpr (y == 4 || y == 5) {
            return 1;   // RET PO and RET PE never return
        } else {
            if (!condition<y>(c)) return 2;
            c.pc = pop16(c);
            return 5;
        }
    } else if constexpr (zz == 1) {
        if constexpr (q == 0) {
            uint16_t v = pop16(c);
            if constexpr (p == 3) {
                c.f = uint8_t(v);
                z.A = uint8_t(v >> 8);
            } else {
                pair16<p, ix>(z) = v;
            }
            return 3;
        } else if constexpr (p == 0) {
            c.pc = pop16(c);
            return 4;
        } else if constexpr (p == 1) {
            uint16_t t = z.BC;
            z.BC = z.BC2;
            z.BC2 = t;
            t = z.DE;
            z.DE = z.DE2;
            z.DE2 = t;
            t = z.HL;
            z.HL = z.HL2;
            z.HL2 = t;
            return 0;   // EXX is free
        } else if constexpr (p == 2) {
            c.pc = index_pair<ix>(z);
            return ix ? 2 : 1;
        } else {
            z.SP = index_pair<ix>(z);
            return 2;
        }
    } else if constexpr (zz == 2) {
        if constexpr (y == 4) {
            c.pc = uint16_t(c.pc + 2);   // JP PO,nn skips its operand
            return 1;
        } else if constexpr (y == 5) {
            c.pc = uint16_t(c.pc + 2);   // JP PE,nn likewise, at a different cost
            return 3;
        } else {
            uint16_t target = fetch16(c);
            if (!condition<y>(c)) return 3;
            c.pc = target;
            return 5;
        }
    } else if constexpr (zz == 3) {
        if constexpr (y == 0) {
            c.pc = fetch16(c);
            return 4;
        } else if constexpr (y == 1) {
            static_assert(y != 1, "the CB page is dispatched separately");
            return 0;
        } else if constexpr (y == 2 || y == 3) {
            c.pc++;   // OUT (n),A and IN A,(n): no port is connected
            return 1;
        } else if constexpr (y == 4) {
            uint16_t& hl = index_pair<ix>(z);
            uint16_t v = read16(c, z.SP);
            write16(c, z.SP, hl);
            hl = v;
            return ix ? 6 : 5;
        } else if constexpr (y == 5) {
            uint16_t t = z.DE;
            z.DE = z.HL;
            z.HL = t;
            return 1;
        } else {
            // DI and EI set both flip-flops at once; EI does not look for a waiting interrupt.
            z.IFF1 = z.IFF2 = y == 7 ? 1 : 0;
            return 1;
        }
    } else if constexpr (zz == 4) {
        if constexpr (y == 4 || y == 5) {
            c.pc = uint16_t(c.pc + 2);   // CALL PO and CALL PE never call
            return 1;
        } else {
            uint16_t target = fetch16(c);
            if (!condition<y>(c)) return 3;
            push16(c, c.pc);
            c.pc = target;
            return 7;
        }
    } else if constexpr (zz == 5) {
        if constexpr (q == 0) {
            push16(c, p == 3 ? uint16_t(z.A << 8 | c.f) : pair16<p, ix>(z));
            return 4;
        } else {
            static_assert(p == 0, "the prefixes are dispatched by the loop");
            uint16_t target = fetch16(c);
            push16(c, c.pc);
            c.pc = target;
            return 6;
        }
    } else if constexpr (zz == 6) {
        alu<y>(c, fetch8(c));
        return 2;
    } else {
        push16(c, c.pc);
        c.pc = uint16_t(y * 8);
        return 4;
    }
}

// ---- CB page: x = 0 rotates and shifts, 1 BIT, 2 RES, 3 SET; 2 on a register, 4 on (HL).

template <int op>
Z80_INLINE int exec_cb(Core& c)
{
    constexpr int x = op >> 6, y = (op >> 3) & 7, r = op & 7;
    uint8_t v;
    if constexpr (r == 6) v = read8(c, c.z.HL);
    else v = reg8<r, 0>(c.z);
    if constexpr (x == 1) {
        c.f = uint8_t((c.f & flag_c) | ((v & (1 << y)) ? 0 : flag_z));
        return r == 6 ? 4 : 2;
    } else {
        if constexpr (x == 0) v = shift<y, false>(c, v);
        else if constexpr (x == 2) v = uint8_t(v & ~(1 << y));
        else v = uint8_t(v | (1 << y));
        if constexpr (r == 6) {
            write8(c, c.z.HL, v);
            return 4;
        } else {
            reg8<r, 0>(c.z) = v;
            return 2;
        }
    }
}

// DD CB d op and FD CB d op: the operand at IX+d is read before the
// sub-opcode is decoded. Only the forms on the memory operand exist; the
// others (which would also copy the result to a register) are no-ops.
template <int ix>
Z80_INLINE int exec_index_cb(Core& c)
{
    uint16_t a = memory_operand<ix>(c);
    uint8_t op = fetch8(c);
    uint8_t v = read8(c, a);
    int x = op >> 6, y = (op >> 3) & 7;
    if (x == 1) {
        c.f = uint8_t((c.f & flag_c) | ((v & (1 << y)) ? 0 : flag_z));
        return 5;
    }
    if ((op & 7) != 6) return 1;
    if (x == 0) {
        switch (y) {
        case 0: v = shift<0, true>(c, v); break;
        case 1: v = shift<1, true>(c, v); break;
        case 2: v = shift<2, true>(c, v); break;
        case 3: v = shift<3, true>(c, v); break;
        case 4: v = shift<4, true>(c, v); break;
        case 5: v = shift<5, true>(c, v); break;
        case 6: v = shift<6, true>(c, v); break;
        default: v = shift<7, true>(c, v); break;
        }
    } else if (x == 2) {
        v = uint8_t(v & ~(1 << y));
    } else {
        v = uint8_t(v | (1 << y));
    }
    write8(c, a, v);
    return 6;
}

// The dispatcher of the unprefixed page and of the DD and FD pages.
template <int op, int ix>
Z80_INLINE int exec(Core& c)
{
    if constexpr (ix != 0 && !has_index_form(op)) {
        c.pc--;   // the prefix is dropped: the byte runs as an ordinary opcode next
        return 0;
    } else if constexpr (op == 0xCB) {
        static_assert(ix != 0, "the CB page is dispatched by the loop");
        return exec_index_cb<ix>(c);
    } else if constexpr (op < 0x40) {
        return exec_x0<op, ix>(c);
    } else if constexpr (op < 0x80) {
        static_assert(op != halt_opcode, "HALT is dispatched by the loop");
        return exec_x1<op, ix>(c);
    } else if constexpr (op < 0xC0) {
        return exec_x2<op, ix>(c);
    } else {
        return exec_x3<op, ix>(c);
    }
}

// ---- ED page.

// The block instructions, one element per execution: y = 4 increment, 5
// decrement, 6 and 7 the repeating forms; zz = 0 LD, 1 CP, 2 IN, 3 OUT.
template <int y, int zz>
Z80_INLINE int exec_block(Core& c)
{
    Z80State& z = c.z;
    constexpr int step = (y & 1) ? -1 : 1;
    constexpr bool repeat = y >= 6;
    bool again;
    if constexpr (zz == 0) {
        write8(c, z.DE, read8(c, z.HL));
        z.HL = uint16_t(z.HL + step);
        z.DE = uint16_t(z.DE + step);
        z.BC--;
        c.f &= 0xE9;
        again = z.BC != 0;
    } else if constexpr (zz == 1) {
        bool match = z.A == read8(c, z.HL);
        z.HL = uint16_t(z.HL + step);
        z.BC--;
        c.f = uint8_t((c.f & flag_c) | (match ? flag_z : 0));
        again = z.BC != 0 && !match;
    } else {
        // No port is connected: input reads 0xFF, output goes nowhere.
        if constexpr (zz == 2) write8(c, z.HL, 0xFF);
        z.HL = uint16_t(z.HL + step);
        uint8_t b = --high(z.BC);
        c.f = b == 0 ? flag_z : 0;
        again = b != 0;
    }
    if constexpr (repeat) {
        z.R = uint8_t(z.R + 2);
        if (again) c.pc = uint16_t(c.pc - 2);
    }
    return 4;
}

// The maskable interrupt on a run's working set (z80_interrupt, and RETN
// taking a waiting one at once).
Z80_INLINE void take_interrupt(Core& c)
{
    Z80State& z = c.z;
    if (read8(c, c.pc) == halt_opcode) c.pc++;
    z.IFF1 = z.IFF2 = 0;
    z.z80_irq_line = 0;
    push16(c, c.pc);
    // Mode 0 has no device to put an instruction on the bus; it behaves as mode 1.
    c.pc = z.IM == 2 ? read16(c, uint16_t(z.I << 8 | 0xFF)) : 0x0038;
}

template <int op>
Z80_INLINE int exec_ed(Core& c)
{
    constexpr int x = op >> 6, y = (op >> 3) & 7, zz = op & 7, p = y >> 1, q = y & 1;
    Z80State& z = c.z;
    if constexpr (x == 2 && y >= 4 && zz <= 3) {
        return exec_block<y, zz>(c);
    } else if constexpr (x != 1) {
        return 1;
    } else if constexpr (zz == 0) {
        if constexpr (y != 6) reg8<y, 0>(z) = 0xFF;   // IN r,(C): nothing answers
        return 3;
    } else if constexpr (zz == 1) {
        return 3;   // OUT (C),r
    } else if constexpr (zz == 2) {
        uint32_t hl = z.HL, rr = pair16<p, 0>(z), carry = c.f & flag_c;
        uint32_t r = q == 0 ? hl - rr - carry : hl + rr + carry;
        z.HL = uint16_t(r);
        c.f = uint8_t(((r & 0xFFFF) == 0 ? flag_z : 0) | ((r >> 16) & 1));
        return 4;
    } else if constexpr (zz == 3) {
        uint16_t a = fetch16(c);
        if constexpr (q == 0) {
            write16(c, a, pair16<p, 0>(z));
            return 4;
        } else {
            pair16<p, 0>(z) = read16(c, a);
            return 5;
        }
    } else if constexpr (zz == 4) {
        z.daa_ref = z.A;
        z.A = uint8_t(0 - z.A);
        c.f = uint8_t(zero_flag(z.A) | flag_c);   // NEG sets C even for A = 0
        return 1;
    } else if constexpr (zz == 5) {
        c.pc = pop16(c);
        if constexpr (q == 1) {
            z.IFF1 = z.IFF2;   // RETI
        } else if (z.IFF1 == 0 && z.IFF2 == 1) {
            z.IFF1 = 1;
            if (z.z80_irq_line) take_interrupt(c);
        } else {
            z.IFF1 = z.IFF2;
        }
        return 4;
    } else if constexpr (zz == 6) {
        constexpr uint8_t modes[8] = {0, 0, 1, 2, 0, 0, 1, 2};
        z.IM = modes[y];
        return 2;
    } else {
        if constexpr (y == 0) {
            z.I = z.A;
        } else if constexpr (y == 1) {
            z.R = z.A;
        } else if constexpr (y == 2 || y == 3) {
            z.A = y == 2 ? z.I : uint8_t(z.R & 0x7F);
            c.f = uint8_t((c.f & flag_c) | (z.IFF2 << 2));
        } else if constexpr (y == 4 || y == 5) {
            uint16_t a = z.HL;
            uint32_t m = read8(c, a), acc = z.A;
            if constexpr (y == 4) {   // RRD
                write8(c, a, uint8_t((acc << 4) | (m >> 4)));
                z.A = uint8_t((acc & 0xF0) | (m & 0x0F));
            } else {                  // RLD
                write8(c, a, uint8_t((m << 4) | (acc & 0x0F)));
                z.A = uint8_t((acc & 0xF0) | (m >> 4));
            }
            c.f = uint8_t((c.f & flag_c) | zero_flag(z.A));
            return 4;
        } else {
            return 1;   // ED 77 and ED 7F
        }
        return 2;
    }
}

}   // namespace z80ops
