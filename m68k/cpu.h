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
    // The block the program counter runs in. The loop runs instructions in
    // rounds of sixteen and tests pc only when a round begins: pc_end is the
    // first word from which a round (sixteen instructions of up to five words)
    // might no longer fit in the block. A round that would begin there, or a
    // jump or branch into that last stretch while a round runs, runs from a
    // copy of the next eighty program words in edge_words instead, so no fetch
    // ever leaves the cartridge image or the work RAM. The copy has pc_end at
    // its start, so the next round begins by leaving it again.
    uint16_t* pc_base;
    uint16_t* pc_end;
    uint32_t edge_address;   // 68000 address of edge_words[0]
    uint16_t edge_words[80];
    // 0xFFFFFF normally. Zero while pc is in the copy: every data write then
    // takes the slow path, which stores it and brings the copy up to date.
    uint32_t ram_store_mask;
    uint32_t in_execute;     // nonzero while m68k_execute runs instructions
    // Bounds of the direct cartridge reads, kept from cart_size by m68k_reset
    // and m68k_execute: a word (or byte) at an even address below cart_end, a
    // long at one below cart_end_long, is read straight from the image. Zero
    // sends every cartridge read through the mirror rule, which is always right.
    uint32_t cart_end;
    uint32_t cart_end_long;
    uint32_t cart_pc_end;    // pc_end of the image, in bytes
    int32_t bounds_size;     // the cart_size they were formed from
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

// Status register and program counter, shared by the handlers, the exception
// entry and the tests.
uint32_t get_sr(Globals* g);                       // assemble SR from the flag words
void set_ccr(Globals* g, uint32_t value);          // low five bits into the flag words
void set_sr(Globals* g, uint32_t value);           // T, mask, S (stack swap), CCR
void set_s_flag(Globals* g, uint32_t s);           // 0 or 4: swap A7 with the saved stack pointer
void jump_to_address(Globals* g, uint32_t address);  // pc from a 68000 address
uint32_t pc_address(const Globals* g, const uint16_t* pointer);  // 68000 address of a pc pointer

// Exceptions and interrupts.
void push_exception_frame(Globals* g, const uint16_t* pc);  // PC long, then SR word
void take_interrupt(Globals* g);                   // enter the pending, unmasked level
void m68k_exception(Globals* g, int vector, const uint16_t* pushed_pc);  // frame, then vector
void check_pending_interrupt(Globals* g);          // after an SR write: take it if unmasked
void m68k_illegal(Globals* g, uint16_t opcode);    // the handler of every unassigned opcode
bool build_opcode_table();                         // false when the row list cannot be allocated
