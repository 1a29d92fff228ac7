// The PSG: register writes and area-sampled generation.
//
// Time is kept in 1/65536 of an output sample. Each channel counts down to its
// next output flip; per sample we add up how long the output was high, so a
// tone faster than the output rate averages to a steady level instead of
// aliasing.
#include "machine/globals.h"
#include "sound/sound.h"

static constexpr int32_t one_sample = 65536;
static constexpr int32_t noise_restart = 0xF35;
static constexpr int32_t psg_chunk = 256;   // samples computed per append to the ring

void psg_init(int32_t clock, int32_t rate)
{
    PsgState& p = globals->sound.psg;
    p.output_rate = rate;
    p.tone_step = uint32_t(double(rate) * 1048576.0 / double(clock));
    for (int k = 0; k < 4; k++) p.amplitude[k] = 0;
    p.latched_reg = 0;
    for (int r = 0; r < 8; r++) p.psg_reg[r] = (r & 1) ? 15 : 0;
    for (int k = 0; k < 4; k++) {
        p.flip[k] = 0;
        p.countdown[k] = int32_t(p.tone_step);
        p.half_period[k] = int32_t(p.tone_step);
    }
    p.noise_lfsr = noise_restart;
    p.flip[3] = p.noise_lfsr & 1;
    // Each attenuation step is about 2 dB (a factor 1.25 in amplitude), from 480 at step 14.
    double level = 480.0;
    for (int i = 14; i >= 0; i--) {
        p.volume_table[i] = int32_t(level);
        level *= 1.25;
    }
    p.volume_table[15] = 0;
}

static int32_t tone_half_period(const PsgState& p, int32_t reg)
{
    return reg ? reg * int32_t(p.tone_step) : int32_t(p.tone_step);
}

// Noise mode 3 runs the shift register at tone 2's rate (once per full cycle).
static void follow_tone2(PsgState& p)
{
    if ((p.psg_reg[6] & 3) == 3) p.half_period[3] = 2 * p.half_period[2];
}

void psg_core_write(uint8_t data)
{
    PsgState& p = globals->sound.psg;
    if (data & 0x80) {
        int32_t r = (data >> 4) & 7;
        p.latched_reg = r;
        p.psg_reg[r] = (p.psg_reg[r] & ~0xF) | (data & 0xF);
        if (r == 6) {
            p.noise_feedback = (data & 4) ? 0x12000 : 0x8000;
            int32_t m = data & 3;
            p.half_period[3] = m == 3 ? 2 * p.half_period[2] : int32_t(p.tone_step << (m + 5));
            p.noise_lfsr = noise_restart;
            p.flip[3] = 1;
        } else if (r & 1) {
            p.amplitude[r / 2] = p.volume_table[data & 0xF];
        } else {
            p.half_period[r / 2] = tone_half_period(p, p.psg_reg[r]);
            if (r == 4) follow_tone2(p);
        }
        return;
    }
    int32_t r = p.latched_reg;
    if ((r & 1) || r == 6) return;   // a data byte only extends a tone register
    p.psg_reg[r] = (p.psg_reg[r] & 0xF) | ((data & 0x3F) << 4);
    p.half_period[r / 2] = tone_half_period(p, p.psg_reg[r]);
    if (r == 4) follow_tone2(p);
}

void psg_write(uint8_t data)
{
    SoundState& s = globals->sound;
    if (s.sound_enabled && s.psg_done < s.psg_target) {
        psg_update(s.psg_target - s.psg_done);
        s.psg_done = s.psg_target;
    }
    psg_core_write(data);
}

// How long tone k is high during the next sample, advancing its flips.
static inline int32_t tone_high_time(PsgState& p, int k)
{
    int32_t h = p.flip[k] ? p.countdown[k] : 0;
    p.countdown[k] -= one_sample;
    while (p.countdown[k] <= 0) {
        p.countdown[k] += p.half_period[k];
        if (p.countdown[k] > 0) {
            p.flip[k] ^= 1;
            if (p.flip[k]) h += p.half_period[k];
            break;
        }
        // Two flips inside the sample: the level is back where it was.
        p.countdown[k] += p.half_period[k];
        h += p.half_period[k];
    }
    if (p.flip[k]) h -= p.countdown[k];
    return h;
}

static inline int32_t noise_high_time(PsgState& p)
{
    int32_t h = 0;
    int32_t rem = one_sample;
    do {
        int32_t s = p.countdown[3] < rem ? p.countdown[3] : rem;
        if (p.flip[3]) h += p.countdown[3];
        p.countdown[3] -= s;
        if (p.countdown[3] <= 0) {
            if (p.noise_lfsr & 1) p.noise_lfsr ^= p.noise_feedback;
            p.noise_lfsr = int32_t(uint32_t(p.noise_lfsr) >> 1);
            p.flip[3] = p.noise_lfsr & 1;
            p.countdown[3] += p.half_period[3];
            if (p.flip[3]) h += p.half_period[3];
        }
        if (p.flip[3]) h -= p.countdown[3];
        rem -= s;
    } while (rem > 0);
    return h;
}

// One call's worth: count is small enough that count x 65536 fits 32 bits.
static void psg_generate(SoundState& s, int32_t count)
{
    PsgState& p = s.psg;
    // A silent channel stands still, so it resumes its phase when it is heard again.
    for (int k = 0; k < 4; k++) {
        if (p.amplitude[k] == 0 && p.countdown[k] <= count * one_sample) p.countdown[k] += count * one_sample;
    }
    int16_t block[psg_chunk];
    while (count > 0) {
        int32_t n = count < psg_chunk ? count : psg_chunk;
        for (int32_t i = 0; i < n; i++) {
            uint32_t mix = uint32_t(tone_high_time(p, 0)) * uint32_t(p.amplitude[0]) +
                           uint32_t(tone_high_time(p, 1)) * uint32_t(p.amplitude[1]) +
                           uint32_t(tone_high_time(p, 2)) * uint32_t(p.amplitude[2]) +
                           uint32_t(noise_high_time(p)) * uint32_t(p.amplitude[3]);
            if (mix > 0x7FFF0000u) mix = 0x7FFF0000u;
            block[i] = int16_t(mix >> 16);
        }
        psg_ring_append(s, block, n);
        count -= n;
    }
}

void psg_update(int32_t count)
{
    // The scheduler asks for at most a frame; longer requests (the benchmark)
    // run as consecutive calls so that count x 65536 stays within 32 bits.
    static constexpr int32_t longest_call = 16384;
    SoundState& s = globals->sound;
    while (count > 0) {
        int32_t n = count < longest_call ? count : longest_call;
        psg_generate(s, n);
        count -= n;
    }
}
