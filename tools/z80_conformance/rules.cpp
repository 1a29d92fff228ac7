// The expectation for one vector, and the list of rules by which this
// machine's Z80 answers differently from the real chip.
#include "tools/z80_conformance/rules.h"
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

// The opcodes that keep a DD or FD prefix (the indexed forms). Under any
// other opcode the prefix is dropped and the byte runs as an unprefixed
// instruction, so the unprefixed rules below cover it.
bool keeps_index_prefix(int op)
{
    static const uint8_t listed[] = {0x09, 0x19, 0x29, 0x39, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x2A, 0x2B,
                                     0x2C, 0x2D, 0x2E, 0x34, 0x35, 0x36, 0xCB, 0xE1, 0xE3, 0xE5, 0xE9, 0xF9};
    for (uint8_t l : listed) {
        if (l == op) return true;
    }
    // LD with H, L or (HL) on either side (HALT aside), and the arithmetic on them.
    auto hl = [](int r) { return r >= 4 && r <= 6; };
    if (op >= 0x40 && op <= 0x7F && op != 0x76) return hl((op >> 3) & 7) || hl(op & 7);
    if (op >= 0x80 && op <= 0xBF) return hl(op & 7);
    return false;
}

bool main_op(const Form& f, std::initializer_list<int> ops)
{
    if (f.page != Page::main) return false;
    for (int op : ops) {
        if (f.op == op) return true;
    }
    return false;
}

bool ed_op(const Form& f, std::initializer_list<int> ops)
{
    if (f.page != Page::ed) return false;
    for (int op : ops) {
        if (f.op == op) return true;
    }
    return false;
}

uint8_t& reg_by_code(Regs& r, int code)
{
    switch (code) {
    case 0: return r.b;
    case 1: return r.c;
    case 2: return r.d;
    case 3: return r.e;
    case 4: return r.h;
    case 5: return r.l;
    default: return r.a;
    }
}

uint16_t hl_of(const Regs& r) { return uint16_t(r.h << 8 | r.l); }

// Two listed addresses below 0x4000 that differ only in bit 13 are one RAM byte here.
bool uses_both_ram_copies(const Case& c)
{
    std::map<uint16_t, uint16_t> ram_byte;
    for (const ByteMap* m : {&c.initial_memory, &c.expected_memory}) {
        for (const auto& entry : *m) {
            uint16_t address = entry.first;
            if (address >= 0x4000) continue;
            auto [it, fresh] = ram_byte.emplace(uint16_t(address & 0x1FFF), address);
            if (!fresh && it->second != address) return true;
        }
    }
    return false;
}

struct Rule {
    const char* rule;                      // this machine's rule
    bool (*covers)(const Form&);
    bool (*apply)(Case&);                  // false: the case is skipped
};

