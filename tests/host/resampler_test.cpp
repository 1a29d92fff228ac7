// The rate-controlled drain: it settles on the machine's pace within its
// bounds, never runs dry in steady play, and fades wherever the sound starts
// or stops.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <vector>
#include "host/resampler.h"

namespace {

constexpr double rate = 22050;

// A steady sine as the rings would hand it over, sample by sample.
struct Tone {
    double period = 50.0, amplitude = 12000;
    long next = 0;
    std::vector<int16_t> take(int32_t n)
    {
        std::vector<int16_t> out(static_cast<size_t>(n));
        for (auto& v : out) v = int16_t(std::lround(amplitude * std::sin(2 * M_PI * double(next++) / period)));
        return out;
    }
    // The largest difference between neighbouring samples of the tone itself.
    double own_step() const { return 2 * amplitude * std::sin(M_PI / period); }
};

int largest_step(const std::vector<int16_t>& v, size_t from = 1)
{
    int step = 0;
    for (size_t i = std::max<size_t>(from, 1); i < v.size(); i++) step = std::max(step, std::abs(v[i] - v[i - 1]));
    return step;
}

class ResamplerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(resampler_open(&r)); }
    void TearDown() override { resampler_close(&r); }

    std::vector<int16_t> produce(int32_t frames, bool fresh = false)
    {
        std::vector<int16_t> out(size_t(frames), 12345);
        resampler_produce(&r, out.data(), frames, fresh);
        return out;
    }
    void feed(int32_t n)
    {
        std::vector<int16_t> in = tone.take(n);
        resampler_put(&r, in.data(), n);
    }
    // Feeds until a buffer starts playing, and returns that one. A feed
    // larger than a buffer counts as a burst and raises the target until
    // the levels have been seen, so it may take a second one.
    std::vector<int16_t> start_playing(int32_t frames)
    {
        for (int tries = 0; tries < 4; tries++) {
            feed(std::max(resampler_target(&r, frames) - resampler_level(&r), 1));
            std::vector<int16_t> out = produce(frames);
            if (r.playing) return out;
        }
        ADD_FAILURE() << "never started";
        return {};
    }

    Resampler r{};
    Tone tone;
};

// The machine makes burst samples every tick seconds; the device plays at
// 22050 Hz, keeping `buffers` buffers of `frames` queued, and asks for the
// next one each time one has played.
struct Pace {
    const char* name;
    int32_t burst;
    double tick;
    int32_t frames;
    int buffers;
    bool reachable;   // the machine's pace lies within 2% of the device's
};

TEST_F(ResamplerTest, SettlesOnTheMachinesPaceWithinItsBounds)
{
    const Pace paces[] = {
        {"four frames per 66 ms tick", 1468, 0.066, 2048, 3, true},   // 0.87% fast
        {"a frame per 1/60 s", 367, 1.0 / 60, 512, 3, true},          // 0.14% slow
        {"a frame per 1/60 s, small buffers", 367, 1.0 / 60, 256, 2, true},
        {"a machine 1.5% slow", 367, 1.0 / 59.1, 1024, 3, true},
        {"a machine 5% fast", 1468, 0.066 / 1.05, 2048, 3, false},
    };
    for (const Pace& p : paces) {
        SCOPED_TRACE(p.name);
        resampler_reset(&r);
        tone = Tone{};
        double expected = rate * p.tick / p.burst;   // output per input that keeps the level
        long ticks = 0, fills = 0;
        double played = 0, sum_ratio = 0;
        long summed = 0;
        int32_t deepest = 0;
        double level_sum = 0;
        bool started = false;
        std::vector<int16_t> heard;
        for (fills = 0; played < 300 * rate; fills++) {
            // The buffer asked for now: the ones queued before it have played.
            double now = (fills < p.buffers ? 0 : double(fills - p.buffers + 1) * p.frames) / rate;
            while (ticks * p.tick <= now) {
                feed(p.burst);
                ticks++;
            }
            double before = r.ratio;
            if (started && played > 150 * rate) {
                deepest = std::max(deepest, resampler_level(&r));
                level_sum += resampler_level(&r);
            }
            std::vector<int16_t> out = produce(p.frames);
            played += p.frames;
            if (!r.playing && !started) continue;
            started = true;
            EXPECT_GE(r.ratio, 0.98);
            EXPECT_LE(r.ratio, 1.02);
            EXPECT_LE(std::fabs(r.ratio / before - 1), 0.002 + 1e-12);
            if (played > 150 * rate) {
                sum_ratio += r.ratio;
                summed++;
            }
            if (played > 240 * rate) heard.insert(heard.end(), out.begin(), out.end());
        }
        ASSERT_TRUE(started);
        if (!p.reachable) {
            EXPECT_NEAR(sum_ratio / double(summed), 0.98, 1e-9);   // held at its bound
            continue;
        }
        EXPECT_EQ(r.stalls, 0u);   // never ran dry once started
        EXPECT_NEAR(sum_ratio / double(summed), expected, expected * 0.0005);
        // Settled, the store stays near its target (a request, a margin and
        // the bursts' spread): its mean on it, its peaks no higher than what
        // arrives while one request plays, and a burst.
        int32_t target = resampler_target(&r, p.frames);
        EXPECT_NEAR(level_sum / double(summed), target, target * 0.1);
        EXPECT_LT(deepest, target + p.frames + p.burst);
        // Steady play is the tone itself at a pitch moved by under 2%, so no
        // step beyond its own by more than that (and a unit of rounding each side).
        EXPECT_LE(largest_step(heard), tone.own_step() * 1.02 + 2);
    }
}

