// vorne-m68k-conformance PATH...: runs the 68000 single-step vectors (files, or
// folders of *.json files) on the real core over the flat test bus. Each test
// loads registers, SR, the two prefetch words and the listed RAM bytes, runs one
// instruction, and compares registers, SR, the next instruction's address
// (modulo 2^24) and every listed byte. Prints one line per file and last
// "N passed, N failed, N skipped"; exits non-zero when any test fails.
// -v prints the differences of the first failures of each file on stderr.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>
#include "machine/globals.h"
#include "m68k/cpu.h"
#include "tools/m68k_conformance/test_bus.h"
#include "tools/vector_paths.h"

namespace {

struct State {
    uint32_t d[8], a[7], usp, ssp, sr, pc;
    uint16_t prefetch[2];
    std::vector<std::pair<uint32_t, uint8_t>> ram;
};

struct Case {
    std::string family;   // the file name up to its first dot: "ADD", "DIVS", "ILLEGAL_LINEA"
    std::string name;
    State initial, final;
    uint32_t next_address;   // expected address of the next instruction, 24 bits
};

bool supervisor(const State& s) { return s.sr & 0x2000; }
uint32_t stack_pointer(const State& s) { return supervisor(s) ? s.ssp : s.usp; }
uint16_t opcode(const Case& c) { return c.initial.prefetch[0]; }

// A byte of a state's RAM list, or -1 when it is not listed.
int listed_byte(const State& s, uint32_t address)
{
    address &= 0xFFFFFF;
    for (const auto& [a, v] : s.ram)
        if (a == address) return v;
    return -1;
}

void set_listed_byte(State& s, uint32_t address, uint8_t value)
{
    address &= 0xFFFFFF;
    for (auto& [a, v] : s.ram)
        if (a == address) v = value;
}

// A word or long of the initial memory, the prefetch words included.
int64_t initial_word(const Case& c, uint32_t address)
{
    uint32_t pc = c.initial.pc - 4;
    for (int i = 0; i < 2; i++)
        if (((pc + 2 * i) & 0xFFFFFF) == (address & 0xFFFFFF)) return c.initial.prefetch[i];
    int hi = listed_byte(c.initial, address), lo = listed_byte(c.initial, address + 1);
    if (hi < 0 || lo < 0) return -1;
    return (hi << 8) | lo;
}

int64_t initial_long(const Case& c, uint32_t address)
{
    int64_t hi = initial_word(c, address), lo = initial_word(c, address + 2);
    if (hi < 0 || lo < 0) return -1;
    return (hi << 16) | lo;
}

bool is_divide(const Case& c) { return c.family == "DIVU" || c.family == "DIVS"; }

// How far the instruction's own operand moves A7 before the exception it raises
// is taken: CHK, DIVU and DIVS read a word by the opcode's low six bits, and
// through (A7)+ or -(A7) that steps the stack pointer by 2 first. The other
// instructions that raise exceptions move no A7 of their own.
int32_t operand_stack_step(const Case& c)
{
    if (c.family != "CHK" && !is_divide(c)) return 0;
    switch (opcode(c) & 0x3F) {
    case 0x1F: return 2;    // (A7)+
    case 0x27: return -2;   // -(A7)
    default: return 0;
    }
}

// An exception frame was pushed: the stack pointer the exception used, the one
// the operand left, dropped by the six bytes of the short frame. The frame then
// lies at the final A7.
bool frame_pushed(const Case& c)
{
    uint32_t used = c.initial.ssp + uint32_t(operand_stack_step(c));
    return supervisor(c.initial) && supervisor(c.final) && c.final.ssp == used - 6;
}

// The operand named by the opcode's low six bits, of one byte or one word, as
// the initial state holds it: a register's low part, an immediate, or the
// bytes at its address. Returns -1 where the operand is not in listed memory.
int64_t operand(const Case& c, int size)
{
    const State& s = c.initial;
    uint16_t op = opcode(c);
    int mode = (op >> 3) & 7, reg = op & 7;
    uint32_t ext_address = s.pc - 2;   // the first extension word
    uint16_t ext = s.prefetch[1];
    uint32_t mask = size == 1 ? 0xFF : 0xFFFF;
    auto areg = [&](int n) { return n == 7 ? stack_pointer(s) : s.a[n]; };
    auto index = [&](uint32_t base) {
        int n = ext >> 12;
        uint32_t x = n < 8 ? s.d[n] : areg(n - 8);
        if (!(ext & 0x800)) x = uint32_t(int32_t(int16_t(x)));
        return base + x + uint32_t(int32_t(int8_t(ext)));
    };
    uint32_t address = 0;
    switch (mode) {
    case 0: return s.d[reg] & mask;
    case 1: return areg(reg) & mask;
    case 2: case 3: address = areg(reg); break;
    case 4: address = areg(reg) - (size == 1 && reg == 7 ? 2 : size); break;
    case 5: address = areg(reg) + uint32_t(int32_t(int16_t(ext))); break;
    case 6: address = index(areg(reg)); break;
    default:
        switch (reg) {
        case 0: address = uint32_t(int32_t(int16_t(ext))); break;
        case 1: {
            int64_t v = initial_long(c, ext_address);
            if (v < 0) return -1;
            address = uint32_t(v);
            break;
        }
        case 2: address = ext_address + uint32_t(int32_t(int16_t(ext))); break;
        case 3: address = index(ext_address); break;
        default: return ext & mask;   // immediate
        }
    }
    if (size == 2) return initial_word(c, address);
    return listed_byte(s, address);
}

// The two bytes of ABCD and SBCD: Dy and Dx, or -(Ay) and then -(Ax), where a
// byte step through A7 is 2 and the source's decrement comes first.
bool bcd_operands(const Case& c, int& source, int& destination)
{
    const State& s = c.initial;
    uint16_t op = opcode(c);
    int y = op & 7, x = (op >> 9) & 7;
    if (!(op & 0x08)) {
        source = int(s.d[y] & 0xFF);
        destination = int(s.d[x] & 0xFF);
        return true;
    }
    uint32_t a[8];
    for (int i = 0; i < 7; i++) a[i] = s.a[i];
    a[7] = stack_pointer(s);
    a[y] -= y == 7 ? 2 : 1;
    source = listed_byte(s, a[y]);
    a[x] -= x == 7 ? 2 : 1;
    destination = listed_byte(s, a[x]);
    return source >= 0 && destination >= 0;
}

// A decimal result as byte | carry << 8, by this machine's two-step rule.
int two_step_decimal(const std::string& family, int s, int d, int x)
{
    if (family == "NBCD") {
        int r = (0x9A - x - s) & 0xFF;
        if (r == 0x9A) return 0;   // nothing written, no carry
        if ((r & 0x0F) == 0x0A) r = ((r & 0xF0) + 0x10) & 0xFF;
        return r | 0x100;
    }
    if (family == "ABCD") {
        int low = (d & 0x0F) + (s & 0x0F) + x;
        if (low > 9) low += 6;
        int r = low + (d & 0xF0) + (s & 0xF0);
        return r > 0x99 ? ((r - 0xA0) & 0xFF) | 0x100 : r;
    }
    uint32_t low = uint32_t(d & 0x0F) - uint32_t(x) - uint32_t(s & 0x0F);
    if (low > 9) low -= 6;
    uint32_t r = low + uint32_t(d & 0xF0) - uint32_t(s & 0xF0);
    return r > 0x99 ? int((r + 0xA0) & 0xFF) | 0x100 : int(r & 0xFF);
}

// The same by the chip's rule: the binary sum or difference, corrected by 6
// where the low digit carried or borrowed and by 0x60 where the whole byte did.
int digitwise_decimal(const std::string& family, int s, int d, int x)
{
    if (family == "ABCD") {
        int low = (d & 0x0F) + (s & 0x0F) + x;
        if (low > 9) low += 6;
        int r = low + (d & 0xF0) + (s & 0xF0);
        return r > 0x9F ? ((r + 0x60) & 0xFF) | 0x100 : r;
    }
    if (family == "NBCD") d = 0;
    int binary = d - s - x;
    int r = binary;
    if ((d & 0x0F) - (s & 0x0F) - x < 0) r -= 6;
    if (binary < 0) r -= 0x60;
    return (r & 0xFF) | ((binary < 0 || r < 0) ? 0x100 : 0);
}

// The CCR bits of the final SR and of the SR word in a pushed frame take the
// values that keep_from gives.
void set_final_ccr(Case& c, uint32_t ccr_bits, uint32_t values)
{
    c.final.sr = (c.final.sr & ~ccr_bits) | (values & ccr_bits);
    if (!frame_pushed(c)) return;
    uint32_t frame = c.final.ssp;
    int low = listed_byte(c.final, frame + 1);
    if (low >= 0) set_listed_byte(c.final, frame + 1, uint8_t((low & ~ccr_bits) | (values & ccr_bits)));
}

constexpr uint32_t N = 0x08, Z = 0x04, V = 0x02, C = 0x01;

// ---- where this machine's 68000 is defined differently from the chip ----------
//
// Each entry follows one rule of this machine's processor. A skipped test is
// counted as skipped; a masked test is still run and compared, with the
// expected state changed to what the rule gives. Nothing is listed because it
// fails: only behaviour that this machine defines on purpose.
struct Deviation {
    const char* rule;
    bool (*applies)(const Case& c);
    void (*mask)(Case& c);   // null: the test is skipped
};

const Deviation deviations[] = {
    // Exception entry keeps the processor mode and T: an exception raised in
    // user mode (TRAP, TRAPV, CHK, line 1010/1111, and every privilege violation)
    // pushes its frame on the user stack and runs the handler in user mode,
    // where the chip switches to the supervisor stack. The whole outcome differs.
    {"exception entry keeps user mode",
     [](const Case& c) { return !supervisor(c.initial) && supervisor(c.final); }, nullptr},

    // ILLEGAL and unassigned opcodes push the address after the opcode word; the
    // chip pushes the opcode's own address. Recognised by a frame whose handler
    // is the vector-4 address.
    {"ILLEGAL pushes the address after the opcode",
     [](const Case& c) {
         int64_t vector = initial_long(c, 0x10);
         return frame_pushed(c) && vector >= 0 && ((c.final.pc - 4) & 0xFFFFFF) == (uint32_t(vector) & 0xFFFFFF);
     },
     [](Case& c) {
         uint32_t at = c.final.ssp + 2;
         uint32_t pushed = 0;
         for (int i = 0; i < 4; i++) pushed = (pushed << 8) | uint32_t(std::max(listed_byte(c.final, at + i), 0));
         pushed += 2;
         for (int i = 0; i < 4; i++) set_listed_byte(c.final, at + i, uint8_t(pushed >> (24 - 8 * i)));
     }},

    // TAS with a memory operand reads the byte and sets the flags but writes
    // nothing back (the console's bus has no read-modify-write cycle).
    {"TAS writes nothing to memory",
     [](const Case& c) { return c.family == "TAS" && ((opcode(c) >> 3) & 7) != 0; },
     [](Case& c) {
         for (auto& [a, v] : c.final.ram) {
             int before = listed_byte(c.initial, a);
             if (before >= 0) v = uint8_t(before);
         }
     }},

    // DIVS of 0x80000000 by -1 gives 0 with Z set and is no overflow.
    {"DIVS 0x80000000 / -1 is not an overflow",
     [](const Case& c) {
         return c.family == "DIVS" && c.initial.d[(opcode(c) >> 9) & 7] == 0x80000000 && operand(c, 2) == 0xFFFF;
     },
     nullptr},

    // A division by zero takes vector 5 with the flags unchanged, in SR and in
    // the frame's SR word; the chip changes them.
    {"division by zero leaves the flags unchanged",
     [](const Case& c) { return is_divide(c) && frame_pushed(c); },
     [](Case& c) { set_final_ccr(c, N | Z | V | C, c.initial.sr); }},

    // A divide overflow sets V and leaves N, Z and C as they were.
    {"divide overflow leaves N, Z and C unchanged",
     [](const Case& c) { return is_divide(c) && !frame_pushed(c) && (c.final.sr & V); },
     [](Case& c) { set_final_ccr(c, N | Z | C, c.initial.sr); }},

    // CHK changes only N, and only when it traps: N is set for a negative
    // register, cleared for one above the bound; Z, V and C keep their values.
    {"CHK sets only N, and only when it traps",
     [](const Case& c) { return c.family == "CHK"; },
     [](Case& c) {
         uint32_t keep = c.initial.sr;
         if (!frame_pushed(c)) {
             set_final_ccr(c, N | Z | V | C, keep);
             return;
         }
         bool negative = c.initial.d[(opcode(c) >> 9) & 7] & 0x8000;
         set_final_ccr(c, N | Z | V | C, (keep & ~N) | (negative ? N : 0));
     }},

    // Decimal arithmetic corrects in two steps: a low digit above 9 by 6, then
    // a whole result above 0x99 by 0xA0 with a carry. The chip corrects each
    // digit by its own decimal carry or borrow; on operands with digits of
    // 10..15 the two can give different bytes. Exactly those tests are skipped.
    {"decimal correction in two steps",
     [](const Case& c) {
         int x = (c.initial.sr >> 4) & 1;
         if (c.family == "NBCD") {
             int64_t v = operand(c, 1);
             return v >= 0 && two_step_decimal(c.family, int(v), 0, x) != digitwise_decimal(c.family, int(v), 0, x);
         }
         if (c.family != "ABCD" && c.family != "SBCD") return false;
         int source, destination;
         return bcd_operands(c, source, destination) &&
                two_step_decimal(c.family, source, destination, x) != digitwise_decimal(c.family, source, destination, x);
     },
     nullptr},

    // The BCD instructions leave V unchanged; NBCD also leaves N unchanged.
    {"ABCD and SBCD leave V unchanged",
     [](const Case& c) { return c.family == "ABCD" || c.family == "SBCD"; },
     [](Case& c) { set_final_ccr(c, V, c.initial.sr); }},
    {"NBCD leaves N and V unchanged",
     [](const Case& c) { return c.family == "NBCD"; },
     [](Case& c) { set_final_ccr(c, N | V, c.initial.sr); }},

    // LINK A7 stores the stack pointer after its decrement: the long written at
    // the new A7 is that A7 itself, where the chip stores A7 as it was before.
    {"LINK A7 stores the decremented A7",
     [](const Case& c) { return opcode(c) == 0x4E57; },
     [](Case& c) {
         uint32_t at = stack_pointer(c.initial) - 4;
         for (int i = 0; i < 4; i++) set_listed_byte(c.final, at + i, uint8_t(at >> (24 - 8 * i)));
     }},

    // STOP does not halt: the next instruction is the one after STOP, where the
    // chip stays stopped with its program counter past the STOP.
    {"STOP continues with the next instruction",
     [](const Case& c) { return c.family == "STOP"; },
     [](Case& c) { c.next_address = c.final.pc & 0xFFFFFF; }},
};

// ---- loading ------------------------------------------------------------------

// D0 to D7 then A0 to A6, as the vectors name them. A table rather than names
// built by string additions, which draw a false -Wrestrict warning from GCC 12
// in optimised builds.
const char* const register_names[15] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7",
                                        "a0", "a1", "a2", "a3", "a4", "a5", "a6"};

