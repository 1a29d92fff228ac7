// vorne-bench psg: N samples of the PSG with the three tones and the noise all sounding.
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
    bench_sound_run("psg", count, psg_update, &s.psg_read_pos, &s.psg_write_pos, s.psg_ring);
    return 0;
}
