// vorne-bench psg: N samples of the PSG with the three tones and the noise all sounding.
#include <chrono>
#include "tools/bench/bench.h"
#include "tools/bench/sound_setup.h"

int bench_psg(int argc, char** argv)
{
    int64_t count = bench_count(argc, argv, 20'000'000);
    if (!bench_sound_up("psg")) return 1;
    static constexpr uint8_t writes[] = {
        0x80 | 0xE, 0x0F,   // tone 0: 254 (440 Hz)
        0xA0 | 0x7, 0x0A,   // tone 1: 0x0A7
        0xC0 | 0x3, 0x05,   // tone 2: 0x053
        0xE4,               // white noise, the fastest rate
        0x90 | 2, 0xB0 | 4, 0xD0 | 3, 0xF0 | 6,
    };
    for (uint8_t w : writes) psg_write(w);
    SoundState& s = globals->sound;
    auto start = std::chrono::steady_clock::now();
    int64_t sum = bench_sound_run(count, psg_update, &s.psg_read_pos, &s.psg_write_pos, s.psg_ring);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("psg: sample sum %lld\n", static_cast<long long>(sum));
    bench_report("psg", count, "samples", seconds);
    sound_free();
    mem_free_all();
    return 0;
}
