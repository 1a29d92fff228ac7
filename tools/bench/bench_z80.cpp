// vorne-bench z80 [--count N]: N emulated Z80 instructions of a mixed sound
// driver-like loop (loads, arithmetic, a DJNZ loop, a block copy, calls),
// run in the scheduler's slices of 80 units from Z80 RAM.
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>
#include "machine/globals.h"
#include "machine/scheduler.h"
#include "tools/bench/bench.h"
#include "z80/z80.h"

namespace {

constexpr uint16_t loop_start = 0x0003;

// clang-format off
const uint8_t program[] = {
    0x31, 0x00, 0x1F,         // 0000 LD SP,0x1F00
    0x06, 0x10,               // 0003 loop: LD B,16
    0x21, 0x00, 0x10,         // 0005 LD HL,0x1000
    0x0E, 0x03,               // 0008 LD C,3
    0x7E,                     // 000A inner: LD A,(HL)
    0x80,                     // 000B ADD A,B
    0xA9,                     // 000C XOR C
    0x77,                     // 000D LD (HL),A
    0x23,                     // 000E INC HL
    0xCB, 0x3F,               // 000F SRL A
    0x5F,                     // 0011 LD E,A
    0x10, 0xF6,               // 0012 DJNZ inner
    0x21, 0x00, 0x10,         // 0014 LD HL,0x1000
    0x11, 0x00, 0x14,         // 0017 LD DE,0x1400
    0x01, 0x08, 0x00,         // 001A LD BC,8
    0xED, 0xB0,               // 001D LDIR
    0xCD, 0x25, 0x00,         // 001F CALL sub
    0xC3, 0x03, 0x00,         // 0022 JP loop
    0xC5,                     // 0025 sub: PUSH BC
    0x3A, 0x00, 0x14,         // 0026 LD A,(0x1400)
    0xD6, 0x03,               // 0029 SUB 3
    0x28, 0x01,               // 002B JR Z,+1
    0x3C,                     // 002D INC A
    0x32, 0x01, 0x14,         // 002E LD (0x1401),A
    0xC1,                     // 0031 POP BC
    0xC9,                     // 0032 RET
};
// clang-format on

struct BenchMachine {
    std::unique_ptr<Globals> machine = std::make_unique<Globals>();
    std::vector<uint8_t> z80_ram = std::vector<uint8_t>(0x2000);

    BenchMachine()
    {
        globals = machine.get();
        machine->z80Ram = z80_ram.data();
        std::memcpy(z80_ram.data(), program, sizeof program);
        z80_reset();
    }
    ~BenchMachine() { globals = nullptr; }
};

}   // namespace

int bench_z80(int argc, char** argv)
{
    int64_t count = bench_count(argc, argv, 20000000);
    BenchMachine bench;
    Globals* g = bench.machine.get();

    // One pass of the loop, one instruction at a time (no instruction of the
    // program is free, so a budget of 1 runs exactly one), gives the
    // instructions and units per pass.
    z80_run(100, g);   // up to the loop's first pass: LD SP and onwards
    while (g->z80.PC != loop_start) z80_run(1, g);
    int64_t pass_instructions = 0, pass_units = 0;
    do {
        pass_units += 1 - z80_run(1, g);
        pass_instructions++;
    } while (g->z80.PC != loop_start);

    int64_t units = count * pass_units / pass_instructions;
    auto start = std::chrono::steady_clock::now();
    for (int64_t left = units; left > 0;) left -= z80_line_budget - z80_run(z80_line_budget, g);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("one pass: %lld instructions, %lld units\n", static_cast<long long>(pass_instructions),
                static_cast<long long>(pass_units));
    bench_report("z80", count, "instructions", seconds);
    return 0;
}