State parse_state(const nlohmann::json& j)
{
    State s{};
    for (int i = 0; i < 8; i++) s.d[i] = j.at(register_names[i]).get<uint32_t>();
    for (int i = 0; i < 7; i++) s.a[i] = j.at(register_names[8 + i]).get<uint32_t>();
    s.usp = j.at("usp").get<uint32_t>();
    s.ssp = j.at("ssp").get<uint32_t>();
    s.sr = j.at("sr").get<uint32_t>();
    s.pc = j.at("pc").get<uint32_t>();
    s.prefetch[0] = j.at("prefetch").at(0).get<uint16_t>();
    s.prefetch[1] = j.at("prefetch").at(1).get<uint16_t>();
    for (const auto& entry : j.at("ram")) s.ram.emplace_back(entry.at(0).get<uint32_t>() & 0xFFFFFF, entry.at(1).get<uint8_t>());
    return s;
}

bool load_cases(const std::filesystem::path& path, std::vector<Case>& cases)
{
    std::ifstream in(path);
    if (!in) return false;
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_array()) return false;
    std::string stem = path.filename().string();
    std::string family = stem.substr(0, stem.find('.'));
    for (const auto& t : doc) {
        Case c{family, t.at("name").get<std::string>(), parse_state(t.at("initial")), parse_state(t.at("final")), 0};
        c.next_address = (c.final.pc - 4) & 0xFFFFFF;
        cases.push_back(std::move(c));
    }
    return true;
}

