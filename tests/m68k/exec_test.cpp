// The 68000's state, fast paths, execution loop and reset.
#include "tests/m68k/cpu_fixture.h"

namespace {

using ExecTest = CpuTest;

TEST_F(ExecTest, BudgetRunsWholeInstructionsAtTenCyclesEach)
{
    struct Case {
        int32_t budget;
        uint32_t instructions;
    };
    const Case cases[] = {{0, 1}, {-30, 1}, {10, 1}, {11, 2}, {16, 2}, {487, 49}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.budget);
        for (uint32_t i = 0; i < 64; i++) put_word(program_start + 2 * i, 0x4E71);   // NOP
        jump_to_address(g, program_start);
        m68k_execute(c.budget);
        EXPECT_EQ(pc_now(), program_start + 2 * c.instructions);
    }
}

TEST_F(ExecTest, ResetTakesStackAndProgramCounterFromTheImageOnly)
{
    for (int i = 0; i < 7; i++) d(i) = 0x1000 + i;
    a(3) = 0xABCD;
    put_long(0, 0x00FFF000);
    put_long(4, 0x00000400);
    g->cpu.int_mask = 0;
    g->cpu_tables.exception_cycles = -70;
    // A rebuilt table would give this entry its NOP handler back.
    g->jump_table[0x4E71] = &m68k_illegal;
    m68k_reset();
    EXPECT_EQ(a(7), 0x00FFF000u);
    EXPECT_EQ(pc_now(), 0x400u);
    EXPECT_EQ(g->cpu.pc, g->cpu.cart_rom + 0x200);
    EXPECT_EQ(g->cpu.flag_s, 4u);
    EXPECT_EQ(g->cpu.int_mask, 0x700u);
    EXPECT_EQ(g->cpu_tables.exception_cycles, 0);
    EXPECT_EQ(d(6), 0x1006u);
    EXPECT_EQ(a(3), 0xABCDu);
    // The table is built once: a second reset leaves it as it was.
    EXPECT_EQ(g->jump_table[0x4E71], &m68k_illegal);
}

TEST_F(ExecTest, JumpTargetsMapToRamFromRegionTwoUpAndToTheCartridgeBelow)
{
    struct Case {
        uint32_t address;
        bool ram;
        uint32_t offset;   // bytes into the block
    };
    const Case cases[] = {
        {0xFF1234, true, 0x1234}, {0xE01234, true, 0x1234}, {0x401234, true, 0x1234},
        {0x012344, false, 0x12344}, {0x7F012344, false, 0x12344},   // the top byte is not on the bus
        {0x012345, false, 0x12344},   // an odd program address runs from the even one below
        {0x080010, false, 0x10},      // above the 512 KiB image the image repeats
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        jump_to_address(g, c.address);
        const uint16_t* base = c.ram ? g->cpu.m68kRam : g->cpu.cart_rom;
        EXPECT_EQ(g->cpu.pc, base + c.offset / 2);
    }
}

TEST_F(ExecTest, PcAddressGivesWorkRamAddressesForRamCode)
{
    EXPECT_EQ(pc_address(g, g->cpu.m68kRam + 0x1234 / 2), 0xFF1234u);
    EXPECT_EQ(pc_address(g, g->cpu.m68kRam + 0x7FFF), 0xFFFFFEu);
    EXPECT_EQ(pc_address(g, g->cpu.cart_rom + 0x100), 0x200u);
}

TEST_F(ExecTest, StatusRegisterHoldsOnlyItsDefinedBits)
{
    struct Case {
        uint32_t written, read;
    };
    const Case cases[] = {{0x2715, 0x2715}, {0xFFFF, 0xA71F}, {0x0000, 0x0000}, {0x8010, 0x8010}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        set_sr(g, c.written);
        EXPECT_EQ(get_sr(g), c.read);
    }
    set_sr(g, 0x271F);
    set_ccr(g, 0x04);
    EXPECT_EQ(get_sr(g), 0x2704u);   // Z alone; N, V, C, X cleared
    EXPECT_EQ(g->cpu.flag_not_z, 0u);
}

TEST_F(ExecTest, SupervisorFlagSwapsTheStackPointers)
{
    a(7) = 0xFFF000;                 // SSP, live in supervisor mode
    g->cpu.sp_save[0] = 0xFFE000;    // USP
    set_s_flag(g, 0);
    EXPECT_EQ(g->cpu.sp_save[1], 0xFFF000u);
    EXPECT_EQ(a(7), 0xFFE000u);
    a(7) = 0xFFE100;
    set_s_flag(g, 4);
    EXPECT_EQ(g->cpu.sp_save[0], 0xFFE100u);
    EXPECT_EQ(a(7), 0xFFF000u);
    // set_sr swaps too.
    set_sr(g, 0x0000);
    EXPECT_EQ(a(7), 0xFFE100u);
}

