#pragma once
// What the conformance harness compares, and the one list of cases where this
// machine's Z80 is defined differently from the real chip the vectors come from.
#include <cstdint>
#include <map>
#include <string>

enum class Page { main, cb, ed, index, index_cb };

// Which instruction a vector file holds, taken from its name ("00", "cb 30",
// "ed b0", "dd 09", "fd cb __ 06").
struct Form {
    Page page;
    uint8_t op;       // the opcode on its page; the sub-opcode for DD CB and FD CB
    uint8_t prefix;   // 0xDD, 0xFD or 0
    int dropped;      // 1 when a DD or FD prefix in front of an unprefixed opcode is dropped
};

// Registers in the vectors' terms; f and f2 in whichever layout the context says.
struct Regs {
    uint8_t a, f, b, c, d, e, h, l;
    uint16_t ix, iy, sp, pc;
    uint16_t bc2, de2, hl2;
    uint8_t a2, f2;
    uint8_t i, r, im, iff1, iff2;
};

using ByteMap = std::map<uint16_t, uint8_t>;

struct Case {
    Form form;
    Regs initial;         // real flag layout
    ByteMap initial_memory;
    Regs real_final;      // real flag layout
    Regs expected;        // this machine's flag model
    ByteMap expected_memory;
};

// The real chip's flags (S Z Y H X P/V N C) in this machine's model: Z in bit 7, C in bit 0.
inline uint8_t model_flags(uint8_t real) { return uint8_t(((real & 0x40) ? 0x80 : 0) | (real & 0x01)); }

bool parse_form(const std::string& stem, Form* form);

// Fills in the expectation from the vector's final state and every rule that
// covers the case. Returns false when a rule skips the case; *rule then names it.
bool build_expectation(Case& c, const char** rule);