// ---- running ------------------------------------------------------------------

void write_word(uint32_t address, uint16_t w)
{
    test_bus_byte(address) = uint8_t(w >> 8);
    test_bus_byte(address + 1) = uint8_t(w);
}

void load_state(const State& s)
{
    Cpu68kState& cpu = globals->cpu;
    for (int i = 0; i < 8; i++) cpu.dar[i] = s.d[i];
    for (int i = 0; i < 7; i++) cpu.dar[8 + i] = s.a[i];
    // Enter the test's mode first so that set_sr does not swap stacks.
    cpu.flag_s = supervisor(s) ? 4 : 0;
    cpu.sp_save[0] = s.usp;
    cpu.sp_save[1] = s.ssp;
    cpu.dar[15] = stack_pointer(s);
    set_sr(globals, s.sr);
    cpu.int_level = 0;
    globals->cpu_tables.exception_cycles = 0;
    write_word(s.pc - 4, s.prefetch[0]);
    write_word(s.pc - 2, s.prefetch[1]);
    for (const auto& [a, v] : s.ram) test_bus_byte(a) = v;
    jump_to_address(globals, s.pc - 4);
}

void clear_memory(const Case& c)
{
    for (int i = 0; i < 4; i++) test_bus_byte(c.initial.pc - 4 + i) = 0;
    for (const auto& [a, v] : c.initial.ram) test_bus_byte(a) = 0;
    for (const auto& [a, v] : c.final.ram) test_bus_byte(a) = 0;
}

