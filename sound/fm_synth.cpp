// FM sample generation in whole decibels: an operator's level is its total
// level + envelope + tremolo + the sine's own attenuation, and one lookup in a
// 1 dB power table makes it linear. Modulation adds an operator's output to
// the phase of the operators it feeds within the same sample.
#include <algorithm>
#include "machine/globals.h"
#include "sound/sound.h"

// 16383 x 10^(-i/20), one dB per step (entry 6 is the chip's 8451).
static constexpr int32_t power_levels[32] = {
    16383, 14602, 13014, 11599, 10338, 9213, 8451, 7318, 6523, 5813, 5181, 4618, 4115, 3668, 3269, 2914,
    2597,  2314,  2063,  1838,  1638,  1460, 1301, 1160, 1034, 921,  821,  732,  652,  581,  518,  462,
};

// The attack's attenuation in dB along the counter's first 48 units.
static constexpr int32_t attack_curve[48] = {
    88, 81, 74, 68, 62, 57, 52, 47, 43, 39, 35, 32, 29, 26, 24, 22, 20, 18, 16, 14, 12, 11, 10, 9,
    8,  7,  6,  5,  5,  4,  4,  3,  3,  2,  2,  2,  1,  1,  1,  1,  1,  0,  0,  0,  0,  0,  0,  0,
};

// A half sine's attenuation in dB at distance 0..32 (in 64ths of the half wave) from its peak.
static constexpr int32_t sine_attenuation[33] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 3, 3, 4, 4, 5, 6, 7, 8, 9, 10, 12, 14, 16, 20, 26, 32,
};

static constexpr int32_t fm_chunk = 256;   // samples computed per append to the rings
static constexpr int32_t silent_db = 64;   // an operator this far down produces nothing

void fm_build_generation_tables()
{
    SoundState& s = globals->sound;
    for (int i = 0; i < 96; i++) s.power_table[i] = i < 32 ? power_levels[i] << 12 : 0;
    for (int i = 0; i < 96; i++) s.attenuation_table[i] = i < 48 ? attack_curve[i] : 0;
    for (int k = 0; k < 96; k++) s.attenuation_table[96 + k] = k;
    for (int d = 0; d < 33; d++) s.sine_table[d] = sine_attenuation[d];
}

static void refresh_operator(const FmState& fm, FmOperator& op, uint32_t freq_step, int key_code)
{
    op.phase_step = uint32_t(op.mul2 * (int32_t(freq_step) + fm.detune_table[op.detune_row][key_code]));
    int k = key_code >> op.ks_shift;
    if (k == op.ks_index) return;
    // A phase already running keeps its step until its next change or rate write.
    op.ks_index = uint8_t(k);
    op.ar = op.ar_row[k];
    op.d1r = op.d1r_row[k];
    op.d2r = op.d2r_row[k];
    op.rr = op.rr_row[k];
}

void fm_refresh_channel(FmChannel* channel)
{
    if (!channel->freq_dirty) return;
    const FmState& fm = globals->sound.fm;
    for (FmOperator& op : channel->op) refresh_operator(fm, op, channel->freq_step, channel->key_code);
    channel->freq_dirty = 0;
}

// Channel 3 in its special mode: S1, S2 and S3 take their own frequencies
// (registers 0xA9, 0xAA, 0xA8), S4 the channel's.
static void refresh_channel3_special(const FmState& fm, FmChannel& ch)
{
    if (!ch.freq_dirty) return;
    refresh_operator(fm, ch.op[op_s1], fm.ch3_freq_step[1], fm.ch3_key_code[1]);
    refresh_operator(fm, ch.op[op_s2], fm.ch3_freq_step[2], fm.ch3_key_code[2]);
    refresh_operator(fm, ch.op[op_s3], fm.ch3_freq_step[0], fm.ch3_key_code[0]);
    refresh_operator(fm, ch.op[op_s4], ch.freq_step, ch.key_code);
    ch.freq_dirty = 0;
}

