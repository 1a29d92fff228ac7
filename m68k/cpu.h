#pragma once
// The 68000: register state and the entry points the rest of the machine uses.
#include <cstdint>

struct Globals;

// One handler per opcode; it executes the whole instruction.
using M68kHandler = void (*)(Globals* g, uint16_t opcode);

// Register file, flags and interrupt state, followed by the two memories the
// fast paths read directly. Flags are raw words; see get_sr for the bit tested.
struct Cpu68kState {
    uint32_t dar[16];      // D0..D7 then A0..A7; A7 is the live stack pointer
    uint32_t sp_save[2];   // [0] USP, [1] SSP; indexed by flag_s / 4
    uint16_t* pc;          // host pointer to the next instruction word
    uint32_t flag_t;       // 0 or 0x8000
    uint32_t flag_s;       // 0 user, 4 supervisor
    uint32_t flag_x;       // bit 8
    uint32_t flag_n;       // bit 7
    uint32_t flag_not_z;   // zero when Z is set
    uint32_t flag_v;       // bit 7
    uint32_t flag_c;       // bit 8
    uint32_t int_mask;     // level << 8
    uint32_t int_level;    // pending request, level << 8
    uint16_t* cart_rom;    // cartridge image, host word order
    uint16_t* m68kRam;     // 64 KiB work RAM, host word order
};

// The core's private tables, kept in a later stretch of Globals.
struct Cpu68kTables {
    uint32_t table_built;
    int32_t exception_cycles;
    uint8_t shift_mask8[65];
    uint16_t shift_mask16[65];
    uint32_t shift_mask32[65];
};

void m68k_execute(int32_t budget);   // run until the budget is spent
void m68k_reset();                   // reset from the cartridge's vectors
void m68k_set_irq(int level);        // request an autovectored interrupt
void init_shift_masks();             // fill the shift-mask tables
