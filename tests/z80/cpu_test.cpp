// The interpreter where the conformance vectors cannot look: costs and
// budgets, HALT, interrupts, RETN and RETI, the repeating block forms and
// the parts of the flag model the vectors' layout does not carry.
#include "tests/z80/z80_fixture.h"

namespace {

using CpuTest = Z80Test;

TEST_F(CpuTest, CallWithBudgetOneRunsOnceAndEndsAtMinusFive)
{
    z().SP = 0x1000;
    program(0x0100, {0xCD, 0x00, 0x02});   // CALL 0x0200
    EXPECT_EQ(z80_run(1, g), -5);          // CALL nn costs 6
    EXPECT_EQ(z().PC, 0x0200);
    EXPECT_EQ(z().SP, 0x0FFE);
    EXPECT_EQ(ram(0x0FFE), 0x03);   // return address low byte at SP
    EXPECT_EQ(ram(0x0FFF), 0x01);
}

TEST_F(CpuTest, BudgetZeroStillRunsOneInstruction)
{
    program(0x0000, {0x00, 0x00});
    EXPECT_EQ(z80_run(0, g), -1);
    EXPECT_EQ(z().PC, 1);
}

TEST_F(CpuTest, FreeInstructionsStillAdvance)
{
    // EXX, INC IX, DEC IX and dropped prefixes cost nothing: a budget of 1
    // runs through all of them to the NOP, which spends it.
    program(0x0000, {0xD9, 0xDD, 0x23, 0xFD, 0x2B, 0xDD, 0xFD, 0xDD, 0x00, 0x00});
    z().BC = 0x1234;
    z().BC2 = 0xABCD;
    EXPECT_EQ(z80_run(1, g), 0);
    EXPECT_EQ(z().PC, 9);
    EXPECT_EQ(z().BC, 0xABCD);
    EXPECT_EQ(z().IX, 0x0000);   // 0xFFFF after reset, plus one
    EXPECT_EQ(z().IY, 0xFFFE);

    // A program made only of free instructions ends at its HALT.
    program(0x0100, {0xD9, 0xD9, 0xDD, 0x23, halt});
    EXPECT_EQ(z80_run(1, g), 1);
    EXPECT_EQ(z().PC, 0x0104);
}

TEST_F(CpuTest, DroppedPrefixRunsTheNextByteAsAnOrdinaryOpcode)
{
    z().HL = 0x1111;
    z().IX = 0x2222;
    z().DE = 0x3333;
    program(0x0000, {0xDD, 0xEB});   // EX DE,HL has no indexed form
    EXPECT_EQ(z80_run(1, g), 0);
    EXPECT_EQ(z().HL, 0x3333);
    EXPECT_EQ(z().IX, 0x2222);
    EXPECT_EQ(z().PC, 2);

    // A prefix that ends a run leaves PC on the byte that follows it.
    program(0x0010, {0xFD, 0x00});
    EXPECT_EQ(z80_run(0, g), 0);
    EXPECT_EQ(z().PC, 0x0011);
}

// Each instruction runs once from a budget of 100 in a RAM filled with HALT,
// so wherever it goes next the run stops there and the budget shows its cost.
struct CostCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int cost;
    uint8_t f = 0;   // Z and C clear: NZ and NC hold, Z and C do not
    uint8_t b = 2;   // DJNZ is taken
};

