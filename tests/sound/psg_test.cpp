#include <cmath>
#include "tests/sound/sound_support.h"

namespace {

class PsgTest : public SoundTest {
protected:
    PsgState& psg() { return snd().psg; }

    // The sample positions (with sub-sample interpolation) where a waveform
    // rises through the middle of its range.
    static std::vector<double> rising_edges(const std::vector<int16_t>& v)
    {
        int lo = v[0], hi = v[0];
        for (int16_t x : v) {
            lo = std::min<int>(lo, x);
            hi = std::max<int>(hi, x);
        }
        double mid = (lo + hi) / 2.0;
        std::vector<double> edges;
        for (size_t i = 1; i < v.size(); i++) {
            if (v[i - 1] < mid && v[i] >= mid) edges.push_back(double(i - 1) + (mid - v[i - 1]) / (v[i] - v[i - 1]));
        }
        return edges;
    }

    static double frequency_of(const std::vector<double>& edges, double rate)
    {
        return double(edges.size() - 1) * rate / (edges.back() - edges.front());
    }
};

TEST_F(PsgTest, InitComputesToneStepAndVolumeTable)
{
    EXPECT_EQ(psg().tone_step, 6459u);   // 22050 x 2^20 / 3579545
    static constexpr int32_t volumes[16] = {10913, 8731, 6984, 5587, 4470, 3576, 2861, 2288,
                                            1831,  1464, 1171, 937,  750,  600,  480,  0};
    for (int i = 0; i < 16; i++) EXPECT_EQ(psg().volume_table[i], volumes[i]) << "attenuation " << i;
    for (int r = 0; r < 8; r++) EXPECT_EQ(psg().psg_reg[r], (r & 1) ? 15 : 0) << "register " << r;
    EXPECT_EQ(psg().noise_lfsr, 0xF35);
    EXPECT_EQ(psg().flip[3], 1);
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(psg().amplitude[k], 0);
        EXPECT_EQ(psg().half_period[k], 6459);
    }
}

TEST_F(PsgTest, ToneStepFollowsTheRate)
{
    for (int32_t rate : {8000, 11025, 44100}) {
        ASSERT_EQ(restart(rate), 1);
        EXPECT_EQ(psg().tone_step, uint32_t(rate * 1048576.0 / 3579545)) << rate;
    }
}

TEST_F(PsgTest, Tone254IsA440HzSquareWave)
{
    psg_write(0x80 | 0x0E);   // tone 0, low bits 0xE
    psg_write(0x0F);          // high bits: 0x0FE = 254
    psg_write(0x90);          // volume 0 at full level
    EXPECT_EQ(psg().psg_reg[0], 0x0FE);
    EXPECT_EQ(psg().half_period[0], 254 * 6459);   // 1640586: 25.03 samples
    std::vector<int16_t> wave = psg_samples(22050);
    std::vector<double> edges = rising_edges(wave);
    ASSERT_GT(edges.size(), 400u);
    // 3579545 / (32 x 254) = 440.4 Hz
    EXPECT_NEAR(frequency_of(edges, 22050), 440.0, 440.0 * 0.005);
    EXPECT_EQ(*std::max_element(wave.begin(), wave.end()), 10913);   // high for a whole sample
    EXPECT_EQ(*std::min_element(wave.begin(), wave.end()), 0);
}

TEST_F(PsgTest, TonesShorterThanASampleAverageToASteadyLevel)
{
    for (uint8_t reg : {0, 1}) {
        ASSERT_EQ(restart(22050), 1);
        psg_write(0x80 | reg);
        psg_write(0x00);
        psg_write(0x90);
        EXPECT_EQ(psg().half_period[0], 6459);
        std::vector<int16_t> v = psg_samples(2000);
        // Half of full level (10913 / 2), give or take one half period's share of a sample.
        for (size_t i = 10; i < v.size(); i++) EXPECT_NEAR(v[i], 5456, 1076) << "sample " << i;
        double mean = 0;
        for (size_t i = 10; i < v.size(); i++) mean += v[i];
        mean /= double(v.size() - 10);
        EXPECT_NEAR(mean, 5456, 60);
    }
}

