// vorne-bench m68k: a fixed program of mixed 68000 instructions (moves in
// several modes, arithmetic, a compare and branch, a DBF loop, MOVEM, a
// subroutine in the cartridge and one in work RAM) runs for N instructions in
// the per-line slices the frame scheduler uses.
#include <chrono>
#include <cstring>
#include <initializer_list>
#include "host/app.h"
#include "host/memory.h"
#include "machine/globals.h"
#include "tools/bench/bench.h"

namespace {

void put_words(Globals* g, uint32_t address, std::initializer_list<uint16_t> words)
{
    for (uint16_t w : words) {
        uint16_t* slot = address >= 0xE00000 ? &g->cpu.m68kRam[(address & 0xFFFF) >> 1] : &g->cpu.cart_rom[address >> 1];
        *slot = w;
        address += 2;
    }
}

void load_program(Globals* g)
{
    put_words(g, 0x000000, {0x00FF, 0xF000, 0x0000, 0x0200});   // SSP, PC
    put_words(g, 0x000200, {
        0x41F9, 0x00FF, 0x0000,   // 200 LEA $FF0000,A0
        0x7E00,                   // 206 MOVEQ #0,D7
        0x700F,                   // 208 outer: MOVEQ #15,D0
        0x43FA, 0x003A,           // 20A LEA table(PC),A1
        0x3219,                   // 20E inner: MOVE.w (A1)+,D1
        0xD441,                   // 210 ADD.w D1,D2
        0x20C2,                   // 212 MOVE.l D2,(A0)+
        0xB47C, 0x1000,           // 214 CMP.w #$1000,D2
        0x6D02,                   // 218 BLT.s skip
        0x9441,                   // 21A SUB.w D1,D2
        0x51C8, 0xFFF0,           // 21C skip: DBF D0,inner
        0x41F9, 0x00FF, 0x0000,   // 220 LEA $FF0000,A0
        0x48E7, 0xF000,           // 226 MOVEM.l D0-D3,-(A7)
        0x6100, 0x0010,           // 22A BSR.w sub
        0x4CDF, 0x000F,           // 22E MOVEM.l (A7)+,D0-D3
        0x5287,                   // 232 ADDQ.l #1,D7
        0x4EB9, 0x00FF, 0x8000,   // 234 JSR $FF8000
        0x60CC,                   // 23A BRA.s outer
        0x3628, 0x0004,           // 23C sub: MOVE.w 4(A0),D3
        0xD883,                   // 240 ADD.l D3,D4
        0xE34B,                   // 242 LSL.w #1,D3
        0x4E75,                   // 244 RTS
        // 246 table
        0x0011, 0x0222, 0x0033, 0x0444, 0x0055, 0x0666, 0x0077, 0x0888,
        0x0099, 0x0AAA, 0x00BB, 0x0CCC, 0x00DD, 0x0EEE, 0x00FF, 0x0101,
    });
    put_words(g, 0xFF8000, {
        0x2A10,           // MOVE.l (A0),D5
        0x0645, 0x0003,   // ADDI.w #3,D5
        0x3145, 0x0002,   // MOVE.w D5,2(A0)
        0x4E75,           // RTS
    });
}

bool machine_up()
{
    static AppState state;
    std::memset(&state, 0, sizeof(state));
    app = &state;
    if (!mem_table_init()) return false;
    mem_table_grow(512);
    globals = static_cast<Globals*>(mem_alloc_large(sizeof(Globals)));
    if (!globals) return false;
    std::memset(globals, 0, sizeof(Globals));
    if (!globals_init()) return false;
    Globals* g = globals;
    g->cart_size = cart_default_size;
    g->cpu.cart_rom = static_cast<uint16_t*>(mem_alloc_large(uint32_t(g->cart_size)));
    if (!g->cpu.cart_rom) return false;
    std::memset(g->cpu.cart_rom, 0, size_t(g->cart_size));
    std::memset(g->cpu.m68kRam, 0, 0x10000);
    load_program(g);
    m68k_reset();
    return g->cpu_tables.table_built != 0;
}

}

int bench_m68k(int argc, char** argv)
{
    int64_t count = bench_count(argc, argv, 50'000'000);
    if (!machine_up()) {
        std::fprintf(stderr, "vorne-bench m68k: machine set-up failed\n");
        return 1;
    }
    // A line's budget of 487 runs 49 instructions.
    constexpr int32_t line_budget = 487;
    constexpr int64_t per_line = 49;
    int64_t lines = (count + per_line - 1) / per_line;
    auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < lines; i++) m68k_execute(line_budget);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("m68k: D7 = %u outer loops\n", globals->cpu.dar[7]);
    bench_report("m68k", lines * per_line, "instructions", seconds);
    mem_free_all();
    return 0;
}