const CostCase cost_cases[] = {
    {"NOP", {0x00}, 1},
    {"LD B,C", {0x41}, 1},
    {"LD B,n", {0x06, 0x01}, 2},
    {"LD B,(HL)", {0x46}, 2},
    {"LD (HL),B", {0x70}, 2},
    {"LD (HL),n", {0x36, 0x01}, 3},
    {"LD BC,nn", {0x01, 0x00, 0x00}, 3},
    {"LD (nn),A", {0x32, 0x00, 0x10}, 3},
    {"LD (nn),HL", {0x22, 0x00, 0x10}, 5},
    {"LD HL,(nn)", {0x2A, 0x00, 0x10}, 4},
    {"INC BC", {0x03}, 2},
    {"DEC BC", {0x0B}, 2},
    {"DEC SP", {0x3B}, 1},
    {"INC (HL)", {0x34}, 3},
    {"ADD HL,BC", {0x09}, 2},
    {"ADD A,B", {0x80}, 1},
    {"ADD A,(HL)", {0x86}, 2},
    {"ADD A,n", {0xC6, 0x01}, 2},
    {"DAA", {0x27}, 1},
    {"EXX", {0xD9}, 0},
    {"EX AF,AF'", {0x08}, 1},
    {"EX (SP),HL", {0xE3}, 5},
    {"JR e", {0x18, 0x10}, 3},
    {"JR NZ taken", {0x20, 0x10}, 3},
    {"JR Z not taken", {0x28, 0x10}, 3},
    {"DJNZ taken", {0x10, 0x10}, 5},
    {"DJNZ not taken", {0x10, 0x10}, 5, 0, 1},
    {"JP nn", {0xC3, 0x00, 0x08}, 4},
    {"JP NZ taken", {0xC2, 0x00, 0x08}, 5},
    {"JP Z not taken", {0xCA, 0x00, 0x08}, 3},
    {"JP PO", {0xE2, 0x00, 0x08}, 1},
    {"JP PE", {0xEA, 0x00, 0x08}, 3},
    {"JP (HL)", {0xE9}, 1},
    {"CALL nn", {0xCD, 0x00, 0x08}, 6},
    {"CALL NC taken", {0xD4, 0x00, 0x08}, 7},
    {"CALL C not taken", {0xDC, 0x00, 0x08}, 3},
    {"CALL PO", {0xE4, 0x00, 0x08}, 1},
    {"CALL PE", {0xEC, 0x00, 0x08}, 1},
    {"RET", {0xC9}, 4},
    {"RET NZ taken", {0xC0}, 5},
    {"RET Z not taken", {0xC8}, 2},
    {"RET PO", {0xE0}, 1},
    {"RET PE", {0xE8}, 1},
    {"PUSH BC", {0xC5}, 4},
    {"POP BC", {0xC1}, 3},
    {"RST 8", {0xCF}, 4},
    {"OUT (n),A", {0xD3, 0x00}, 1},
    {"IN A,(n)", {0xDB, 0x00}, 1},
    {"DI", {0xF3}, 1},
    {"LD SP,HL", {0xF9}, 2},
    {"RLC B", {0xCB, 0x00}, 2},
    {"SWAP (HL)", {0xCB, 0x36}, 4},
    {"BIT 0,(HL)", {0xCB, 0x46}, 4},
    {"SET 0,B", {0xCB, 0xC0}, 2},
    {"IN B,(C)", {0xED, 0x40}, 3},
    {"OUT (C),B", {0xED, 0x41}, 3},
    {"ED 70", {0xED, 0x70}, 3},
    {"SBC HL,BC", {0xED, 0x42}, 4},
    {"ADC HL,BC", {0xED, 0x4A}, 4},
    {"LD (nn),BC", {0xED, 0x43, 0x00, 0x10}, 4},
    {"LD BC,(nn)", {0xED, 0x4B, 0x00, 0x10}, 5},
    {"NEG", {0xED, 0x44}, 1},
    {"RETN", {0xED, 0x45}, 4},
    {"RETI", {0xED, 0x4D}, 4},
    {"IM 1", {0xED, 0x56}, 2},
    {"LD I,A", {0xED, 0x47}, 2},
    {"LD A,R", {0xED, 0x5F}, 2},
    {"RRD", {0xED, 0x67}, 4},
    {"ED 77", {0xED, 0x77}, 1},
    {"ED 00", {0xED, 0x00}, 1},
    {"LDI", {0xED, 0xA0}, 4},
    {"CPI", {0xED, 0xA1}, 4},
    {"INI", {0xED, 0xA2}, 4},
    {"OUTI", {0xED, 0xA3}, 4},
    {"ADD IX,BC", {0xDD, 0x09}, 4},
    {"LD IX,nn", {0xDD, 0x21, 0x00, 0x08}, 3},
    {"LD (nn),IX", {0xDD, 0x22, 0x00, 0x10}, 5},
    {"LD IX,(nn)", {0xDD, 0x2A, 0x00, 0x10}, 5},
    {"INC IX", {0xDD, 0x23}, 0},
    {"DEC IY", {0xFD, 0x2B}, 0},
    {"INC IXH", {0xDD, 0x24}, 2},
    {"LD IXL,n", {0xDD, 0x2E, 0x01}, 2},
    {"INC (IX+d)", {0xDD, 0x34, 0x01}, 6},
    {"LD (IX+d),n", {0xDD, 0x36, 0x01, 0x02}, 5},
    {"LD B,IXH", {0xDD, 0x44}, 2},
    {"LD B,(IX+d)", {0xDD, 0x46, 0x01}, 5},
    {"LD (IY+d),B", {0xFD, 0x70, 0x01}, 5},
    {"ADD A,IXL", {0xDD, 0x85}, 2},
    {"CP (IY+d)", {0xFD, 0xBE, 0x01}, 5},
    {"POP IX", {0xDD, 0xE1}, 3},
    {"EX (SP),IX", {0xDD, 0xE3}, 6},
    {"PUSH IY", {0xFD, 0xE5}, 4},
    {"JP (IX)", {0xDD, 0xE9}, 2},
    {"LD SP,IY", {0xFD, 0xF9}, 2},
    {"BIT 1,(IX+d)", {0xDD, 0xCB, 0x01, 0x4E}, 5},
    {"RLC (IX+d)", {0xDD, 0xCB, 0x01, 0x06}, 6},
    {"SET 7,(IY+d)", {0xFD, 0xCB, 0x01, 0xFE}, 6},
    {"DD CB no-op", {0xDD, 0xCB, 0x01, 0x00}, 1},
};

