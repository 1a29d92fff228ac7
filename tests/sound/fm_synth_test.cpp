#include <algorithm>
#include <cmath>
#include "tests/sound/sound_support.h"

namespace {

class FmSynthTest : public SoundTest {
protected:
    FmChannel& channel(int c) { return snd().fm_channels[c]; }

    // Channel c as a single carrier: algorithm 7, S1 at total level 0 with MUL mul,
    // the others at 127; a one-sample attack, the given sustain and release.
    void single_carrier(int c, int fnum, int block, int mul = 1, int sl = 0, int d1r = 0, int rr = 15)
    {
        int part = c / 3, index = c % 3;
        fm_reg(part, uint8_t(0xB0 + index), 0x07);
        fm_reg(part, uint8_t(0xB4 + index), 0xC0);
        for (int o : {0, 4, 8, 12}) {
            uint8_t r = uint8_t(o + index);
            fm_reg(part, uint8_t(0x30 + r), uint8_t(mul));
            fm_reg(part, uint8_t(0x40 + r), o == 0 ? 0 : 127);
            fm_reg(part, uint8_t(0x50 + r), 0x1F);
            fm_reg(part, uint8_t(0x60 + r), uint8_t(d1r));
            fm_reg(part, uint8_t(0x70 + r), 0);
            fm_reg(part, uint8_t(0x80 + r), uint8_t((sl << 4) | rr));
        }
        fm_reg(part, uint8_t(0xA4 + index), uint8_t((block << 3) | (fnum >> 8)));
        fm_reg(part, uint8_t(0xA0 + index), uint8_t(fnum & 0xFF));
        key_carrier(c, true);
    }

    void key_carrier(int c, bool on) { fm_reg(0, 0x28, uint8_t((on ? 0x10 : 0) | (c % 3) | (c >= 3 ? 4 : 0))); }