// Compares the machine with the expected final state; appends each difference.
void compare(const Case& c, std::vector<std::string>& diffs)
{
    const Cpu68kState& cpu = globals->cpu;
    char text[160];
    auto check = [&](const char* what, uint32_t got, uint32_t want) {
        if (got == want) return;
        std::snprintf(text, sizeof text, "%s: got %08X, want %08X", what, got, want);
        diffs.push_back(text);
    };
    for (int i = 0; i < 8; i++) check(register_names[i], cpu.dar[i], c.final.d[i]);
    for (int i = 0; i < 7; i++) check(register_names[8 + i], cpu.dar[8 + i], c.final.a[i]);
    bool s = cpu.flag_s == 4;
    check("usp", s ? cpu.sp_save[0] : cpu.dar[15], c.final.usp);
    check("ssp", s ? cpu.dar[15] : cpu.sp_save[1], c.final.ssp);
    check("sr", get_sr(globals), c.final.sr);
    check("next pc", pc_address(globals, cpu.pc) & 0xFFFFFF, c.next_address);
    for (const auto& [a, v] : c.final.ram) {
        uint8_t got = test_bus_byte(a);
        if (got == v) continue;
        std::snprintf(text, sizeof text, "byte %06X: got %02X, want %02X", a, got, v);
        diffs.push_back(text);
    }
}

