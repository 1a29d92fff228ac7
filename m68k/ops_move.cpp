// Rows of the data-movement instructions.
#include "m68k/ops_move.h"
#include "m68k/table.h"

namespace {

// MOVE keeps its size in bits 13..12 as 1 for byte, 3 for word and 2 for long, unlike the 0, 1, 2
// that CLR has in bits 7..6.
constexpr uint32_t move_size_bits(int s) { return s == 1 ? 0x1000 : s == 2 ? 0x3000 : 0x2000; }
constexpr uint32_t clr_size_bits(int s) { return s == 1 ? 0x00 : s == 2 ? 0x40 : 0x80; }

void rows_move_family(RowSink& sink)
{
    for_each_size([&]<int S>() {
        // An address register cannot be a byte source, so the byte set leaves it out.
        constexpr uint32_t sources = with_a7(S == 1 ? MS_DATA : MS_ALL, S);
        constexpr uint32_t targets = with_a7(MS_DATA_ALT, S);
        for_each_mode<sources>([&]<int SM>() {
            for_each_mode<targets>([&]<int DM>() {
                // Modes with a free register on both sides give mask 0xF1F8; fixing the source
                // field gives 0xF1FF, the destination 0xFFF8, both 0xFFFF. mask_shape accepts all
                // four.
                sink.add("MOVE", S, &op_move<S, SM, DM>, 0xF000 | lo_mask(SM) | hi_mask(DM),
                         move_size_bits(S) | lo_match(SM) | hi_match(DM), 4 + ea_cycles(SM, S) + ea_cycles(DM, S));
            });
            if constexpr (S != 1) {
                sink.add("MOVEA", S, &op_movea<S, SM>, 0xF000 | lo_mask(SM) | hi_mask(AREG),
                         move_size_bits(S) | lo_match(SM) | hi_match(AREG), 4 + ea_cycles(SM, S));
            }
        });
    });
    // Bit 8 is part of the mask, so an opcode such as 0x7100 does not match.
    sink.add("MOVEQ", 4, &op_moveq, 0xF100, 0x7000, 4);
}

void rows_movem(RowSink& sink)
{
    auto sized = [&]<int S>() {
        constexpr uint32_t long_bit = S == 4 ? 0x40 : 0;
        constexpr int per_register = S == 4 ? 8 : 4;
        for_each_mode<MS_CONTROL_ALT>([&]<int M>() {
            // The register list is in the extension word, not the opcode, so the row's cycles
            // count one register whatever the list holds.
            sink.add("MOVEM", S, &op_movem_to_mem<S, M>, 0xFFC0 | lo_mask(M), 0x4880 | long_bit | lo_match(M),
                     4 + ea_cycles(M, 2) + per_register);
        });
        sink.add("MOVEM", S, &op_movem_predec<S>, 0xFFF8, 0x4880 | long_bit | lo_match(APRE), 8 + per_register);
        for_each_mode<MS_CONTROL | mode_bit(APOST)>([&]<int M>() {
            sink.add("MOVEM", S, &op_movem_to_reg<S, M>, 0xFFC0 | lo_mask(M), 0x4C80 | long_bit | lo_match(M),
                     8 + ea_cycles(M, 2) + per_register);
        });
        sink.add("MOVEP", S, &op_movep_to_reg<S>, 0xF1F8, 0x0108 | long_bit, S == 4 ? 24 : 16);
        sink.add("MOVEP", S, &op_movep_to_mem<S>, 0xF1F8, 0x0188 | long_bit, S == 4 ? 24 : 16);
    };
    // There is no byte form, and the size must be spelled out because no argument lets it be
    // deduced.
    sized.template operator()<2>();
    sized.template operator()<4>();
}

void rows_address_and_registers(RowSink& sink)
{
    for_each_mode<MS_CONTROL>([&]<int M>() {
        sink.add("LEA", 4, &op_lea<M>, 0xF1C0 | lo_mask(M), 0x41C0 | lo_match(M), ea_cycles(M, 2));
        sink.add("PEA", 4, &op_pea<M>, 0xFFC0 | lo_mask(M), 0x4840 | lo_match(M), 8 + ea_cycles(M, 2));
    });
    sink.add("EXG", 4, &op_exg<0, 0>, 0xF1F8, 0xC140, 6);
    sink.add("EXG", 4, &op_exg<8, 8>, 0xF1F8, 0xC148, 6);
    sink.add("EXG", 4, &op_exg<0, 8>, 0xF1F8, 0xC188, 6);
    // SWAP and EXT occupy the data-register mode that the PEA and MOVEM mode sets leave out, so
    // 0x4840 is SWAP D0 and not a PEA.
    sink.add("SWAP", 4, &op_swap, 0xFFF8, 0x4840, 4);
    sink.add("EXT", 2, &op_ext<2>, 0xFFF8, 0x4880, 4);
    sink.add("EXT", 4, &op_ext<4>, 0xFFF8, 0x48C0, 4);
    sink.add("LINK", 0, &op_link, 0xFFF8, 0x4E50, 16);
    // In op_link the frame register and the stack pointer would be the same variable for A7. The
    // full mask is expanded after 0xFFF8, so 0x4E57 gets this handler.
    sink.add("LINK", 0, &op_link_a7, 0xFFFF, 0x4E57, 16);
    sink.add("UNLK", 0, &op_unlk, 0xFFF8, 0x4E58, 12);
    sink.add("UNLK", 0, &op_unlk_a7, 0xFFFF, 0x4E5F, 12);
    sink.add("MOVE USP", 0, &op_move_to_usp, 0xFFF8, 0x4E60, 4);
    sink.add("MOVE USP", 0, &op_move_from_usp, 0xFFF8, 0x4E68, 4);
}

void rows_clear_and_set(RowSink& sink)
{
    for_each_size([&]<int S>() {
        for_each_mode<with_a7(MS_DATA_ALT, S)>([&]<int M>() {
            sink.add("CLR", S, &op_clr<S, M>, 0xFFC0 | lo_mask(M), 0x4200 | clr_size_bits(S) | lo_match(M),
                     (M == DREG ? (S == 4 ? 6 : 4) : 8) + ea_cycles(M, S));
        });
    });
    static_for<16>([&]<int CC>() {
        // The set has no address-register mode, which leaves 0x50C8 and its like to DBcc.
        for_each_mode<with_a7(MS_DATA_ALT, 1)>([&]<int M>() {
            sink.add("Scc", 1, &op_scc<CC, M>, 0xFFC0 | lo_mask(M), 0x50C0 | (CC << 8) | lo_match(M),
                     (M == DREG ? 6 : 8) + ea_cycles(M, 1));
        });
    });
}

}

// Runs once per mask shape. The sink drops rows of other shapes, so the order of these calls does
// not decide which of two differently shaped rows wins.
void rows_move(RowSink& sink)
{
    rows_move_family(sink);
    rows_movem(sink);
    rows_address_and_registers(sink);
    rows_clear_and_set(sink);
}