// Phase additions wrap at 32 bits.
static inline int32_t wrap_add(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) + uint32_t(b));
}

// The counter reached the end of its phase: move to the next one, or park.
static void envelope_phase_end(FmOperator& op)
{
    switch (op.env_phase) {
    case EnvAttack:
        op.env_phase = EnvDecay1;
        op.env_counter = env_attack_end;
        op.env_end = op.sustain_end;
        op.env_step = op.d1r;
        return;
    case EnvDecay1:
        op.env_phase = EnvDecay2;
        op.env_counter = op.sustain_end;
        op.env_end = env_floor;
        op.env_step = op.d2r;
        return;
    default:   // the end of the second decay or of the release: parked at 95 dB
        op.env_counter = env_floor;
        op.env_end = env_parked_end;
        op.env_step = 0;
        return;
    }
}

// The sine's attenuation by wave position 0..63 within a half wave, the
// distance from the peak at 32 folded in.
static constexpr auto half_wave_attenuation = [] {
    struct Table {
        int32_t db[64];
    } t{};
    for (int i = 0; i < 64; i++) t.db[i] = sine_attenuation[i < 32 ? 32 - i : i - 32];
    return t;
}();

// Phase and envelope of one operator for one sample under the tremolo lfo_am;
// returns its attenuation. Without Lfo the channel has neither vibrato nor
// tremolo in this call.
template <bool Lfo>
static inline int32_t step_operator(const SoundState& s, FmOperator& op, int32_t vibrato, int32_t lfo_am,
                                    int32_t* phase_in)
{
    uint32_t step = op.phase_step;
    // The vibrato is a fraction of the step as a signed number: a negative
    // detune under the lowest frequencies leaves a step below zero, which must
    // stay a slow backward run and not become a quarter cycle per sample.
    if (Lfo && vibrato) step += uint32_t((int64_t(int32_t(step)) * vibrato) >> 10);
    op.phase += step;
    *phase_in = int32_t(op.phase);
    op.env_counter += op.env_step;
    if (op.env_counter >= op.env_end) envelope_phase_end(op);
    int32_t a = op.total_level + s.attenuation_table[op.env_counter >> 16];
    if (Lfo && op.am_depth) a += int32_t(uint32_t(op.am_depth * lfo_am) >> 16);
    return a;
}

// An operator's output at phase input x and attenuation a (below 64 dB).
static inline int32_t operator_output(const SoundState& s, int32_t x, int32_t a)
{
    // The positive half takes its position by division, so a negative input
    // with low bits set lands one step further on than its bits 22..17 say.
    bool negative = (x & 0x800000) != 0;
    int32_t i = negative ? (x >> 17) & 63 : (x / 131072) & 63;
    int32_t out = s.power_table[half_wave_attenuation.db[i] + a];
    return negative ? -out : out;
}

// Output of operator K (0..3 = S1..S4) of a channel under algorithm Alg, added
// to its target: in[0..3] are the phase inputs, in[4] the channel's output.
template <int Alg, int K>
static inline void operator_stage(const SoundState& s, FmChannel& ch, const int32_t level[4], int32_t in[5])
{
    int32_t a = level[K];
    if (a >= silent_db) return;
    if (K == 0 && ch.feedback_shift) {
        in[0] = wrap_add(in[0], (ch.fb_prev[0] + ch.fb_prev[1]) >> ch.feedback_shift);
        ch.fb_prev[1] = ch.fb_prev[0];
    }
    int32_t out = operator_output(s, in[K], a);
    if (K == 0) {
        ch.fb_prev[0] = out;
        if (Alg == 5) {
            in[2] = wrap_add(in[2], out);
            in[3] = wrap_add(in[3], out);
        }
    }
    in[fm_routing[Alg][K]] = wrap_add(in[fm_routing[Alg][K]], out);
}