TEST_F(ExecTest, FastReadsUseHostWordOrderAndWrapInRam)
{
    put_long(0x1000, 0x11223344);
    EXPECT_EQ(fast_read8(g, 0x1000), 0x11u);
    EXPECT_EQ(fast_read8(g, 0x1003), 0x44u);
    EXPECT_EQ(fast_read16(g, 0x1002), 0x3344u);
    EXPECT_EQ(fast_read32(g, 0x1000), 0x11223344u);
    // Above the image the cartridge repeats; the top address byte is ignored.
    EXPECT_EQ(fast_read32(g, 0x081000), 0x11223344u);
    EXPECT_EQ(fast_read16(g, 0xAB001002), 0x3344u);
    // A long at the last word of RAM takes its low word from offset 0.
    put_word(0xFFFFFE, 0xAAAA);
    put_word(0xFF0000, 0xBBBB);
    EXPECT_EQ(fast_read32(g, 0xFFFFFE), 0xAAAABBBBu);
    EXPECT_EQ(fast_read16(g, 0xE0FFFE), 0xAAAAu);   // RAM mirrors every 64 KiB
    // A word at an odd address is the word at the even address below.
    EXPECT_EQ(fast_read16(g, 0x1001), 0x1122u);
    // The last long of the image is read in full, the next one repeats the start.
    put_long(0x7FFFC, 0xCAFEF00D);
    EXPECT_EQ(fast_read32(g, 0x7FFFC), 0xCAFEF00Du);
    EXPECT_EQ(fast_read32(g, 0x7FFFE), 0xF00D0000u | word_at(0));
}

TEST_F(ExecTest, ShiftMasksHoldTheTopBitsOfEachWidth)
{
    const Cpu68kTables& t = g->cpu_tables;
    EXPECT_EQ(t.shift_mask32[20], 0xFFFFF000u);
    EXPECT_EQ(t.shift_mask32[32], 0xFFFFFFFFu);
    EXPECT_EQ(t.shift_mask32[64], 0xFFFFFFFFu);
    EXPECT_EQ(t.shift_mask32[0], 0u);
    EXPECT_EQ(t.shift_mask32[1], 0x80000000u);
    EXPECT_EQ(t.shift_mask16[3], 0xE000u);
    EXPECT_EQ(t.shift_mask16[16], 0xFFFFu);
    EXPECT_EQ(t.shift_mask16[40], 0xFFFFu);
    EXPECT_EQ(t.shift_mask8[0], 0x00u);
    EXPECT_EQ(t.shift_mask8[7], 0xFEu);
    EXPECT_EQ(t.shift_mask8[8], 0xFFu);
}

// An instruction in the last words of work RAM: its words past the block come
// from address 0x000000 onward, as the 24-bit bus wraps; nothing is read
// outside the RAM block.
TEST_F(ExecTest, InstructionAtTheEndOfRamFetchesAcrossTheWrap)
{
    put_word(0x000000, 0x5678);   // the low word of the immediate, at address 0
    program(0xFFFFFC, {0x203C, 0x1234});   // MOVE.l #$1234xxxx,D0
    run();
    EXPECT_EQ(d(0), 0x12345678u);
    EXPECT_EQ(pc_now(), 0x000002u);

    // One that still fits continues after the block in the cartridge.
    put_word(0x000000, 0x4E71);
    program(0xFFFFFA, {0x203C, 0xAAAA, 0x5555});
    run(2);
    EXPECT_EQ(d(0), 0xAAAA5555u);
    EXPECT_EQ(pc_now(), 0x000002u);
}

TEST_F(ExecTest, ProgramRunningPastTheImageContinuesAtItsStart)
{
    put_word(0x000000, 0x7005);   // MOVEQ #5,D0
    program(0x7FFFE, {0x4E71});
    run(2);
    EXPECT_EQ(d(0), 5u);
    EXPECT_EQ(pc_now(), 0x000002u);
}

TEST_F(ExecTest, BranchBelowTheStartOfRamLandsInItsMirror)
{
    put_word(0xFFFFFC, 0x7207);   // MOVEQ #7,D1
    program(0xFF0002, {0x60F8});   // BRA.s -8 from 0xFF0004: 0xFEFFFC
    run(2);
    EXPECT_EQ(d(1), 7u);
    EXPECT_EQ(pc_now(), 0xFFFFFEu);
}