TEST_F(PsgTest, FourChannelsHighTogetherClampAt32767)
{
    // Three slow tones and the noise, all at full level: 4 x 10913 = 43652 clamps to 32767.
    for (uint8_t latch : {0x80, 0xA0, 0xC0}) {
        psg_write(latch | 0x0F);
        psg_write(0x3F);   // 0x3FF: 100 samples per half cycle
    }
    psg_write(0xE4);   // white noise, the fastest rate
    for (uint8_t volume : {0x90, 0xB0, 0xD0, 0xF0}) psg_write(volume);
    std::vector<int16_t> v = psg_samples(8);
    // The tones go high early in sample 0 and stay high for 100 samples. The noise
    // keeps the countdown it had: it shifts in sample 0 (bit 1 of 0xF35, low) and
    // again in sample 3 (bit 2, high) for about three samples.
    EXPECT_EQ(v[1], 3 * 10913);   // 32739: the three tones, not clamped
    EXPECT_EQ(v[2], 3 * 10913);
    EXPECT_EQ(v[4], 32767);       // 4 x 10913 = 43652, clamped
    EXPECT_EQ(v[5], 32767);
}

TEST_F(PsgTest, LatchAndDataBytes)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int reg;
        int32_t value;
    };
    const Case cases[] = {
        {"latch then data sets all ten bits", {0x8E, 0x0F}, 0, 0x0FE},
        {"a latch keeps the high bits", {0x8E, 0x0F, 0x83}, 0, 0x0F3},
        {"a data byte keeps the low bits", {0xA5, 0x3F}, 2, 0x3F5},
        {"tone 2 through its own latch", {0xCA, 0x01}, 4, 0x01A},
        {"a data byte after a volume latch is ignored", {0x8E, 0x0F, 0x92, 0x3F}, 0, 0x0FE},
        {"the volume latch sets the attenuation", {0x8E, 0x0F, 0x92, 0x3F}, 1, 2},
        {"a data byte after the noise latch is ignored", {0xE5, 0x3F}, 6, 5},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(restart(22050), 1);
        for (uint8_t b : c.bytes) psg_write(b);
        EXPECT_EQ(psg().psg_reg[c.reg], c.value) << c.what;
        if ((c.reg & 1) == 0 && c.reg != 6) {
            EXPECT_EQ(psg().half_period[c.reg / 2], c.value * 6459) << c.what;
        }
    }
    // Volume writes go straight to the amplitudes.
    psg_write(0x92);
    EXPECT_EQ(psg().amplitude[0], 6984);
    psg_write(0xFF);
    EXPECT_EQ(psg().amplitude[3], 0);
}

TEST_F(PsgTest, NoiseRegisterRestartsTheShiftRegister)
{
    psg_write(0xE4);
    psg_write(0xF0);
    psg_samples(100);
    ASSERT_NE(psg().noise_lfsr, 0xF35);
    psg_write(0xE4);   // the same value again
    EXPECT_EQ(psg().noise_lfsr, 0xF35);
    EXPECT_EQ(psg().flip[3], 1);
    EXPECT_EQ(psg().noise_feedback, 0x12000);
    psg_write(0xE1);
    EXPECT_EQ(psg().noise_feedback, 0x8000);
    EXPECT_EQ(psg().half_period[3], 6459 << 6);   // 64 tone units
}

TEST_F(PsgTest, NoiseMode3FollowsTone2)
{
    psg_write(0xC0 | 0x4);
    psg_write(0x02);   // tone 2 = 0x24
    psg_write(0xE7);   // white noise at tone 2's rate
    EXPECT_EQ(psg().half_period[3], 2 * 0x24 * 6459);
    psg_write(0xC8);   // latch byte changes tone 2 to 0x28
    EXPECT_EQ(psg().half_period[3], 2 * 0x28 * 6459);
    psg_write(0x10);   // data byte: 0x108
    EXPECT_EQ(psg().half_period[3], 2 * 0x108 * 6459);
    psg_write(0xE6);   // leave mode 3: 128 units
    psg_write(0xC1);
    EXPECT_EQ(psg().half_period[3], 6459 << 7);
}

