/*
 * Runs a console frame in a fixed order: 224 visible lines, the start of vertical blanking with
 * its interrupts, 38 blanking lines, then the rest of the frame's sound. On each line the 68000
 * goes first, then the Z80 if it is running and has its bus. Devices are called through Hooks,
 * while counters, flags and sample targets are kept in Globals.
 */
#pragma once
// One console frame: 262 lines of both processors, video, interrupts and sound.
#include <cstdint>
#include "machine/globals.h"

void emu_run_frame(uint32_t draw);

constexpr int frame_visible_lines = 224;
constexpr int frame_total_lines = 262;
constexpr int32_t m68k_line_budget = 487;   // 49 instructions at the flat cost
constexpr int32_t m68k_vint_budget = 16;    // two instructions see the blanking flag first
constexpr int32_t z80_line_budget = 80;

// The frame's order of work over a set of device calls; emu_run_frame uses the
// machine's own, the tests a recording set.
template <class Hooks>
void run_frame(Globals* g, uint32_t draw)
{
    VdpState& vdp = g->vdp;
    SoundState& snd = g->sound;
    auto z80_free = [g] { return g->z80.z80_running == 1 && g->z80.z80_bus_requested == 0; };

    snd.fm_done = 0;
    snd.psg_done = 0;
    vdp.vdp_status &= uint16_t(~0x0008);
    if ((vdp.vdp_reg[12] & 6) == 6) vdp.vdp_status ^= 0x0010;
    vdp.hint_counter = vdp.vdp_reg[10];

    for (int line = 0; line < frame_visible_lines; line++) {
        snd.fm_target = (line * snd.samples_per_line) >> 8;
        snd.psg_target = snd.fm_target;
        vdp.v_counter = line;
        Hooks::m68k_execute(m68k_line_budget);
        if (z80_free()) Hooks::z80_execute(z80_line_budget, g);
        g->z80.z80_irq_line = 0;
        if (draw & 0xFF) Hooks::vdp_render_line(line);
        // A reload value of 0 fires on every line, 3 on every fourth. The pending flag is set even
        // when register 0 keeps the interrupt off.
        if (--vdp.hint_counter < 0) {
            vdp.hint_counter = vdp.vdp_reg[10];
            vdp.hint_pending = 1;
            if (vdp.vdp_reg[0] & 0x10) Hooks::m68k_set_irq(4);
        }
    }

    vdp.vdp_status |= 0x88;
    vdp.vint_pending = 1;
    Hooks::m68k_execute(m68k_vint_budget);
    if (vdp.vdp_reg[1] & 0x20) Hooks::m68k_set_irq(6);
    if (z80_free()) {
        g->z80.z80_irq_line = 1;
        Hooks::z80_interrupt();
    }
    vdp.v_counter = frame_visible_lines;
    vdp.hint_counter = vdp.vdp_reg[10];

    for (int line = frame_visible_lines; line < frame_total_lines; line++) {
        snd.fm_target = (line * snd.samples_per_line) >> 8;
        snd.psg_target = snd.fm_target;
        Hooks::m68k_execute(m68k_line_budget);
        if (z80_free()) Hooks::z80_execute(z80_line_budget, g);
        g->z80.z80_irq_line = 0;
        Hooks::fm_timers_tick();
    }

    if (snd.sound_enabled) {
        snd.fm_target = snd.samples_per_frame;
        snd.psg_target = snd.samples_per_frame;
        // Makes only what is still owed: with 367 samples a frame and 140 done, 227 remain.
        Hooks::fm_update(snd.samples_per_frame - snd.fm_done);
        snd.fm_done = snd.fm_target;
        Hooks::psg_update(snd.samples_per_frame - snd.psg_done);
        snd.psg_done = snd.psg_target;
    }
}