// Code in the last stretch of a block runs from a copy of its words. A store
// into words ahead of pc must still be seen when they are fetched, whether the
// stretch was entered at the start of a run or by a jump in the middle of one.
TEST_F(ExecTest, StoreAheadOfPcNearTheEndOfRamIsFetched)
{
    struct Case {
        const char* how;
        uint32_t start;   // where pc is when the run begins
        int steps;
    };
    const Case cases[] = {
        {"run begins there", 0xFFFFE0, 7},
        {"jump in the middle of a run", 0xFF2000, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        d(0) = 0;
        program(0xFF2000, {0x4EF8, 0xFFE0});   // JMP ($FFE0).w
        // MOVE.w #$7005,($FFF0).w; five NOPs; then MOVEQ #3,D0 until overwritten.
        program(0xFFFFE0, {0x31FC, 0x7005, 0xFFF0, 0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x7003});
        jump_to_address(g, c.start);
        run(c.steps);
        EXPECT_EQ(d(0), 5u);   // the stored MOVEQ #5,D0 ran, not the old #3
        EXPECT_EQ(word_at(0xFFFFF0), 0x7005u);
        EXPECT_EQ(pc_now(), 0xFFFFF2u);
    }
}

// However a run ends near the end of a block, pc is left in the block itself
// (the copy of program words lives only while instructions run), at the
// address the program reached.
TEST_F(ExecTest, PcEndsEachRunInItsBlock)
{
    struct Case {
        uint32_t start;
        int steps;
        uint32_t end;
        bool ram;
    };
    const Case cases[] = {
        {0xFFFFF8, 2, 0xFFFFFC, true},    // in the last words of work RAM
        {0xFFFFF8, 4, 0x000000, false},   // past its end, into the cartridge
        {0x07FFF8, 3, 0x07FFFE, false},   // in the last words of the image
        {0x07FFF8, 5, 0x000002, false},   // past the image, at its start again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start + c.steps);
        for (uint32_t a = 0; a < 8; a += 2) put_word(c.start + a, 0x4E71);
        put_word(0x000000, 0x4E71);
        jump_to_address(g, c.start);
        run(c.steps);
        EXPECT_EQ(pc_now(), c.end);
        EXPECT_EQ(g->cpu.pc_base, c.ram ? g->cpu.m68kRam : g->cpu.cart_rom);
        EXPECT_GE(g->cpu.pc, g->cpu.pc_base);
        EXPECT_LT(g->cpu.pc, g->cpu.pc_base + (c.ram ? 0x10000 : g->cart_size) / 2);
    }
}

// A forward branch into the last stretch of RAM, to an instruction whose
// immediate runs past the end: its last word comes from address 0.
TEST_F(ExecTest, BranchIntoTheLastWordsOfRamFetchesAcrossTheWrap)
{
    put_word(0x000000, 0x5678);
    program(0xFFFFFC, {0x203C, 0x1234});   // MOVE.l #$1234xxxx,D0
    program(0xFFFF00, {0x6000, 0x00FA});   // BRA.w to $FFFFFC
    run(2);
    EXPECT_EQ(d(0), 0x12345678u);
    EXPECT_EQ(pc_now(), 0x000002u);
}

// The bounds of the direct image reads follow the image size even when it
// changes between runs: above a smaller image its start is read again, and a
// long that straddles its end takes its second word from there.
TEST_F(ExecTest, ReadsAboveASmallerImageSeeItsStartAgain)
{
    struct Case {
        uint16_t opcode;
        uint16_t address;
        uint32_t expected;
    };
    const Case cases[] = {
        {0x3038, 0x1002, 0xF000u},       // MOVE.w: the word at 2 (the low half of the stack vector)
        {0x1038, 0x1001, 0xFFu},         // MOVE.b: the byte at 1
        {0x2038, 0x0FFE, 0x123400FFu},   // MOVE.l: the last word, then the word at 0
        {0x3038, 0x0FFE, 0x1234u},       // below the bound the image itself
    };
    put_word(0x0FFE, 0x1234);
    g->cart_size = 0x1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        d(0) = 0;
        program({c.opcode, c.address});
        run();
        EXPECT_EQ(d(0), c.expected);
    }
}

TEST_F(ExecTest, WithoutATableNothingRuns)
{
    program({0x7005});
    g->cpu_tables.table_built = 0;
    m68k_execute(100);
    EXPECT_EQ(d(0), 0u);
    EXPECT_EQ(pc_now(), program_start);
}

TEST_F(ExecTest, TableListFailureIsReportedAndLeavesTheTableUnbuilt)
{
    dev_messages_clear();
    g->cpu_tables.table_built = 0;
    dev_heap_fail_at(1);
    m68k_reset();
    EXPECT_EQ(g->cpu_tables.table_built, 0u);
    EXPECT_EQ(message_texts(), std::vector<std::string>{"Failed to initialize: temp m68k_table"});
}

}
