// Stand-ins until the families are built: they add no rows, so their opcodes
// reach the illegal-instruction handler.
#include "m68k/table.h"

void rows_arith(RowSink&) {}
void rows_bits(RowSink&) {}
