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
//
// Writes to work RAM are stored inline as well (see write16); all others go to
// the address map.
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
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

// Only bit 7 of flag_n and flag_v is ever read, so the byte that carries the
// flag can be stored into the lowest byte of the word alone; its other bytes
// keep what they held, which means nothing. N from the top byte of a result
// is stored so for words and longs.
inline void set_bit7_flag(uint32_t& flag, uint32_t byte)
{
    uint8_t b = uint8_t(byte);
    constexpr size_t low_byte = std::endian::native == std::endian::little ? 0 : sizeof(uint32_t) - 1;
    std::memcpy(reinterpret_cast<uint8_t*>(&flag) + low_byte, &b, 1);
}

template <int S> inline void set_n_flag(Globals* g, uint32_t v)
{
    if constexpr (S == 1) g->cpu.flag_n = v;
    else if constexpr (S == 2) set_bit7_flag(g->cpu.flag_n, v >> 8);
    // The top byte of a long, taken as the second byte of the long with its
    // halves swapped: a store to work RAM on a little-endian host forms that
    // value anyway, so N costs one byte store there.
    else set_bit7_flag(g->cpu.flag_n, std::rotl(v, 16) >> 8);
}

// N and Z from a result, V and C cleared: the flags of moves and logic.
template <int S> inline void set_logic_flags(Globals* g, uint32_t v)
{
    set_n_flag<S>(g, v);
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

// The host word at a byte offset (always even) of one of the two memories.
inline uint32_t word_at_offset(const uint16_t* block, uint32_t offset)
{
    return *reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(block) + offset);
}

// The two words at a byte offset (always even), high word first: one host
// load, the halves swapped on a little-endian host.
inline uint32_t long_at_offset(const uint16_t* block, uint32_t offset)
{
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(block) + offset, sizeof(v));
    if constexpr (std::endian::native == std::endian::little) v = std::rotl(v, 16);
    return v;
}

inline void store_long_at_offset(uint16_t* block, uint32_t offset, uint32_t v)
{
    if constexpr (std::endian::native == std::endian::little) v = std::rotl(v, 16);
    std::memcpy(reinterpret_cast<uint8_t*>(block) + offset, &v, sizeof(v));
}

// The two directly read memories only: true with the value for work RAM and
// the image, false for an address that needs the mirror or the address map.
// The image is tested first, with one unsigned compare against the bound kept
// in the state; in work RAM the second word of a long at offset 0xFFFE wraps
// to offset 0.
template <int S> inline bool try_direct_read(Globals* g, uint32_t address, uint32_t& value)
{
    const Cpu68kState& c = g->cpu;
    if constexpr (S == 1) {
        uint32_t a = address & 0xFFFFFF;
        if (a < c.cart_end) value = cart_bytes(g)[a ^ 1];
        else if (a >= 0xE00000) value = ram_bytes(g)[(a & 0xFFFF) ^ 1];
        else return false;
    } else if constexpr (S == 2) {
        uint32_t a = address & 0xFFFFFE;
        if (a < c.cart_end) value = word_at_offset(c.cart_rom, a);
        else if (a >= 0xE00000) value = word_at_offset(c.m68kRam, a & 0xFFFE);
        else return false;
    } else {
        uint32_t a = address & 0xFFFFFE;
        if (a < c.cart_end_long) value = long_at_offset(c.cart_rom, a);
        else if (a >= 0xE00000) value = (word_at_offset(c.m68kRam, a & 0xFFFE) << 16) | word_at_offset(c.m68kRam, (a + 2) & 0xFFFE);
        else return false;
    }
    return true;
}

// Bytes and words elsewhere: the rest of the cartridge area repeats the image;
// regions 2 to 6 are the address map's.
template <int S> inline uint32_t far_read(Globals* g, uint32_t a24)
{
    static_assert(S != 4, "a long is two word reads");
    if (a24 >= 0x400000) {
        if constexpr (S == 1) return cpu_read8(a24);
        else return cpu_read16(a24);
    }
    if constexpr (S == 1) return cart_bytes(g)[cart_mirror_offset(g, a24) ^ 1];
    else return word_at_offset(g->cpu.cart_rom, cart_mirror_offset(g, a24 & ~1u));
}

template <int S> inline uint32_t fast_read(Globals* g, uint32_t address);

