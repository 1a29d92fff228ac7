// Stand-ins until the VDP is built.
#include "vdp/vdp.h"

void vdp_write_control(uint16_t) {}
// 0x4C00 matches the fixed bits that the status read in vdp/ports.cpp sets on every call.
uint16_t vdp_read_status() { return 0x4C00; }
void vdp_write_data(uint16_t) {}
uint16_t vdp_read_data() { return 0; }
void vdp_register_write(int, uint8_t) {}
void interrupt_acknowledge(int) {}
bool vdp_reset() { return true; }
void vdp_render_line(int) {}
