// Exception entry, interrupt requests and masking, and the SR writers that
// take a pending interrupt.
#include "machine/bus.h"
#include "tests/m68k/cpu_fixture.h"

namespace {

class ExceptionTest : public CpuTest {
protected:
    static constexpr uint32_t stack = 0xFFF000;

    void SetUp() override
    {
        CpuTest::SetUp();
        a(7) = stack;
        // Every vector points at its own handler address: 0x1000 + 0x10 * n.
        for (int n = 2; n < 64; n++) put_long(4 * n, 0x1000 + 0x10 * n);
        for (uint32_t h = 0x1000; h < 0x1400; h += 2) put_word(h, 0x4E71);
    }

    static uint32_t handler_of(int vector) { return 0x1000 + 0x10 * vector; }

    // The short frame at A7: SR, then the PC long.
    void expect_frame(uint32_t sr, uint32_t pc, uint32_t sp = stack - 6)
    {
        EXPECT_EQ(a(7), sp);
        EXPECT_EQ(word_at(sp), sr);
        EXPECT_EQ(long_at(sp + 2), pc);
    }
};

TEST_F(ExceptionTest, UnmaskedRequestIsTakenAtOnceThroughItsAutovector)
{
    program({0x4E71, 0x4E71});
    run();
    set_sr(g, 0x2300);
    m68k_set_irq(6);
    expect_frame(0x2300, program_start + 2);
    EXPECT_EQ(g->cpu.int_mask, 0x600u);
    EXPECT_EQ(pc_now(), handler_of(30));   // long at 0x78
    EXPECT_EQ(g->cpu.int_level, 0u);
}

TEST_F(ExceptionTest, OnlyATakenInterruptIsAcknowledgedAtTheVdp)
{
    struct Case {
        int level;
        uint32_t sr;
        bool taken;
    };
    const Case cases[] = {{6, 0x2300, true}, {4, 0x2300, true}, {6, 0x2700, false}, {4, 0x2400, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        a(7) = stack;
        g->vdp.vint_pending = 1;
        g->vdp.hint_pending = 1;
        g->vdp.vdp_status = 0x0080;
        program({0x4E71});
        set_sr(g, c.sr);
        g->cpu.int_level = 0;
        m68k_set_irq(c.level);
        EXPECT_EQ(a(7), c.taken ? stack - 6 : stack);
        // The VDP clears the pending flag of the level it is acknowledged with.
        uint32_t still_pending = c.level == 6 ? g->vdp.vint_pending : g->vdp.hint_pending;
        EXPECT_EQ(still_pending, c.taken ? 0u : 1u);
    }
}

TEST_F(ExceptionTest, MaskedRequestWaitsAndTheLatestLevelReplacesIt)
{
    program({0x46FC, 0x2300});   // MOVE #$2300,SR
    set_sr(g, 0x2700);
    m68k_set_irq(4);
    EXPECT_EQ(g->cpu.int_level, 0x400u);
    EXPECT_EQ(a(7), stack);
    m68k_set_irq(6);
    EXPECT_EQ(g->cpu.int_level, 0x600u);
    run();
    // Level 6 is taken by the SR write, with the frame holding the new SR.
    expect_frame(0x2300, program_start + 4);
    EXPECT_EQ(pc_now(), handler_of(30));
    EXPECT_EQ(g->cpu.int_mask, 0x600u);
}

// An SR write that keeps the mask at or above the waiting level leaves it
// waiting; the next one that lowers the mask below it takes it before the
// following instruction runs.
TEST_F(ExceptionTest, SrWriteTakesTheWaitingLevelOnlyOnceTheMaskIsBelowIt)
{
    program({0x46FC, 0x2700, 0x46FC, 0x2500, 0x7005});   // MOVE #$2700,SR ; MOVE #$2500,SR ; MOVEQ #5,D0
    set_sr(g, 0x2700);
    m68k_set_irq(6);
    d(0) = 0;
    run();
    EXPECT_EQ(a(7), stack);
    EXPECT_EQ(g->cpu.int_level, 0x600u);
    run();
    expect_frame(0x2500, program_start + 8);
    EXPECT_EQ(pc_now(), handler_of(30));
    EXPECT_EQ(g->cpu.int_mask, 0x600u);
    EXPECT_EQ(d(0), 0u);
}

TEST_F(ExceptionTest, LevelZeroWithdrawsTheRequest)
{
    set_sr(g, 0x2700);
    m68k_set_irq(4);
    m68k_set_irq(0);
    EXPECT_EQ(g->cpu.int_level, 0u);
    program({0x46FC, 0x2000});
    run();
    EXPECT_EQ(a(7), stack);
    EXPECT_EQ(pc_now(), program_start + 4);
}

TEST_F(ExceptionTest, LevelSevenIsTakenOnItsRisingEdgeWhateverTheMask)
{
    program({0x4E71});
    set_sr(g, 0x2700);
    m68k_set_irq(7);
    expect_frame(0x2700, program_start);
    EXPECT_EQ(pc_now(), handler_of(31));
    EXPECT_EQ(g->cpu.int_mask, 0x700u);
    EXPECT_EQ(g->cpu.int_level, 0u);

    // Held at 7, a second request is no new edge, and an SR write with the
    // mask at 7 does not take it either.
    program({0x46FC, 0x2700});
    a(7) = stack;
    g->cpu.int_level = 0x700;
    m68k_set_irq(7);
    EXPECT_EQ(a(7), stack);
    run();
    EXPECT_EQ(a(7), stack);
    EXPECT_EQ(g->cpu.int_level, 0x700u);
}

// A VDP register write that enables an interrupt whose flag waits enters it
// inside the write: the frame holds the next instruction and the flags of that
// moment; the MOVE then sets its flags in the handler, whose RTE restores the
// frame's SR.
TEST_F(ExceptionTest, InterruptRaisedByAWriteIsEnteredInsideTheInstruction)
{
    g->vdp.vint_pending = 1;
    put_word(handler_of(30), 0x4E73);                  // RTE
    program({0x33FC, 0x8164, 0x00C0, 0x0004, 0x4E71});   // MOVE.w #$8164,$C00004 ; NOP
    set_sr(g, 0x2315);
    run();
    expect_frame(0x2315, program_start + 8);
    EXPECT_EQ(pc_now(), handler_of(30));
    EXPECT_EQ(g->cpu.int_mask, 0x600u);
    EXPECT_EQ(sr(), 0x2618u);   // X kept; N from the moved word; Z, V, C clear
    EXPECT_EQ(g->vdp.vint_pending, 0u);
    run();
    EXPECT_EQ(pc_now(), program_start + 8);
    EXPECT_EQ(sr(), 0x2315u);
    EXPECT_EQ(a(7), stack);
}

TEST_F(ExceptionTest, ZeroAutovectorFallsBackToVectorFifteen)
{
    put_long(0x70, 0);   // level 4
    program({0x4E71});
    set_sr(g, 0x2000);
    m68k_set_irq(4);
    EXPECT_EQ(pc_now(), handler_of(15));
}

TEST_F(ExceptionTest, SrWritersTakeAPendingInterruptOnceUnmasked)
{
    struct Case {
        const char* name;
        std::vector<uint16_t> code;
        uint32_t sr_in_frame;
        uint32_t next;   // the pushed PC, relative to program_start
    };
    const Case cases[] = {
        {"ANDI #$F8FF,SR", {0x027C, 0xF8FF}, 0x2000, 4},
        {"STOP #$2000", {0x4E72, 0x2000}, 0x2000, 4},
        {"EORI #$0700,SR", {0x0A7C, 0x0700}, 0x2000, 4},
        {"MOVE D0,SR", {0x46C0}, 0x2000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a(7) = stack;
        d(0) = 0x2000;
        program(c.code);
        set_sr(g, 0x2700);
        m68k_set_irq(4);
        run();
        expect_frame(uint16_t(c.sr_in_frame), program_start + c.next);
        EXPECT_EQ(pc_now(), handler_of(28));
        EXPECT_EQ(g->cpu.int_level, 0u);
    }
}

TEST_F(ExceptionTest, RteRestoresTheFrameAndTakesWhatItUnmasks)
{
    // A frame for SR $2000 returning to 0x300.
    a(7) = stack - 6;
    put_word(stack - 6, 0x2000);
    put_long(stack - 4, 0x300);
    program({0x4E73});
    set_sr(g, 0x2700);
    m68k_set_irq(5);
    run();
    // The restored SR unmasks level 5: a new frame returns to 0x300.
    expect_frame(0x2000, 0x300);
    EXPECT_EQ(pc_now(), handler_of(29));

    a(7) = stack - 6;
    put_word(stack - 6, 0x0015);   // back to user mode, with X, Z and C
    put_long(stack - 4, 0x300);
    g->cpu.sp_save[0] = 0xFFE000;
    program({0x4E73});
    set_sr(g, 0x2700);
    run();
    EXPECT_EQ(pc_now(), 0x300u);
    EXPECT_EQ(sr(), 0x0015u);
    EXPECT_EQ(a(7), 0xFFE000u);
    EXPECT_EQ(g->cpu.sp_save[1], stack);
}

TEST_F(ExceptionTest, InstructionExceptionsPushTheirDefinedPcAndCharge)
{
    struct Case {
        const char* name;
        uint16_t opcode;
        int vector;
        uint32_t pushed;   // relative to the opcode's address
        int32_t cost;
    };
    const Case cases[] = {
        {"ILLEGAL", 0x4AFC, 4, 2, 0},      {"unassigned 0x4E7A", 0x4E7A, 4, 2, 0},
        {"line 1010", 0xA123, 10, 0, 0},   {"line 1111", 0xF456, 11, 0, 0},
        {"TRAP #15", 0x4E4F, 47, 2, 34},   {"TRAP #0", 0x4E40, 32, 2, 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a(7) = stack;
        g->cpu_tables.exception_cycles = 0;
        program(0x1800, {c.opcode});
        set_sr(g, 0xA704);   // T set: entry keeps it, as it keeps S
        run();
        expect_frame(0xA704, 0x1800 + c.pushed);
        EXPECT_EQ(pc_now(), handler_of(c.vector));
        EXPECT_EQ(sr(), 0xA704u);
        EXPECT_EQ(g->cpu_tables.exception_cycles, -c.cost);
    }
}

TEST_F(ExceptionTest, TrapvTrapsOnlyWithOverflow)
{
    program({0x4E76});
    set_sr(g, 0x2700);
    run();
    EXPECT_EQ(pc_now(), program_start + 2);
    EXPECT_EQ(a(7), stack);
    program({0x4E76});
    set_sr(g, 0x2702);
    run();
    expect_frame(0x2702, program_start + 2);
    EXPECT_EQ(pc_now(), handler_of(7));
    EXPECT_EQ(g->cpu_tables.exception_cycles, -34);
}

TEST_F(ExceptionTest, UserModeExceptionStaysInUserModeOnTheUserStack)
{
    g->cpu.sp_save[0] = 0xFFE000;
    set_sr(g, 0x0000);
    EXPECT_EQ(a(7), 0xFFE000u);
    program({0x4E41});   // TRAP #1
    run();
    EXPECT_EQ(g->cpu.flag_s, 0u);
    expect_frame(0x0000, program_start + 2, 0xFFE000 - 6);
    EXPECT_EQ(pc_now(), handler_of(33));
}

TEST_F(ExceptionTest, PrivilegedInstructionsInUserModeOnlyRaiseTheViolation)
{
    struct Case {
        const char* name;
        uint16_t opcode;
    };
    const Case cases[] = {
        {"STOP", 0x4E72}, {"RTE", 0x4E73}, {"RESET", 0x4E70}, {"MOVE to SR", 0x46FC},
        {"ORI to SR", 0x007C}, {"ANDI to SR", 0x027C}, {"EORI to SR", 0x0A7C},
        {"MOVE A0,USP", 0x4E60}, {"MOVE USP,A0", 0x4E68},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a(0) = 0x1234;
        set_sr(g, 0x2000);
        g->cpu.sp_save[0] = 0xFFE000;
        set_sr(g, 0x0000);
        program({c.opcode, 0x2700});
        run();
        expect_frame(0x0000, program_start + 2, 0xFFE000 - 6);   // after the opcode word only
        EXPECT_EQ(pc_now(), handler_of(8));
        EXPECT_EQ(sr(), 0x0000u);
        EXPECT_EQ(a(0), 0x1234u);
    }
}

TEST_F(ExceptionTest, ExceptionCostsShowInTheHvCounter)
{
    g->vdp.v_counter = 100;
    EXPECT_EQ(cpu_read16(0xC00008), 0x64F3);   // H = 487 / 2 while nothing was charged
    program({0x4E4F, 0x4E4F});
    run();
    // H = (487 + 34) >> 1 = 260, ORed whole into the low part.
    EXPECT_EQ(cpu_read16(0xC00008), (100 << 8) | 260);
}

}
