#pragma once
// The Z80 sound processor: registers, bus-control bytes and entry points.
#include <cstdint>

struct Globals;

// Register pairs are stored low register first (C before B), so on this
// little-endian host each pair is also one 16-bit value.
struct Z80State {
    uint16_t BC, DE, HL;
    uint8_t A, F;             // F: Z in bit 7, C in bit 0
    uint16_t IX, IY;
    uint16_t BC2, DE2, HL2;   // alternate pairs
    uint8_t A2, F2;
    uint16_t SP, PC;
    uint8_t IFF1, IFF2, IM, I, R;
    uint8_t daa_ref;          // A before the last 8-bit add or subtract
    uint8_t z80_irq_line;     // 1 while the maskable interrupt is offered
    uint32_t z80_bank;        // 68000 base address of the bank window
    uint8_t z80_bus_requested;
    uint8_t z80_running;      // 1 once the reset line is released
    uint8_t z80_bus_status;   // (running AND requested) XOR 1
    // The Z80 reaches its own bus-request and reset registers through the bank
    // window. While a run is in progress (z80_in_run) a release of the bus
    // starts no second run inside it, and a reset is held (z80_reset_held)
    // until the instruction that wrote it has finished; the run then ends in
    // the reset state instead of storing its working PC and F over it.
    uint8_t z80_in_run;
    uint8_t z80_reset_held;
};

// Runs instructions from PC until the budget is spent or a HALT is met; at
// least one instruction (or the HALT) per call.
void z80_execute(int32_t budget, Globals* g);
// The same run, returning what is left of the budget: zero or below after a
// spent budget, the untouched rest when the run stopped at a HALT.
int32_t z80_run(int32_t budget, Globals* g);
void z80_reset();
void z80_interrupt();                              // offers the maskable interrupt once
uint8_t z80_read8(uint16_t address);               // addresses 0x4000 and up
void z80_write8(uint16_t address, uint8_t value);
