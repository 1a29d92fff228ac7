// Rows of the arithmetic, logic, multiply and divide instructions.
#include "m68k/ops_arith.h"
#include "m68k/table.h"

namespace {

// The size field in bits 7..6 of most of these forms.
constexpr uint32_t size_field(int s) { return s == 1 ? 0x00 : s == 2 ? 0x40 : 0x80; }
// Byte, word, long time of a row: register form, then the memory form's base.
constexpr int timed(int s, int bw, int l) { return s == 4 ? l : bw; }

// A7 byte forms fix the register field they use.
constexpr uint32_t lo_a7(int m) { return (m == APOST7 || m == APRE7) ? 0x0007 : 0; }
// The second register sits in bits 11..9, so register 7 there is 7 << 9 = 0x0E00. Callers OR the
// same value into both the mask and the match, which ties the row to A7; other modes add 0 and
// leave the field open.
constexpr uint32_t hi_a7(int m) { return (m == APOST7 || m == APRE7) ? 0x0E00 : 0; }

// One row per mnemonic, shared by the binary and unary groups. op is a plain int because it holds
// an AluOp in some tables and a UnaryOp in unary_lines; the two enums reuse the same numbers, so a
// table must go with its own handler template.
struct AluLine {
    const char* name;
    int op;
    uint32_t line;   // the opcode bits that tell the instruction
};

// The static_for counts below are literals, so a new row here or in the next tables also needs its
// loop's count raised.
constexpr AluLine two_operand_lines[] = {
    {"ADD", ALU_ADD, 0xD000}, {"SUB", ALU_SUB, 0x9000}, {"AND", ALU_AND, 0xC000},
    {"OR", ALU_OR, 0x8000},   {"CMP", ALU_CMP, 0xB000},
};
constexpr AluLine address_lines[] = {{"ADDA", ALU_ADD, 0xD000}, {"SUBA", ALU_SUB, 0x9000}, {"CMPA", ALU_CMP, 0xB000}};
constexpr AluLine immediate_lines[] = {
    {"ORI", ALU_OR, 0x0000},   {"ANDI", ALU_AND, 0x0200}, {"SUBI", ALU_SUB, 0x0400},
    {"ADDI", ALU_ADD, 0x0600}, {"EORI", ALU_EOR, 0x0A00}, {"CMPI", ALU_CMP, 0x0C00},
};
constexpr AluLine quick_lines[] = {{"ADDQ", ALU_ADD, 0x5000}, {"SUBQ", ALU_SUB, 0x5100}};
// Bit 8 is already part of these values: ADD is 0xD000, ADDX 0xD100.
constexpr AluLine extended_lines[] = {{"ADDX", ALU_ADD, 0xD100}, {"SUBX", ALU_SUB, 0x9100}};
constexpr AluLine unary_lines[] = {
    {"NEGX", UN_NEGX, 0x4000}, {"NEG", UN_NEG, 0x4400}, {"NOT", UN_NOT, 0x4600}, {"TST", UN_TST, 0x4A00},
};

// ADD, SUB, AND, OR: <ea>,Dn and Dn,<ea>; CMP: <ea>,Dn only. Byte sources
// cannot be address registers; AND and OR never take one.
void rows_two_operand(RowSink& sink)
{
    // The index must be a compile-time constant, since op becomes a template argument and each row
    // points to its own instantiated handler.
    static_for<5>([&]<int I>() {
        constexpr int OP = two_operand_lines[I].op;
        const AluLine& L = two_operand_lines[I];
        constexpr bool logic = OP == ALU_AND || OP == ALU_OR;
        for_each_size([&]<int S>() {
            constexpr uint32_t sources = with_a7((S == 1 || logic) ? MS_DATA : MS_ALL, S);
            for_each_mode<sources>([&]<int M>() {
                // 0xF1C0 tests the line and bits 8..6 but leaves bits 11..9 open, as the handler
                // reads Dn from them. ADD.W gives 0xD000 | 0x40 = 0xD040 before the mode bits.
                sink.add(L.name, S, &op_alu_to_dreg<OP, S, M>, 0xF1C0 | lo_mask(M),
                         L.line | size_field(S) | lo_match(M), timed(S, 4, 6) + ea_cycles(M, S));
            });
            // CMP stores nothing, and its encodings with bit 8 set belong to EOR and CMPM.
            if constexpr (OP != ALU_CMP) {
                // Memory modes only: with bit 8 set, the register encodings are ADDX, SUBX, ABCD
                // and SBCD.
                for_each_mode<with_a7(MS_MEM_ALT, S)>([&]<int M>() {
                    sink.add(L.name, S, &op_alu_to_ea<OP, S, M>, 0xF1C0 | lo_mask(M),
                             L.line | 0x100 | size_field(S) | lo_match(M), timed(S, 8, 12) + ea_cycles(M, S));
                });
            }
        });
    });
    // EOR has no <ea>,Dn form but does accept Dn as destination, so it stays out of the shared
    // table. Address registers must stay excluded, because 0xB108 is CMPM.
    for_each_size([&]<int S>() {
        for_each_mode<with_a7(MS_DATA_ALT, S)>([&]<int M>() {
            sink.add("EOR", S, &op_alu_to_ea<ALU_EOR, S, M>, 0xF1C0 | lo_mask(M), 0xB100 | size_field(S) | lo_match(M),
                     (M == DREG ? timed(S, 4, 8) : timed(S, 8, 12)) + ea_cycles(M, S));
        });
    });
}

// ADDA, SUBA, CMPA: opmode 011 for words, 111 for longs.
void rows_address(RowSink& sink)
{
    static_for<3>([&]<int I>() {
        constexpr int OP = address_lines[I].op;
        const AluLine& L = address_lines[I];
        // Only words and longs exist here, so the two sizes are instantiated by hand instead of
        // through for_each_size.
        auto sized = [&]<int S>() {
            for_each_mode<MS_ALL>([&]<int M>() {
                // Size bits 11 are a value size_field never yields, which keeps these rows apart
                // from the two-operand ones: ADDA.W is 0xD0C0, ADDA.L 0xD1C0.
                sink.add(L.name, S, &op_alu_areg<OP, S, M>, 0xF1C0 | lo_mask(M),
                         L.line | (S == 4 ? 0x1C0 : 0x0C0) | lo_match(M), (OP == ALU_CMP ? 6 : 8) + ea_cycles(M, S));
            });
        };
        sized.template operator()<2>();
        sized.template operator()<4>();
    });
}

// ORI, ANDI, SUBI, ADDI, EORI, CMPI to a data-alterable destination.
void rows_immediate(RowSink& sink)
{
    static_for<6>([&]<int I>() {
        constexpr int OP = immediate_lines[I].op;
        const AluLine& L = immediate_lines[I];
        for_each_size([&]<int S>() {
            for_each_mode<with_a7(MS_DATA_ALT, S)>([&]<int M>() {
                // Bits 11..9 are part of the opcode here, not a register, so the mask is 0xFFC0.
                // ADDI.W is 0x0600 | 0x40 = 0x0640.
                sink.add(L.name, S, &op_alu_imm<OP, S, M>, 0xFFC0 | lo_mask(M), L.line | size_field(S) | lo_match(M),
                         (M == DREG ? timed(S, 8, 16) : timed(S, 12, 20)) + ea_cycles(M, S));
            });
        });
    });
}

// ADDQ, SUBQ: bytes cannot go to an address register.
void rows_quick(RowSink& sink)
{
    static_for<2>([&]<int I>() {
        constexpr int OP = quick_lines[I].op;
        const AluLine& L = quick_lines[I];
        for_each_size([&]<int S>() {
            for_each_mode<with_a7(MS_DATA_ALT, S)>([&]<int M>() {
                // Bits 11..9 carry the quick data and must stay out of the mask.
                sink.add(L.name, S, &op_alu_quick<OP, S, M>, 0xF1C0 | lo_mask(M), L.line | size_field(S) | lo_match(M),
                         (M == DREG ? timed(S, 4, 8) : timed(S, 8, 12)) + ea_cycles(M, S));
            });
            // The word and long rows share one handler, which changes the full register either
            // way. ADDQ.W to an address register is 0x5000 | 0x40 | 0x08 = 0x5048.
            if constexpr (S != 1)
                sink.add(L.name, S, &op_alu_quick_areg<OP>, 0xF1F8, L.line | size_field(S) | 0x08, 8);
        });
    });
}

// ADDX, SUBX (register and -(Ay),-(Ax) forms) and CMPM (Ay)+,(Ax)+, with the
// byte forms through A7 on either side.
template <int S, class Add> void extended_pairs(Add&& add)
{
    add.template operator()<APRE, APRE>();
    // A byte step through A7 moves by two to keep the stack pointer even, hence its separate
    // modes. The general row leaves the registers open, so it also matches these opcodes; with
    // both fields fixed the mask becomes 0xFFFF.
    if constexpr (S == 1) {
        add.template operator()<APRE7, APRE>();
        add.template operator()<APRE, APRE7>();
        add.template operator()<APRE7, APRE7>();
    }
}

void rows_extended(RowSink& sink)
{
    static_for<2>([&]<int I>() {
        constexpr int OP = extended_lines[I].op;
        const AluLine& L = extended_lines[I];
        for_each_size([&]<int S>() {
            sink.add(L.name, S, &op_alu_extend<OP, S, DREG, DREG>, 0xF1F8, L.line | size_field(S), timed(S, 4, 8));
            extended_pairs<S>([&]<int SM, int DM>() {
                // The source is the low field, the destination the high one. ADDX.B from -(A7) to
                // another register has mask 0xF1FF and match 0xD10F.
                sink.add(L.name, S, &op_alu_extend<OP, S, SM, DM>, 0xF1F8 | lo_a7(SM) | hi_a7(DM),
                         L.line | size_field(S) | 0x08 | lo_a7(SM) | hi_a7(DM), timed(S, 18, 30));
            });
        });
    });
    for_each_size([&]<int S>() {
        extended_pairs<S>([&]<int SM, int DM>() {
            // extended_pairs names predecrement modes; CMPM needs the same pairs as postincrement,
            // so each side is translated.
            constexpr int sm = SM == APRE7 ? APOST7 : APOST, dm = DM == APRE7 ? APOST7 : APOST;
            sink.add("CMPM", S, &op_cmpm<S, sm, dm>, 0xF1F8 | lo_a7(sm) | hi_a7(dm),
                     0xB108 | size_field(S) | lo_a7(sm) | hi_a7(dm), timed(S, 12, 20));
        });
    });
}

void rows_single(RowSink& sink)
{
    static_for<4>([&]<int I>() {
        constexpr int OP = unary_lines[I].op;
        const AluLine& U = unary_lines[I];
        for_each_size([&]<int S>() {
            for_each_mode<with_a7(MS_DATA_ALT, S)>([&]<int M>() {
                sink.add(U.name, S, &op_unary<OP, S, M>, 0xFFC0 | lo_mask(M), U.line | size_field(S) | lo_match(M),
                         (M == DREG ? timed(S, 4, 6) : timed(S, 8, 12)) + ea_cycles(M, S));
            });
        });
    });
    // TAS takes the size value 11 that TST leaves free: 0x4A00 | 0xC0 = 0x4AC0.
    for_each_mode<with_a7(MS_DATA_ALT, 1)>([&]<int M>() {
        sink.add("TAS", 1, &op_tas<M>, 0xFFC0 | lo_mask(M), 0x4AC0 | lo_match(M), (M == DREG ? 4 : 14) + ea_cycles(M, 1));
    });
}

void rows_multiply_divide(RowSink& sink)
{
    // These forms take a word source, so one operand time serves all five. MULU, MULS, DIVU and
    // DIVS fill the size-11 slots of the AND and OR lines, which have no address-register form.
    for_each_mode<MS_DATA>([&]<int M>() {
        constexpr int e = ea_cycles(M, 2);
        sink.add("MULU", 2, &op_mul<false, M>, 0xF1C0 | lo_mask(M), 0xC0C0 | lo_match(M), 54 + e);
        sink.add("MULS", 2, &op_mul<true, M>, 0xF1C0 | lo_mask(M), 0xC1C0 | lo_match(M), 54 + e);
        sink.add("DIVU", 2, &op_div<false, M>, 0xF1C0 | lo_mask(M), 0x80C0 | lo_match(M), 140 + e);
        sink.add("DIVS", 2, &op_div<true, M>, 0xF1C0 | lo_mask(M), 0x81C0 | lo_match(M), 158 + e);
        sink.add("CHK", 2, &op_chk<M>, 0xF1C0 | lo_mask(M), 0x4180 | lo_match(M), 10 + e);
    });
}

}  // namespace

// The single entry point of these rows; the groups share no state except the sink.
void rows_arith(RowSink& sink)
{
    rows_two_operand(sink);
    rows_address(sink);
    rows_immediate(sink);
    rows_quick(sink);
    rows_extended(sink);
    rows_single(sink);
    rows_multiply_divide(sink);
}