struct Totals {
    int passed = 0, failed = 0, skipped = 0;
};

constexpr int deviation_count = int(sizeof deviations / sizeof deviations[0]);
int deviation_uses[deviation_count];   // tests each entry applied to, for -v

Totals run_file(const std::filesystem::path& path, bool verbose, bool& readable)
{
    Totals t;
    std::vector<Case> cases;
    readable = load_cases(path, cases);
    int shown = 0;
    for (Case& c : cases) {
        bool skip = false;
        for (int i = 0; i < deviation_count; i++) {
            const Deviation& d = deviations[i];
            if (!d.applies(c)) continue;
            deviation_uses[i]++;
            if (!d.mask) {
                skip = true;
                break;
            }
            d.mask(c);
        }
        if (skip) {
            t.skipped++;
            continue;
        }
        load_state(c.initial);
        m68k_execute(1);   // a budget below one instruction's cost runs exactly one
        std::vector<std::string> diffs;
        compare(c, diffs);
        clear_memory(c);
        if (diffs.empty()) {
            t.passed++;
            continue;
        }
        t.failed++;
        if (verbose && shown++ < 5) {
            std::fprintf(stderr, "  %s [%04X]:", c.name.c_str(), opcode(c));
            for (const std::string& d : diffs) std::fprintf(stderr, " %s;", d.c_str());
            std::fprintf(stderr, "\n");
        }
    }
    return t;
}