TEST_F(PsgTest, NoiseShiftsAtItsRateInBothModes)
{
    struct Case {
        uint8_t control;
        double shifts_per_second;   // clock / 512, / 1024, / 2048, or one per cycle of tone 2
    };
    const double clock = 3579545;
    const Case cases[] = {
        {0xE0, clock / 512}, {0xE1, clock / 1024}, {0xE2, clock / 2048}, {0xE3, clock / (32.0 * 0x40)},
        {0xE4, clock / 512}, {0xE5, clock / 1024}, {0xE6, clock / 2048}, {0xE7, clock / (32.0 * 0x40)},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(restart(22050), 1);
        psg_write(0xC0);
        psg_write(0x04);   // tone 2 = 0x40, silent
        psg_write(c.control);
        psg_write(0xF0);
        int shifts = 0;
        std::vector<int32_t> bits;
        for (int i = 0; i < 22050; i++) {
            int32_t before = psg().noise_lfsr;
            psg_update(1);
            if (psg().noise_lfsr != before) {
                shifts++;
                bits.push_back(psg().flip[3]);
            }
        }
        // At most one shift per sample at these rates, so every change is one shift.
        EXPECT_NEAR(shifts, c.shifts_per_second, c.shifts_per_second * 0.005) << int(c.control);
        // Periodic noise: the bit leaving at the bottom comes back in at bit 14, a
        // cycle of 15 shifts. White noise has no cycle that short.
        int cycle = 0;
        for (int p = 1; p <= 16 && !cycle; p++) {
            bool repeats = true;
            for (size_t i = size_t(p); i < bits.size(); i++) repeats = repeats && bits[i] == bits[i - size_t(p)];
            if (repeats) cycle = p;
        }
        EXPECT_EQ(cycle, (c.control & 4) ? 0 : 15) << int(c.control);
    }
}

TEST_F(PsgTest, SilentChannelStandsStillAndResumes)
{
    psg_write(0x85);
    psg_write(0x03);   // tone 0 = 0x35
    psg_write(0x90);
    psg_samples(37);
    int32_t countdown = psg().countdown[0], flip = psg().flip[0];
    psg_write(0x9F);   // silent
    std::vector<int16_t> quiet = psg_samples(1000);
    EXPECT_EQ(psg().countdown[0], countdown);
    EXPECT_EQ(psg().flip[0], flip);
    for (int16_t x : quiet) EXPECT_EQ(x, 0);
    // Raised again, it continues as if the silent stretch had not happened.
    psg_write(0x90);
    std::vector<int16_t> resumed = psg_samples(200);
    ASSERT_EQ(restart(22050), 1);
    psg_write(0x85);
    psg_write(0x03);
    psg_write(0x90);
    psg_samples(37);
    EXPECT_EQ(psg_samples(200), resumed);
}

TEST_F(PsgTest, WriteCatchesUpToTheTargetFirst)
{
    psg_write(0x85);
    psg_write(0x03);
    psg_write(0x90);
    snd().psg_target = 120;
    snd().psg_done = 20;
    uint16_t before = snd().psg_write_pos;
    psg_write(0x9F);   // silence, placed after the 100 samples that were due
    EXPECT_EQ(snd().psg_done, 120);
    EXPECT_EQ(uint16_t(snd().psg_write_pos - before), 100);
    int loud = 0;
    for (int i = 0; i < 100; i++) loud += snd().psg_ring[(before + i) & sound_ring_mask] > 0;
    EXPECT_GT(loud, 30);   // generated with the old, audible settings
    EXPECT_EQ(psg().amplitude[0], 0);

    // Without sound the register still changes but nothing is generated.
    snd().sound_enabled = 0;
    snd().psg_target = 200;
    psg_write(0x90);
    EXPECT_EQ(snd().psg_done, 120);
    EXPECT_EQ(uint16_t(snd().psg_write_pos - before), 100);
    EXPECT_EQ(psg().amplitude[0], 10913);
}

}   // namespace
