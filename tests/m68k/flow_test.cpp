// Branches, jumps, returns and the status-register instructions.
#include "tests/m68k/cpu_fixture.h"

namespace {

// Runs hand-assembled 68000 instructions one at a time and checks where the PC lands and what the
// registers, stack and SR hold afterwards. The tests place opcode words with program, load flags
// and registers, step with run (whose argument is a count of instructions), then read the state
// back through pc_now, d, a, sr and long_at. Table-driven tests reload the registers and flags
// they depend on for each row, because the emulated machine is shared by all rows of one test.
class FlowTest : public CpuTest {
protected:
    void SetUp() override
    {
        CpuTest::SetUp();
        // The first long pushed from here lands at 0xFFEFFC, the address the subroutine tests read
        // the return address from.
        a(7) = 0xFFF000;
    }
};

TEST_F(FlowTest, ConditionalBranchesFollowTheirTest)
{
    struct Case {
        const char* name;
        // Both words are placed for every row. A short branch leaves ext at 0, and it is never
        // executed because only one instruction is stepped.
        uint16_t opcode, ext;
        uint32_t ccr;
        uint32_t next;   // relative to the branch
    };
    // Displacements count from the word after the opcode: 0x6204 at 0x1000 goes to 0x1002 + 4 =
    // 0x1006, so next is 6. A zero low byte selects the word form, which is 4 bytes long when not
    // taken. For 0x60FF the sum is 0x1001 and the expected PC drops the odd bit. The flag bits are
    // C 1, V 2, Z 4 and N 8.
    const Case cases[] = {
        {"BEQ.s -2, Z set: loops on itself", 0x67FE, 0, 0x04, 0},
        {"BEQ.s -2, Z clear: falls through", 0x67FE, 0, 0x00, 2},
        {"BNE.w not taken skips its word", 0x6600, 0x0010, 0x04, 4},
        {"BNE.w +0 taken lands on its word", 0x6600, 0x0000, 0x00, 2},
        {"BRA.s +0xFF is a branch by -1", 0x60FF, 0, 0x00, 0},
        {"BHI taken with C and Z clear", 0x6204, 0, 0x00, 6},
        {"BHI not taken with C", 0x6204, 0, 0x01, 2},
        {"BGE taken with N and V", 0x6C04, 0, 0x0A, 6},
        {"BLT taken with N alone", 0x6D04, 0, 0x08, 6},
        {"BGT not taken with Z", 0x6E04, 0, 0x04, 2},
        {"BLE taken with V alone", 0x6F04, 0, 0x02, 6},
        {"BMI taken", 0x6B04, 0, 0x08, 6},
        {"BVC not taken", 0x6804, 0, 0x02, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        program(0x1000, {c.opcode, c.ext});
        set_ccr(g, c.ccr);
        run();
        EXPECT_EQ(pc_now(), 0x1000 + c.next);
    }
}

TEST_F(FlowTest, DbccCountsTheLowWordDown)
{
    struct Case {
        const char* name;
        uint16_t opcode;
        uint32_t ccr, count, count_after;
        bool branches;
    };
    // A true condition ends the loop before the counter is touched. Otherwise the low word drops
    // by one and the branch is taken unless it became 0xFFFF, so a count of 0 falls through. The
    // 0x1234 in the upper half shows that no borrow leaves the low word.
    const Case cases[] = {
        {"DBF at 0 wraps and falls through", 0x51C8, 0, 0x12340000, 0x1234FFFF, false},
        {"DBF at 2 branches", 0x51C8, 0, 0x12340002, 0x12340001, true},
        {"DBEQ with Z set falls through untouched", 0x57C8, 0x04, 0x00000005, 0x00000005, false},
        {"DBEQ with Z clear counts", 0x57C8, 0x00, 0x00000005, 0x00000004, true},
        {"DBT never counts", 0x50C8, 0x00, 0x00000000, 0x00000000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d(0) = c.count;
        program(0x1000, {c.opcode, 0xFFFE});   // back to its own word - 2 = itself
        set_ccr(g, c.ccr);
        run();
        EXPECT_EQ(d(0), c.count_after);
        // The displacement counts from the extension word, 0x1002 - 2 = 0x1000; falling through
        // must skip both words.
        EXPECT_EQ(pc_now(), c.branches ? 0x1000u : 0x1004u);
    }
}

TEST_F(FlowTest, SubroutineFromWorkRamReturnsIntoWorkRam)
{
    put_word(0xFF4100, 0x4E75);   // RTS
    program(0xFF4000, {0x6100, 0x00FE, 0x7001});   // BSR.w +0xFE ; MOVEQ #1,D0
    run();
    EXPECT_EQ(pc_now(), 0xFF4100u);
    // The pushed value is the 68000 address after the 4-byte BSR.w, with its work-RAM part intact.
    EXPECT_EQ(long_at(0xFFEFFC), 0xFF4004u);
    // Steps the RTS and then the MOVEQ, which proves that fetching resumed in work RAM.
    run(2);
    EXPECT_EQ(pc_now(), 0xFF4006u);
    EXPECT_EQ(d(0), 1u);

    // This RTS lies in the cartridge, so the call and the return each cross between the two
    // memories. The earlier RTS put A7 back at 0xFFF000, so the same stack slot is used again.
    put_word(0x2000, 0x4E75);
    program(0xFF4000, {0x4EB9, 0x0000, 0x2000});   // JSR $2000
    run();
    EXPECT_EQ(long_at(0xFFEFFC), 0xFF4006u);
    run();
    EXPECT_EQ(pc_now(), 0xFF4006u);

    program(0xFF4000, {0x6110});   // BSR.s
    run();
    // The short form is one word, so it returns to 0xFF4002 and its target is 0xFF4002 + 0x10.
    EXPECT_EQ(long_at(0xFFEFFC), 0xFF4002u);
    EXPECT_EQ(pc_now(), 0xFF4012u);
}

TEST_F(FlowTest, JumpsConvertTheirTargetByRegion)
{
    struct Case {
        uint32_t target;
        bool ram;
    };
    const Case cases[] = {{0x00FF8000, true}, {0x00001000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        a(0) = c.target;
        program({0x4ED0});   // JMP (A0)
        run();
        // pc_base must follow the target into its own memory, since instructions are fetched
        // relative to it.
        EXPECT_EQ(g->cpu.pc_base, c.ram ? g->cpu.m68kRam : g->cpu.cart_rom);
        EXPECT_EQ(pc_now(), c.target & 0xFFFFFF);
    }
}

TEST_F(FlowTest, RtrRestoresOnlyTheConditionCodes)
{
    a(7) = 0xFFEFFA;
    // The high byte 0xFF is there to be ignored: only 0x1F may reach the SR, giving 0x2300 | 0x1F.
    // The word and the long after it make 6 bytes, which takes A7 to 0xFFF000.
    put_word(0xFFEFFA, 0xFF1F);
    put_long(0xFFEFFC, 0x3000);
    set_sr(g, 0x2300);
    program({0x4E77});
    run();
    EXPECT_EQ(sr(), 0x231Fu);
    EXPECT_EQ(pc_now(), 0x3000u);
    EXPECT_EQ(a(7), 0xFFF000u);
}

TEST_F(FlowTest, StatusRegisterInstructions)
{
    struct Case {
        const char* name;
        std::vector<uint16_t> code;
        uint32_t sr_before, sr_after;
    };
    // Every row starts with S set, as the SR forms, RESET and STOP are privileged. Only five CCR
    // bits exist, so moving 0xFF there gives 0x1F.
    const Case cases[] = {
        {"ORI #$11,CCR", {0x003C, 0x0011}, 0x2704, 0x2715},
        {"ANDI #$FB,CCR", {0x023C, 0x00FB}, 0x271F, 0x271B},
        {"EORI #$1F,CCR", {0x0A3C, 0x001F}, 0x2705, 0x271A},
        {"MOVE #$FF,CCR keeps the system byte", {0x44FC, 0x00FF}, 0x2000, 0x201F},
        {"ORI #$8000,SR sets T", {0x007C, 0x8000}, 0x2000, 0xA000},
        {"ANDI #$F0FF,SR lowers the mask", {0x027C, 0xF0FF}, 0x2704, 0x2004},
        {"MOVE #$2715,SR", {0x46FC, 0x2715}, 0x2000, 0x2715},
        {"RESET changes nothing", {0x4E70}, 0x2703, 0x2703},
        {"STOP #$2304 loads SR and goes on", {0x4E72, 0x2304}, 0x2700, 0x2304},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        program(c.code);
        set_sr(g, c.sr_before);
        run();
        EXPECT_EQ(sr(), c.sr_after);
        // The PC must pass every word of the row, or an immediate would be executed as the next
        // opcode.
        EXPECT_EQ(pc_now(), program_start + 2 * uint32_t(c.code.size()));
    }
}

// STOP never halts: the instruction after it runs in the same call.
TEST_F(FlowTest, StopContinuesWithTheNextInstruction)
{
    d(0) = 0;
    program({0x4E72, 0x2000, 0x7005});   // STOP #$2000 ; MOVEQ #5,D0
    set_sr(g, 0x2700);
    // A single call has to get through both instructions, so this uses the execute loop directly
    // and not the stepping helper.
    m68k_execute(20);
    EXPECT_EQ(d(0), 5u);
    EXPECT_EQ(pc_now(), program_start + 6);
    EXPECT_EQ(sr() & 0xFF00, 0x2000u);
}

TEST_F(FlowTest, MoveFromSrWorksInUserModeAndShowsSClear)
{
    d(0) = 0xABCD0000;
    // S is clear, which means user mode; on the 68000 reading the SR is not privileged, so no
    // exception may be taken.
    set_sr(g, 0x0009);
    program({0x40C0});   // MOVE SR,D0
    run();
    EXPECT_EQ(d(0), 0xABCD0009u);
}

}