TEST_F(CpuTest, EveryInstructionChargesItsCost)
{
    for (const CostCase& c : cost_cases) {
        std::memset(z80_ram.data(), halt, z80_ram.size());
        ram(0x1000) = 0x00;   // the stack holds 0x0800, a HALT
        ram(0x1001) = 0x08;
        z().SP = 0x1000;
        z().HL = z().IX = z().IY = 0x0800;
        z().BC = uint16_t(c.b << 8 | 0x01);
        z().A = 0x01;
        z().IFF1 = 0;
        z().IFF2 = 0;
        z().F = c.f;
        uint16_t at = 0x0400;
        for (uint8_t v : c.bytes) ram(at++) = v;
        z().PC = 0x0400;
        EXPECT_EQ(100 - z80_run(100, g), c.cost) << c.name;
    }
}

TEST_F(CpuTest, UnlistedEdOpcodesAreTwoByteNoOps)
{
    // The conformance vectors cover only ED 40 to 7F and the block opcodes.
    for (uint8_t op : {0x00, 0x3F, 0x7F, 0x77, 0x80, 0xA4, 0xA7, 0xAC, 0xB4, 0xBC, 0xBF, 0xC0, 0xED, 0xFF}) {
        SetUp();
        z().BC = 0x1234;
        z().DE = 0x5678;
        z().HL = 0x1000;
        z().A = 0x9A;
        z().F = 0x81;
        z().SP = 0x1800;
        z().R = 0x11;
        z().I = 0x22;
        z().IFF1 = z().IFF2 = 1;
        program(0x0100, {0xED, op});
        Z80State before;
        std::memcpy(&before, &z(), sizeof before);   // byte for byte, so memcmp below is exact
        EXPECT_EQ(z80_run(1, g), 0) << std::hex << int(op);
        EXPECT_EQ(z().PC, 0x0102) << std::hex << int(op);
        z().PC = before.PC;
        EXPECT_EQ(std::memcmp(&z(), &before, sizeof before), 0) << std::hex << int(op);
    }
}

TEST_F(CpuTest, HaltReturnsAtOnceWithoutCharge)
{
    program(0x0040, {halt});
    EXPECT_EQ(z80_run(80, g), 80);
    EXPECT_EQ(z().PC, 0x0040);
    EXPECT_EQ(z80_run(80, g), 80);   // every later run meets it again
    EXPECT_EQ(z().PC, 0x0040);

    // A run that reaches a HALT keeps what it had left.
    program(0x0050, {0x00, 0x00, halt});
    EXPECT_EQ(z80_run(80, g), 78);
    EXPECT_EQ(z().PC, 0x0052);
}

