// The music the sound processor plays, as the program records it headless:
// audible where a tune plays, and the title tune's first note on its pitch.
#include <cmath>
#include "tests/cart/cart_run.h"

namespace {

// ---------------------------------------------------------------- the music
struct Samples {
    std::vector<double> v;
    uint32_t rate = 0;
};

Samples record(long ticks, const std::string& script, const std::string& name)
{
    Samples s;
    std::string wav = temp_path(name + ".wav");
    EXPECT_TRUE(run_vorne("--ticks " + std::to_string(ticks) + " --input \"" + script + "\" --record-audio \"" + wav +
                          "\""));
    WavData data;
    EXPECT_TRUE(wav_read(wav.c_str(), &data));
    std::remove(wav.c_str());
    EXPECT_EQ(data.channels, 1);
    EXPECT_EQ(data.bits, 16);
    s.rate = data.rate;
    for (size_t i = 0; i + 1 < data.samples.size(); i += 2) s.v.push_back(int16_t(data.samples[i] | data.samples[i + 1] << 8));
    return s;
}

double rms(const Samples& s, double from, double to)
{
    size_t a = size_t(from * s.rate), b = std::min(s.v.size(), size_t(to * s.rate));
    double sum = 0;
    for (size_t i = a; i < b; i++) sum += s.v[i] * s.v[i];
    return b > a ? std::sqrt(sum / double(b - a)) : 0;
}

// The strongest frequency between lo and hi (0.25 Hz steps) in n samples from start.
double strongest(const Samples& s, size_t start, size_t n, double lo, double hi)
{
    double best = 0, best_f = 0;
    for (double f = lo; f <= hi; f += 0.25) {
        double w = 2 * M_PI * f / s.rate, re = 0, im = 0;
        for (size_t i = 0; i < n && start + i < s.v.size(); i++) {
            double hann = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n));
            re += s.v[start + i] * hann * std::cos(w * double(i));
            im += s.v[start + i] * hann * std::sin(w * double(i));
        }
        if (re * re + im * im > best) {
            best = re * re + im * im;
            best_f = f;
        }
    }
    return best_f;
}

TEST(CartSound, MusicPlaysThroughTheMinuteAndTheTitleTuneOpensOnA4)
{
    Samples s = record(900, tests_dir + "/play.txt", "music");
    ASSERT_EQ(s.rate, 22050u);
    ASSERT_GT(s.v.size(), size_t(59 * s.rate));
    // The title tune from the start, then the game's tune from the space tap at
    // tick 20 (1.3 s) on: every second is audible, except while the game is
    // paused, from the touch at tick 500 to the one at tick 560 (33.3 s to 37.3 s).
    EXPECT_GT(rms(s, 0.5, 1.3), 300.0);
    for (int second = 2; second < 59; second++) {
        if (second >= 33 && second < 38) continue;
        EXPECT_GT(rms(s, second, second + 1), 300.0) << "second " << second;
    }
    EXPECT_LT(rms(s, 34.0, 37.0), 50.0); // paused: the driver keys everything off
    // The first note: the lead alone on A4 for 24 frames. FM block 4, frequency
    // number 1083, multiple 1 makes a phase step of 2 x ((1083 x 19) >> 1) << 4 =
    // 329216 per sample with one wave cycle 2^24: 432.7 Hz at 22050 Hz.
    size_t onset = 0;
    while (onset < s.v.size() && std::fabs(s.v[onset]) < 200) onset++;
    ASSERT_LT(onset, s.v.size());
    double f = strongest(s, onset + 600, 4096, 300, 600);
    EXPECT_NEAR(f, 432.7, 3.0);
}

} // namespace
