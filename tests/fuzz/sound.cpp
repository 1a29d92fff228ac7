// The sound chips: any sequence of FM and PSG port writes interleaved with
// generation (in whole scan lines and at the end of frames, as the scheduler
// drives it), timer ticks and status reads, and sound_fill requests of any size
// into a buffer of exactly that size. The ring positions must stay inside the
// rings after every step.
//
// Input: operations, a kind byte followed by two argument bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "tests/fuzz/machine_run.h"
#include "sound/fm.h"
#include "sound/psg.h"

enum Kind : uint8_t { fm_port, psg_port, to_line, frame_end, fill, timers, kinds };

constexpr int32_t max_fill = 20000;
constexpr int max_frames = 8;   // FM generation is the costly step; a bound keeps inputs quick

// The scheduler's end of frame: both chips brought up to the frame's samples.
static void end_frame(SoundState& s)
{
    s.fm_target = s.samples_per_frame;
    s.psg_target = s.samples_per_frame;
    fm_update(s.samples_per_frame - s.fm_done);
    s.fm_done = s.fm_target;
    psg_update(s.samples_per_frame - s.psg_done);
    s.psg_done = s.psg_target;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One machine serves every input; the sound block starts each afresh, as
    // the machine's start-up and power-on leave it.
    machine_run::kept();
    SoundState& s = globals->sound;
    sound_free();
    if (sound_init(22050)) {
        fm_reset();
        std::memset(s.fm_ring_left, 0, 8192);
        std::memset(s.fm_ring_right, 0, 8192);
        std::memset(s.psg_ring, 0, 8192);
    }
    if (!s.sound_enabled) {
        std::fprintf(stderr, "sound did not start\n");
        std::abort();
    }
    std::vector<int16_t> out;
    int line = 0, frames = 0;
    s.fm_done = s.psg_done = s.fm_target = s.psg_target = 0;
    for (size_t at = 0; at + 3 <= size; at += 3) {
        uint8_t a = data[at + 1], b = data[at + 2];
        switch (data[at] % kinds) {
        case fm_port: fm_write(a & 3, b); break;
        case psg_port: psg_write(b); break;
        case to_line:
            // Lines only move forward within a frame.
            if (a % frame_total_lines > line) line = a % frame_total_lines;
            s.fm_target = s.psg_target = (line * s.samples_per_line) >> 8;
            break;
        case frame_end:
            if (++frames > max_frames) break;
            end_frame(s);
            line = 0;
            s.fm_done = s.psg_done = s.fm_target = s.psg_target = 0;
            break;
        case fill: {
            int32_t frames = int32_t(a << 8 | b) % (max_fill + 1);
            out.assign(size_t(frames), 0);
            sound_fill(0, globals, out.data(), frames);
            break;
        }
        case timers:
            fm_timers_tick();
            (void)fm_read_status();
            break;
        }
        if (!machine_run::rings_inside(s)) {
            std::fprintf(stderr, "step %zu: a ring position left its ring\n", at / 3);
            std::abort();
        }
    }
    return 0;
}
