// Stand-ins until the processor is built: the machine runs without a 68000.
#include "m68k/cpu.h"

void m68k_execute(int32_t) {}
void m68k_reset() {}
void m68k_set_irq(int) {}
void init_shift_masks() {}
