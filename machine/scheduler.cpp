/*
 * Binds the frame template to the real processors, video and sound, so that emu_run_frame runs one
 * console frame on the machine in globals.
 */
#include "machine/scheduler.h"

namespace {
// Without the :: each forwarder would call itself.
struct MachineHooks {
    static void m68k_execute(int32_t budget) { ::m68k_execute(budget); }
    static void m68k_set_irq(int level) { ::m68k_set_irq(level); }
    static void z80_execute(int32_t budget, Globals* g) { ::z80_execute(budget, g); }
    static void z80_interrupt() { ::z80_interrupt(); }
    static void vdp_render_line(int line) { ::vdp_render_line(line); }
    static void fm_timers_tick() { ::fm_timers_tick(); }
    static void fm_update(int32_t count) { ::fm_update(count); }
    static void psg_update(int32_t count) { ::psg_update(count); }
};
}

void emu_run_frame(uint32_t draw)
{
    run_frame<MachineHooks>(globals, draw);
}