// Every case the vectors answer differently from this machine, with the rule
// each follows. Nothing is skipped for failing; a skip is only for a case
// whose result this machine defines and the vector cannot express.
const Rule rules[] = {
    {"F holds only Z (bit 7) and C (bit 0), the other six bits 0 after a flag-setting instruction: only those two are compared",
     [](const Form&) { return true; },
     [](Case& c) {
         c.expected.f = model_flags(c.real_final.f);
         c.expected.f2 = model_flags(c.real_final.f2);
         return true;
     }},
    {"R changes only through LD R,A and the repeating block forms: no instruction fetch advances it",
     [](const Form&) { return true; },
     [](Case& c) { c.expected.r = c.initial.r; return true; }},
    {"the 8 KiB RAM repeats at 0x2000: skipped where the vector uses both copies of one byte",
     [](const Form&) { return true; },
     [](Case& c) { return !uses_both_ram_copies(c); }},
    {"HALT leaves PC on its opcode (no halted state; the next run meets it again)",
     [](const Form& f) { return main_op(f, {0x76}); },
     [](Case& c) { c.expected.pc = uint16_t(c.initial.pc + c.form.dropped); return true; }},
    {"DAA works from daa_ref (A before the last add or subtract), which the vectors do not carry",
     [](const Form& f) { return main_op(f, {0x27}); },
     [](Case&) { return false; }},
    {"RLCA, RRCA and RRA leave F holding C alone: Z is cleared",
     [](const Form& f) { return main_op(f, {0x07, 0x0F, 0x1F}); },
     [](Case& c) { c.expected.f &= 0x01; return true; }},
    {"the conditions P and M test bit 7 of A, not a sign flag: skipped where the vector's S differs from it",
     [](const Form& f) { return main_op(f, {0xF0, 0xF2, 0xF4, 0xF8, 0xFA, 0xFC}); },
     [](Case& c) { return (c.initial.f & 0x80) == (c.initial.a & 0x80); }},
    {"the conditions PO and PE are never true: skipped where the vector's parity flag makes them true",
     [](const Form& f) { return main_op(f, {0xE0, 0xE2, 0xE4, 0xE8, 0xEA, 0xEC}); },
     [](Case& c) {
         bool pe = (c.initial.f & 0x04) != 0;
         bool wants_pe = (c.form.op & 0x08) != 0;
         return pe != wants_pe;
     }},
    {"PUSH AF stores F as this machine holds it (Z in bit 7, C in bit 0)",
     [](const Form& f) { return main_op(f, {0xF5}); },
     [](Case& c) {
         uint16_t at = uint16_t(c.initial.sp - 2);
         c.expected_memory[at] = model_flags(c.expected_memory[at]);
         return true;
     }},
    {"POP AF brings the popped byte into F as it is",
     [](const Form& f) { return main_op(f, {0xF1}); },
     [](Case& c) { c.expected.f = c.real_final.f; return true; }},
    {"IN A,(n) skips its port byte and leaves A unchanged (no port is connected)",
     [](const Form& f) { return main_op(f, {0xDB}); },
     [](Case& c) { c.expected.a = c.initial.a; return true; }},
    {"CB 30 to CB 37 are SWAP (nibble exchange), not the real chip's shift",
     [](const Form& f) { return f.page == Page::cb && f.op >= 0x30 && f.op <= 0x37; },
     [](Case&) { return false; }},
    {"IN r,(C) loads 0xFF and leaves the flags; ED 70 has no effect",
     [](const Form& f) { return ed_op(f, {0x40, 0x48, 0x50, 0x58, 0x60, 0x68, 0x70, 0x78}); },
     [](Case& c) {
         if (c.form.op != 0x70) reg_by_code(c.expected, (c.form.op >> 3) & 7) = 0xFF;
         c.expected.f = model_flags(c.initial.f);
         return true;
     }},
    {"INI, IND, INIR and INDR store 0xFF at (HL); F = Z if B is now 0, else 0",
     [](const Form& f) { return ed_op(f, {0xA2, 0xAA, 0xB2, 0xBA}); },
     [](Case& c) {
         c.expected_memory[hl_of(c.initial)] = 0xFF;
         c.expected.f = c.expected.b == 0 ? 0x80 : 0;
         return true;
     }},
    {"OUTI, OUTD, OTIR and OTDR: F = Z if B is now 0, else 0",
     [](const Form& f) { return ed_op(f, {0xA3, 0xAB, 0xB3, 0xBB}); },
     [](Case& c) { c.expected.f = c.expected.b == 0 ? 0x80 : 0; return true; }},
    {"the repeating block instructions add 2 to R at every execution",
     [](const Form& f) { return ed_op(f, {0xB0, 0xB1, 0xB2, 0xB3, 0xB8, 0xB9, 0xBA, 0xBB}); },
     [](Case& c) { c.expected.r = uint8_t(c.initial.r + 2); return true; }},
    {"NEG sets C in every case, A = 0 included",
     [](const Form& f) { return ed_op(f, {0x44, 0x4C, 0x54, 0x5C, 0x64, 0x6C, 0x74, 0x7C}); },
     [](Case& c) { c.expected.f |= 0x01; return true; }},
    {"LD A,I and LD A,R: F = C OR (IFF2 x 4); LD A,R loads R AND 0x7F of this machine's R",
     [](const Form& f) { return ed_op(f, {0x57, 0x5F}); },
     [](Case& c) {
         if (c.form.op == 0x5F) c.expected.a = uint8_t(c.initial.r & 0x7F);
         c.expected.f = uint8_t((model_flags(c.initial.f) & 0x01) | (c.initial.iff2 << 2));
         return true;
     }},
    {"LD R,A sets R to A",
     [](const Form& f) { return ed_op(f, {0x4F}); },
     [](Case& c) { c.expected.r = c.initial.a; return true; }},
    {"DD CB and FD CB sub-opcodes that would also copy to a register are four-byte no-ops",
     [](const Form& f) { return f.page == Page::index_cb && (f.op & 7) != 6 && (f.op < 0x40 || f.op > 0x7F); },
     [](Case& c) {
         c.expected = c.initial;
         c.expected.f = model_flags(c.initial.f);
         c.expected.f2 = model_flags(c.initial.f2);
         c.expected.pc = uint16_t(c.initial.pc + 4);
         c.expected_memory = c.initial_memory;
         return true;
     }},
};

}   // namespace

bool parse_form(const std::string& stem, Form* form)
{
    std::istringstream in(stem);
    std::vector<int> bytes;
    std::string token;
    while (in >> token) {
        if (token == "__") continue;   // the displacement of DD CB d op
        char* end = nullptr;
        long v = std::strtol(token.c_str(), &end, 16);
        if (*end != 0 || v < 0 || v > 0xFF) return false;
        bytes.push_back(int(v));
    }
    if (bytes.empty() || bytes.size() > 3) return false;
    *form = Form{Page::main, uint8_t(bytes.back()), 0, 0};
    if (bytes.size() == 1) return true;
    int first = bytes[0];
    if (bytes.size() == 2 && first == 0xCB) form->page = Page::cb;
    else if (bytes.size() == 2 && first == 0xED) form->page = Page::ed;
    else if (first == 0xDD || first == 0xFD) {
        form->prefix = uint8_t(first);
        if (bytes.size() == 3 && bytes[1] == 0xCB) form->page = Page::index_cb;
        else if (bytes.size() != 2) return false;
        else if (keeps_index_prefix(bytes[1])) form->page = Page::index;
        else form->dropped = 1;
    } else {
        return false;
    }
    return true;
}

bool build_expectation(Case& c, const char** rule)
{
    // The vectors' WZ, Q, P, EI and port lists describe internals not
    // modelled; they are not read at all. Everything else starts from the
    // real chip's answer and goes through the list, in its order.
    c.expected = c.real_final;
    for (const Rule& r : rules) {
        if (!r.covers(c.form)) continue;
        if (!r.apply(c)) {
            *rule = r.rule;
            return false;
        }
    }
    return true;
}
