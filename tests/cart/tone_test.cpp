// Two cartridges of our own that hold one steady tone each (psg_tone.s,
// fm_tone.s), recorded headless for ten minutes of game time: the tone never
// breaks, every period keeps its length, and the pitch is the chip's own moved
// only by the schedule's pace. Pausing and going on fades instead of clicking.
#include <sys/stat.h>
#include <sys/wait.h>
#include <fstream>
#include <iterator>
#include "tests/cart/cart_run.h"
#include "tests/cart/tone_analysis.h"

namespace {

struct ToneCart {
    const char* name;
    double chip_hz;   // the tone at 22050 samples a second
};
const ToneCart tone_carts[] = {
    // Tone period 254 at the PSG's clock: 3579545 / (32 x 254).
    {"psg_tone", 3579545.0 / (32 * 254)},
    // Block 4, frequency number 1083, multiple 1: a phase step of
    // 2 x ((1083 x 19) >> 1) << 4 per sample, 2^24 a cycle (19 is the chip's
    // clock over the rate, in its whole part, as the generator takes it).
    {"fm_tone", 22050.0 * (2 * (((1083 * 19) >> 1) << 4)) / 16777216.0},
};

struct Schedule {
    const char* name;
    const char* option;
    long ticks_per_tick;         // its ticks in one tick of the handheld's schedule
    long ticks_per_ten_minutes;
    double samples_per_second;   // what the machine makes in a second of the run
    double first_sound;          // seconds from the recording's start
};
const Schedule schedules[] = {
    // 4 x 367 samples a tick of 66 ms: 0.87% more than 22050 a second.
    {"default", "", 1, 9091, 4 * 367 / 0.066, 1.0},
    // A frame of 367 samples every sixtieth of a second: 0.14% less. Both
    // cartridges write their tone in the first frame, and in this schedule
    // its sound is out within 50 ms.
    {"smooth", "--smooth", 4, 36000, 367 * 60, 0.05},
};

std::vector<int16_t> record(const std::string& arguments, const std::string& name)
{
    std::string wav = temp_path(name + ".wav");
    std::remove(wav.c_str());
    EXPECT_TRUE(run_vorne(arguments + " --record-audio \"" + wav + "\"")) << arguments;
    WavData data;
    EXPECT_TRUE(wav_read(wav.c_str(), &data)) << wav;
    std::remove(wav.c_str());
    EXPECT_EQ(data.rate, 22050u);
    return le16_samples(data.samples.data(), data.samples.size());
}

std::string cart_option(const ToneCart& cart)
{
    return std::string("--cart \"") + VORNE_TONE_CARTS + "/" + cart.name + ".bin\"";
}

using CartAndSchedule = std::tuple<ToneCart, Schedule>;

std::string cart_and_schedule(const ::testing::TestParamInfo<CartAndSchedule>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

class TenMinutesOfATone : public ::testing::TestWithParam<CartAndSchedule> {};

TEST_P(TenMinutesOfATone, NeverBreaksAndKeepsItsPitch)
{
    const auto& [cart, schedule] = GetParam();
    std::vector<int16_t> v = record(cart_option(cart) + " " + schedule.option + " --ticks " +
                                        std::to_string(schedule.ticks_per_ten_minutes),
                                    std::string(cart.name) + "_" + schedule.name);
    ASSERT_GT(v.size(), size_t(599 * 22050));
    ToneFigures f = measure_tone(v, 22050, 200, 0.1);
    ASSERT_GE(f.onset_seconds, 0) << "no sound at all";
    EXPECT_LT(f.onset_seconds, schedule.first_sound);
    double expected = cart.chip_hz * schedule.samples_per_second / 22050;
    // From 0.1 s after the sound starts: no gap, and every period within 1.5
    // samples of the median one (a stretch would double some, a drop halve them).
    EXPECT_EQ(f.gaps, 0u) << "the longest " << f.longest_gap_ms << " ms";
    EXPECT_EQ(f.periods_off, 0u) << "the worst " << f.worst_deviation << " samples off " << f.median_period;
    EXPECT_NEAR(f.mean_hz, expected, expected * 0.005);
    // Nearly every period of the ten minutes was there to be measured.
    EXPECT_GT(double(f.periods), expected * 599);
}

INSTANTIATE_TEST_SUITE_P(
    BothChipsEverySchedule, TenMinutesOfATone,
    ::testing::Combine(::testing::ValuesIn(tone_carts), ::testing::ValuesIn(schedules)),
    cart_and_schedule);

class ToneAcrossAPause : public ::testing::TestWithParam<CartAndSchedule> {};

TEST_P(ToneAcrossAPause, FadesOutAndBackInWithoutAStepBeyondTheTonesOwn)
{
    const auto& [cart, schedule] = GetParam();
    // Played for 20 s, in the background for 2 s, then on for 10 s.
    std::string name = std::string(cart.name) + "_" + schedule.name + "_pause";
    std::string script = temp_path(name + ".txt");
    auto tick = [&](long handheld_tick) { return std::to_string(handheld_tick * schedule.ticks_per_tick); };
    {
        std::ofstream out(script);
        out << tick(300) << " focus-out\n" << tick(330) << " focus-in\n";
    }
    std::vector<int16_t> v = record(cart_option(cart) + " " + schedule.option + " --ticks " + tick(480) +
                                        " --input \"" + script + "\"",
                                    name);
    std::remove(script.c_str());
    ASSERT_GT(v.size(), size_t(31 * 22050));
    // The tone's own largest step, from the steady stretches away from the
    // pause (the sound goes on for a while from what was queued before it).
    auto largest = [&](double from, double to) { return largest_step_in(v, 22050, from, to); };
    int own = own_largest_step(v, 22050, 1, 19.5, 24, 31);
    ASSERT_GT(own, 100);
    // The pause really was heard: silence in it, the tone again after it.
    auto loudest = [&](double from, double to) { return loudest_in(v, 22050, from, to); };
    EXPECT_EQ(loudest(20.6, 21.7), 0);
    EXPECT_GT(loudest(25.0, 31.0), own / 2);
    EXPECT_LE(largest(19.5, 24), own);   // the fade out, the silence and the fade in
    double onset = measure_tone(v, 22050, 200, 0).onset_seconds;
    EXPECT_LE(largest(0, onset + 0.02), own);   // and the fade in at the start
}

INSTANTIATE_TEST_SUITE_P(
    BothChipsEverySchedule, ToneAcrossAPause,
    ::testing::Combine(::testing::ValuesIn(tone_carts), ::testing::ValuesIn(schedules)),
    cart_and_schedule);

// The interactive program on SDL's own audio thread: SDL's disk device pulls
// the stream at the card's pace (and writes what it pulled) for five seconds,
// while the dummy video driver stands in for the display. The window is kept
// at the screen's own size: the dummy driver scales a larger one in software,
// which costs a loaded test machine more than all the rest of a frame.
TEST(ToneOnTheSoundCard, SdlPullingTheStreamFindsItContinuous)
{
    for (const char* schedule : {"", "--smooth"}) {
        SCOPED_TRACE(*schedule ? schedule : "default");
        std::string folder = temp_path("sdl_tone");
        std::string raw = folder + "/card.raw";
        ASSERT_EQ(std::system(("rm -rf \"" + folder + "\" && mkdir -p \"" + folder + "/runtime\"").c_str()), 0);
        chmod((folder + "/runtime").c_str(), 0700);
        std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk "
                              "SDL_DISKAUDIOFILE=\"" + raw + "\" XDG_RUNTIME_DIR=\"" + folder + "/runtime\" "
                              "XDG_CONFIG_HOME=\"" + folder + "/config\" XDG_DATA_HOME=\"" + folder + "/data\" "
                              "timeout -s TERM 5 \"" + VORNE_EXE + "\" " + cart_option(tone_carts[0]) + " " +
                              schedule + " --scale 1 >/dev/null 2>&1";
        int status = std::system(command.c_str());
        // timeout's own status once it had to end the program with SIGTERM.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 124) << status;
        std::string bytes = file_bytes(raw);
        std::vector<int16_t> v = le16_samples(bytes.data(), bytes.size());
        ASSERT_GT(v.size(), size_t(3 * 22050)) << "the card played for less than 3 s";
        ToneFigures f = measure_tone(v, 22050, 200, 0.1);
        ASSERT_GE(f.onset_seconds, 0) << "no sound at all";
        EXPECT_LT(f.onset_seconds, 1.0);
        // From the start of the sound on: no break, every period in its place.
        EXPECT_EQ(f.gaps, 0u) << "the longest " << f.longest_gap_ms << " ms";
        EXPECT_EQ(f.periods_off, 0u) << "the worst " << f.worst_deviation << " samples off " << f.median_period;
        EXPECT_GT(double(f.periods), tone_carts[0].chip_hz * (double(v.size()) / 22050 - f.onset_seconds - 0.2));
        EXPECT_EQ(std::system(("rm -rf \"" + folder + "\"").c_str()), 0);
    }
}

}  // namespace