// A read the direct paths declined, out of line so that the handlers keep only
// the direct paths.
template <int S> [[gnu::noinline]] uint32_t read_slow(Globals* g, uint32_t address)
{
    if constexpr (S == 4) {
        // A long may straddle the end of the image or the start of the map.
        return (fast_read<2>(g, address) << 16) | fast_read<2>(g, address + 2);
    } else {
        return far_read<S>(g, address & 0xFFFFFF);
    }
}

template <int S> inline uint32_t fast_read(Globals* g, uint32_t address)
{
    uint32_t v;
    if (try_direct_read<S>(g, address, v)) [[likely]] return v;
    return read_slow<S>(g, address);
}

inline uint32_t fast_read8(Globals* g, uint32_t address) { return fast_read<1>(g, address); }
inline uint32_t fast_read16(Globals* g, uint32_t address) { return fast_read<2>(g, address); }
inline uint32_t fast_read32(Globals* g, uint32_t address) { return fast_read<4>(g, address); }

// Data writes. Work RAM is stored here directly, exactly as the address map
// stores it (an odd word address writes the even word below, and a long whose
// second word would leave the top of the address space goes to the map, which
// drops that word); every other write goes to the address map with the address
// reduced to 24 bits.
inline uint16_t& ram_word(Globals* g, uint32_t a24)
{
    return *reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(g->cpu.m68kRam) + (a24 & 0xFFFE));
}

// Stores into work RAM and returns true, or returns false for an address the
// address map must take. The address is reduced with ram_store_mask, which is
// zero while pc runs in the copy of program words: every store then takes the
// slow path.
template <int S> inline bool store_if_ram(Globals* g, uint32_t address, uint32_t value)
{
    uint32_t a24 = address & g->cpu.ram_store_mask;
    if constexpr (S == 1) {
        if (a24 < 0xE00000) return false;
        reinterpret_cast<uint8_t*>(g->cpu.m68kRam)[(a24 & 0xFFFF) ^ 1] = uint8_t(value);
    } else if constexpr (S == 2) {
        if (a24 < 0xE00000) return false;
        ram_word(g, a24) = uint16_t(value);
    } else {
        if (a24 < 0xE00000) return false;
        uint32_t offset = a24 & 0xFFFE;
        if (offset == 0xFFFE) [[unlikely]] {
            // The second word wraps to the start of the block, or off the top
            // of the address space, where the map drops it.
            if (a24 >= 0xFFFFFE) return false;
            ram_word(g, offset) = uint16_t(value >> 16);
            ram_word(g, 0) = uint16_t(value);
        } else {
            store_long_at_offset(g->cpu.m68kRam, offset, value);
        }
    }
    return true;
}

template <int S> inline void write_bus(uint32_t a24, uint32_t value)
{
    if constexpr (S == 1) cpu_write8(a24, uint8_t(value));
    else if constexpr (S == 2) cpu_write16(a24, uint16_t(value));
    else cpu_write32(a24, value);
}

// The copy of program words is filled again when a store may have reached
// the words it holds (m68k/exec.cpp).
void edge_words_written(Globals* g);

// A store that store_if_ram declined: to the address map, then the copy of
// program words brought up to date if pc runs in it.
template <int S> [[gnu::noinline]] void write_slow(Globals* g, uint32_t address, uint32_t value)
{
    write_bus<S>(address & 0xFFFFFF, value);
    if (!g->cpu.ram_store_mask) [[unlikely]] edge_words_written(g);
}

template <int S> inline void write_mem(Globals* g, uint32_t address, uint32_t value)
{
    if (!store_if_ram<S>(g, address, value)) write_slow<S>(g, address, value);
}

inline void write8(Globals* g, uint32_t address, uint32_t value) { write_mem<1>(g, address, value); }
inline void write16(Globals* g, uint32_t address, uint32_t value) { write_mem<2>(g, address, value); }
inline void write32(Globals* g, uint32_t address, uint32_t value) { write_mem<4>(g, address, value); }
template <int S> inline void write_mem(uint32_t address, uint32_t value) { write_mem<S>(globals, address, value); }