TEST_F(ResamplerTest, StartWaitsForItsTargetThenFadesIn)
{
    feed(resampler_target(&r, 2048) - 1);
    for (int16_t v : produce(2048)) ASSERT_EQ(v, 0);   // one short: still silent
    EXPECT_FALSE(r.playing);
    feed(1);
    std::vector<int16_t> out = produce(2048);
    EXPECT_TRUE(r.playing);
    // The tone rises from silence over 10 ms, then plays at its own level.
    for (int32_t i = 0; i < resampler_fade_frames; i++)
        ASSERT_LE(std::abs(out[size_t(i)]), tone.amplitude * (i + 1) / resampler_fade_frames + 40) << i;
    EXPECT_GT(*std::max_element(out.begin() + resampler_fade_frames, out.end()), tone.amplitude * 0.95);
    EXPECT_LE(largest_step(out), tone.own_step() * 1.02 + 2);
}

TEST_F(ResamplerTest, AStallFadesOutWaitsAndFadesBackIn)
{
    // Buffers longer than the fade, and ones shorter than it, whose fade out
    // goes on into the buffers after the one that ran dry.
    for (int32_t frames : {1024, 128}) {
        SCOPED_TRACE(frames);
        resampler_reset(&r);
        std::vector<int16_t> heard = start_playing(frames);
        // The machine stops: what is in the store plays out, then the last
        // sound bends back on itself and fades.
        int buffers = 0;
        while (r.playing && buffers++ < 200) {
            std::vector<int16_t> out = produce(frames);
            heard.insert(heard.end(), out.begin(), out.end());
        }
        ASSERT_FALSE(r.playing);
        EXPECT_EQ(r.stalls, 1u);
        size_t dry = heard.size() - size_t(frames);   // the buffer that ran dry starts here
        for (int i = 0; i < 3; i++) {
            std::vector<int16_t> out = produce(frames);
            heard.insert(heard.end(), out.begin(), out.end());
        }
        size_t last = heard.size();
        while (last > 0 && heard[last - 1] == 0) last--;
        EXPECT_GT(last, dry);
        EXPECT_LE(last, dry + size_t(frames + resampler_fade_frames));
        EXPECT_LE(largest_step(heard), tone.own_step() * 1.02 + 2);
        // Silent while it waits for the store to fill again ...
        feed(resampler_target(&r, frames) / 2);
        for (int16_t v : produce(frames)) ASSERT_EQ(v, 0);
        // ... then back from silence.
        feed(resampler_target(&r, frames));
        std::vector<int16_t> back = produce(frames);
        EXPECT_TRUE(r.playing);
        EXPECT_LE(std::abs(back[0]), tone.amplitude / resampler_fade_frames + 40);
        EXPECT_LE(largest_step(back), tone.own_step() * 1.02 + 2);
    }
}

TEST_F(ResamplerTest, ABufferAfterTheDeviceRanDryFadesIn)
{
    start_playing(512);
    feed(4096);
    std::vector<int16_t> out = produce(512, true);
    // Whatever the tone's phase, the buffer begins at silence.
    for (int32_t i = 0; i < resampler_fade_frames; i++)
        ASSERT_LE(std::abs(out[size_t(i)]), tone.amplitude * (i + 1) / resampler_fade_frames + 40) << i;
    EXPECT_TRUE(r.playing);
}

}  // namespace