// A machine record with the 4 MiB test cartridge, the work RAM and the tables,
// reset once so that the opcode table is built.
bool machine_up(std::unique_ptr<Globals>& record, std::vector<uint16_t>& cart, std::vector<uint16_t>& ram,
                std::vector<uint8_t>& cycles, std::vector<M68kHandler>& handlers)
{
    record = std::make_unique<Globals>();
    globals = record.get();
    cart.assign(test_cart_size / 2, 0);
    ram.assign(0x8000, 0);
    cycles.assign(65536, 0);
    handlers.assign(65536, nullptr);
    globals->cpu.cart_rom = cart.data();
    globals->cpu.m68kRam = ram.data();
    globals->cart_size = test_cart_size;
    globals->m68k_cycles = cycles.data();
    globals->jump_table = handlers.data();
    if (!test_bus_init()) return false;
    init_shift_masks();
    m68k_reset();
    return globals->cpu_tables.table_built != 0;
}

}  // namespace

int main(int argc, char** argv)
{
    static const char usage[] =
        "usage: vorne-m68k-conformance [-v] PATH...\n"
        "  PATH  a vector file, or a folder of *.json vector files\n"
        "  -v    show the differences of the first failures of each file\n";
    bool verbose = false;
    std::vector<std::filesystem::path> files;
    int status = read_vector_paths(argc, argv, "vorne-m68k-conformance", usage, "-v", &verbose, &files);
    if (status >= 0) return status;
    std::unique_ptr<Globals> record;
    std::vector<uint16_t> cart, ram;
    std::vector<uint8_t> cycles;
    std::vector<M68kHandler> handlers;
    if (!machine_up(record, cart, ram, cycles, handlers)) {
        std::fprintf(stderr, "vorne-m68k-conformance: the 68000 could not be set up\n");
        return 2;
    }
    Totals all;
    bool unreadable = false;
    for (const auto& f : files) {
        bool readable = true;
        Totals t = run_file(f, verbose, readable);
        if (!readable) {
            std::printf("%s: cannot be read\n", f.filename().c_str());
            unreadable = true;
            continue;
        }
        std::printf("%s: %d passed, %d failed, %d skipped\n", f.filename().c_str(), t.passed, t.failed, t.skipped);
        all.passed += t.passed;
        all.failed += t.failed;
        all.skipped += t.skipped;
    }
    test_bus_free();
    globals = nullptr;
    if (verbose)
        for (int i = 0; i < deviation_count; i++)
            std::fprintf(stderr, "%6d %s: %s\n", deviation_uses[i], deviations[i].mask ? "masked" : "skipped", deviations[i].rule);
    std::printf("%d passed, %d failed, %d skipped\n", all.passed, all.failed, all.skipped);
    return (all.failed || unreadable) ? 1 : 0;
}
