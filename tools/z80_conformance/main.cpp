// vorne-z80-conformance PATH...: runs the single-instruction vectors (files,
// or folders of *.json) on the real interpreter over the flat test bus. One
// line per file, then "N passed, N failed, N skipped"; exits non-zero when a
// test fails or a file cannot be read.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>
#include "machine/globals.h"
#include "tools/z80_conformance/rules.h"
#include "tools/z80_conformance/test_bus.h"
#include "tools/vector_paths.h"
#include "z80/z80.h"

// The harness's machine: only the Z80 state and its RAM pointer are used.
static Globals harness_machine;
// The interpreter and the test code share this one object: run_case passes the pointer to z80_run
// and reads the Z80 state back through it.
Globals* globals = &harness_machine;

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr uint8_t halt_opcode = 0x76;
constexpr int failures_shown_per_file = 3;

// Serves both as one file's count and as the grand total; the initialisers matter because both are
// declared without a value.
struct Totals {
    long passed = 0, failed = 0, skipped = 0;
};

// Flags are taken over in the real chip's layout; load_registers and build_expectation convert
// them later.
Regs regs_from(const json& s)
{
    Regs r{};
    r.a = s.at("a");
    r.f = s.at("f");
    r.b = s.at("b");
    r.c = s.at("c");
    r.d = s.at("d");
    r.e = s.at("e");
    r.h = s.at("h");
    r.l = s.at("l");
    r.ix = s.at("ix");
    r.iy = s.at("iy");
    r.sp = s.at("sp");
    r.pc = s.at("pc");
    // The alternate AF comes as one word, unlike the main A and F: 0x1234 gives a2 = 0x12 and f2 =
    // 0x34.
    uint16_t af2 = s.at("af_");
    r.a2 = uint8_t(af2 >> 8);
    r.f2 = uint8_t(af2);
    r.bc2 = s.at("bc_");
    r.de2 = s.at("de_");
    r.hl2 = s.at("hl_");
    r.i = s.at("i");
    r.r = s.at("r");
    r.im = s.at("im");
    r.iff1 = s.at("iff1");
    r.iff2 = s.at("iff2");
    return r;
}

// Each ram entry is an [address, value] pair; if an address is listed twice, the later value
// stands.
ByteMap memory_from(const json& s)
{
    ByteMap m;
    for (const json& entry : s.at("ram")) m[uint16_t(entry.at(0))] = uint8_t(entry.at(1));
    return m;
}

void load_registers(Z80State& z, const Regs& r)
{
    z.BC = uint16_t(r.b << 8 | r.c);
    z.DE = uint16_t(r.d << 8 | r.e);
    z.HL = uint16_t(r.h << 8 | r.l);
    z.A = r.a;
    // Real Z is bit 6 and moves to bit 7, so 0x41 (Z and C) is loaded as 0x81; the other real
    // flags are lost here.
    z.F = model_flags(r.f);
    z.IX = r.ix;
    z.IY = r.iy;
    z.BC2 = r.bc2;
    z.DE2 = r.de2;
    z.HL2 = r.hl2;
    z.A2 = r.a2;
    z.F2 = model_flags(r.f2);
    z.SP = r.sp;
    z.PC = r.pc;
    z.IFF1 = r.iff1;
    z.IFF2 = r.iff2;
    z.IM = r.im;
    z.I = r.i;
    z.R = r.r;
    // The vectors have no value for this, and the rules skip DAA; zero keeps one case from leaking
    // into the next.
    z.daa_ref = 0;
    z.z80_irq_line = 0;
}

// Appends nothing on a match, so an empty string at the end means a pass. The width of two is a
// minimum: 16-bit values print all their digits.
void compare(std::string& out, const char* name, unsigned got, unsigned want)
{
    if (got == want) return;
    char text[64];
    std::snprintf(text, sizeof text, " %s=%02X(want %02X)", name, got, want);
    out += text;
}