// Whether MOVEM's block of words lies wholly in one 64 KiB stretch of work RAM
// at an even address, and its first word. There the words are read or stored directly,
// in any order, since no device sees them. The block is taken as long as the
// largest transfer (movem_reach), so that the registers need not be counted.
template <int S> constexpr uint32_t movem_reach = 16 * S;
inline bool in_ram_stretch(const Globals* g, uint32_t address, uint32_t bytes)
{
    uint32_t a = address & g->cpu.ram_store_mask;
    return a >= 0xE00000 && !(a & 1) && (a & 0xFFFF) + bytes <= 0x10000;
}
inline uint16_t* ram_stretch_words(Globals* g, uint32_t address) { return g->cpu.m68kRam + ((address & 0xFFFF) >> 1); }

// ---- stack ---------------------------------------------------------------------

inline void push16(Globals* g, uint32_t v)
{
    g->cpu.dar[15] -= 2;
    write16(g, g->cpu.dar[15], v);
}

inline void push32(Globals* g, uint32_t v)
{
    g->cpu.dar[15] -= 4;
    write32(g, g->cpu.dar[15], v);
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

// The register number is a 3-bit field; indexing from the start of the address
// registers lets the compiler fold the offset into the access.
inline uint32_t& dreg(Globals* g, size_t n) { return g->cpu.dar[n]; }
inline uint32_t& areg(Globals* g, size_t n) { return (g->cpu.dar + 8)[n]; }

// A byte or word written to a data register replaces only the low part. On a
// little-endian host that part is the first byte or word of the register, so
// one narrow store replaces it without reading the register first.
template <int S> inline void write_low(uint32_t& r, uint32_t v)
{
    if constexpr (S == 4) {
        r = v;
    } else if constexpr (std::endian::native == std::endian::little) {
        using Part = std::conditional_t<S == 1, uint8_t, uint16_t>;
        Part part = Part(v);
        std::memcpy(&r, &part, sizeof(part));
    } else {
        r = (r & ~size_mask<S>) | (v & size_mask<S>);
    }
}
template <int S> inline void write_dreg(Globals* g, uint32_t n, uint32_t v) { write_low<S>(g->cpu.dar[n], v); }

// ---- conditions ---------------------------------------------------------------------

// The sixteen tests of Bcc, DBcc and Scc by their 4-bit code.
// N and V are compared in one step: bit 7 of their exclusive or is N != V.
template <int CC> inline bool test_condition(const Globals* g)
{
    const Cpu68kState& c = g->cpu;
    bool cf = c.flag_c & 0x100, zf = c.flag_not_z == 0, vf = c.flag_v & 0x80, nf = c.flag_n & 0x80;
    bool lt = (c.flag_n ^ c.flag_v) & 0x80;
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
    else if constexpr (CC == 12) return !lt;
    else if constexpr (CC == 13) return lt;
    else if constexpr (CC == 14) return !lt && !zf;
    else return lt || zf;
}

// ---- exceptions (m68k/exceptions.cpp) -------------------------------------------

// The exceptions an instruction raises with the next instruction's address on
// the stack: cost is subtracted from exception_cycles (divide by zero 38, CHK 40,
// TRAP and TRAPV 34).
void m68k_trap(Globals* g, int vector, int cost);
// User-mode use of a privileged instruction: vector 8, nothing else happens.
void privilege_violation(Globals* g);

// ---- program counter -----------------------------------------------------------

// The 68000 address of pc, as pc_address gives it, with the common case of
// code in the image inline: a pointer in that block is an offset from its start.
inline uint32_t pc_now_address(const Globals* g)
{
    const Cpu68kState& c = g->cpu;
    if (c.pc_base == c.cart_rom) [[likely]]
        return uint32_t(reinterpret_cast<uintptr_t>(c.pc) - reinterpret_cast<uintptr_t>(c.cart_rom));
    return pc_address(g, c.pc);
}

// ---- relative branches -------------------------------------------------------------

// A branch adds its displacement to the host pointer. A target outside the
// stretch of the block in which a round fits (below its start, or at pc_end
// and beyond) is found again from its address, as the loop does for a pc that
// steps there.
void pc_left_block(Globals* g);
inline void branch_to(Globals* g, uint16_t* target)
{
    g->cpu.pc = target;
    if (target < g->cpu.pc_base || target >= g->cpu.pc_end) [[unlikely]] pc_left_block(g);
}
