// The opcode list and the expanded jump table.
#include <map>
#include <string>
#include "m68k/ops_flow.h"
#include "m68k/table.h"
#include "tests/m68k/cpu_fixture.h"

namespace {

// Checks the opcode decoder at two levels: the list of match/mask rows, and the tables of handlers
// and cycles expanded from it. Listed fetches the rows and their names once, and the list tests
// count them by mask shape and by instruction. The jump table tests then look up single opcodes in
// g, which the CPU fixture provides. The two levels depend on each other through row order: coarse
// rows come first so that finer rows can override them.
struct Listed {
    // The capacity must stay above the real row count, 1685 at present, since it is also the limit
    // passed to m68k_list_rows.
    std::vector<OpcodeHandlerEntry> rows = std::vector<OpcodeHandlerEntry>(2000);
    std::vector<RowName> names = std::vector<RowName>(2000);
    int count = 0;
    int misshaped = 0;

    // The member initialisers have already sized both vectors when this body runs. Entries from
    // count onwards stay default-made, so loops must stop at count and not at rows.size().
    Listed() { count = m68k_list_rows(rows.data(), names.data(), int(rows.size()), &misshaped); }

    // Rows per family and size, keyed "MOVE.b", "LEA.l", ...; the bit
    // operations count their byte (memory) and long (register) rows together.
    std::map<std::string, int> per_instruction() const
    {
        std::map<std::string, int> counts;
        for (int i = 0; i < count; i++) {
            std::string key = names[i].family;
            // rfind with position 0 tests for a prefix. The family name goes on after the space
            // with "Dn" or "#imm", so those two forms keep separate keys.
            bool bit_operation = key.rfind("BTST ", 0) == 0 || key.rfind("BCHG ", 0) == 0 ||
                                 key.rfind("BCLR ", 0) == 0 || key.rfind("BSET ", 0) == 0;
            // Size 0 means the family name stands alone, as in "LINK"; 1 gives .b, 2 gives .w and
            // anything else .l.
            if (names[i].size && !bit_operation) key += names[i].size == 1 ? ".b" : names[i].size == 2 ? ".w" : ".l";
            counts[key]++;
        }
        return counts;
    }
};

TEST(OpcodeListTest, HoldsSixteenEightyFiveRowsInMaskShapeOrder)
{
    Listed list;
    EXPECT_EQ(list.count, 1685);
    EXPECT_EQ(list.misshaped, 0);
    // Coarse to fine: the shape never goes back.
    const uint32_t order[] = {0xF000, 0xFF00, 0xF1F8, 0xFFF0, 0xF1FF, 0xFFF8, 0xFFFF};
    std::map<uint32_t, int> per_shape;
    int last_shape = 0;
    for (int i = 0; i < list.count; i++) {
        // A mask of 0xF100 ranks with the coarsest shape here, but per_shape below still counts it
        // under its own value.
        uint32_t mask = list.rows[i].mask == 0xF100 ? 0xF000 : list.rows[i].mask;
        // A mask that is not in the list gives index 7, which the assertion below rejects before
        // it can become last_shape.
        int shape = int(std::find(std::begin(order), std::end(order), mask) - std::begin(order));
        ASSERT_LT(shape, 7) << "row " << i;
        EXPECT_GE(shape, last_shape) << "row " << i;
        last_shape = shape;
        per_shape[list.rows[i].mask]++;
        // A match bit outside the mask could never compare equal after masking, so such a row
        // would match no opcode.
        EXPECT_EQ(list.rows[i].match & ~list.rows[i].mask, 0u) << "row " << i;
    }
    // These eight counts add up to the 1685 above, so adding or removing a row means changing its
    // shape count and the total together.
    EXPECT_EQ(per_shape[0xF000], 2);
    EXPECT_EQ(per_shape[0xF100], 1);
    EXPECT_EQ(per_shape[0xFF00], 16);
    EXPECT_EQ(per_shape[0xF1F8], 521);
    EXPECT_EQ(per_shape[0xFFF0], 1);
    EXPECT_EQ(per_shape[0xF1FF], 336);
    EXPECT_EQ(per_shape[0xFFF8], 493);
    EXPECT_EQ(per_shape[0xFFFF], 315);
}

TEST(OpcodeListTest, RowsPerInstruction)
{
    // The counts follow from the addressing modes. MOVE.w has 12 sources times 8 destinations, 96.
    // MOVE.b loses An as a source but gains separate (A7)+ and -(A7) rows on both sides, so 13
    // times 10 gives 130. The same two extra rows make CLR.b 10 where CLR.w has 8, and Scc.b 16
    // conditions times 10.
    const std::map<std::string, int> expected = {
        {"MOVE.b", 130}, {"MOVE.w", 96}, {"MOVE.l", 96}, {"MOVEA.w", 12}, {"MOVEA.l", 12}, {"MOVEQ.l", 1},
        {"MOVEM.w", 14}, {"MOVEM.l", 14}, {"MOVEP.w", 2}, {"MOVEP.l", 2},
        {"MOVE from SR", 8}, {"MOVE to CCR", 11}, {"MOVE to SR", 11}, {"MOVE USP", 2},
        {"LEA.l", 7}, {"PEA.l", 7}, {"EXG.l", 3}, {"SWAP.l", 1}, {"EXT.w", 1}, {"EXT.l", 1},
        {"LINK", 2}, {"UNLK", 2},
        {"CLR.b", 10}, {"CLR.w", 8}, {"CLR.l", 8}, {"TST.b", 10}, {"TST.w", 8}, {"TST.l", 8},
        {"NEG.b", 10}, {"NEG.w", 8}, {"NEG.l", 8}, {"NEGX.b", 10}, {"NEGX.w", 8}, {"NEGX.l", 8},
        {"NOT.b", 10}, {"NOT.w", 8}, {"NOT.l", 8}, {"TAS.b", 10}, {"NBCD.b", 10},
        {"Scc.b", 160}, {"DBcc", 16},
        {"ADD.b", 22}, {"ADD.w", 19}, {"ADD.l", 19}, {"SUB.b", 22}, {"SUB.w", 19}, {"SUB.l", 19},
        {"ADDA.w", 12}, {"ADDA.l", 12}, {"SUBA.w", 12}, {"SUBA.l", 12}, {"CMPA.w", 12}, {"CMPA.l", 12},
        {"ADDQ.b", 10}, {"ADDQ.w", 9}, {"ADDQ.l", 9}, {"SUBQ.b", 10}, {"SUBQ.w", 9}, {"SUBQ.l", 9},
        {"ADDX.b", 5}, {"ADDX.w", 2}, {"ADDX.l", 2}, {"SUBX.b", 5}, {"SUBX.w", 2}, {"SUBX.l", 2},
        {"ADDI.b", 10}, {"ADDI.w", 8}, {"ADDI.l", 8}, {"SUBI.b", 10}, {"SUBI.w", 8}, {"SUBI.l", 8},
        {"ORI.b", 10}, {"ORI.w", 8}, {"ORI.l", 8}, {"ANDI.b", 10}, {"ANDI.w", 8}, {"ANDI.l", 8},
        {"EORI.b", 10}, {"EORI.w", 8}, {"EORI.l", 8}, {"CMPI.b", 10}, {"CMPI.w", 8}, {"CMPI.l", 8},
        {"AND.b", 22}, {"AND.w", 18}, {"AND.l", 18}, {"OR.b", 22}, {"OR.w", 18}, {"OR.l", 18},
        {"EOR.b", 10}, {"EOR.w", 8}, {"EOR.l", 8}, {"CMP.b", 13}, {"CMP.w", 12}, {"CMP.l", 12},
        {"CMPM.b", 4}, {"CMPM.w", 1}, {"CMPM.l", 1}, {"ABCD.b", 5}, {"SBCD.b", 5},
        {"MULU.w", 11}, {"MULS.w", 11}, {"DIVU.w", 11}, {"DIVS.w", 11}, {"CHK.w", 11},
        // BTST Dn,<ea> has the immediate operand (0x013C) that BTST #imm,<ea>
        // lacks (0x083C), so it is the one with 13 rows.
        {"BTST Dn", 13}, {"BTST #imm", 12}, {"BCHG Dn", 10}, {"BCHG #imm", 10}, {"BCLR Dn", 10},
        {"BCLR #imm", 10}, {"BSET Dn", 10}, {"BSET #imm", 10},
        {"Bcc.s", 16}, {"Bcc.w", 16}, {"JMP", 7}, {"JSR", 7}, {"to CCR", 3}, {"to SR", 3}, {"TRAP", 1},
        {"NOP", 1}, {"STOP", 1}, {"RTE", 1}, {"RTS", 1}, {"TRAPV", 1}, {"RTR", 1}, {"RESET", 1}, {"ILLEGAL", 1},
        {"LINE A", 1}, {"LINE F", 1},
    };
    // A modifiable copy, because the shift entries are checked and removed before the rest is
    // compared.
    std::map<std::string, int> counts = Listed().per_instruction();
    // The shifts and rotates: .b, .w (register and memory forms), .l per direction.
    for (const char* shift : {"ASR", "ASL", "LSR", "LSL", "ROXR", "ROXL", "ROR", "ROL"}) {
        std::string s = shift;
        EXPECT_EQ(counts[s + ".b"], 2) << s;
        // Two register forms, with the count as an immediate or in a register, plus seven memory
        // modes; memory shifts exist only for words.
        EXPECT_EQ(counts[s + ".w"], 9) << s;
        EXPECT_EQ(counts[s + ".l"], 2) << s;
        // Reading a missing key with [] inserts it as 0, so erasing also clears away entries the
        // checks themselves created.
        counts.erase(s + ".b");
        counts.erase(s + ".w");
        counts.erase(s + ".l");
    }
    // Comparing whole maps also catches a family that is in the list but not expected here.
    EXPECT_EQ(counts, expected);
}

using JumpTableTest = CpuTest;

TEST_F(JumpTableTest, UnlistedOpcodesReachTheIllegalHandler)
{
    // These include gaps inside otherwise valid groups: 0x7100 is MOVEQ with bit 8 set, and 0x083C
    // is BTST #imm with an immediate operand.
    for (uint32_t op : {0x4E74u, 0x4E7Au, 0x42C0u, 0x7100u, 0x0C3Cu, 0x4A3Cu, 0xE0C0u, 0x083Cu, 0x4AFCu}) {
        SCOPED_TRACE(op);
        EXPECT_EQ(g->jump_table[op], &m68k_illegal);
        // 0x4AFC is the ILLEGAL instruction, which has a row of its own and so a cycle value; the
        // others keep 0.
        EXPECT_EQ(g->m68k_cycles[op], op == 0x4AFC ? 4 : 0);
    }
    EXPECT_NE(g->jump_table[0x013C], &m68k_illegal);   // BTST Dn,#imm exists
}

TEST_F(JumpTableTest, FinerRowsOverrideCoarserOnes)
{
    M68kHandler bra8 = g->jump_table[0x6001];
    // The low byte is the displacement, so one handler serves all 255 nonzero values. Zero means
    // that a word follows, and a finer row gives 0x6000 its own handler.
    for (uint32_t op = 0x6001; op <= 0x60FF; op++) EXPECT_EQ(g->jump_table[op], bra8);
    EXPECT_NE(g->jump_table[0x6000], bra8);           // 16-bit displacement
    EXPECT_EQ(g->m68k_cycles[0x6000], 10);
    EXPECT_NE(g->jump_table[0x6100], g->jump_table[0x6101]);
    EXPECT_EQ(g->m68k_cycles[0x6100], 18);
    EXPECT_EQ(g->m68k_cycles[0x6701], 8);
    EXPECT_EQ(g->m68k_cycles[0x6700], 10);
    // A7 byte rows: (A7)+ and -(A7) differ from the general register rows.
    EXPECT_NE(g->jump_table[0x1EDF], g->jump_table[0x1CDE]);   // MOVE.b (A7)+,(A7)+ vs (A6)+,(A6)+
    EXPECT_NE(g->jump_table[0x1F1F], g->jump_table[0x1D1E]);
    // With A7 the frame register is also the stack pointer: LINK stores the already lowered value,
    // and UNLK must not step A7 after loading it.
    EXPECT_NE(g->jump_table[0x4E57], g->jump_table[0x4E56]);   // LINK A7
    EXPECT_NE(g->jump_table[0x4E5F], g->jump_table[0x4E5E]);   // UNLK A7
    // The emulation lines cover their whole 4096 opcodes.
    for (uint32_t op = 0xA000; op <= 0xAFFF; op++) ASSERT_EQ(g->jump_table[op], &op_line_a);
    // The counter has to be wider than 16 bits, as a uint16_t could never exceed 0xFFFF and the
    // loop would not end.
    for (uint32_t op = 0xF000; op <= 0xFFFF; op++) ASSERT_EQ(g->jump_table[op], &op_line_f);
}

TEST_F(JumpTableTest, TellingCycleValues)
{
    struct Case {
        uint32_t opcode;
        int cycles;
    };
    // The first three show the pattern: MOVE.w between registers is 4, reading the word from (A0)
    // makes it 8, and reading a long makes it 12.
    const Case cases[] = {
        {0x3001, 4},   {0x3010, 8},   {0x2010, 12},  {0xD081, 6},  {0x6600, 10}, {0x6602, 8},
        {0x6002, 10},  {0x6102, 18},  {0xC0C1, 54},  {0xC1C1, 54}, {0x80C1, 140}, {0x81C1, 158},
        {0x4E75, 16},  {0x4E73, 20},  {0x4E40, 4},   {0x4E70, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opcode);
        EXPECT_EQ(g->m68k_cycles[c.opcode], c.cycles);
    }
}

}