// The differences between the machine after the run and the expectation; empty when none.
std::string differences(const Case& c, const Z80State& z, const uint8_t* expected_ram)
{
    const Regs& e = c.expected;
    std::string out;
    compare(out, "A", z.A, e.a);
    compare(out, "F", z.F, e.f);
    compare(out, "BC", z.BC, unsigned(e.b << 8 | e.c));
    compare(out, "DE", z.DE, unsigned(e.d << 8 | e.e));
    compare(out, "HL", z.HL, unsigned(e.h << 8 | e.l));
    compare(out, "IX", z.IX, e.ix);
    compare(out, "IY", z.IY, e.iy);
    compare(out, "SP", z.SP, e.sp);
    compare(out, "PC", z.PC, e.pc);
    compare(out, "BC'", z.BC2, e.bc2);
    compare(out, "DE'", z.DE2, e.de2);
    compare(out, "HL'", z.HL2, e.hl2);
    compare(out, "A'", z.A2, e.a2);
    compare(out, "F'", z.F2, e.f2);
    compare(out, "I", z.I, e.i);
    compare(out, "R", z.R, e.r);
    compare(out, "IM", z.IM, e.im);
    compare(out, "IFF1", z.IFF1, e.iff1);
    compare(out, "IFF2", z.IFF2, e.iff2);
    char text[64];
    for (const auto& [address, value] : c.expected_memory) {
        if (test_byte(address) == value) continue;
        std::snprintf(text, sizeof text, " [%04X]=%02X(want %02X)", address, test_byte(address), value);
        out += text;
    }
    // Nothing else changed: the RAM as a whole, and no bus write outside the listed bytes.
    for (int i = 0; i < 0x2000; i++) {
        // Catches stray writes to RAM, which never enter the write log because it holds only
        // addresses from 0x4000 up. Reporting stops at the first difference.
        if (test_bus.memory[i] == expected_ram[i]) continue;
        std::snprintf(text, sizeof text, " RAM[%04X]=%02X(want %02X)", i, test_bus.memory[i], expected_ram[i]);
        out += text;
        break;
    }
    // write_count goes on counting past the 64 slots of the array, so it must be capped before it
    // is used as an index.
    int kept = std::min(test_bus.write_count, test_bus_max_writes);
    for (int i = 0; i < kept; i++) {
        uint16_t address = test_bus.writes[i];
        // A listed address had its value checked above. An unlisted one is reported even if the
        // write left the byte as it was.
        if (c.expected_memory.count(address)) continue;
        std::snprintf(text, sizeof text, " unlisted write [%04X]", address);
        out += text;
        break;
    }
    return out;
}

// Runs one vector; returns 1 passed, 0 failed (with a message), -1 skipped.
int run_case(const json& test, const Form& form, std::string* message)
{
    Case c{};
    c.form = form;
    c.initial = regs_from(test.at("initial"));
    c.initial_memory = memory_from(test.at("initial"));
    c.real_final = regs_from(test.at("final"));
    c.expected_memory = memory_from(test.at("final"));
    const char* rule = nullptr;
    // Returns before the bus is touched, so a skipped case needs no clean-up.
    if (!build_expectation(c, &rule)) return -1;

    for (const auto& [address, value] : c.initial_memory) test_byte(address) = value;
    // The free instructions (EXX, INC IX, DEC IX, a dropped prefix) leave a
    // budget of 1 unspent; a HALT at the expected next address ends the run
    // there at no cost, as it would on the machine.
    bool sentinel = !c.initial_memory.count(c.expected.pc) && !c.expected_memory.count(c.expected.pc);
    if (sentinel) {
        uint16_t at = c.expected.pc;
        for (const auto& entry : c.expected_memory) {
            // The HALT must not land on a listed byte through the RAM's second copy: with a next
            // address of 0x2005 and a listed 0x0005, both are RAM byte 5, and planting it would
            // overwrite the vector's data.
            if (entry.first < 0x4000 && at < 0x4000 && (entry.first & 0x1FFF) == (at & 0x1FFF)) sentinel = false;
        }
    }
    if (sentinel) {
        test_byte(c.expected.pc) = halt_opcode;
        // Listed as expected too, so that the HALT is not reported as a difference and is cleared
        // with the other bytes afterwards.
        c.expected_memory[c.expected.pc] = halt_opcode;
    }

    static uint8_t expected_ram[0x2000];
    std::memset(expected_ram, 0, sizeof expected_ram);
    // The order matters: where both maps list an address, the final value must overwrite the
    // initial one. Bytes in neither map are expected to stay zero.
    for (const ByteMap* m : {&c.initial_memory, &c.expected_memory}) {
        for (const auto& [address, value] : *m) {
            if (address < 0x4000) expected_ram[address & 0x1FFF] = value;
        }
    }

    // The set-up above stores through test_byte, which logs nothing, so from here the log holds
    // only the instruction's own writes.
    test_bus.write_count = 0;
    Z80State& z = globals->z80;
    load_registers(z, c.initial);
    z80_run(1, globals);

    *message = differences(c, z, expected_ram);

    // Leave the bus as zeros for the next case.
    std::memset(test_bus.memory, 0, 0x2000);
    // The memset covers just the 8 KiB RAM; listed bytes from 0x4000 up are cleared one by one,
    // which avoids wiping 64 KiB per case. The message must be built before this point.
    for (const ByteMap* m : {&c.initial_memory, &c.expected_memory}) {
        for (const auto& entry : *m) test_byte(entry.first) = 0;
    }
    for (int i = 0; i < std::min(test_bus.write_count, test_bus_max_writes); i++) test_byte(test_bus.writes[i]) = 0;
    // Past 64 writes some addresses were not kept, so only a full wipe is sure to reach them.
    if (test_bus.write_count > test_bus_max_writes) std::memset(test_bus.memory, 0, sizeof test_bus.memory);
    return message->empty() ? 1 : 0;
}

