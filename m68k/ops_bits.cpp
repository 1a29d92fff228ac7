// Rows of the BCD, shift, rotate and bit instructions.
#include "m68k/ops_bits.h"
#include "m68k/table.h"

namespace {

constexpr uint32_t lo_a7(int m) { return m == APRE7 ? 0x0007 : 0; }
constexpr uint32_t hi_a7(int m) { return m == APRE7 ? 0x0E00 : 0; }

// ABCD (line 0xC) and SBCD (line 0x8): Dy,Dx and -(Ay),-(Ax) with the byte
// forms through A7 on either side.
void rows_bcd(RowSink& sink)
{
    auto line = [&]<bool SUB>(const char* name, uint32_t base) {
        sink.add(name, 1, &op_bcd<SUB, DREG, DREG>, 0xF1F8, base, 6);
        auto pair = [&]<int SM, int DM>() {
            sink.add(name, 1, &op_bcd<SUB, SM, DM>, 0xF1F8 | lo_a7(SM) | hi_a7(DM), base | 0x08 | lo_a7(SM) | hi_a7(DM), 18);
        };
        pair.template operator()<APRE, APRE>();
        pair.template operator()<APRE7, APRE>();
        pair.template operator()<APRE, APRE7>();
        pair.template operator()<APRE7, APRE7>();
    };
    line.template operator()<false>("ABCD", 0xC100);
    line.template operator()<true>("SBCD", 0x8100);
    for_each_mode<with_a7(MS_DATA_ALT, 1)>([&]<int M>() {
        sink.add("NBCD", 1, &op_nbcd<M>, 0xFFC0 | lo_mask(M), 0x4800 | lo_match(M), (M == DREG ? 6 : 8) + ea_cycles(M, 1));
    });
}

// 1110 ccc d ss i tt rrr for registers, 1110 0tt d 11 <ea> for memory words.
void rows_shifts(RowSink& sink)
{
    constexpr const char* names[4][2] = {{"ASR", "ASL"}, {"LSR", "LSL"}, {"ROXR", "ROXL"}, {"ROR", "ROL"}};
    static_for<4>([&]<int OP>() {
        auto direction = [&]<bool LEFT>() {
            uint32_t dir = LEFT ? 0x100 : 0;
            const char* name = names[OP][LEFT];
            for_each_size([&]<int S>() {
                uint32_t size = S == 1 ? 0x00 : S == 2 ? 0x40 : 0x80;
                int time = S == 4 ? 8 : 6;
                sink.add(name, S, &op_shift_reg<OP, LEFT, S, false>, 0xF1F8, 0xE000 | dir | size | (OP << 3), time);
                sink.add(name, S, &op_shift_reg<OP, LEFT, S, true>, 0xF1F8, 0xE020 | dir | size | (OP << 3), time);
            });
            for_each_mode<MS_MEM_ALT>([&]<int M>() {
                sink.add(name, 2, &op_shift_mem<OP, LEFT, M>, 0xFFC0 | lo_mask(M),
                         0xE0C0 | (OP << 9) | dir | lo_match(M), 8 + ea_cycles(M, 2));
            });
        };
        direction.template operator()<false>();
        direction.template operator()<true>();
    });
}

// BTST, BCHG, BCLR, BSET with the number in Dn (0000 rrr1 tt <ea>) or in an
// immediate word (0000 1000 tt <ea>). Only BTST reads PC-relative operands,
// and only its Dn form an immediate one.
void rows_bit_ops(RowSink& sink)
{
    constexpr const char* dynamic_names[4] = {"BTST Dn", "BCHG Dn", "BCLR Dn", "BSET Dn"};
    constexpr const char* static_names[4] = {"BTST #imm", "BCHG #imm", "BCLR #imm", "BSET #imm"};
    static_for<4>([&]<int OP>() {
        constexpr uint32_t dynamic_modes = with_a7(OP == BIT_TST ? MS_DATA : MS_DATA_ALT, 1);
        constexpr uint32_t static_modes = with_a7(OP == BIT_TST ? (MS_DATA & ~mode_bit(IMM)) : MS_DATA_ALT, 1);
        constexpr uint32_t type = uint32_t(OP) << 6;
        for_each_mode<dynamic_modes>([&]<int M>() {
            sink.add(dynamic_names[OP], M == DREG ? 4 : 1, &op_bit<OP, false, M>, 0xF1C0 | lo_mask(M), 0x0100 | type | lo_match(M),
                     (M == DREG ? 6 : 4) + ea_cycles(M, 1));
        });
        for_each_mode<static_modes>([&]<int M>() {
            sink.add(static_names[OP], M == DREG ? 4 : 1, &op_bit<OP, true, M>, 0xFFC0 | lo_mask(M), 0x0800 | type | lo_match(M),
                     (M == DREG ? 10 : 8) + ea_cycles(M, 1));
        });
    });
}

}  // namespace

void rows_bits(RowSink& sink)
{
    rows_bcd(sink);
    rows_shifts(sink);
    rows_bit_ops(sink);
}
