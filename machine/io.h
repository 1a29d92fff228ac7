#pragma once
// The I/O block (version, pad ports, serial registers) and the Z80 control registers.
#include <cstdint>

struct IoState {
    uint32_t th_state;     // TH line of port 1: 0x40 high, 0 low
    uint8_t io_reg[16];    // numbered as the address map numbers them: (address >> 1) & 0xF
};

void io_reset();                      // the registers' power-on values; TH is left alone
uint8_t io_read(int reg);             // register 0..15 as the 68000 reads it
void io_write(int reg, uint8_t value);
uint8_t pad_read();                   // port 1's pad byte for the current TH level
void z80_busreq_write(int bit);       // 1: the 68000 takes the Z80's bus; 0: gives it back
void z80_reset_write(int bit);        // 0: holds the Z80 in reset; 1: lets it run
