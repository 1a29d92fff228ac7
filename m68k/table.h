#pragma once
// The opcode list: rows of (handler, mask, match, cycles), produced by one row
// generator per instruction family, and the helpers the generators share.
#include <array>
#include <cstdint>
#include <utility>
#include "m68k/ea.h"

struct OpcodeHandlerEntry {
    M68kHandler handler;
    uint32_t mask;    // opcode bits fixed for this row
    uint32_t match;   // their values
    uint8_t cycles;   // base execution time of the row's form
};

constexpr int m68k_table_rows = 1700;   // room in the temporary list

// Rows are written grouped by the shape of their mask, coarse to fine, so that
// a finer row overrides a coarser one when the list is expanded. The sink is
// given every row by every generator once per shape and keeps the rows of the
// current shape only.
constexpr int mask_shape_count = 7;
constexpr int mask_shape(uint32_t mask)
{
    switch (mask) {
    case 0xF000: case 0xF100: return 0;
    case 0xFF00: return 1;
    case 0xF1F8: return 2;
    case 0xFFF0: return 3;
    case 0xF1FF: return 4;
    case 0xFFF8: return 5;
    case 0xFFFF: return 6;
    default: return -1;
    }
}

// Who a row belongs to, for the tests that count rows per instruction.
struct RowName {
    const char* family;   // "MOVE", "Bcc.w", ...
    int size;             // 1, 2, 4, or 0 for an unsized instruction
};

struct RowSink {
    OpcodeHandlerEntry* rows;
    RowName* names;       // optional
    int capacity;
    int count;
    int shape;            // the shape being collected
    int misshaped;        // rows whose mask is none of the shapes (a generator fault)

    void add(const char* family, int size, M68kHandler handler, uint32_t mask, uint32_t match, int cycles)
    {
        int s = mask_shape(mask);
        if (s < 0) {
            if (shape == 0) misshaped++;
            return;
        }
        if (s != shape) return;
        if (count < capacity) {
            rows[count] = {handler, mask, match & mask, uint8_t(cycles)};
            if (names) names[count] = {family, size};
        }
        count++;
    }
};

// Writes the whole list (without the terminating row) and returns the number of
// rows it holds; at most capacity rows are stored.
int m68k_list_rows(OpcodeHandlerEntry* rows, RowName* names, int capacity, int* misshaped);

// One generator per family group; each adds the rows of its instructions.
void rows_move(RowSink& sink);     // data movement
void rows_flow(RowSink& sink);     // branches, jumps, returns, SR and CCR, system
void rows_arith(RowSink& sink);    // arithmetic, logic, multiply, divide
void rows_bits(RowSink& sink);     // BCD, shifts, rotates, bit operations

// ---- mode sets --------------------------------------------------------------

constexpr uint32_t mode_bit(int m) { return 1u << m; }
constexpr uint32_t MS_CONTROL_ALT = mode_bit(AIND) | mode_bit(ADISP) | mode_bit(AIDX) | mode_bit(ABSW) | mode_bit(ABSL);
constexpr uint32_t MS_CONTROL = MS_CONTROL_ALT | mode_bit(PCDISP) | mode_bit(PCIDX);
constexpr uint32_t MS_MEM_ALT = MS_CONTROL_ALT | mode_bit(APOST) | mode_bit(APRE);
constexpr uint32_t MS_DATA_ALT = MS_MEM_ALT | mode_bit(DREG);
constexpr uint32_t MS_ALTERABLE = MS_DATA_ALT | mode_bit(AREG);
constexpr uint32_t MS_MEMORY = MS_MEM_ALT | mode_bit(PCDISP) | mode_bit(PCIDX) | mode_bit(IMM);
constexpr uint32_t MS_DATA = MS_MEMORY | mode_bit(DREG);
constexpr uint32_t MS_ALL = MS_DATA | mode_bit(AREG);

// Byte operands through (A7)+ and -(A7) get rows of their own.
constexpr uint32_t with_a7(uint32_t set, int size)
{
    if (size != 1) return set;
    if (set & mode_bit(APOST)) set |= mode_bit(APOST7);
    if (set & mode_bit(APRE)) set |= mode_bit(APRE7);
    return set;
}

// Mask and match bits of a mode in the low field (bits 5..0) and in the high
// field of MOVE's destination (register in bits 11..9, mode in bits 8..6).
constexpr uint32_t lo_mask(int m) { return ea_reg_free(m) ? 0x38 : 0x3F; }
constexpr uint32_t lo_match(int m) { return ea_field(m); }
constexpr uint32_t hi_mask(int m) { return ea_reg_free(m) ? 0x1C0 : 0xFC0; }
constexpr uint32_t hi_match(int m)
{
    uint32_t f = ea_field(m);
    return ((f >> 3) << 6) | ((f & 7) << 9);
}

// ---- compile-time loops -------------------------------------------------------

// f.template operator()<M>() for every mode M in SET.
template <uint32_t SET, class F> inline void for_each_mode(F&& f)
{
    [&]<int... M>(std::integer_sequence<int, M...>) {
        ([&] {
            if constexpr (((SET >> M) & 1) != 0) f.template operator()<M>();
        }(), ...);
    }(std::make_integer_sequence<int, EA_MODE_COUNT>{});
}

// f.template operator()<I>() for I = 0 .. N-1.
template <int N, class F> inline void static_for(F&& f)
{
    [&]<int... I>(std::integer_sequence<int, I...>) { (f.template operator()<I>(), ...); }(std::make_integer_sequence<int, N>{});
}

// f.template operator()<S>() for the sizes 1, 2, 4.
template <class F> inline void for_each_size(F&& f)
{
    f.template operator()<1>();
    f.template operator()<2>();
    f.template operator()<4>();
}
