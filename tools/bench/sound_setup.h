#pragma once
// The machine record with only its sound block running, for the FM and PSG benchmarks.
#include <chrono>
#include <cstdio>
#include <cstring>
#include "host/app.h"
#include "host/memory.h"
#include "machine/globals.h"
#include "sound/sound.h"
#include "tools/bench/bench.h"

inline bool bench_sound_up(const char* name)
{
    static AppState state;
    std::memset(&state, 0, sizeof(state));
    app = &state;
    if (mem_table_init()) {
        globals = static_cast<Globals*>(mem_alloc_large(sizeof(Globals)));
        if (globals) {
            std::memset(globals, 0, sizeof(Globals));
            if (sound_init(22050)) return true;
        }
    }
    std::fprintf(stderr, "vorne-bench %s: sound set-up failed\n", name);
    return false;
}

// Generates count samples a frame's worth at a time, as the scheduler asks,
// keeping the ring drained as the audio device would, and reports the time.
// The samples are summed so that the work cannot be skipped.
inline void bench_sound_run(const char* name, int64_t count, void (*update)(int32_t), uint16_t* read_pos,
                            const uint16_t* write_pos, const int16_t* ring)
{
    auto start = std::chrono::steady_clock::now();
    int64_t sum = 0;
    for (int64_t left = count; left > 0;) {
        int32_t n = left < 367 ? int32_t(left) : 367;
        update(n);
        for (; *read_pos != *write_pos; *read_pos = uint16_t((*read_pos + 1) & sound_ring_mask)) sum += ring[*read_pos];
        left -= n;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: sample sum %lld\n", name, static_cast<long long>(sum));
    bench_report(name, count, "samples", seconds);
    sound_free();
    mem_free_all();
}