    // Upward zero crossings, interpolated within the sample.
    static std::vector<double> upward_crossings(const std::vector<int16_t>& v)
    {
        std::vector<double> at;
        for (size_t i = 1; i < v.size(); i++) {
            if (v[i - 1] < 0 && v[i] >= 0) at.push_back(double(i - 1) + double(-v[i - 1]) / (v[i] - v[i - 1]));
        }
        return at;
    }
};

TEST_F(FmSynthTest, SingleCarrierIsASineAtTheModelsPhaseStep)
{
    struct Case {
        int fnum, block, mul;
    };
    const Case cases[] = {{0x269, 4, 1}, {0x3FF, 5, 1}, {0x200, 3, 1}, {0x7FF, 6, 1}, {0x144, 4, 3}, {0x2A0, 2, 7}};
    for (const Case& c : cases) {
        ASSERT_EQ(restart(22050), 1);
        single_carrier(0, c.fnum, c.block, c.mul);
        std::vector<int16_t> wave = fm_left(22050);
        // mul2 x freq_step per sample, one cycle = 2^24 (DT 0 adds nothing).
        double expected = double(2 * c.mul) * channel(0).freq_step * 22050.0 / 16777216.0;
        EXPECT_EQ(channel(0).op[op_s1].phase_step, uint32_t(2 * c.mul) * channel(0).freq_step);
        std::vector<double> up = upward_crossings(wave);
        ASSERT_GT(up.size(), 10u) << c.fnum;
        double measured = double(up.size() - 1) * 22050.0 / (up.back() - up.front());
        EXPECT_NEAR(measured, expected, expected * 0.005) << "fnum " << c.fnum << " block " << c.block;
        // Full level on a centred channel: 67104768 >> 13 at the peak.
        EXPECT_EQ(*std::max_element(wave.begin(), wave.end()), 8191);
        EXPECT_EQ(*std::min_element(wave.begin(), wave.end()), -8192);   // the shift rounds down

        key_carrier(0, false);
        std::vector<int16_t> tail = fm_left(400);   // RR 15: about 170 samples to 95 dB
        for (size_t i = 250; i < tail.size(); i++) EXPECT_EQ(tail[i], 0) << "sample " << i << " after key-off";
        const FmOperator& op = channel(0).op[op_s1];
        EXPECT_EQ(op.env_phase, EnvRelease);
        EXPECT_EQ(op.env_counter, 0xBFFFFF);   // parked
        EXPECT_EQ(op.env_step, 0);
        EXPECT_EQ(op.env_end, 0xC00000);
    }
}

TEST_F(FmSynthTest, LeftAndRightFollowThePan)
{
    struct Case {
        uint8_t pan_bits;
        bool left, right;
    };
    const Case cases[] = {{0xC0, true, true}, {0x80, true, false}, {0x40, false, true}, {0x00, false, false}};
    for (const Case& c : cases) {
        ASSERT_EQ(restart(22050), 1);
        single_carrier(0, 0x269, 4);
        fm_reg(0, 0xB4, c.pan_bits);
        uint16_t from = snd().fm_write_pos;
        fm_update(200);
        int16_t lmax = 0, rmax = 0;
        for (int i = 0; i < 200; i++) {
            lmax = std::max(lmax, snd().fm_ring_left[from + i]);
            rmax = std::max(rmax, snd().fm_ring_right[from + i]);
        }
        EXPECT_EQ(lmax, c.left ? 8191 : 0) << int(c.pan_bits);
        EXPECT_EQ(rmax, c.right ? 8191 : 0) << int(c.pan_bits);
    }
}

TEST_F(FmSynthTest, EnvelopeDecaysToTheSustainLevelAndReleasesToParked)
{
    single_carrier(0, 0x269, 4, 1, 5, 20, 8);   // SL 5 = 15 dB, D1R 20
    const FmOperator& op = channel(0).op[op_s1];
    fm_left(1);
    EXPECT_EQ(op.env_phase, EnvDecay1);   // AR 31: the attack took one sample
    std::vector<int16_t> wave = fm_left(4000);
    EXPECT_EQ(op.env_phase, EnvDecay2);
    EXPECT_EQ(op.env_counter, (96 + 15) << 16);   // D2R 0 holds the sustain level
    std::vector<int16_t> late(wave.end() - 500, wave.end());
    EXPECT_EQ(*std::max_element(late.begin(), late.end()), (2914 << 12) >> 13);   // power_table[15]

    key_carrier(0, false);
    EXPECT_EQ(op.env_phase, EnvRelease);
    EXPECT_EQ(op.env_step, op.rr);
    fm_left(20000);
    EXPECT_EQ(op.env_phase, EnvRelease);
    EXPECT_EQ(op.env_counter, 0xBFFFFF);
    EXPECT_EQ(op.env_step, 0);
}

TEST_F(FmSynthTest, SineAndPowerTablesAtTheWavePositions)
{
    struct Case {
        uint32_t phase;
        int32_t total_level_db;
        int32_t out;
    };
    const Case cases[] = {
        {32u << 17, 0, 67104768},                // the positive peak: power_table[0]
        {0x800000u | (32u << 17), 0, -67104768}, // the negative peak
        {0, 0, 0},                               // sine_table[32] = 32 dB: silent
        {20u << 17, 0, 14602 << 12},             // distance 12 from the peak: 1 dB
        {32u << 17, 31, 462 << 12},              // 31 dB below full scale
        {32u << 17, 32, 0},                      // 32 dB: nothing
        {32u << 17, 63, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(restart(22050), 1);
        FmChannel& ch = channel(0);
        fm_reg(0, 0xB0, 0x07);
        FmOperator& op = ch.op[op_s1];
        op.total_level = c.total_level_db;
        op.phase = c.phase;
        op.phase_step = 0;
        op.env_phase = EnvDecay2;   // held at 0 dB
        op.env_counter = 0x600000;
        op.env_end = 0xC00000;
        op.env_step = 0;
        snd().mix_acc[3] = 0;
        fm_channel_sample(&ch);
        EXPECT_EQ(snd().mix_acc[3], c.out) << std::hex << c.phase << " tl " << std::dec << c.total_level_db;
    }
}

TEST_F(FmSynthTest, SixLoudChannelsClamp)
{
    for (int c = 0; c < 6; c++) {
        single_carrier(c, 0x269, 4);
        int part = c / 3, index = c % 3;
        for (int o : {0, 4, 8, 12}) fm_reg(part, uint8_t(0x40 + o + index), 0);   // every operator at full level
        fm_reg(0, 0x28, uint8_t(0xF0 | index | (part ? 4 : 0)));
    }
    std::vector<int16_t> wave = fm_left(2000);
    EXPECT_EQ(*std::max_element(wave.begin(), wave.end()), 32767);    // 0x0FFFFFFF >> 13
    EXPECT_EQ(*std::min_element(wave.begin(), wave.end()), -32768);   // -0x10000000 >> 13
    EXPECT_EQ(snd().mix_acc[2] <= 0x0FFFFFFF && snd().mix_acc[2] >= -0x10000000, true);
}

TEST_F(FmSynthTest, PanZeroStillAdvancesTheEnvelope)
{
    single_carrier(0, 0x269, 4, 1, 8, 10);
    fm_reg(0, 0xB4, 0x00);
    std::vector<int16_t> wave = fm_left(300);
    for (int16_t x : wave) EXPECT_EQ(x, 0);
    const FmOperator& op = channel(0).op[op_s1];
    EXPECT_EQ(op.env_phase, EnvDecay1);
    EXPECT_GT(op.env_counter, 0x600000);   // decaying although nothing is heard
    EXPECT_GT(op.phase, 0u);
}

TEST_F(FmSynthTest, DacReplacesChannel6AndFreezesIt)
{
    single_carrier(5, 0x269, 4, 1, 8, 10);
    fm_left(50);
    const FmOperator& op = channel(5).op[op_s1];
    uint32_t phase = op.phase;
    int32_t counter = op.env_counter;
    fm_reg(0, 0x2A, 0xC0);   // (0xC0 - 128) << 19
    fm_reg(0, 0x2B, 0x80);
    std::vector<int16_t> dac = fm_left(100);
    for (int16_t x : dac) EXPECT_EQ(x, (64 << 19) >> 13);
    EXPECT_EQ(op.phase, phase);
    EXPECT_EQ(op.env_counter, counter);

    fm_reg(1, 0xB6, 0x40);   // right only: the DAC follows channel 6's pan
    EXPECT_EQ(fm_left(10)[9], 0);
    EXPECT_EQ(snd().fm_ring_right[(snd().fm_write_pos - 1) & sound_ring_mask], 4096);
    fm_reg(1, 0xB6, 0xC0);

    fm_reg(0, 0x2B, 0x00);
    fm_left(1);
    EXPECT_EQ(op.phase, phase + op.phase_step);   // resumes where it stopped
    EXPECT_EQ(op.env_counter, counter + op.env_step);
}

TEST_F(FmSynthTest, UpdateOfZeroAppliesFrequencyChangesOnly)
{
    single_carrier(0, 0x269, 4);
    fm_update(0);
    uint16_t pos = snd().fm_write_pos;
    fm_reg(0, 0xA4, 5 << 3);
    fm_reg(0, 0xA0, 0x10);
    EXPECT_EQ(channel(0).freq_dirty, 1);
    fm_update(0);
    EXPECT_EQ(snd().fm_write_pos, pos);
    EXPECT_EQ(channel(0).freq_dirty, 0);
    EXPECT_EQ(channel(0).op[op_s1].phase_step, 2 * channel(0).freq_step);
    fm_update(-5);
    EXPECT_EQ(snd().fm_write_pos, pos);
}

TEST_F(FmSynthTest, DetuneAndMultiplierShapeThePhaseStep)
{
    single_carrier(0, 0x3FF, 4, 3);
    fm_reg(0, 0x30, 0x73);   // DT 7 (= -3), MUL 3
    fm_update(0);
    int kc = channel(0).key_code;
    EXPECT_EQ(int32_t(channel(0).op[op_s1].phase_step), 6 * (int32_t(channel(0).freq_step) - 19 * 8));
    EXPECT_EQ(kc, 17);
    fm_reg(0, 0x30, 0x00);   // MUL 0 is silence in phase, not a half
    fm_update(0);
    EXPECT_EQ(channel(0).op[op_s1].phase_step, 0u);
}

TEST_F(FmSynthTest, Channel3SpecialModeGivesOperatorsTheirOwnFrequencies)
{
    fm_reg(0, 0x27, 0x40);
    const uint8_t latch_regs[3] = {0xAC, 0xAD, 0xAE}, low_regs[3] = {0xA8, 0xA9, 0xAA};
    for (int i = 0; i < 3; i++) {
        fm_reg(0, latch_regs[i], uint8_t((3 << 3) | i));
        fm_reg(0, low_regs[i], 0x40);
    }
    fm_reg(0, 0xA6, 3 << 3 | 3);
    fm_reg(0, 0xA2, 0x40);
    for (int o : {0, 4, 8, 12}) fm_reg(0, uint8_t(0x32 + o), 0x01);
    fm_update(0);
    const FmChannel& ch = channel(2);
    EXPECT_EQ(ch.op[op_s1].phase_step, 2 * snd().fm.ch3_freq_step[1]);
    EXPECT_EQ(ch.op[op_s2].phase_step, 2 * snd().fm.ch3_freq_step[2]);
    EXPECT_EQ(ch.op[op_s3].phase_step, 2 * snd().fm.ch3_freq_step[0]);
    EXPECT_EQ(ch.op[op_s4].phase_step, 2 * ch.freq_step);
    EXPECT_NE(ch.op[op_s1].phase_step, ch.op[op_s2].phase_step);

    // Back in normal mode every operator takes the channel's frequency.
    fm_reg(0, 0x27, 0x00);
    fm_reg(0, 0xA2, 0x40);
    fm_update(0);
    for (const FmOperator& op : ch.op) EXPECT_EQ(op.phase_step, 2 * ch.freq_step);
}

TEST_F(FmSynthTest, TremoloNeedsTheLfo)
{
    single_carrier(0, 0x269, 4);
    fm_reg(0, 0x60, 0x80);   // AM on
    fm_reg(0, 0xB4, 0xF0);   // AMS 12 dB
    std::vector<int16_t> plain;
    {
        std::vector<int16_t> a = fm_left(3000);
        ASSERT_EQ(restart(22050), 1);
        single_carrier(0, 0x269, 4);
        plain = fm_left(3000);
        EXPECT_EQ(a, plain);   // LFO off: the tremolo adds 0 dB
    }
    fm_reg(0, 0x60, 0x80);
    fm_reg(0, 0xB4, 0xF0);
    fm_reg(0, 0x22, 0x0F);   // the fastest LFO
    std::vector<int16_t> trem = fm_left(3000);
    EXPECT_NE(trem, plain);
    int16_t lowest_peak = 8191;
    for (size_t i = 0; i + 100 <= trem.size(); i += 100) {
        lowest_peak = std::min(lowest_peak, *std::max_element(trem.begin() + long(i), trem.begin() + long(i) + 100));
    }
    // 12 x lfo_am >> 16 reaches 11 dB away from the LFO's exact top (12 only there).
    EXPECT_LE(lowest_peak, (4618 << 12) >> 13);

    fm_reg(0, 0x22, 0x00);   // LFO stops: no tremolo from the next block on
    std::vector<int16_t> after = fm_left(500);
    EXPECT_EQ(*std::max_element(after.begin(), after.end()), 8191);
    EXPECT_EQ(snd().lfo_am, 0);
    EXPECT_EQ(snd().lfo_pm, 0);
}

TEST_F(FmSynthTest, VibratoBendsThePitch)
{
    single_carrier(0, 0x3FF, 5);
    fm_reg(0, 0xB4, 0xC7);   // PMS 7: 80 cents
    fm_reg(0, 0x22, 0x0F);
    std::vector<int16_t> wave = fm_left(4000);
    std::vector<double> up = upward_crossings(wave);
    double shortest = 1e9, longest = 0;
    for (size_t i = 1; i < up.size(); i++) {
        shortest = std::min(shortest, up[i] - up[i - 1]);
        longest = std::max(longest, up[i] - up[i - 1]);
    }
    // 80 cents is about 4.7% either way; the sampled periods spread at least that.
    EXPECT_GT(longest / shortest, 1.04);
}

TEST_F(FmSynthTest, VibratoMovesThePhaseByAFractionOfItsStepOfEitherSign)
{
    // A negative detune at the lowest frequency leaves a phase step below zero:
    // the phase runs slowly backwards, and the vibrato scales that step as it
    // scales any other, by at most 102 x 32768 / 65536 = 51 / 1024 of it.
    struct Case {
        uint8_t dt_mul;
        int fnum, block;
    };
    const Case cases[] = {{0x71, 1, 0}, {0x01, 0x3FF, 4}, {0x73, 2, 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(restart(22050), 1);
        single_carrier(0, c.fnum, c.block);
        fm_reg(0, 0x30, c.dt_mul);
        fm_reg(0, 0xB4, 0xC7);   // PMS 7
        fm_reg(0, 0x22, 0x0F);   // the fastest LFO
        fm_update(0);
        const FmOperator& op = channel(0).op[op_s1];
        int64_t step = int32_t(op.phase_step);
        int64_t widest = 0;
        for (int i = 0; i < 3000; i++) {
            uint32_t before = op.phase;
            fm_update(1);
            int64_t moved = int32_t(op.phase - before);
            widest = std::max(widest, std::abs(moved - step));
            ASSERT_LE(std::abs(moved - step), std::abs(step) * 51 / 1024 + 1)
                << "step " << step << " sample " << i << " moved " << moved;
        }
        EXPECT_GE(widest, std::abs(step) * 50 / 1024) << "step " << step;   // the LFO swept its range
    }
}

TEST_F(FmSynthTest, ModulatorFeedsItsCarrier)
{
    // Algorithm 0 chain with only S4 heard; S1..S3 at full level modulate it.
    single_carrier(0, 0x269, 4);
    fm_reg(0, 0xB0, 0x00);
    for (int o : {0, 4, 8, 12}) fm_reg(0, uint8_t(0x40 + o), 0);
    fm_reg(0, 0x28, 0xF0);
    std::vector<int16_t> fm_wave = fm_left(2000);
    ASSERT_EQ(restart(22050), 1);
    single_carrier(0, 0x269, 4);
    fm_reg(0, 0xB0, 0x00);
    fm_reg(0, 0x4C, 0);      // S4 alone at full level
    fm_reg(0, 0x40, 127);
    fm_reg(0, 0x28, 0xF0);
    std::vector<int16_t> pure = fm_left(2000);
    EXPECT_EQ(*std::max_element(pure.begin(), pure.end()), 8191);
    EXPECT_NE(fm_wave, pure);
    // Feedback on S1 alone changes its own wave.
    ASSERT_EQ(restart(22050), 1);
    single_carrier(0, 0x269, 4);
    std::vector<int16_t> no_fb = fm_left(500);
    ASSERT_EQ(restart(22050), 1);
    single_carrier(0, 0x269, 4);
    fm_reg(0, 0xB0, 0x3F);   // FB 7, algorithm 7
    EXPECT_EQ(channel(0).feedback_shift, 2);
    std::vector<int16_t> fb = fm_left(500);
    EXPECT_NE(fb, no_fb);
    EXPECT_NE(channel(0).fb_prev[0], 0);
}

}   // namespace

// A fixed score through the bus, rendered in pieces of scan-line size, and the
// whole left and right stream folded into one 64-bit FNV-1a digest. The
// digests were taken from the plain one-operator-at-a-time synthesis; any
// faster path must reproduce every sample.
class FmScoreTest : public SoundTest {
protected:
    struct Stream {
        uint64_t digest = 0xcbf29ce484222325ull;
        int32_t samples = 0, audible = 0;
        void add(int16_t v)
        {
            for (int b = 0; b < 2; b++) {
                digest ^= uint8_t(uint16_t(v) >> (8 * b));
                digest *= 0x100000001b3ull;
            }
        }
    };

    void render(Stream& st, int32_t n)
    {
        uint16_t from = snd().fm_write_pos;
        fm_update(n);
        for (int32_t i = 0; i < n; i++) {
            int16_t l = snd().fm_ring_left[(from + i) & sound_ring_mask];
            int16_t r = snd().fm_ring_right[(from + i) & sound_ring_mask];
            st.add(l);
            st.add(r);
            st.samples++;
            if (l != 0 || r != 0) st.audible++;
        }
    }

    // One voice: algorithm and feedback, pan/AMS/PMS, and per operator (register
    // order +0, +4, +8, +C) DT/MUL, TL, KS/AR, AM/D1R, D2R, SL/RR.
    void voice(int c, uint8_t fb_alg, uint8_t pan_ams_pms, const uint8_t ops[4][6])
    {
        int part = c / 3, index = c % 3;
        fm_reg(part, uint8_t(0xB0 + index), fb_alg);
        fm_reg(part, uint8_t(0xB4 + index), pan_ams_pms);
        for (int o = 0; o < 4; o++) {
            for (int f = 0; f < 6; f++) fm_reg(part, uint8_t(0x30 + 0x10 * f + 4 * o + index), ops[o][f]);
        }
    }

    void note(int c, int block, int fnum)
    {
        int part = c / 3, index = c % 3;
        fm_reg(part, uint8_t(0xA4 + index), uint8_t((block << 3) | (fnum >> 8)));
        fm_reg(part, uint8_t(0xA0 + index), uint8_t(fnum & 0xFF));
    }

    void key(int c, uint8_t slots) { fm_reg(0, 0x28, uint8_t(slots | (c % 3) | (c >= 3 ? 4 : 0))); }

    // Six voices over most of the algorithms (the traffic test has them all),
    // feedback, both LFO effects, every pan, channel 3's special mode, key-offs
    // in the attack and in the decay, a voice held at its sustain levels, a
    // channel keyed on with only some operators, and the DAC taking channel 6
    // and giving it back.
    Stream play_score()
    {
        enum { brass, bell, pad, slap, organ };
        static const uint8_t patch[5][4][6] = {
            {{0x71, 0x23, 0x5F, 0x85, 0x02, 0x27}, {0x33, 0x26, 0x1C, 0x0A, 0x03, 0x36},
             {0x02, 0x30, 0x9F, 0x08, 0x01, 0x18}, {0x01, 0x05, 0x5A, 0x86, 0x00, 0x2A}},
            {{0x07, 0x1A, 0x1F, 0x12, 0x06, 0xF4}, {0x0E, 0x20, 0x1F, 0x0E, 0x04, 0x83},
             {0x43, 0x10, 0xDF, 0x0C, 0x05, 0x45}, {0x01, 0x02, 0x1F, 0x93, 0x07, 0x57}},
            {{0x12, 0x30, 0x08, 0x81, 0x00, 0x11}, {0x54, 0x28, 0x0A, 0x02, 0x01, 0x23},
             {0x21, 0x18, 0x06, 0x83, 0x00, 0x12}, {0x01, 0x08, 0x0C, 0x01, 0x02, 0x25}},
            {{0x0F, 0x00, 0xDF, 0x1F, 0x1F, 0xFF}, {0x61, 0x7F, 0x1F, 0x00, 0x00, 0x0F},
             {0x31, 0x0C, 0x9F, 0x15, 0x0A, 0xAC}, {0x02, 0x00, 0x5F, 0x10, 0x08, 0x7B}},
            // Every operator holds its sustain level (no second decay).
            {{0x01, 0x18, 0x1F, 0x14, 0x00, 0x14}, {0x02, 0x1C, 0x1F, 0x16, 0x00, 0x26},
             {0x04, 0x20, 0x1F, 0x15, 0x00, 0x35}, {0x08, 0x24, 0x1F, 0x18, 0x00, 0x47}},
        };
        Stream st;
        fm_reg(0, 0x22, 0x0C);   // LFO on, 6.88 Hz
        voice(0, 0x2D, 0xF3, patch[brass]);   // FB 5, algorithm 5; AMS 12 dB, PMS 3
        voice(1, 0x00, 0x87, patch[bell]);    // algorithm 0, left only, PMS 7
        voice(2, 0x3C, 0xC0, patch[pad]);     // FB 7, algorithm 4 (channel 3, special mode below)
        voice(3, 0x1A, 0x5F, patch[slap]);    // FB 3, algorithm 2, right only, AMS 6, PMS 7
        voice(4, 0x07, 0xE2, patch[organ]);   // algorithm 7; AMS 6, PMS 2
        voice(5, 0x31, 0xC4, patch[brass]);   // FB 6, algorithm 1
        note(0, 4, 0x269);
        note(1, 5, 0x2D8);
        note(3, 2, 0x1A0);
        note(4, 3, 0x3FF);
        note(5, 6, 0x144);
        fm_reg(0, 0x27, 0x40);   // channel 3: every operator its own frequency
        const uint16_t ch3_fnum[3] = {0x200, 0x288, 0x300};
        for (int i = 0; i < 3; i++) {
            fm_reg(0, uint8_t(0xAC + i), uint8_t((4 << 3) | (ch3_fnum[i] >> 8)));
            fm_reg(0, uint8_t(0xA8 + i), uint8_t(ch3_fnum[i] & 0xFF));
        }
        note(2, 4, 0x180);
        for (int c = 0; c < 6; c++) key(c, 0xF0);

        static const int32_t pieces[] = {1, 2, 31, 367, 0, 130, 256, 257, 1, 45};
        for (int step = 0; step < 160; step++) {
            render(st, pieces[step % 10] + (step % 7));
            switch (step) {
            case 12: key(0, 0x00); break;             // brass released in its decay
            case 14: note(1, 5, 0x300); break;        // a bend while sounding
            case 20: key(2, 0x00); break;
            case 22: key(2, 0x90); break;             // only S1 and S4 again
            case 30: key(4, 0x00); break;
            case 31: key(4, 0xF0); break;             // off in the attack, then on again
            case 40: fm_reg(0, 0x2A, 0xE0); fm_reg(0, 0x2B, 0x80); break;   // DAC on
            case 44: fm_reg(0, 0x2A, 0x10); break;
            case 48: fm_reg(0, 0x2A, 0x90); break;
            case 50: fm_reg(1, 0xB6, 0x40); break;    // the DAC follows channel 6's pan
            case 56: fm_reg(0, 0x2B, 0x00); fm_reg(1, 0xB6, 0xC4); break;   // channel 6 resumes
            case 60: key(0, 0xF0); break;
            case 64: fm_reg(0, 0x22, 0x0F); break;    // the fastest LFO
            case 70: fm_reg(0, 0x27, 0x00); note(2, 4, 0x180); break;   // channel 3 normal again
            case 80: for (int c = 0; c < 6; c++) key(c, 0x00); break;   // everything released
            case 96: fm_reg(0, 0x22, 0x00); key(3, 0xF0); note(3, 3, 0x2A0); break;   // LFO off
            case 100: fm_reg(1, 0x42, 0x00); fm_reg(0, 0xB2, 0x3F); break;   // louder, algorithm 7
            case 110: key(3, 0x00); break;
            case 120: key(1, 0xF0); key(5, 0x30); break;
            case 140: key(1, 0x00); key(5, 0x00); break;
            default: break;
            }
        }
        return st;
    }
};

TEST_F(FmScoreTest, ScoreRendersTheRecordedStream)
{
    struct Case {
        int32_t rate;
        uint64_t digest;
    };
    const Case cases[] = {
        {22050, 0xc3126c9b530546e1ull},
        {44100, 0x19c4d78ef6098662ull},
        {8000, 0x04b33776e19d442cull},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(restart(c.rate), 1);
        Stream st = play_score();
        // The score sounds for most of its length and falls silent at its end.
        EXPECT_GT(st.audible, st.samples / 2) << c.rate;
        EXPECT_LT(st.audible, st.samples) << c.rate;
        EXPECT_EQ(st.digest, c.digest) << "rate " << c.rate << std::hex << " digest 0x" << st.digest;
    }
}

// Register traffic of every kind, keys going on and off at random, between
// pieces of random length: the paths a score never takes (rates rewritten in
// mid-phase, sustain levels moved under a decay, muted channels).
TEST_F(FmScoreTest, RandomTrafficRendersTheRecordedStream)
{
    struct Case {
        int32_t rate;
        uint32_t seed;
        uint64_t digest;
    };
    const Case cases[] = {
        {22050, 7, 0x56ef67c52befad2bull},
        {22050, 1999, 0x4b4709a88780a8fcull},
        {44100, 31337, 0x7ff8f3043955ca9cull},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(restart(c.rate), 1);
        uint32_t seed = c.seed;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        Stream st;
        for (int round = 0; round < 300; round++) {
            for (int w = 0; w < 12; w++) {
                uint32_t r = next();
                fm_reg(int(r & 1), uint8_t(0x22 + (r >> 1) % 0x96), uint8_t(r >> 12));
            }
            uint32_t k = next();
            if (k & 1) key(int(k >> 1) % 6, uint8_t(k >> 4) & 0xF0);
            render(st, int32_t(next() % 300));
        }
        EXPECT_GT(st.audible, st.samples / 4) << c.seed;
        EXPECT_EQ(st.digest, c.digest) << "seed " << c.seed << std::hex << " digest 0x" << st.digest;
    }
}