struct InterruptCase {
    const char* name;
    uint8_t im;
    uint16_t target;
};

const InterruptCase interrupt_cases[] = {
    {"mode 0 behaves as mode 1", 0, 0x0038},
    {"mode 1", 1, 0x0038},
    {"mode 2 reads the vector at I x 256 + 0xFF", 2, 0x0345},
};

TEST_F(CpuTest, InterruptInEachMode)
{
    for (const InterruptCase& c : interrupt_cases) {
        SetUp();
        ram(0x12FF) = 0x45;   // with I = 0x12 the vector is at 0x12FF, high byte at 0x1300
        ram(0x1300) = 0x03;
        z().I = 0x12;
        z().IM = c.im;
        z().SP = 0x1800;
        program(0x0123, {0x00});

        // Disabled: nothing changes and the line stays offered.
        z().z80_irq_line = 1;
        z80_interrupt();
        EXPECT_EQ(z().PC, 0x0123) << c.name;
        EXPECT_EQ(z().SP, 0x1800) << c.name;
        EXPECT_EQ(z().z80_irq_line, 1) << c.name;

        z().IFF1 = z().IFF2 = 1;
        z80_interrupt();
        EXPECT_EQ(z().PC, c.target) << c.name;
        EXPECT_EQ(z().SP, 0x17FE) << c.name;
        EXPECT_EQ(ram(0x17FE), 0x23) << c.name;
        EXPECT_EQ(ram(0x17FF), 0x01) << c.name;
        EXPECT_EQ(z().IFF1, 0) << c.name;
        EXPECT_EQ(z().IFF2, 0) << c.name;
        EXPECT_EQ(z().z80_irq_line, 0) << c.name;
    }
}

TEST_F(CpuTest, InterruptMovesPastHalt)
{
    z().SP = 0x1800;
    z().IM = 1;
    z().IFF1 = z().IFF2 = 1;
    program(0x0200, {halt});
    EXPECT_EQ(z80_run(80, g), 80);
    z80_interrupt();
    EXPECT_EQ(z().PC, 0x0038);
    EXPECT_EQ(ram(0x17FE), 0x01);   // the pushed address is the one after the HALT
    EXPECT_EQ(ram(0x17FF), 0x02);
}

// An interrupt offered while IFF1 is 0 waits on the line; RETN with IFF2 set
// takes it at once, RETI does not, and EI does not look at it.
struct ReturnCase {
    const char* name;
    std::vector<uint8_t> bytes;
    uint8_t irq_line;
    uint16_t pc;
    uint8_t iff1;
    uint8_t irq_line_after;
};

const ReturnCase return_cases[] = {
    {"RETN takes the waiting interrupt", {0xED, 0x45}, 1, 0x0038, 0, 0},
    {"RETN without one re-enables", {0xED, 0x45}, 0, 0x0300, 1, 0},
    {"RETI does not take it", {0xED, 0x4D}, 1, 0x0300, 1, 1},
    {"EI does not take it", {0xFB}, 1, 0x0101, 1, 1},   // runs on to the HALT after it
};

TEST_F(CpuTest, OnlyRetnTakesAWaitingInterrupt)
{
    for (const ReturnCase& c : return_cases) {
        SetUp();
        z().IM = 1;
        z().IFF1 = 0;
        z().IFF2 = 1;
        z().z80_irq_line = c.irq_line;
        z().SP = 0x1000;
        ram(0x1000) = 0x00;   // returns to 0x0300
        ram(0x1001) = 0x03;
        std::vector<uint8_t> bytes = c.bytes;
        bytes.push_back(halt);
        uint16_t at = 0x0100;
        for (uint8_t v : bytes) ram(at++) = v;
        z().PC = 0x0100;
        z80_run(4, g);
        EXPECT_EQ(z().PC, c.pc) << c.name;
        EXPECT_EQ(z().IFF1, c.iff1) << c.name;
        EXPECT_EQ(z().z80_irq_line, c.irq_line_after) << c.name;
        if (c.pc == 0x0038) {
            EXPECT_EQ(z().SP, 0x1000) << c.name;   // popped 0x0300, then pushed it again
            EXPECT_EQ(ram(0x1000), 0x00) << c.name;
            EXPECT_EQ(ram(0x1001), 0x03) << c.name;
        }
    }
}