// One sample of a channel under the LFO's lfo_am and lfo_pm: phases and
// envelopes of S1..S4, then their outputs in that order, each reaching its
// carrier within the sample since every target is a later operator. Returns the
// channel's output.
template <int Alg, bool Lfo>
[[gnu::always_inline]] static inline int32_t channel_output(const SoundState& s, FmChannel& ch, int32_t lfo_am,
                                                            int32_t lfo_pm)
{
    int32_t vibrato = Lfo ? (ch.pm_depth * lfo_pm) >> 16 : 0;
    int32_t in[5];
    int32_t level[4];
    level[0] = step_operator<Lfo>(s, ch.op[op_s1], vibrato, lfo_am, &in[0]);
    level[1] = step_operator<Lfo>(s, ch.op[op_s2], vibrato, lfo_am, &in[1]);
    level[2] = step_operator<Lfo>(s, ch.op[op_s3], vibrato, lfo_am, &in[2]);
    level[3] = step_operator<Lfo>(s, ch.op[op_s4], vibrato, lfo_am, &in[3]);
    in[4] = 0;
    operator_stage<Alg, 0>(s, ch, level, in);
    operator_stage<Alg, 1>(s, ch, level, in);
    operator_stage<Alg, 2>(s, ch, level, in);
    operator_stage<Alg, 3>(s, ch, level, in);
    return in[4];
}

template <int Alg>
static void channel_sample(SoundState& s, FmChannel& ch)
{
    s.mix_acc[ch.pan] = wrap_add(s.mix_acc[ch.pan], channel_output<Alg, true>(s, ch, s.lfo_am, s.lfo_pm));
}

using ChannelSampler = void (*)(SoundState&, FmChannel&);
static constexpr ChannelSampler channel_samplers[8] = {
    channel_sample<0>, channel_sample<1>, channel_sample<2>, channel_sample<3>,
    channel_sample<4>, channel_sample<5>, channel_sample<6>, channel_sample<7>,
};

void fm_channel_sample(FmChannel* channel)
{
    channel_samplers[channel->algorithm & 7](globals->sound, *channel);
}

// A channel through n samples in one go, the LFO's values sample by sample in
// am and pm, its output added to sums. The channels do not depend on each other
// within a sample and their sums wrap, so running them one after the other gives
// the samples that running them side by side does, with each channel's own work
// kept in one loop. Without Lfo the LFO does not reach the channel.
template <int Alg, bool Lfo>
static void channel_run(const SoundState& s, FmChannel& ch, const int32_t* am, const int32_t* pm, int32_t* sums,
                        int32_t n)
{
    for (int32_t i = 0; i < n; i++) sums[i] = wrap_add(sums[i], channel_output<Alg, Lfo>(s, ch, am[i], pm[i]));
}

using ChannelRunner = void (*)(const SoundState&, FmChannel&, const int32_t*, const int32_t*, int32_t*, int32_t);
template <bool Lfo>
static constexpr ChannelRunner channel_runners[8] = {
    channel_run<0, Lfo>, channel_run<1, Lfo>, channel_run<2, Lfo>, channel_run<3, Lfo>,
    channel_run<4, Lfo>, channel_run<5, Lfo>, channel_run<6, Lfo>, channel_run<7, Lfo>,
};

// Whether the LFO moves the channel's pitch or any operator's level in this call.
static bool lfo_reaches(const FmState& fm, const FmChannel& ch)
{
    if (fm.lfo_step == 0) return false;   // its values stay 0
    if (ch.pm_depth) return true;
    for (const FmOperator& op : ch.op) {
        if (op.am_depth) return true;
    }
    return false;
}

// An operator that no register write can bring back to a hearing level until
// its next key-on: past its attack and first decay, 64 dB or more down, its
// envelope standing still short of its end (so a call that leaves it out loses
// no envelope state; a later rate write can only move it further down). The
// key-on that wakes it starts its phase from 0, so its phase need not be kept
// running meanwhile.
static bool operator_dormant(const SoundState& s, const FmOperator& op)
{
    return (op.env_phase == EnvDecay2 || op.env_phase == EnvRelease) && op.env_step == 0 &&
           op.env_counter < op.env_end && s.attenuation_table[op.env_counter >> 16] >= silent_db;
}

