// vorne-bench state [--count N]: saving and loading a state of the built-in game
// five seconds into play, N times each (default 200): a whole file each time,
// written by state_encode (fields, compression, header) and read back by
// state_decode (header, digest, inflation, every field checked, the machine
// replaced). The first save, which also hashes the image, is timed on its own.
//
// Host instructions per save and per load: run one of each under callgrind,
//   valgrind --tool=callgrind --toggle-collect=bench_state_save_once vorne-bench state --count 1
//   valgrind --tool=callgrind --toggle-collect=bench_state_load_once vorne-bench state --count 1
// and read the total of events (Ir).
//
// Then the rewind history: thirty seconds of play kept as the window keeps it
// (an entry before every step, in both schedules' step lengths; a state in
// every one of four frames or more), the memory it holds, and the time of a
// step kept and a step back (with the steps played again on the way). Host instructions:
//   valgrind --tool=callgrind --toggle-collect=bench_rewind_push_once vorne-bench state --count 1
//   valgrind --tool=callgrind --toggle-collect=bench_rewind_back_once vorne-bench state --count 1
// divided by the steps (printed).
#include <chrono>
#include <vector>
#include "cart/embedded.h"
#include "host/save_slots.h"
#include "host/state_file.h"
#include "machine/state.h"
#include "tests/fuzz/machine_run.h"
#include "tools/bench/bench.h"

__attribute__((noinline)) void bench_state_save_once(std::vector<uint8_t>* file)
{
    state_encode(file);
}

__attribute__((noinline)) bool bench_state_load_once(const std::vector<uint8_t>& file)
{
    return state_decode(file.data(), file.size()) == StateLoad::loaded;
}

__attribute__((noinline)) void bench_rewind_push_once(int frames)
{
    rewind_push(frames);
}

namespace {
int bench_step_frames = 4;
}

__attribute__((noinline)) bool bench_rewind_back_once(uint32_t* pad)
{
    auto replay = [](uint32_t step_pad) {
        step_game<machine_run::Hooks>(globals, machine_run::keys_for_pad(uint8_t(step_pad)), bench_step_frames);
    };
    return rewind_back(pad, replay);
}

namespace {

// Thirty seconds and more of play, a state kept before each step, as the
// window's ticks keep them; then back over all of them.
bool bench_history(machine_run::Run* run, int frames, const char* schedule)
{
    using clock = std::chrono::steady_clock;
    rewind_clear();
    bench_step_frames = frames;
    size_t steps = rewind_steps_for(frames) + size_t(rewind_key_every) * 2;
    double pushing = 0;
    size_t most = 0;
    for (size_t t = 0; t < steps; t++) {
        auto start = clock::now();
        bench_rewind_push_once(frames);
        pushing += std::chrono::duration<double>(clock::now() - start).count();
        uint8_t pad = uint8_t(1 << (t * size_t(frames) / 36 % 4));
        rewind_note_pad(pad);
        step_game<machine_run::Hooks>(globals, machine_run::keys_for_pad(pad), frames);
        if (run->fault) return false;
        most = rewind_bytes() > most ? rewind_bytes() : most;
    }
    size_t kept = rewind_entries();
    auto start = clock::now();
    uint32_t pad = 0;
    size_t back = 0;
    while (bench_rewind_back_once(&pad)) back++;
    double going_back = std::chrono::duration<double>(clock::now() - start).count();
    std::printf("rewind history, %s (%d frames a step): %zu steps kept (%.1f s of play), %.2f MiB at most "
                "(limit %zu MiB)\n",
                schedule, frames, kept, double(kept) * frames / 60.0, double(most) / (1 << 20),
                rewind_memory_limit >> 20);
    std::printf("  a step kept: %.1f us over %zu steps; a step back: %.1f us over %zu steps\n",
                pushing * 1e6 / double(steps), steps, back ? going_back * 1e6 / double(back) : 0.0, back);
    rewind_clear();
    return true;
}

}

int bench_state(int argc, char** argv)
{
    int64_t count = bench_count(argc, argv, 200);
    const uint8_t* image = nullptr;
    size_t size = 0;
    static machine_run::Run run;
    if (!embedded_cart_image(&image, &size) ||
        !machine_run::open(&run, image, uint32_t(size), machine_run::surface_sizes[0])) {
        std::fprintf(stderr, "vorne-bench state: the machine did not start\n");
        return 1;
    }
    for (int t = 0; t < 75; t++) machine_run::tick(&run, t >= 20 && t < 22 ? 0x40 : uint8_t(1 << (t / 9 % 4)), 1455);

    using clock = std::chrono::steady_clock;
    std::vector<uint8_t> file;
    auto start = clock::now();
    state_encode(&file);
    double first = std::chrono::duration<double>(clock::now() - start).count();
    std::vector<uint8_t> payload;
    state_write(&payload);

    start = clock::now();
    for (int64_t i = 0; i < count; i++) bench_state_save_once(&file);
    double saving = std::chrono::duration<double>(clock::now() - start).count();
    start = clock::now();
    bool loaded = true;
    for (int64_t i = 0; i < count; i++) loaded = bench_state_load_once(file) && loaded;
    double loading = std::chrono::duration<double>(clock::now() - start).count();
    bool histories = bench_history(&run, 4, "handheld schedule") && bench_history(&run, 1, "smooth schedule");
    machine_run::close(&run);
    if (!histories) {
        std::fprintf(stderr, "vorne-bench state: the machine stopped on a fault during the history\n");
        return 1;
    }
    if (!loaded) {
        std::fprintf(stderr, "vorne-bench state: the state did not load\n");
        return 1;
    }
    std::printf("state: a file of %zu bytes holding a payload of %zu\n", file.size(), payload.size());
    std::printf("first save (with the image's SHA-256): %.1f us\n", first * 1e6);
    std::printf("save: %.1f us each, load: %.1f us each\n", saving * 1e6 / double(count),
                loading * 1e6 / double(count));
    bench_report("state", count * 2, "saves and loads", saving + loading);
    return 0;
}