// The result tells whether the file could be used, not whether its tests passed; failures are
// passed on through totals, which stays unchanged when false is returned.
bool run_file(const fs::path& path, Totals& totals)
{
    std::string file = path.filename().string();
    Form form{};
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        std::printf("%s: cannot read\n", file.c_str());
        return false;
    }
    // The name without its extension selects the instruction: "dd 09.json" gives prefix 0xDD and
    // opcode 0x09 on the index page.
    if (!parse_form(path.stem().string(), &form)) {
        std::printf("%s: cannot tell the instruction from the name\n", file.c_str());
        return false;
    }
    std::ifstream in(path);
    // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
    // test catches.
    json tests = json::parse(in, nullptr, false);
    if (!in || tests.is_discarded() || !tests.is_array()) {
        std::printf("%s: cannot read\n", file.c_str());
        return false;
    }
    Totals here;
    int shown = 0;
    for (const json& test : tests) {
        std::string message;
        int result = run_case(test, form, &message);
        if (result > 0) {
            here.passed++;
        } else if (result < 0) {
            here.skipped++;
        } else {
            here.failed++;
            // Limits only the printed messages; failures beyond the third are still counted.
            if (shown++ < failures_shown_per_file) {
                std::printf("  %s:%s\n", test.value("name", "?").c_str(), message.c_str());
            }
        }
    }
    std::printf("%s: %ld passed, %ld failed, %ld skipped\n", file.c_str(), here.passed, here.failed, here.skipped);
    totals.passed += here.passed;
    totals.failed += here.failed;
    totals.skipped += here.skipped;
    return true;
}

}   // namespace

int main(int argc, char** argv)
{
    static const char usage[] =
        "usage: vorne-z80-conformance PATH...\n"
        "  PATH  a vector file, or a folder of *.json vector files\n";
    std::vector<fs::path> files;
    // This harness has no flag of its own, so both flag arguments are null; a status of -1 means
    // go on.
    int status = read_vector_paths(argc, argv, "vorne-z80-conformance", usage, nullptr, nullptr, &files);
    if (status >= 0) return status;
    // Must be set before the first run: the interpreter reaches its RAM through this pointer, and
    // test_byte must see the same bytes.
    harness_machine.z80Ram = test_bus.memory;
    Totals totals;
    bool readable = true;
    // run_file stands left of the && so that the remaining files still run after one could not be
    // read.
    for (const fs::path& f : files) readable = run_file(f, totals) && readable;
    std::printf("%ld passed, %ld failed, %ld skipped\n", totals.passed, totals.failed, totals.skipped);
    // An unreadable file outranks failed tests: the status is 2 even when there are failures as
    // well.
    if (!readable) return 2;
    return totals.failed ? 1 : 0;
}