static bool channel_dormant(const SoundState& s, const FmChannel& ch)
{
    for (const FmOperator& op : ch.op) {
        if (!operator_dormant(s, op)) return false;
    }
    return true;
}

static inline int32_t clamp_mix(int32_t v)
{
    if (v > 0x0FFFFFFF) return 0x0FFFFFFF;
    if (v < -0x10000000) return -0x10000000;
    return v;
}

void fm_update(int32_t count)
{
    SoundState& s = globals->sound;
    FmState& fm = s.fm;
    FmChannel* ch = s.fm_channels;
    if (fm.lfo_step == 0) {
        s.lfo_am = 0;
        s.lfo_pm = 0;
    }
    fm_refresh_channel(&ch[0]);
    fm_refresh_channel(&ch[1]);
    if (fm.mode & 0xC0) {
        refresh_channel3_special(fm, ch[2]);
    } else {
        fm_refresh_channel(&ch[2]);
    }
    for (int c = 3; c < 6; c++) fm_refresh_channel(&ch[c]);

    // Channels that stay silent through this call are left out; the DAC
    // takes channel 6's place, and its operators stand still meanwhile.
    ChannelRunner runner[6];
    FmChannel* sounding[6];
    int voices = 0;
    for (int c = 0; c < 6; c++) {
        if (c == 5 && s.dac_enable) break;
        if (channel_dormant(s, ch[c])) continue;
        runner[voices] = lfo_reaches(fm, ch[c]) ? channel_runners<true>[ch[c].algorithm & 7]
                                                : channel_runners<false>[ch[c].algorithm & 7];
        sounding[voices++] = &ch[c];
    }

    // Per sample of a chunk: the LFO's values, and the sums by pan (mix_acc's
    // order; the discarded pan 0 keeps adding up in mix_acc[0]).
    int32_t am[fm_chunk], pm[fm_chunk];
    int32_t sums[4][fm_chunk];
    int16_t left[fm_chunk], right[fm_chunk];
    while (count > 0) {
        int32_t n = count < fm_chunk ? count : fm_chunk;
        for (int32_t i = 0; i < n; i++) {
            if (fm.lfo_step) {
                fm.lfo_counter += fm.lfo_step;
                int32_t t = int32_t(fm.lfo_counter >> 23);
                s.lfo_am = (t < 256 ? t : 512 - t) << 8;
                s.lfo_pm = s.lfo_am - 0x8000;
            }
            am[i] = s.lfo_am;
            pm[i] = s.lfo_pm;
        }
        for (int32_t* pan : sums) std::fill(pan, pan + n, 0);
        for (int v = 0; v < voices; v++) runner[v](s, *sounding[v], am, pm, sums[sounding[v]->pan], n);
        if (s.dac_enable) {
            int32_t* dac = sums[ch[5].pan];
            for (int32_t i = 0; i < n; i++) dac[i] = wrap_add(dac[i], s.dac_sample);
        }
        int32_t l = 0, r = 0;
        for (int32_t i = 0; i < n; i++) {
            l = clamp_mix(sums[2][i] + sums[3][i]);
            r = clamp_mix(sums[1][i] + sums[3][i]);
            left[i] = int16_t(l >> 13);
            right[i] = int16_t(r >> 13);
            s.mix_acc[0] = wrap_add(s.mix_acc[0], sums[0][i]);
        }
        // The accumulators as the chunk's last sample leaves them.
        s.mix_acc[1] = r;
        s.mix_acc[2] = l;
        s.mix_acc[3] = sums[3][n - 1];
        fm_ring_append(s, left, right, n);
        count -= n;
    }
}
