// The VDP's ports: any sequence of control and data port words, status and
// data reads and interrupt acknowledges, then a drawn frame, on surfaces of
// several sizes. Transfers from 68000 memory read a work RAM and a cartridge
// image of known content. Nothing may be written outside the surface, and the
// VDP's own memories are reached only through their fixed-size arrays.
//
// Input: a byte choosing the surface, then operations: a kind byte, followed
// for the writes by a big-endian word.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "tests/fuzz/machine_run.h"
#include "vdp/vdp.h"

enum Kind : uint8_t { control_word, data_word, status_read, data_read, acknowledge, draw_line, kinds };

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    // One machine serves every input; the VDP starts each from power-on.
    bool first = false;
    machine_run::Run* run = machine_run::kept(&first);
    Globals* g = globals;
    if (first) {
        for (uint32_t i = 0; i < 0x8000; i++) g->cpu.m68kRam[i] = uint16_t(i * 0x9E37u + 1);
        for (uint32_t i = 0; i < uint32_t(cart_default_size) / 2; i++)
            g->cpu.cart_rom[i] = uint16_t(i * 0x7F4Au ^ 0x5555);
    }
    if (!machine_run::use_surface(run, machine_run::surface_sizes[data[0] % machine_run::surface_size_count]))
        std::abort();
    std::memset(g->Vram, 0, 0x10000);
    std::memset(&g->vdp_work, 0, sizeof(g->vdp_work));
    std::memset(&g->vdp, 0, sizeof(g->vdp));
    g->active_width = 256;
    vdp_reset();

    size_t at = 1;
    while (at < size) {
        uint8_t kind = data[at++] % kinds;
        uint16_t word = 0;
        if (kind == control_word || kind == data_word || kind == draw_line) {
            if (at + 2 > size) break;
            word = uint16_t(data[at] << 8 | data[at + 1]);
            at += 2;
        }
        switch (kind) {
        case control_word: vdp_write_control(word); break;
        case data_word: vdp_write_data(word); break;
        case status_read: (void)vdp_read_status(); break;
        case data_read: (void)vdp_read_data(); break;
        case acknowledge: interrupt_acknowledge(4 + (data[at - 1] & 2)); break;
        case draw_line: vdp_render_line(word % frame_visible_lines); break;
        }
    }
    for (int line = 0; line < frame_visible_lines; line++) {
        g->vdp.v_counter = line;
        vdp_render_line(line);
    }
    if (!machine_run::surface_intact(run)) {
        std::fprintf(stderr, "a write landed outside the surface\n");
        std::abort();
    }
    return 0;
}