TEST_F(CpuTest, LdirWithOneByteCopiesItAndMovesOn)
{
    ram(0x1000) = 0xAB;
    z().HL = 0x1000;
    z().DE = 0x1100;
    z().BC = 1;
    z().R = 0x10;
    program(0x0200, {0xED, 0xB0});
    EXPECT_EQ(z80_run(1, g), -3);
    EXPECT_EQ(ram(0x1100), 0xAB);
    EXPECT_EQ(z().BC, 0);
    EXPECT_EQ(z().HL, 0x1001);
    EXPECT_EQ(z().DE, 0x1101);
    EXPECT_EQ(z().PC, 0x0202);
    EXPECT_EQ(z().R, 0x12);
}

TEST_F(CpuTest, LdirWithZeroCountCopies65536BytesOnePerExecution)
{
    // Copying each byte onto itself keeps the program intact while the
    // count wraps through the whole address space.
    for (int i = 0; i < 0x2000; i++) z80_ram[i] = uint8_t(i * 7);
    z().HL = z().DE = 0x1000;
    z().BC = 0;
    program(0x0200, {0xED, 0xB0});
    z().R = 0;
    long executions = 0;
    while (z().PC == 0x0200 && executions < 70000) {
        z80_run(1, g);   // one element per execution
        executions++;
        if (executions == 1) {
            EXPECT_EQ(z().BC, 0xFFFF);
            EXPECT_EQ(z().R, 2);
        }
    }
    EXPECT_EQ(executions, 65536);
    EXPECT_EQ(z().BC, 0);
    EXPECT_EQ(z().HL, 0x1000);   // wrapped once round
    EXPECT_EQ(z().PC, 0x0202);
    EXPECT_EQ(z().R, 0);   // 2 x 65536, modulo 256
}

TEST_F(CpuTest, CpirStopsAtTheMatch)
{
    ram(0x1000) = 0x11;
    ram(0x1001) = 0x42;
    ram(0x1002) = 0x42;
    z().HL = 0x1000;
    z().BC = 5;
    z().A = 0x42;
    z().F = 0x01;
    program(0x0200, {0xED, 0xB1, halt});
    z80_run(100, g);
    EXPECT_EQ(z().PC, 0x0202);
    EXPECT_EQ(z().HL, 0x1002);
    EXPECT_EQ(z().BC, 3);
    EXPECT_EQ(z().F, 0x81);   // found, C kept
}

// The flag model's own cases. Each program ends in HALT; the state before it
// is set by the columns, the state after it is checked.
struct FlagCase {
    const char* name;
    std::vector<uint8_t> bytes;
    uint8_t a, f, b, hl_byte;
    uint8_t want_a, want_f;
    int want_daa_ref;   // -1: not checked
};

