// Arithmetic, logic, multiply and divide, BCD, shifts and bit operations: the
// results this machine defines where the chip does otherwise (divide overflow
// and division by zero, DIVS of 0x80000000 by -1, CHK, TAS, the decimal
// correction and the BCD flags), the flag rules at their edges, and the traps.
#include <vector>
#include "tests/m68k/cpu_fixture.h"

namespace {

constexpr uint32_t X = 0x10, N = 0x08, Z = 0x04, V = 0x02, C = 0x01;

// One instruction on D0 and D1 with the condition codes given before; checks
// D0 and the condition codes after.
struct RegisterCase {
    const char* what;
    std::vector<uint16_t> code;
    uint32_t d0, d1, ccr;
    uint32_t d0_after, ccr_after;
};

const RegisterCase register_cases[] = {
    // Add and subtract at their carries and overflows.
    {"ADD.b #$80,D0 of $80", {0xD03C, 0x0080}, 0x80, 0, 0, 0x00, X | Z | V | C},
    {"ADD.w D1,D0 of $7FFF+1", {0xD041}, 0x7FFF, 1, 0, 0x8000, N | V},
    {"SUB.l #1,D0 from 0", {0x90BC, 0x0000, 0x0001}, 0, 0, 0, 0xFFFFFFFF, X | N | C},
    {"CMP.w borrows but keeps X clear", {0xB041}, 0, 1, 0, 0, N | C},
    {"CMP.w borrows but keeps X set", {0xB041}, 0, 1, X, 0, X | N | C},
    {"ADDX.l zero result keeps Z clear", {0xD181}, 0, 0, 0, 0, 0},
    {"ADDX.l zero result keeps Z set", {0xD181}, 0, 0, Z, 0, Z},
    {"ADDX.l adds X", {0xD181}, 0xFFFFFFFF, 0, X | Z, 0, X | Z | C},
    {"SUBX.w subtracts X", {0x9141}, 0x0005, 0x0002, X, 0x0002, 0},
    {"NEG.w of $8000", {0x4440}, 0x8000, 0, 0, 0x8000, X | N | V | C},
    {"NEG.b of 0", {0x4400}, 0x12345600, 0, X | C, 0x12345600, Z},
    {"NEGX.b of 0 with X", {0x4000}, 0x00, 0, X | Z, 0xFF, X | N | C},
    {"NOT.w keeps the upper word", {0x4640}, 0x1234FFFF, 0, X | V | C, 0x12340000, X | Z},
    {"EOR.l D1,D0", {0xB380}, 0xF0F0F0F0, 0x0F0F0F0F, V | C, 0xFFFFFFFF, N},
    {"ADDQ.b #8,D0 wraps", {0x5000}, 0x1FF, 0, 0, 0x107, X | C},
    {"SUBQ.w #1,D0 to zero", {0x5340}, 0xAAAA0001, 0, N, 0xAAAA0000, Z},
    // Multiply and divide.
    {"MULS.w #-2,D0 of 3", {0xC1FC, 0xFFFE}, 3, 0, 0, 0xFFFFFFFA, N},
    {"MULU.w #$FFFF,D0 of $FFFF", {0xC0FC, 0xFFFF}, 0xABCDFFFF, 0, Z, 0xFFFE0001, N},
    {"DIVU.w #2,D0 of $10001", {0x80FC, 0x0002}, 0x00010001, 0, 0, 0x00018000, N},
    // Overflow: V set, the register and N, Z, C as they were.
    {"DIVU.w #1,D0 overflows", {0x80FC, 0x0001}, 0x00010000, 0, N | Z | C, 0x00010000, N | Z | V | C},
    {"DIVS.w #1,D0 overflows", {0x81FC, 0x0001}, 0x00008000, 0, X, 0x00008000, X | V},
    // The one signed quotient the host cannot form is 0, and no overflow.
    {"DIVS.w #-1,D0 of $80000000", {0x81FC, 0xFFFF}, 0x80000000, 0, X | N | V | C, 0, X | Z},
    {"DIVS.w #2,D0 of -7", {0x81FC, 0x0002}, 0xFFFFFFF9, 0, 0, 0xFFFFFFFD, N},
    {"DIVS.w #-2,D0 of 7", {0x81FC, 0xFFFE}, 7, 0, 0, 0x0001FFFD, N},
    {"TAS D0 of 0", {0x4AC0}, 0xFFFFFF00, 0, V | C, 0xFFFFFF80, Z},
    // BCD: V never changes, Z is only cleared; NBCD leaves N too.
    {"ABCD $45+$38", {0xC101}, 0x45, 0x38, V, 0x83, N | V},
    {"ABCD $99+$01", {0xC101}, 0x99, 0x01, 0, 0x00, X | C},
    {"ABCD $99+$01 keeps Z set", {0xC101}, 0x99, 0x01, Z, 0x00, X | Z | C},
    // Above 0x99 the whole result wraps, whatever the digits.
    {"ABCD $7D+$1B+X", {0xC101}, 0x7D, 0x1B, X, 0xFF, X | N | C},
    {"SBCD $10-$01", {0x8101}, 0x10, 0x01, V, 0x09, V},
    {"SBCD $00-$01", {0x8101}, 0x00, 0x01, 0, 0x99, X | N | C},
    {"NBCD of 0 without X writes nothing", {0x4800}, 0x1200, 0, N | Z | V | C, 0x1200, N | Z | V},
    {"NBCD of 1", {0x4800}, 0x01, 0, Z, 0x99, X | C},
    // Shifts and rotates at the ends of their counts.
    {"ASR.l D1,D0 by 20", {0xE2A0}, 0x80000000, 20, 0, 0xFFFFF800, N},
    {"ASR.l D1,D0 by 40", {0xE2A0}, 0x80000000, 40, 0, 0xFFFFFFFF, X | N | C},
    {"ASR.w D1,D0 by 16 of a positive word", {0xE260}, 0x7FFF, 16, X | C, 0, Z},
    {"ASL.l D1,D0 by 20", {0xE3A0}, 0x00000800, 20, 0, 0x80000000, N | V},
    {"ASL.b #1,D0 of $40", {0xE300}, 0x1240, 0, 0, 0x1280, N | V},
    {"ASL.b #8,D0 of $FF", {0xE100}, 0xFF, 0, 0, 0, X | Z | V | C},
    {"ASL.w D1,D0 by 17", {0xE360}, 0x0001, 17, 0, 0, Z | V},
    {"LSR.w D1,D0 by 16", {0xE268}, 0x8000, 16, 0, 0, X | Z | C},
    {"LSR.w D1,D0 by 17", {0xE268}, 0x8000, 17, X | C, 0, Z},
    {"LSL.l D1,D0 by 32", {0xE3A8}, 0x00000001, 32, 0, 0, X | Z | C},
    {"ROL.l D1,D0 by 32", {0xE3B8}, 0x12345679, 32, X, 0x12345679, X | C},
    {"ROR.l D1,D0 by 32", {0xE2B8}, 0x92345678, 32, 0, 0x92345678, N | C},
    {"ROR.b #1,D0 leaves X", {0xE218}, 0x01, 0, X, 0x80, X | N | C},
    {"ROXL.b D1,D0 by 9", {0xE330}, 0x55, 9, X, 0x55, X | C},
    {"ROXR.w #1,D0 through X", {0xE250}, 0x0001, 0, X, 0x8000, X | N | C},
    {"ROXL.l D1,D0 by 0 copies X to C", {0xE3B0}, 0x80000000, 0, X, 0x80000000, X | N | C},
    // A count register holding 64 counts as 0: only its low six bits count.
    {"LSL.l D1,D0 by 64", {0xE3A8}, 0x80000001, 64, X | Z | V | C, 0x80000001, X | N},
    // Bit numbers wrap at 32 for a register.
    {"BTST D1,D0 by 33", {0x0300}, 0x00000002, 33, Z, 0x00000002, 0},
    {"BCHG #31,D0", {0x0840, 0x001F}, 0x80000000, 0, 0, 0, 0},
    {"BCLR D1,D0 of a clear bit", {0x0380}, 0, 5, 0, 0, Z},
};

class ArithTest : public CpuTest {
protected:
    static constexpr uint32_t data = 0xFF8000;

