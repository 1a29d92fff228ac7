// Data movement and addressing: the cases the single-step vectors cannot show
// (write order, register side effects of the special A7 and MOVEM rules, the
// 32-bit addresses of LEA).
#include <vector>
#include "tests/m68k/cpu_fixture.h"

namespace {

class MoveTest : public CpuTest {
protected:
    void SetUp() override
    {
        CpuTest::SetUp();
        a(7) = 0xFFF000;
        g->z80.z80_bus_status = 0;   // the bank register answers
    }

    // The Z80 bank register shifts in bit 8 of each word written to it, so the
    // order of two word writes shows in the bank value.
    static constexpr uint32_t bank_port = 0xA06000;
    uint32_t bank() { return g->z80.z80_bank; }
};

TEST_F(MoveTest, MoveSetsNAndZFromTheValueAndKeepsTheRestOfTheRegister)
{
    d(0) = 0x12345678;
    set_sr(g, 0x2713);   // X, V, C set
    program({0x303C, 0x8000});   // MOVE.w #$8000,D0
    run();
    EXPECT_EQ(d(0), 0x12348000u);
    EXPECT_EQ(sr() & 0x1F, 0x18u);   // X kept, N set, Z V C clear

    program({0x307C, 0x8000});   // MOVEA.w #$8000,A0
    run();
    EXPECT_EQ(a(0), 0xFFFF8000u);
    EXPECT_EQ(sr() & 0x1F, 0x18u);

    program({0x76FF});   // MOVEQ #-1,D3
    run();
    EXPECT_EQ(d(3), 0xFFFFFFFFu);
    EXPECT_EQ(sr() & 0x1F, 0x18u);
}

TEST_F(MoveTest, LongMoveToPredecrementWritesTheLowWordFirst)
{
    d(1) = 0x0000'0100;   // high word bit 8 clear, low word bit 8 set
    a(2) = bank_port + 4;
    program({0x2501});   // MOVE.l D1,-(A2)
    run();
    EXPECT_EQ(a(2), bank_port);
    // Low word (bit 1) shifted in first, then the high word (bit 0).
    EXPECT_EQ(bank(), 0x400000u);

    // Other long writes go out high word first.
    g->z80.z80_bank = 0;
    a(2) = bank_port;
    program({0x2481});   // MOVE.l D1,(A2)
    run();
    EXPECT_EQ(bank(), 0x800000u);

    // So do the other instructions with a -(An) destination: ADD.l reads the
    // bank register's 0xFFFFFFFF and writes 0x101 - 1 = 0x100 in one long write.
    g->z80.z80_bank = 0;
    d(1) = 0x0000'0101;
    a(2) = bank_port + 4;
    program({0xD3A2});   // ADD.l D1,-(A2)
    run();
    EXPECT_EQ(a(2), bank_port);
    EXPECT_EQ(bank(), 0x800000u);
}

// The VDP shows both kinds of access at its control port: a read of the status
// toggles its bit 2, and a word written there with nothing pending leaves the
// first half of a command pending. CLR, Scc and MOVE write without reading;
// TAS reads and writes nothing back; a read-modify-write does both.
TEST_F(MoveTest, MemoryOperandsAreReadOnlyWhereTheInstructionNeedsThem)
{
    struct Case {
        const char* name;
        std::vector<uint16_t> code;
        bool reads, writes;
    };
    const Case cases[] = {
        {"CLR.w (A0)", {0x4250}, false, true},
        {"CLR.b (A0)", {0x4210}, false, true},
        {"ST (A0)", {0x50D0}, false, true},
        {"MOVE.w D0,(A0)", {0x3080}, false, true},
        {"TAS (A0)", {0x4AD0}, true, false},
        {"BTST #0,(A0)", {0x0810, 0x0000}, true, false},
        {"ANDI.w #$3FFF,(A0)", {0x0250, 0x3FFF}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a(0) = 0xC00004;
        d(0) = 0;
        g->vdp.vdp_pending = 0;
        g->vdp.vdp_status = 0;
        program(c.code);
        run();
        EXPECT_EQ((g->vdp.vdp_status & 0x0004) != 0, c.reads);
        EXPECT_EQ(g->vdp.vdp_pending != 0, c.writes);
    }
}

TEST_F(MoveTest, MovemToPredecrementStoresTheOriginalAddressRegister)
{
    a(0) = 0xFF1000;
    d(0) = 0xD0D0D0D0;
    program({0x48E0, 0x8080});   // MOVEM.l D0/A0,-(A0)
    run();
    EXPECT_EQ(long_at(0xFF0FFC), 0xFF1000u);
    EXPECT_EQ(long_at(0xFF0FF8), 0xD0D0D0D0u);
    EXPECT_EQ(a(0), 0xFF0FF8u);

    // Each long goes out low word first.
    a(1) = bank_port + 4;
    d(1) = 0x0000'0100;
    g->z80.z80_bank = 0;
    program({0x48E1, 0x4000});   // MOVEM.l D1,-(A1)
    run();
    EXPECT_EQ(bank(), 0x400000u);
}

TEST_F(MoveTest, MovemFromPostincrementSignExtendsAndSetsTheFinalAddress)
{
    a(0) = 0xFF2000;
    put_word(0xFF2000, 0x8001);
    put_word(0xFF2002, 0x1234);
    program({0x4C98, 0x0101});   // MOVEM.w (A0)+,D0/A0
    run();
    EXPECT_EQ(d(0), 0xFFFF8001u);
    EXPECT_EQ(a(0), 0xFF2004u);   // the loaded 0x1234 is overridden

    // Control mode: ascending, An unchanged; the PC-relative base is the
    // displacement word after the mask.
    put_long(program_start + 0x10, 0xCAFEBABE);
    program({0x4CFA, 0x0004, 0x000C});   // MOVEM.l (12,PC),D2  (base = start + 4)
    run();
    EXPECT_EQ(d(2), 0xCAFEBABEu);
    EXPECT_EQ(pc_now(), program_start + 6);
}

// A block that leaves its 64 KiB stretch of work RAM: below 0xFF0000 the
// stretch repeats, and above 0xFFFFFF the address space wraps to the cartridge.
TEST_F(MoveTest, MovemBlocksAtTheEdgesOfWorkRam)
{
    a(1) = 0xFF0004;
    d(0) = 0xD0D0D0D0;
    d(1) = 0xD1D1D1D1;
    program({0x48E1, 0xC000});   // MOVEM.l D0/D1,-(A1)
    run();
    EXPECT_EQ(long_at(0xFF0000), 0xD1D1D1D1u);
    EXPECT_EQ(long_at(0xFFFFFC), 0xD0D0D0D0u);
    EXPECT_EQ(a(1), 0xFEFFFCu);

    a(2) = 0xFFFFFC;
    put_long(0xFFFFFC, 0x12345678);
    program({0x4CDA, 0x0018});   // MOVEM.l (A2)+,D3/D4
    run();
    EXPECT_EQ(d(3), 0x12345678u);
    EXPECT_EQ(d(4), stack_top);   // the long at cartridge address 0
    EXPECT_EQ(a(2), 0x01000004u);
}

TEST_F(MoveTest, ByteStepsThroughA7AreTwo)
{
    struct Case {
        const char* name;
        uint16_t opcode;
        int reg;
        int32_t step;
    };
    const Case cases[] = {
        {"MOVE.b (A7)+,D0", 0x101F, 7, 2},
        {"MOVE.b D0,-(A7)", 0x1F00, 7, -2},
        {"MOVE.b (A6)+,D0", 0x101E, 6, 1},
        {"MOVE.b (A7)+,(A7)+", 0x1EDF, 7, 4},
        {"MOVE.b (A7)+,-(A7)", 0x1F1F, 7, 0},
        {"MOVE.w (A7)+,D0", 0x301F, 7, 2},
        {"CLR.b -(A7)", 0x4227, 7, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a(c.reg) = 0xFF3000;
        program({c.opcode});
        run();
        EXPECT_EQ(a(c.reg), uint32_t(0xFF3000 + c.step));
    }
    // A byte pushed through A7 lands at the even address: the high byte of the word.
    a(7) = 0xFF3000;
    d(0) = 0xAB;
    put_word(0xFF2FFE, 0);
    program({0x1F00});
    run();
    EXPECT_EQ(word_at(0xFF2FFE), 0xAB00u);
}

TEST_F(MoveTest, IndexedAddressesUseEitherHalfOfAnyRegister)
{
    struct Case {
        const char* name;
        uint16_t index_word;
        uint32_t expected;
    };
    a(0) = 0x00100000;
    d(1) = 0x00018000;
    a(7) = 0x00000040;
    const Case cases[] = {
        {"D1.w, -2", 0x10FE, 0x00100000 - 0x8002},
        {"D1.l, -2", 0x18FE, 0x00100000 + 0x17FFE},
        {"A7.l, +4 (register 15)", 0xF804, 0x00100044},
        {"A0.w (register 8)", 0x8000, 0x00100000 + 0x0000},
        {"bits 10..8 ignored", 0x17FE, 0x00100000 - 0x8002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        program({0x43F0, c.index_word});   // LEA (d8,A0,Xn),A1
        run();
        EXPECT_EQ(a(1), c.expected);
    }
}

TEST_F(MoveTest, LeaKeepsAllThirtyTwoBitsAndPcRelativeUsesTheExtensionWord)
{
    program(0x000FFE, {0x41FA, 0xFFFC});   // LEA (-4,PC),A0 with its word at 0x1000
    run();
    EXPECT_EQ(a(0), 0x000FFCu);
    program({0x41F9, 0xFFFF, 0xFFFF});   // LEA $FFFFFFFF,A0
    run();
    EXPECT_EQ(a(0), 0xFFFFFFFFu);
    // PC-relative code in work RAM has a work-RAM base.
    program(0xFF4000, {0x41FA, 0x0010});
    run();
    EXPECT_EQ(a(0), 0xFF4012u);
    // PEA pushes the full address.
    a(7) = 0xFFF000;
    a(3) = 0x80000010;
    program({0x4853});   // PEA (A3)
    run();
    EXPECT_EQ(long_at(0xFFEFFC), 0x80000010u);
}

TEST_F(MoveTest, AbsoluteShortSignSelectsRamOrCartridge)
{
    put_long(0xFF8000, 0x11112222);
    put_long(0x007FFC, 0x33334444);
    program({0x2038, 0x8000, 0x2238, 0x7FFC});   // MOVE.l $8000.w,D0 ; MOVE.l $7FFC.w,D1
    run(2);
    EXPECT_EQ(d(0), 0x11112222u);
    EXPECT_EQ(d(1), 0x33334444u);
}

TEST_F(MoveTest, DoublyIndexedMoveConsumesBothIndexWords)
{
    a(0) = 0xFF5000;
    a(1) = 0xFF6000;
    d(0) = 2;
    d(1) = 4;
    put_byte(0xFF5003, 0x5A);
    program({0x13B0, 0x0001, 0x1002, 0x7009});   // MOVE.b (1,A0,D0.w),(2,A1,D1.w) ; MOVEQ #9,D0
    run(2);
    EXPECT_EQ(byte_at(0xFF6006), 0x5Au);
    EXPECT_EQ(d(0), 9u);
}

TEST_F(MoveTest, LinkAndUnlink)
{
    a(6) = 0x11111111;
    program({0x4E56, 0xFFF8, 0x4E5E});   // LINK A6,#-8 ; UNLK A6
    run();
    EXPECT_EQ(long_at(0xFFEFFC), 0x11111111u);
    EXPECT_EQ(a(6), 0xFFEFFCu);
    EXPECT_EQ(a(7), 0xFFEFF4u);
    run();
    EXPECT_EQ(a(6), 0x11111111u);
    EXPECT_EQ(a(7), 0xFFF000u);

    program({0x4E57, 0x0010});   // LINK A7,#16: the lowered A7 is stored
    run();
    EXPECT_EQ(long_at(0xFFEFFC), 0xFFEFFCu);
    EXPECT_EQ(a(7), 0xFFF00Cu);

    put_long(0xFF9000, 0x00FF8888);
    a(7) = 0xFF9000;
    program({0x4E5F});   // UNLK A7 loads A7 and does not step it
    run();
    EXPECT_EQ(a(7), 0x00FF8888u);
}

TEST_F(MoveTest, SccWritesTheLowByteOnly)
{
    d(0) = 0x12345600;
    set_ccr(g, 0x04);
    program({0x57C0, 0x56C0});   // SEQ D0 ; SNE D0
    run();
    EXPECT_EQ(d(0), 0x123456FFu);
    run();
    EXPECT_EQ(d(0), 0x12345600u);
}

TEST_F(MoveTest, MovepSpreadsBytesOverEveryOtherAddress)
{
    a(0) = 0xFF7000;
    d(0) = 0x11223344;
    program({0x01C8, 0x0000, 0x0348, 0x0000});   // MOVEP.l D0,(0,A0) ; MOVEP.l (0,A0),D1
    run();
    EXPECT_EQ(byte_at(0xFF7000), 0x11u);
    EXPECT_EQ(byte_at(0xFF7002), 0x22u);
    EXPECT_EQ(byte_at(0xFF7004), 0x33u);
    EXPECT_EQ(byte_at(0xFF7006), 0x44u);
    EXPECT_EQ(byte_at(0xFF7001), 0x00u);
    run();
    EXPECT_EQ(d(1), 0x11223344u);
}

TEST_F(MoveTest, ExchangeSwapAndExtend)
{
    d(1) = 0x11;
    a(2) = 0x22;
    program({0xC38A, 0x4841, 0x4881, 0x48C1});   // EXG D1,A2 ; SWAP D1 ; EXT.w D1 ; EXT.l D1
    run();
    EXPECT_EQ(d(1), 0x22u);
    EXPECT_EQ(a(2), 0x11u);
    d(1) = 0x0000FF80;
    run();
    EXPECT_EQ(d(1), 0xFF800000u);
    EXPECT_EQ(sr() & 0x0F, 0x08u);
    d(1) = 0x12340080;
    run();
    EXPECT_EQ(d(1), 0x1234FF80u);
    run();
    EXPECT_EQ(d(1), 0xFFFFFF80u);
}

TEST_F(MoveTest, MoveUspReachesTheSavedUserStack)
{
    a(0) = 0xFFE000;
    program({0x4E60, 0x4E69});   // MOVE A0,USP ; MOVE USP,A1
    run(2);
    EXPECT_EQ(g->cpu.sp_save[0], 0xFFE000u);
    EXPECT_EQ(a(1), 0xFFE000u);
}

}
