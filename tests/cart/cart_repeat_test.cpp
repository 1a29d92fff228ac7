// A headless run depends on its options and input alone: eight runs of the
// same script started at once, competing for the processors with each other,
// write byte for byte the same screenshot and recording, in both schedules.
// The recording is what a device pulling 22050 samples a second of game time
// would have played: exactly that many samples, whatever the threads did.
#include <thread>
#include "tests/cart/cart_run.h"

namespace {

struct Case {
    const char* name;
    const char* options;
    bool smooth;
    long ticks;
    double game_seconds;
};
const Case cases[] = {
    {"handheld", "", false, 300, 300 * 0.066},    // a 66 ms tick
    {"smooth", "--smooth", true, 600, 600 / 60.0}, // a frame, a sixtieth of a second
};

class Repeatable : public ::testing::TestWithParam<Case> {};

TEST_P(Repeatable, EightRunsAtOnceWriteTheSameFiles)
{
    const Case& c = GetParam();
    std::string script = tests_dir + "/play.txt";
    if (c.smooth) script = smooth_script_file(script, std::string(c.name) + "_repeat.txt");
    constexpr int runs = 8;
    std::vector<std::thread> threads;
    bool ok[runs] = {};
    auto file = [&](int i, const char* kind) { return temp_path(std::string(c.name) + "_" + std::to_string(i) + kind); };
    for (int i = 0; i < runs; i++) {
        threads.emplace_back([&, i] {
            ok[i] = run_vorne(std::string(c.options) + " --ticks " + std::to_string(c.ticks) + " --input \"" + script +
                              "\" --screenshot \"" + file(i, ".png") + "\" --record-audio \"" + file(i, ".wav") + "\"");
        });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < runs; i++) ASSERT_TRUE(ok[i]) << "run " << i;

    std::string picture = file_bytes(file(0, ".png")), sound = file_bytes(file(0, ".wav"));
    WavData wav;
    ASSERT_TRUE(wav_read(file(0, ".wav").c_str(), &wav));
    EXPECT_EQ(wav.samples.size() / 2, size_t(c.game_seconds * 22050 + 1e-6));
    bool audible = false;
    for (size_t i = 0; i + 1 < wav.samples.size(); i += 2) audible = audible || int16_t(wav.samples[i] | wav.samples[i + 1] << 8) != 0;
    EXPECT_TRUE(audible);
    ASSERT_FALSE(picture.empty());
    for (int i = 1; i < runs; i++) {
        // Compared whole, not printed: the files are large.
        EXPECT_TRUE(file_bytes(file(i, ".png")) == picture) << "run " << i << "'s screenshot differs";
        EXPECT_TRUE(file_bytes(file(i, ".wav")) == sound) << "run " << i << "'s recording differs";
    }
    for (int i = 0; i < runs; i++) {
        std::remove(file(i, ".png").c_str());
        std::remove(file(i, ".wav").c_str());
    }
    if (c.smooth) std::remove(script.c_str());
}

INSTANTIATE_TEST_SUITE_P(Schedules, Repeatable, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
