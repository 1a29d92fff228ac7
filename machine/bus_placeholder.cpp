// Stand-ins until the address map is built.
#include "machine/bus.h"

uint8_t cpu_read8(uint32_t) { return 0xFF; }
uint16_t cpu_read16(uint32_t) { return 0xFFFF; }
void cpu_write8(uint32_t, uint8_t) {}
void cpu_write16(uint32_t, uint16_t) {}
void cpu_write32(uint32_t, uint32_t) {}
