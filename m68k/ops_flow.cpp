// Rows of the program-control and system instructions.
#include "m68k/ops_flow.h"
#include "m68k/table.h"

// Feeds the sink the opcode patterns, handlers and base cycles of the branches, jumps, returns,
// traps and status-register instructions. m68k_list_rows calls it once per mask shape and the sink
// keeps just the rows of that shape, so each pass has to offer the same rows. Where two patterns
// overlap, the finer shape is expanded later and wins, whatever the order here.
void rows_flow(RowSink& sink)
{
    sink.add("LINE A", 0, &op_line_a, 0xF000, 0xA000, 4);
    sink.add("LINE F", 0, &op_line_f, 0xF000, 0xF000, 4);

    static_for<16>([&]<int CC>() {
        constexpr uint32_t match = 0x6000 | (CC << 8);
        // Condition 1 would be "never", and its encoding serves BSR instead.
        if constexpr (CC == 1) {
            sink.add("Bcc.s", 0, &op_bsr8, 0xFF00, match, 18);
            sink.add("Bcc.w", 0, &op_bsr16, 0xFFFF, match, 18);
        } else {
            sink.add("Bcc.s", 0, &op_bcc8<CC>, 0xFF00, match, CC == 0 ? 10 : 8);
            // A zero low byte fits the 0xFF00 row too, but this full mask is expanded later:
            // 0x6700 ends here, 0x6702 stays short.
            sink.add("Bcc.w", 0, &op_bcc16<CC>, 0xFFFF, match, 10);
        }
        sink.add("DBcc", 0, &op_dbcc<CC>, 0xFFF8, 0x50C8 | (CC << 8), 10);
    });

    for_each_mode<MS_CONTROL>([&]<int M>() {
        sink.add("JMP", 0, &op_jmp<M>, 0xFFC0 | lo_mask(M), 0x4EC0 | lo_match(M), 4 + ea_cycles(M, 2));
        sink.add("JSR", 0, &op_jsr<M>, 0xFFC0 | lo_mask(M), 0x4E80 | lo_match(M), 12 + ea_cycles(M, 2));
    });

    sink.add("NOP", 0, &op_nop, 0xFFFF, 0x4E71, 4);
    sink.add("STOP", 0, &op_stop, 0xFFFF, 0x4E72, 4);
    sink.add("RTE", 0, &op_rte, 0xFFFF, 0x4E73, 20);
    sink.add("RTS", 0, &op_rts, 0xFFFF, 0x4E75, 16);
    sink.add("TRAPV", 0, &op_trapv, 0xFFFF, 0x4E76, 4);
    sink.add("RTR", 0, &op_rtr, 0xFFFF, 0x4E77, 20);
    sink.add("RESET", 0, &op_reset, 0xFFFF, 0x4E70, 0);
    sink.add("ILLEGAL", 0, &m68k_illegal, 0xFFFF, 0x4AFC, 4);
    sink.add("TRAP", 0, &op_trap, 0xFFF0, 0x4E40, 4);

    // ORI, ANDI, EORI to CCR and to SR.
    static constexpr uint32_t logic_base[3] = {0x0000, 0x0200, 0x0A00};
    // OP selects both the base and the operator in combine: OP 1 gives 0x023C and 0x027C with AND.
    static_for<3>([&]<int OP>() {
        sink.add("to CCR", 0, &op_logic_ccr<OP>, 0xFFFF, logic_base[OP] | 0x3C, 20);
        sink.add("to SR", 0, &op_logic_sr<OP>, 0xFFFF, logic_base[OP] | 0x7C, 20);
    });

    for_each_mode<MS_DATA_ALT>([&]<int M>() {
        sink.add("MOVE from SR", 0, &op_move_from_sr<M>, 0xFFC0 | lo_mask(M), 0x40C0 | lo_match(M), 6 + ea_cycles(M, 2));
    });
    // The operand is only read, so PC-relative and immediate modes are legal too.
    for_each_mode<MS_DATA>([&]<int M>() {
        sink.add("MOVE to CCR", 0, &op_move_to_ccr<M>, 0xFFC0 | lo_mask(M), 0x44C0 | lo_match(M), 12 + ea_cycles(M, 2));
        sink.add("MOVE to SR", 0, &op_move_to_sr<M>, 0xFFC0 | lo_mask(M), 0x46C0 | lo_match(M), 12 + ea_cycles(M, 2));
    });
}
