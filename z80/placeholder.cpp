// Stand-ins until the Z80 is built.
#include "z80/z80.h"

void z80_execute(int32_t, Globals*) {}
void z80_reset() {}
void z80_interrupt() {}
uint8_t z80_read8(uint16_t) { return 0xFF; }
void z80_write8(uint16_t, uint8_t) {}
