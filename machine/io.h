#pragma once
// The I/O block (version, pad ports, serial registers) and the Z80 control registers.
#include <cstdint>

struct IoState {
    uint32_t th_state;     // TH line of port 1: 0x40 high, 0 low
    uint8_t io_reg[16];
};

void io_reset();
uint8_t io_read(int reg);
void io_write(int reg, uint8_t value);
uint8_t pad_read();
void z80_busreq_write(int bit);
void z80_reset_write(int bit);
