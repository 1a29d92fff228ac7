// Stand-ins until the I/O block is built.
#include "machine/io.h"

void io_reset() {}
uint8_t io_read(int) { return 0xFF; }
void io_write(int, uint8_t) {}
uint8_t pad_read() { return 0x7F; }
void z80_busreq_write(int) {}
void z80_reset_write(int) {}
