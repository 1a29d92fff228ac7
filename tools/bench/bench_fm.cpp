// vorne-bench fm: N samples of the FM with all six channels keyed, each with
// its own algorithm, feedback, detune, vibrato and tremolo, the LFO running.
#include "tools/bench/bench.h"
#include "tools/bench/sound_setup.h"

static void reg(int part, uint8_t r, uint8_t v)
{
    fm_write(part * 2, r);
    fm_write(part * 2 + 1, v);
}

int bench_fm(int argc, char** argv)
{
    int64_t count = bench_count(argc, argv, 2'000'000);
    if (!bench_sound_up("fm")) return 1;
    reg(0, 0x22, 0x0B);   // LFO on
    for (int c = 0; c < 6; c++) {
        int part = c / 3, index = c % 3;
        for (int o = 0; o < 4; o++) {
            uint8_t r = uint8_t(o * 4 + index);
            reg(part, uint8_t(0x30 + r), uint8_t(((o + c) & 7) << 4 | (o + 1)));   // DT, MUL
            reg(part, uint8_t(0x40 + r), uint8_t(o == 3 ? 4 : 20 + 4 * o));       // TL
            reg(part, uint8_t(0x50 + r), 0x5C);                                    // KS 1, AR 28
            reg(part, uint8_t(0x60 + r), 0x80 | 4);                                // AM, D1R 4
            reg(part, uint8_t(0x70 + r), 0x00);                                    // D2R 0: held
            reg(part, uint8_t(0x80 + r), 0x37);                                    // SL 3, RR 7
        }
        reg(part, uint8_t(0xB0 + index), uint8_t((c + 1) << 3 | c));   // FB, algorithm
        reg(part, uint8_t(0xB4 + index), 0xC0 | 0x10 | 3);            // both sides, AMS 1, PMS 3
        reg(part, uint8_t(0xA4 + index), uint8_t((3 + c % 3) << 3 | 2));
        reg(part, uint8_t(0xA0 + index), uint8_t(0x40 + 0x21 * c));
        reg(0, 0x28, uint8_t(0xF0 | index | (part ? 4 : 0)));
    }
    SoundState& s = globals->sound;
    bench_sound_run("fm", count, fm_update, &s.fm_read_pos, &s.fm_write_pos, s.fm_ring_left);
    return 0;
}
