// The opcode list and its expansion into jump_table and m68k_cycles.
//
// Adding an instruction family: write its handler as one template over size
// and modes in an ops_*.h header (form the source with ea_get, the destination
// with ea_loc/ea_read, compute, set the flags, ea_write), then in the family's
// row generator call sink.add once per legal combination, looping with
// for_each_size, for_each_mode<SET> and static_for over the mode sets of
// m68k/table.h. Give the mask only the opcode bits the row fixes (lo_mask,
// hi_mask add a mode's bits); the sink files the row under its mask shape, so
// generators need not care about order. A new generator is declared in
// m68k/table.h and called from the loop in m68k_list_rows.
#include "host/app.h"
#include "host/memory.h"
#include "m68k/table.h"

int m68k_list_rows(OpcodeHandlerEntry* rows, RowName* names, int capacity, int* misshaped)
{
    RowSink sink{rows, names, capacity, 0, 0, 0};
    for (int shape = 0; shape < mask_shape_count; shape++) {
        sink.shape = shape;
        rows_move(sink);
        rows_flow(sink);
        rows_arith(sink);
        rows_bits(sink);
    }
    if (misshaped) *misshaped = sink.misshaped;
    return sink.count;
}

// Every opcode the row serves: its match with each combination of the free bits.
static void expand_row(Globals* g, const OpcodeHandlerEntry& row)
{
    uint32_t free_bits = ~row.mask & 0xFFFF;
    uint32_t x = 0;
    for (;;) {
        uint32_t op = row.match | x;
        g->jump_table[op] = row.handler;
        g->m68k_cycles[op] = row.cycles;
        if (x == free_bits) break;
        x = (x - free_bits) & free_bits;   // next combination of the free bits
    }
}

bool build_opcode_table()
{
    Globals* g = globals;
    auto* table = static_cast<OpcodeHandlerEntry*>(mem_alloc(sizeof(OpcodeHandlerEntry) * m68k_table_rows));
    if (!table) {
        show_error_message("Failed to initialize: temp m68k_table", 1);
        return false;
    }
    int count = m68k_list_rows(table, nullptr, m68k_table_rows - 1, nullptr);
    if (count > m68k_table_rows - 1) count = m68k_table_rows - 1;
    table[count] = {};

    for (int op = 0; op < 65536; op++) {
        g->jump_table[op] = m68k_illegal;
        g->m68k_cycles[op] = 0;
    }
    for (const OpcodeHandlerEntry* row = table; row->handler; row++) expand_row(g, *row);
    mem_free(table);
    return true;
}