const FlagCase flag_cases[] = {
    {"ADD A,B overflowing to zero", {0x80}, 0x80, 0x00, 0x80, 0, 0x00, 0x81, 0x80},
    {"DAA after ADD A,n", {0xC6, 0x27, 0x27}, 0x15, 0x00, 0, 0, 0x42, 0x00, 0x15},
    {"DAA after SUB n", {0xD6, 0x15, 0x27}, 0x42, 0x00, 0, 0, 0x27, 0x00, 0x42},
    {"DAA after SUB with a borrow", {0xD6, 0x01, 0x27}, 0x00, 0x00, 0, 0, 0x99, 0x01, 0x00},
    {"DAA after ADD with a carry", {0xC6, 0x99, 0x27}, 0x99, 0x00, 0, 0, 0x98, 0x01, 0x99},
    {"AND, XOR and OR leave daa_ref", {0xC6, 0x01, 0xE6, 0x0F}, 0x10, 0x00, 0, 0, 0x01, 0x00, 0x10},
    {"INC A feeds DAA", {0x3C}, 0x09, 0x01, 0, 0, 0x0A, 0x01, 0x09},
    {"a flag-setting instruction clears the other six bits", {0xB8}, 0x05, 0x7E, 0x05, 0, 0x05, 0x80, -1},
    {"RLA keeps the other bits", {0x17}, 0x80, 0x7E, 0, 0, 0x00, 0x7F, -1},
    {"RRA leaves C alone", {0x1F}, 0x01, 0xFE, 0, 0, 0x00, 0x01, -1},
    {"SCF keeps the other bits", {0x37}, 0x00, 0x24, 0, 0, 0x00, 0x25, -1},
    {"CCF flips C only", {0x3F}, 0x00, 0x25, 0, 0, 0x00, 0x24, -1},
    {"NEG of zero sets C", {0xED, 0x44}, 0x00, 0x00, 0, 0, 0x00, 0x81, 0x00},
    {"NEG", {0xED, 0x44}, 0x01, 0x00, 0, 0, 0xFF, 0x01, 0x01},
    {"SWAP A", {0xCB, 0x37}, 0x12, 0x01, 0, 0, 0x21, 0x00, -1},
    {"SWAP A of zero", {0xCB, 0x37}, 0x00, 0x01, 0, 0, 0x00, 0x80, -1},
    {"RL (HL) of 0x80", {0xCB, 0x16, 0x7E}, 0x00, 0x00, 0, 0x80, 0x00, 0x81, -1},
    {"RL (HL) of 0x01", {0xCB, 0x16, 0x7E}, 0x00, 0x00, 0, 0x01, 0x02, 0x00, -1},
    {"BIT keeps C and clears the rest", {0xCB, 0x40}, 0x00, 0x7F, 0x01, 0, 0x00, 0x01, -1},
    {"LDI keeps Z and C", {0xED, 0xA0}, 0x00, 0xFF, 0, 0, 0x00, 0xE9, -1},
    {"IN A,(n) leaves A", {0xDB, 0x10}, 0x5A, 0x81, 0, 0, 0x5A, 0x81, -1},
    {"IN B,(C) reads 0xFF and leaves F", {0xED, 0x40, 0x78}, 0x00, 0x81, 0, 0, 0xFF, 0x81, -1},
    {"LD A,I: C kept, bit 2 from IFF2", {0xED, 0x57}, 0x00, 0x81, 0, 0, 0x33, 0x05, -1},
    {"LD A,R masks bit 7 of R", {0xED, 0x5F}, 0x00, 0x80, 0, 0, 0x7F, 0x04, -1},
    {"POP AF brings any byte into F", {0xF1}, 0x00, 0x00, 0, 0, 0x12, 0x7E, -1},
};

TEST_F(CpuTest, FlagModel)
{
    for (const FlagCase& c : flag_cases) {
        SetUp();
        z().A = c.a;
        z().F = c.f;
        z().BC = uint16_t(c.b << 8 | 0x00);
        z().HL = 0x1000;
        z().DE = 0x1100;
        z().I = 0x33;
        z().R = 0xFF;
        z().IFF2 = 1;
        z().SP = 0x1200;
        ram(0x1000) = c.hl_byte;
        ram(0x1200) = 0x7E;   // POP AF: F = 0x7E, A = 0x12
        ram(0x1201) = 0x12;
        z().daa_ref = 0xEE;
        std::vector<uint8_t> bytes = c.bytes;
        bytes.push_back(halt);
        uint16_t at = 0x0100;
        for (uint8_t v : bytes) ram(at++) = v;
        z().PC = 0x0100;
        z80_run(100, g);
        EXPECT_EQ(z().A, c.want_a) << c.name;
        EXPECT_EQ(z().F, c.want_f) << c.name;
        if (c.want_daa_ref >= 0) {
            EXPECT_EQ(z().daa_ref, c.want_daa_ref) << c.name;
        }
    }
}

TEST_F(CpuTest, PushAfStoresTheModelsFlags)
{
    z().A = 0x12;
    z().F = 0x81;
    z().SP = 0x1000;
    program(0x0100, {0xF5, halt});
    z80_run(100, g);
    EXPECT_EQ(ram(0x0FFF), 0x12);
    EXPECT_EQ(ram(0x0FFE), 0x81);   // Z in bit 7, C in bit 0
}

