#include "tests/sound/sound_support.h"

namespace {

class FmRegsTest : public SoundTest {
protected:
    FmState& fm() { return snd().fm; }
    FmChannel& channel(int c) { return snd().fm_channels[c]; }
    void key(uint8_t data) { fm_reg(0, 0x28, data); }
    void tick(int lines)
    {
        for (int i = 0; i < lines; i++) fm_timers_tick();
    }
};

TEST_F(FmRegsTest, TablesAt22050Hz)
{
    EXPECT_EQ(fm().clock, 7670453);
    EXPECT_EQ(fm().rate, 22050);
    EXPECT_EQ(fm().step_ratio, 19);
    EXPECT_EQ(fm().detune_table[1][4], 19);
    EXPECT_EQ(fm().detune_table[5][4], -19);
    EXPECT_EQ(fm().detune_table[3][31], 22 * 19);
    EXPECT_EQ(fm().detune_table[7][31], -22 * 19);
    for (int k = 0; k < 32; k++) EXPECT_EQ(fm().detune_table[0][k] | fm().detune_table[4][k], 0);

    const int32_t attack_4_to_7[] = {31, 39, 47, 55};
    const int32_t decay_4_to_7[] = {2, 2, 3, 3};
    for (int r = 0; r < 4; r++) {
        EXPECT_EQ(fm().attack_table[r], 0);
        EXPECT_EQ(fm().decay_table[r], 0);
        EXPECT_EQ(fm().attack_table[4 + r], attack_4_to_7[r]) << r + 4;
        EXPECT_EQ(fm().decay_table[4 + r], decay_4_to_7[r]) << r + 4;
    }
    EXPECT_EQ(fm().attack_table[61], 516522);
    for (int r = 62; r < 94; r++) EXPECT_EQ(fm().attack_table[r], 0x600000) << r;   // one-sample attack
    for (int r = 60; r < 94; r++) EXPECT_EQ(fm().decay_table[r], 37385) << r;
    for (int r = 5; r < 62; r++) EXPECT_GE(fm().attack_table[r], fm().attack_table[r - 1]) << r;

    const uint32_t lfo[8] = {730767, 1020870, 1105331, 1169594, 1263235, 1768162, 8831633, 13256631};
    for (int i = 0; i < 8; i++) EXPECT_EQ(fm().lfo_step_table[i], lfo[i]) << i;
}

TEST_F(FmRegsTest, TablesScaleWithTheRate)
{
    struct Case {
        int32_t rate;
        int32_t step_ratio;
    };
    const Case cases[] = {{8000, 53}, {11025, 38}, {22050, 19}, {44100, 9}};
    for (const Case& c : cases) {
        ASSERT_EQ(restart(c.rate), 1);
        EXPECT_EQ(fm().step_ratio, c.step_ratio) << c.rate;
        EXPECT_EQ(fm().detune_table[2][31], 16 * c.step_ratio) << c.rate;
        EXPECT_EQ(fm().lfo_step_table[0], uint32_t(c.step_ratio * 38461.43213568)) << c.rate;
        // Rate 4 at the coarsest step: (step_ratio >> 3) x 6291456 / 399128.
        EXPECT_EQ(fm().attack_table[4], int32_t((c.step_ratio >> 3) * 6291456.0 / 399128.0)) << c.rate;
    }
}

TEST_F(FmRegsTest, FrequencyWriteSetsKeyCodeAndStep)
{
    fm_reg(0, 0xA4, (4 << 3) | 3);   // block 4, fnum bits 10-8 = 3
    EXPECT_EQ(channel(0).freq_step, 0u);   // latched only
    fm_reg(0, 0xA0, 0xFF);
    EXPECT_EQ(channel(0).key_code, 17);    // 16 | key_code_table[7]
    EXPECT_EQ(channel(0).freq_step, 155488u);   // ((1023 x 19) >> 1) << 4
    EXPECT_EQ(channel(0).freq_dirty, 1);

    // Each channel latches its own high bits: channel 2's latch leaves channel 1's
    // next low write alone, and channel 2 takes its own latch, not channel 1's.
    fm_reg(0, 0xA5, (1 << 3) | 1);
    fm_reg(0, 0xA0, 0xFF);
    EXPECT_EQ(channel(0).freq_step, 155488u);
    fm_reg(0, 0xA1, 0x00);
    EXPECT_EQ(channel(1).key_code, (1 << 2) | 0);   // fnum 0x100: note 0
    EXPECT_EQ(channel(1).freq_step, uint32_t(((256 * 19) >> 1) << 1));

    // Part II, channel 6.
    fm_reg(1, 0xA6, (2 << 3) | 4);
    fm_reg(1, 0xA2, 0x00);
    EXPECT_EQ(channel(5).key_code, (2 << 2) | 2);   // fnum 0x400: note 2
    EXPECT_EQ(channel(5).freq_step, uint32_t(((1024 * 19) >> 1) << 2));

    // Channel 3's special frequencies, part I only.
    fm_reg(0, 0xAD, (1 << 3) | 1);
    fm_reg(0, 0xA9, 0x80);
    EXPECT_EQ(fm().ch3_key_code[1], (1 << 2) | 0);   // fnum 0x180: note 0
    EXPECT_EQ(fm().ch3_freq_step[1], uint32_t(((384 * 19) >> 1) << 1));
    fm_reg(1, 0xAC, 0x3F);
    fm_reg(1, 0xA8, 0xFF);
    EXPECT_EQ(fm().ch3_freq_step[0], 0u);
}

TEST_F(FmRegsTest, KeyOnAndOffByOperatorBits)
{
    struct Case {
        uint8_t data;
        int channel;            // -1: nothing keyed
        bool on[4];             // register order: S1, S3, S2, S4
    };
    const Case cases[] = {
        {0xF0, 0, {true, true, true, true}},   {0xF4, 3, {true, true, true, true}},
        {0x10, 0, {true, false, false, false}}, {0x20, 0, {false, false, true, false}},
        {0x41, 1, {false, true, false, false}}, {0x86, 5, {false, false, false, true}},
        {0xF3, -1, {}},                        {0xF7, -1, {}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(restart(22050), 1);
        key(c.data);
        for (int ch = 0; ch < 6; ch++) {
            for (int o = 0; o < 4; o++) {
                bool expected = ch == c.channel && c.on[o];
                EXPECT_EQ(channel(ch).op[o].env_phase == EnvAttack, expected)
                    << "data " << int(c.data) << " channel " << ch << " operator " << o;
            }
        }
    }
}

TEST_F(FmRegsTest, KeyOnRestartsOnlyReleasedOperators)
{
    fm_reg(0, 0x50, 0x1F);   // S1 of channel 1: AR 31
    FmOperator& op = channel(0).op[op_s1];
    op.phase = 12345;
    key(0x10);
    EXPECT_EQ(op.env_phase, EnvAttack);
    EXPECT_EQ(op.phase, 0u);
    EXPECT_EQ(op.env_counter, 0);
    EXPECT_EQ(op.env_end, 0x600000);
    EXPECT_EQ(op.env_step, op.ar);
    EXPECT_EQ(op.ar, 0x600000);

    // Parked at 95 dB in the second decay, it still counts as sounding.
    op.env_phase = EnvDecay2;
    op.env_counter = 0xBFFFFF;
    op.env_step = 0;
    op.phase = 777;
    key(0x10);
    EXPECT_EQ(op.env_phase, EnvDecay2);
    EXPECT_EQ(op.phase, 777u);
    key(0x00);
    EXPECT_EQ(op.env_phase, EnvRelease);
    key(0x10);
    EXPECT_EQ(op.env_phase, EnvAttack);
}

TEST_F(FmRegsTest, KeyOffInTheAttackReleasesFromTheLevelReached)
{
    fm_reg(0, 0x80, 0x0A);   // RR 10
    FmOperator& op = channel(0).op[op_s1];
    key(0x10);
    op.env_counter = 0x0A0000;   // attack curve entry 10 = 35 dB
    key(0x00);
    EXPECT_EQ(op.env_phase, EnvRelease);
    EXPECT_EQ(op.env_counter, 0x830000);   // (35 + 96) << 16
    EXPECT_EQ(op.env_end, 0xBFFFFF);
    EXPECT_EQ(op.env_step, op.rr);
    EXPECT_EQ(op.rr, fm().decay_table[4 * 10 + 2]);

    // Keying off a released operator changes nothing.
    op.env_counter = 0x900000;
    key(0x00);
    EXPECT_EQ(op.env_counter, 0x900000);
}

TEST_F(FmRegsTest, TimerAFiresAfterThirtyLinesAtValue100)
{
    fm_reg(0, 0x24, 100 >> 2);
    fm_reg(0, 0x25, 100 & 3);
    EXPECT_EQ(snd().timer_a.value, 100);
    EXPECT_EQ(snd().timer_a.period, 1900);
    fm_reg(0, 0x27, 0x15);   // run A, flag A, clear flag A
    tick(29);                // 29 x 64 = 1856
    EXPECT_EQ(fm_read_status() & 1, 0);
    tick(1);                 // 1920 > 1900
    EXPECT_EQ(fm_read_status(), 1);
    EXPECT_EQ(snd().timer_a.running, 0);
    tick(100);
    EXPECT_EQ(snd().timer_a.counter, 0);   // stopped until restarted

    fm_reg(0, 0x27, 0x10);   // clear the flag
    EXPECT_EQ(fm_read_status(), 0);
    fm_reg(0, 0x27, 0x01);   // run without the flag: it fires silently
    tick(30);
    EXPECT_EQ(fm_read_status(), 0);
    EXPECT_EQ(snd().timer_a.running, 0);
}

TEST_F(FmRegsTest, TimerBRewrittenWhileRunningFiresAtTheNextTick)
{
    fm_reg(0, 0x26, 2);
    fm_reg(0, 0x27, 0x0A);   // run B with its flag
    EXPECT_EQ(snd().timer_b.counter, 0);
    tick(9);                 // 576 <= 600
    EXPECT_EQ(fm_read_status(), 0);
    fm_reg(0, 0x26, 2);      // counter = period = 600
    tick(1);
    EXPECT_EQ(fm_read_status(), 2);

    // Restarting through 0x27 counts from 0 again: 600 / 64 + 1 = 10 lines.
    fm_reg(0, 0x27, 0x2A);
    EXPECT_EQ(fm_read_status(), 0);
    fm_reg(0, 0x26, 2);
    fm_reg(0, 0x27, 0x0A);
    tick(9);
    EXPECT_EQ(fm_read_status(), 0);
    tick(1);
    EXPECT_EQ(fm_read_status(), 2);
}

TEST_F(FmRegsTest, PartITimersRestartOnTheirRunBitAndFlagOnlyWhenEnabled)
{
    struct Case {
        const char* name;
        uint8_t value_reg, value;   // one register write that sets the period
        int32_t period;
        uint8_t run, flag, status;  // 0x27 bits of this timer, its status bit
    };
    const Case cases[] = {
        // Periods of whole lines: the counter equals the period on the last quiet tick.
        {"A", 0x24, 16, 64 * 19, 0x01, 0x04, 1},   // value 64 (low bits 0)
        {"B", 0x26, 16, 16 * 300, 0x02, 0x08, 2},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(restart(22050), 1);
        FmTimer& t = c.status == 1 ? snd().timer_a : snd().timer_b;
        // Part II has no timers: its 0x24..0x27 reach neither timer.
        fm_reg(1, c.value_reg, 0xFF);
        fm_reg(1, 0x27, 0x0F);
        EXPECT_EQ(t.value, 0) << c.name;
        EXPECT_EQ(t.running, 0) << c.name;

        fm_reg(0, c.value_reg, c.value);
        fm_reg(0, 0x27, uint8_t(c.run | c.flag));
        tick(10);
        fm_reg(0, 0x27, uint8_t(c.run | c.flag));   // still running: counts from 0 again
        tick(c.period / 64);
        EXPECT_EQ(fm_read_status(), 0) << c.name;
        tick(1);
        EXPECT_EQ(fm_read_status(), c.status) << c.name;

        // Run without its flag bit: it stops without touching the status.
        fm_reg(0, 0x27, 0x30);
        fm_reg(0, 0x27, c.run);
        tick(c.period / 64 + 1);
        EXPECT_EQ(fm_read_status(), 0) << c.name;
        EXPECT_EQ(t.running, 0) << c.name;
    }

    // Bits 4 and 5 each clear their own status bit. Timer A (value 0 now) fires
    // on the first line, B on its 76th.
    fm_reg(0, 0x27, 0x0F);
    tick(76);
    ASSERT_EQ(fm_read_status(), 3);
    fm_reg(0, 0x27, 0x10);
    EXPECT_EQ(fm_read_status(), 2);
    fm_reg(0, 0x27, 0x0F);
    tick(76);
    fm_reg(0, 0x27, 0x20);
    EXPECT_EQ(fm_read_status(), 1);
}

TEST_F(FmRegsTest, Channel3LevelsHeldInSpecialModeBit7)
{
    fm_reg(0, 0x42, 0x20);
    EXPECT_EQ(channel(2).op[op_s1].total_level, (0x20 * 12384) >> 14);
    fm_reg(0, 0x27, 0x80);
    fm_reg(0, 0x42, 0x7F);
    fm_reg(0, 0x4E, 0x7F);
    EXPECT_EQ(channel(2).op[op_s1].total_level, 24);
    EXPECT_EQ(channel(2).op[op_s4].total_level, 0);
    fm_reg(0, 0x41, 0x7F);   // other channels are not held
    EXPECT_EQ(channel(1).op[op_s1].total_level, 95);
    fm_reg(1, 0x42, 0x7F);   // nor channel 6
    EXPECT_EQ(channel(5).op[op_s1].total_level, 95);
    fm_reg(0, 0x27, 0x00);
    fm_reg(0, 0x42, 0x7F);
    EXPECT_EQ(channel(2).op[op_s1].total_level, 95);
    fm_reg(0, 0x27, 0x40);   // the special mode without bit 7 holds nothing
    fm_reg(0, 0x42, 0x10);
    EXPECT_EQ(channel(2).op[op_s1].total_level, (0x10 * 12384) >> 14);
}

TEST_F(FmRegsTest, SustainLevelIsThreeDbPerStepWith15At93)
{
    for (int sl = 0; sl < 16; sl++) {
        fm_reg(0, 0x80, uint8_t(sl << 4));
        int32_t end = channel(0).op[op_s1].sustain_end;
        EXPECT_EQ(end, (96 + (sl == 15 ? 93 : 3 * sl)) << 16) << sl;
        EXPECT_GE(end, 0x600000);
        EXPECT_LE(end, 0xBFFFFF);
    }
}

TEST_F(FmRegsTest, RateWritesReachARunningPhaseAtOnce)
{
    FmOperator& op = channel(0).op[op_s1];
    fm_reg(0, 0x50, 0x05);
    key(0x10);
    EXPECT_EQ(op.env_step, fm().attack_table[10]);
    fm_reg(0, 0x50, 0x0A);
    EXPECT_EQ(op.env_step, fm().attack_table[20]);
    fm_reg(0, 0x60, 0x07);   // D1R while attacking: recorded, not used yet
    EXPECT_EQ(op.d1r, fm().decay_table[14]);
    EXPECT_EQ(op.env_step, fm().attack_table[20]);
    fm_reg(0, 0x50, 0x00);   // AR 0: no attack at all
    EXPECT_EQ(op.env_step, 0);
    key(0x00);
    fm_reg(0, 0x80, 0x03);
    EXPECT_EQ(op.env_step, fm().decay_table[14]);   // RR 3 starts at effective rate 14
}

TEST_F(FmRegsTest, KeyScaleColumnsFollowTheFrequency)
{
    FmOperator& op = channel(0).op[op_s1];
    fm_reg(0, 0x50, 0xC0 | 0x08);   // KS 3, AR 8
    fm_reg(0, 0x80, 0x02);          // RR 2
    fm_reg(0, 0xA4, (7 << 3) | 3);
    fm_reg(0, 0xA0, 0xFF);          // block 7, fnum 0x3FF: key code 28 + 1
    fm_update(0);
    EXPECT_EQ(op.ks_index, 29);
    EXPECT_EQ(op.ar, fm().attack_table[16 + 29]);
    EXPECT_EQ(op.rr, fm().decay_table[10 + 29]);
    fm_reg(0, 0x50, 0x08);          // KS 0: column 29 >> 3 = 3 from the next block
    fm_update(0);
    EXPECT_EQ(op.ks_index, 3);
    EXPECT_EQ(op.ar, fm().attack_table[16 + 3]);
}

TEST_F(FmRegsTest, ModulationDepthsAndPan)
{
    const int32_t pm[8] = {0, 4, 8, 12, 17, 25, 51, 102};
    const int32_t ams[4] = {0, 1, 6, 12};
    fm_reg(0, 0x60, 0x80);   // AM on for S1 of channel 1
    for (int pms = 0; pms < 8; pms++) {
        for (int a = 0; a < 4; a++) {
            fm_reg(0, 0xB4, uint8_t(0x80 | (a << 4) | pms));
            EXPECT_EQ(channel(0).pm_depth, pm[pms]);
            EXPECT_EQ(channel(0).ams, ams[a]);
            EXPECT_EQ(channel(0).op[op_s1].am_depth, ams[a]);
            EXPECT_EQ(channel(0).op[op_s4].am_depth, 0);
            EXPECT_EQ(channel(0).pan, 2);
            EXPECT_EQ(channel(0).out_target[3], &snd().mix_acc[2]);
        }
    }
}

TEST_F(FmRegsTest, AlgorithmRouting)
{
    // For S1..S4: 0..3 = the phase input of that operator, 4 = the channel's output.
    const int routes[8][4] = {
        {1, 2, 3, 4}, {2, 2, 3, 4}, {3, 2, 3, 4}, {1, 3, 3, 4},
        {1, 4, 3, 4}, {1, 4, 4, 4}, {1, 4, 4, 4}, {4, 4, 4, 4},
    };
    for (int alg = 0; alg < 8; alg++) {
        fm_reg(1, 0xB1, uint8_t((5 << 3) | alg));
        EXPECT_EQ(channel(4).feedback_shift, 4);
        for (int k = 0; k < 4; k++) {
            int32_t* expected = routes[alg][k] == 4 ? &snd().mix_acc[3] : &snd().phase_in[routes[alg][k]];
            EXPECT_EQ(channel(4).out_target[k], expected) << "algorithm " << alg << " slot " << k;
        }
    }
    fm_reg(1, 0xB1, 0);
    EXPECT_EQ(channel(4).feedback_shift, 0);
}

TEST_F(FmRegsTest, LfoRegister)
{
    fm().lfo_counter = 4242;
    fm_reg(0, 0x22, 0x0B);
    EXPECT_EQ(fm().lfo_step, fm().lfo_step_table[3]);
    fm_reg(0, 0x22, 0x03);
    EXPECT_EQ(fm().lfo_step, 0u);
    EXPECT_EQ(fm().lfo_counter, 4242u);
}

TEST_F(FmRegsTest, ResetLeavesEveryOperatorIdleAndCentred)
{
    key(0xF0);
    fm_reg(0, 0x2B, 0x80);
    fm_reg(0, 0xB4, 0x40);
    fm_reg(0, 0x27, 0x40);
    fm_reset();
    EXPECT_EQ(fm().mode, 0);
    EXPECT_EQ(snd().dac_enable, 0);
    for (int c = 0; c < 6; c++) {
        EXPECT_EQ(channel(c).pan, 3);
        EXPECT_EQ(channel(c).algorithm, 0);
        EXPECT_EQ(channel(c).freq_step, 0u);
        EXPECT_EQ(channel(c).out_target[3], &snd().mix_acc[3]);
        for (const FmOperator& op : channel(c).op) {
            EXPECT_EQ(op.env_phase, EnvRelease);
            EXPECT_EQ(op.env_counter, 0xBFFFFF);
            EXPECT_EQ(op.env_end, 0xC00000);
            EXPECT_EQ(op.env_step, 0);
            EXPECT_EQ(op.ar_row, snd().power_table + 32);   // AR 0: the zero run
            EXPECT_EQ(op.rr_row, fm().decay_table + 2);
            EXPECT_EQ(op.sustain_end, 0x600000);
        }
    }
}

TEST_F(FmRegsTest, WritesCatchUpFirstAndNeedSound)
{
    snd().fm_target = 50;
    snd().fm_done = 10;
    fm_write(0, 0x2B);
    EXPECT_EQ(snd().fm_done, 50);
    EXPECT_EQ(snd().fm_write_pos, 40);
    fm_write(1, 0x80);
    EXPECT_EQ(snd().fm_write_pos, 40);   // nothing more was due
    EXPECT_EQ(snd().dac_enable, 0x80);
    fm_reg(0, 0x2A, 0xFF);
    EXPECT_EQ(snd().dac_sample, 127 << 19);

    // Without sound the latches and timers still work, the core does not.
    snd().sound_enabled = 0;
    snd().fm_target = 90;
    fm_reg(0, 0x2B, 0x00);
    fm_reg(0, 0x24, 0x40);
    EXPECT_EQ(snd().fm_latch[0], 0x24);
    EXPECT_EQ(snd().timer_a.value, 0x100);
    EXPECT_EQ(snd().dac_enable, 0x80);
    EXPECT_EQ(snd().fm_done, 50);
    EXPECT_EQ(snd().fm_write_pos, 40);
}

}   // namespace