    void run_case(const std::vector<uint16_t>& code)
    {
        program(code);
        run();
        EXPECT_EQ(pc_now(), program_start + 2 * uint32_t(code.size())) << "the instruction ends after its extension words";
    }

    // Every exception vector points at 0x1000 + 0x10 * n.
    void vectors()
    {
        for (int n = 2; n < 64; n++) put_long(4 * n, 0x1000 + 0x10 * n);
    }
};

TEST_F(ArithTest, RegisterResultsAndConditionCodes)
{
    for (const RegisterCase& c : register_cases) {
        SCOPED_TRACE(c.what);
        d(0) = c.d0;
        d(1) = c.d1;
        set_ccr(g, c.ccr);
        run_case(c.code);
        EXPECT_EQ(d(0), c.d0_after);
        EXPECT_EQ(sr() & 0x1F, c.ccr_after);
        EXPECT_EQ(d(1), c.d1);
    }
}

TEST_F(ArithTest, TasWritesNothingBackToMemory)
{
    put_byte(data, 0x00);
    put_byte(data + 1, 0x81);
    a(0) = data;
    set_ccr(g, V | C);
    run_case({0x4AD8});   // TAS (A0)+
    EXPECT_EQ(byte_at(data), 0x00);
    EXPECT_EQ(sr() & 0x1F, Z);
    run_case({0x4AD8});
    EXPECT_EQ(byte_at(data + 1), 0x81);
    EXPECT_EQ(sr() & 0x1F, N);
    EXPECT_EQ(a(0), data + 2);
}

TEST_F(ArithTest, MemoryOperandsAreReadModifiedAndWrittenInPlace)
{
    put_byte(data, 0x00);
    a(0) = data;
    run_case({0x08D0, 0x0007});   // BSET #7,(A0)
    EXPECT_EQ(byte_at(data), 0x80);
    EXPECT_EQ(sr() & Z, Z);   // the bit was clear
    d(1) = 9;
    run_case({0x0310});   // BTST D1,(A0): bit 9 of a byte is bit 1
    EXPECT_EQ(sr() & Z, Z);
    put_word(data + 2, 0x8001);
    a(1) = data + 2;
    run_case({0xE0D1});   // ASR (A1)
    EXPECT_EQ(word_at(data + 2), 0xC000);
    EXPECT_EQ(sr() & 0x1F, X | N | C);
    put_long(data + 4, 0x00000001);
    a(2) = data + 8;
    d(1) = 0xFFFFFFFF;
    run_case({0xD3A2});   // ADD.l D1,-(A2)
    EXPECT_EQ(long_at(data + 4), 0u);
    EXPECT_EQ(a(2), data + 4);
    EXPECT_EQ(sr() & 0x1F, X | Z | C);
}

TEST_F(ArithTest, ByteAccessThroughA7StepsByTwo)
{
    put_byte(data - 2, 0x05);
    put_byte(data - 4, 0x03);
    a(7) = data;
    a(0) = data;
    put_byte(data - 1, 0x07);
    set_ccr(g, 0);
    run_case({0xCF0F});   // ABCD -(A7),-(A7): source at A7-2, destination at A7-4
    EXPECT_EQ(a(7), data - 4);
    EXPECT_EQ(byte_at(data - 4), 0x08);
    run_case({0xB10F});   // CMPM.b (A7)+,(A0)+: A7 steps 2, A0 steps 1
    EXPECT_EQ(a(7), data - 2);
    EXPECT_EQ(a(0), data + 1);
    put_byte(data - 2, 0x50);
    run_case({0x001F, 0x000F});   // ORI.b #$0F,(A7)+: the immediate first, then A7 steps 2
    EXPECT_EQ(byte_at(data - 2), 0x5F);
    EXPECT_EQ(a(7), data);
}

struct TrapCase {
    const char* what;
    std::vector<uint16_t> code;
    uint32_t d0;
    uint32_t ccr, ccr_after;
    int vector;   // 0: no exception
    int32_t cost;
};

const TrapCase trap_cases[] = {
    // A zero divisor traps with D0 and every flag unchanged.
    {"DIVU.w #0,D0", {0x80FC, 0x0000}, 0x12345678, N | V | C, N | V | C, 5, 38},
    {"DIVS.w D1,D0 with D1 = 0", {0x81C1}, 0x12345678, Z, Z, 5, 38},
    // CHK traps out of bounds, changing only N.
    {"CHK.w #10,D0 of 11", {0x41BC, 0x000A}, 11, N | Z | V | C, Z | V | C, 6, 40},
    {"CHK.w #10,D0 of -1", {0x41BC, 0x000A}, 0xFFFF, 0, N, 6, 40},
    {"CHK.w #10,D0 of 10", {0x41BC, 0x000A}, 10, Z | C, Z | C, 0, 0},
    {"CHK.w #10,D0 of 0 in a negative long", {0x41BC, 0x000A}, 0x80000000, N, N, 0, 0},
};

TEST_F(ArithTest, DivideByZeroAndChkTrapWithTheirCosts)
{
    vectors();
    for (const TrapCase& c : trap_cases) {
        SCOPED_TRACE(c.what);
        a(7) = 0xFFF000;
        d(0) = c.d0;
        d(1) = 0;
        g->cpu_tables.exception_cycles = 0;
        set_ccr(g, c.ccr);
        uint32_t next = program_start + 2 * uint32_t(c.code.size());
        program(c.code);
        run();
        EXPECT_EQ(d(0), c.d0);
        EXPECT_EQ(sr() & 0x1F, c.ccr_after);
        EXPECT_EQ(g->cpu_tables.exception_cycles, -c.cost);
        if (c.vector == 0) {
            EXPECT_EQ(pc_now(), next);
            EXPECT_EQ(a(7), 0xFFF000u);
            continue;
        }
        EXPECT_EQ(pc_now(), 0x1000u + 0x10 * uint32_t(c.vector));
        ASSERT_EQ(a(7), 0xFFF000u - 6);
        EXPECT_EQ(word_at(a(7)) & 0x1F, c.ccr_after);   // the frame holds the flags of the moment
        EXPECT_EQ(long_at(a(7) + 2), next);             // and the address of the next instruction
    }
}

}  // namespace