TEST_F(CpuTest, SignAndParityConditions)
{
    struct Case {
        const char* name;
        uint8_t op, a, f;
        uint16_t want_pc;
    };
    const Case cases[] = {
        {"JP P jumps on bit 7 of A clear, whatever F", 0xF2, 0x7F, 0xFF, 0x0800},
        {"JP P falls through on bit 7 of A set", 0xF2, 0x80, 0x00, 0x0103},
        {"JP M jumps on bit 7 of A set", 0xFA, 0x80, 0x00, 0x0800},
        {"JP PE never jumps", 0xEA, 0x00, 0xFF, 0x0103},
        {"JP PO never jumps", 0xE2, 0x00, 0x00, 0x0103},
    };
    for (const Case& c : cases) {
        std::memset(z80_ram.data(), halt, z80_ram.size());
        z().A = c.a;
        z().F = c.f;
        program(0x0100, {c.op, 0x00, 0x08});
        z80_run(100, g);
        EXPECT_EQ(z().PC, c.want_pc) << c.name;
    }

    // RET PE never returns.
    z().SP = 0x1000;
    z().F = 0xFF;
    program(0x0100, {0xE8, halt});
    z80_run(100, g);
    EXPECT_EQ(z().PC, 0x0101);
    EXPECT_EQ(z().SP, 0x1000);
}

TEST_F(CpuTest, SixteenBitArithmetic)
{
    z().IX = 0xF000;
    z().BC = 0x2000;
    z().F = 0x80;
    program(0x0100, {0xDD, 0x09, halt});   // ADD IX,BC
    z80_run(100, g);
    EXPECT_EQ(z().IX, 0x1000);
    EXPECT_EQ(z().F, 0x81);   // carry out of bit 15, Z kept

    z().HL = 0xFFFF;
    z().BC = 0;
    z().F = 0x01;
    program(0x0100, {0xED, 0x4A, halt});   // ADC HL,BC
    z80_run(100, g);
    EXPECT_EQ(z().HL, 0);
    EXPECT_EQ(z().F, 0x81);
}

TEST_F(CpuTest, IndexedFormsUseTheRealHAndLForMemory)
{
    z().HL = 0x1234;
    z().IX = 0x1000;
    ram(0x1005) = 0x99;
    program(0x0100, {0xDD, 0x66, 0x05,    // LD H,(IX+5): the real H
                     0xDD, 0x6C,          // LD IXL,IXH
                     0xDD, 0x75, 0x06,    // LD (IX+6),L: the real L
                     halt});
    z80_run(100, g);
    EXPECT_EQ(z().HL, 0x9934);
    EXPECT_EQ(z().IX, 0x1010);
    EXPECT_EQ(ram(0x1016), 0x34);
}

TEST_F(CpuTest, ResetValues)
{
    z().BC = z().DE = z().HL = 0x1111;
    z().A = 0x22;
    z().F = 0x01;
    z().SP = z().PC = 0x3333;
    z().IFF1 = z().IFF2 = 1;
    z().daa_ref = 0x44;
    z().z80_irq_line = 1;
    z().BC2 = 0x5555;
    z().IM = 2;
    z().I = 0x66;
    z().R = 0x77;
    z80_reset();
    EXPECT_EQ(z().BC | z().DE | z().HL | z().A | z().PC | z().IFF1 | z().IFF2 | z().daa_ref | z().z80_irq_line, 0);
    EXPECT_EQ(z().F, 0x80);
    EXPECT_EQ(z().IX, 0xFFFF);
    EXPECT_EQ(z().IY, 0xFFFF);
    EXPECT_EQ(z().SP, 0xFFFE);
    // The alternate registers, IM, I and R keep their values.
    EXPECT_EQ(z().BC2, 0x5555);
    EXPECT_EQ(z().IM, 2);
    EXPECT_EQ(z().I, 0x66);
    EXPECT_EQ(z().R, 0x77);
}

}   // namespace
