// The Z80 interpreter: the run loop, reset and the maskable interrupt.
// Every page (unprefixed, CB, ED, DD, FD) is one switch whose 256 cases are
// generated from the opcode templates in ops.h. All of it is inlined into
// z80_run, so PC, F, the register file's address and the RAM pointer stay in
// host registers for the whole run.
#include "machine/globals.h"
#include "z80/ops.h"
#include "z80/z80.h"

using namespace z80ops;

// Expands F(n) for n = base .. base + 255.
#define Z80_CASES4(F, n) F(n) F(n + 1) F(n + 2) F(n + 3)
#define Z80_CASES16(F, n) Z80_CASES4(F, n) Z80_CASES4(F, n + 4) Z80_CASES4(F, n + 8) Z80_CASES4(F, n + 12)
#define Z80_CASES64(F, n) Z80_CASES16(F, n) Z80_CASES16(F, n + 16) Z80_CASES16(F, n + 32) Z80_CASES16(F, n + 48)
#define Z80_CASES256(F) Z80_CASES64(F, 0) Z80_CASES64(F, 64) Z80_CASES64(F, 128) Z80_CASES64(F, 192)

namespace {

#define Z80_CB_CASE(n) case n: return exec_cb<n>(c);
Z80_INLINE int dispatch_cb(Core& c)
{
    switch (fetch_opcode(c)) {
        Z80_CASES256(Z80_CB_CASE)
    }
    return 0;
}

#define Z80_ED_CASE(n) case n: return exec_ed<n>(c);
Z80_INLINE int dispatch_ed(Core& c)
{
    switch (fetch_opcode(c)) {
        Z80_CASES256(Z80_ED_CASE)
    }
    return 0;
}

#define Z80_INDEX_CASE(n) case n: return exec<n, ix>(c);
template <int ix>
Z80_INLINE int dispatch_index(Core& c)
{
    switch (fetch_opcode(c)) {
        Z80_CASES256(Z80_INDEX_CASE)
    }
    return 0;
}

// One instruction of the unprefixed page, the prefixes reading their next
// byte here. HALT never comes here: the loop handles it.
template <int n>
Z80_INLINE int step(Core& c)
{
    if constexpr (n == halt_opcode) return 0;
    else if constexpr (n == 0xCB) return dispatch_cb(c);
    else if constexpr (n == 0xED) return dispatch_ed(c);
    else if constexpr (n == 0xDD) return dispatch_index<1>(c);
    else if constexpr (n == 0xFD) return dispatch_index<2>(c);
    else return exec<n, 0>(c);
}

#define Z80_MAIN_CASE(n)                           \
    case n:                                        \
        if constexpr (n == halt_opcode) goto halt; \
        c.budget -= step<n>(c);                    \
        break;

// The end of every run: a reset the Z80 wrote to itself during it replaces
// the registers the run left.
int32_t end_run(Z80State& z, int32_t budget)
{
    z.z80_in_run = 0;
    if (z.z80_reset_held) {
        z.z80_reset_held = 0;
        z80_reset();
    }
    return budget;
}

}   // namespace

int32_t z80_run(int32_t budget, Globals* g)
{
    Z80State& z = g->z80;
    // The Z80 releasing its own bus from inside a run: it is running already.
    if (z.z80_in_run) return budget;
    z.z80_in_run = 1;
    Core c{z, g->z80Ram, z.PC, z.F, budget};
    do {
        switch (fetch_opcode(c)) {
            Z80_CASES256(Z80_MAIN_CASE)
        }
    } while (c.budget > 0);
    z.PC = c.pc;
    z.F = c.f;
    return end_run(z, c.budget);

halt:
    // No halted state is kept: PC stays on the HALT, and every later run
    // meets it again at no cost until an interrupt moves PC past it.
    z.PC = uint16_t(c.pc - 1);
    z.F = c.f;
    return end_run(z, c.budget);
}

void z80_execute(int32_t budget, Globals* g)
{
    (void)z80_run(budget, g);
}

void z80_reset()
{
    Z80State& z = globals->z80;
    if (z.z80_in_run) {
        z.z80_reset_held = 1;   // applied when the writing instruction has finished
        return;
    }
    z.BC = z.DE = z.HL = 0;
    z.A = 0;
    z.F = flag_z;
    z.IX = z.IY = 0xFFFF;
    z.SP = 0xFFFE;
    z.PC = 0;
    z.IFF1 = z.IFF2 = 0;
    z.daa_ref = 0;
    z.z80_irq_line = 0;
}

void z80_interrupt()
{
    Z80State& z = globals->z80;
    if (!z.IFF1) return;   // the line stays offered
    // The push is a run of its own: it may write the reset register too.
    z.z80_in_run = 1;
    Core c{z, globals->z80Ram, z.PC, z.F, 0};
    take_interrupt(c);
    z.PC = c.pc;
    end_run(z, 0);
}
