// Fast-forward and rewind through the program's own command line: the input
// script holds Tab or Backspace as a player would, and the machine that comes
// out is compared, field by field through its state file, with straight play;
// the sound of a steady tone is muted while the key is held and comes back
// without a click.
#include <fstream>
#include <iterator>
#include <sstream>
#include "tests/cart/cart_run.h"
#include "tests/cart/tone_analysis.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of the scripted minute before tick `before`, and then `extra`.
std::string script_until(long before, const std::string& extra)
{
    std::ifstream in(tests_dir + "/play.txt");
    std::ostringstream out;
    for (std::string line; std::getline(in, line);) {
        long tick = 0;
        if (std::sscanf(line.c_str(), "%ld", &tick) == 1 && tick >= before) continue;
        out << line << "\n";
    }
    out << extra;
    return out.str();
}

// Runs a script for some ticks; the machine after the last one as a state file.
Bytes state_after(long ticks, const std::string& script, const std::string& name, const std::string& more = "")
{
    std::string input = temp_path(name + ".txt"), state = temp_path(name + ".state");
    std::ofstream(input) << script;
    std::remove(state.c_str());
    EXPECT_TRUE(run_vorne("--ticks " + std::to_string(ticks) + " --input \"" + input + "\" --save-state \"" + state +
                          "\" " + more));
    Bytes bytes = file_bytes(state);
    std::remove(input.c_str());
    std::remove(state.c_str());
    return bytes;
}

// Backspace goes down at second 20 and comes up ten seconds later; each tick
// of it is a step back, so the machine ends where a straight run stood ten
// seconds in. In the handheld's schedule second 20 is tick 303 (15.15 ticks a
// second) and ten seconds are 152 ticks: 303 - 152 = 151. In the smooth one,
// 60 ticks a second: 1200 - 600 = 600.
TEST(CartRewind, TenSecondsBackFromSecond20EndsWhereStraightPlayStoodThen)
{
    const struct {
        const char* schedule;
        long second_20, ten_seconds;
    } cases[] = {{"", 303, 152}, {"--smooth", 1200, 600}};
    for (const auto& c : cases) {
        long end = c.second_20 + c.ten_seconds, stop = c.second_20 - c.ten_seconds;
        std::string keys = std::to_string(c.second_20) + " press backspace\n" + std::to_string(end) +
                           " release backspace\n";
        Bytes rewound = state_after(end, script_until(c.second_20, keys), "rewound", c.schedule);
        Bytes straight = state_after(stop, script_until(c.second_20, ""), "straight", c.schedule);
        Bytes at_second_20 = state_after(c.second_20, script_until(c.second_20, ""), "second20", c.schedule);
        ASSERT_GT(rewound.size(), 52u) << c.schedule;
        EXPECT_TRUE(rewound == straight) << "the rewound machine is not the one of tick " << stop << " " << c.schedule;
        EXPECT_FALSE(rewound == at_second_20) << c.schedule;
    }
}

// Play goes on from where the rewind stopped: the script's keys after it act on
// the machine of tick 151, just as they would after 151 ticks of straight play.
// Left, held at both ticks, is let go of in both runs before play goes on.
TEST(CartRewind, PlayAfterARewindGoesOnFromWhereItStopped)
{
    std::string after = "304 release left\n455 release backspace\n460 press right\n480 release right\n482 tap return\n";
    Bytes rewound = state_after(500, script_until(303, "303 press backspace\n" + after), "rewound_then_play");
    // The same keys 455 - 151 = 304 ticks earlier.
    std::string shifted = "151 release left\n156 press right\n176 release right\n178 tap return\n";
    Bytes straight = state_after(196, script_until(151, shifted), "straight_then_play");
    ASSERT_GT(rewound.size(), 52u);
    EXPECT_TRUE(rewound == straight);
}

// Eight steps a tick while Tab is held, each with the keys read at its tick: a
// script whose keys change only every eighth tick plays the same in N fast
// ticks as in 8N, and the last picture is the same. Five seconds and a bit:
// 80 ticks of four frames, or 304 of one.
TEST(CartFastForward, FiveSecondsFastEndInTheMachineOfNormalPlay)
{
    const struct {
        long tick;
        const char* action;
    } keys[] = {{2, "press space"}, {3, "release space"}, {4, "press down"},  {6, "release down"},
                {6, "press right"}, {9, "release right"}, {9, "press shift"}, {10, "release shift"}};
    const struct {
        const char* schedule;
        long fast_ticks;
    } cases[] = {{"", 10}, {"--smooth", 38}};
    for (const auto& c : cases) {
        std::string normal, fast = "0 press tab\n";
        for (const auto& k : keys) {
            normal += std::to_string(k.tick * 8) + " " + k.action + "\n";
            fast += std::to_string(k.tick) + " " + k.action + "\n";
        }
        std::string normal_png = temp_path("normal.png"), fast_png = temp_path("fast.png");
        std::string schedule = std::string(c.schedule) + " ";
        Bytes played = state_after(c.fast_ticks * 8, normal, "normal", schedule + "--screenshot \"" + normal_png + "\"");
        Bytes forwarded = state_after(c.fast_ticks, fast, "fast", schedule + "--screenshot \"" + fast_png + "\"");
        ASSERT_GT(played.size(), 52u) << c.schedule;
        EXPECT_TRUE(played == forwarded) << "fast-forward ended in another machine " << c.schedule;
        Picture a, b;
        ASSERT_TRUE(read_picture(normal_png, &a));
        ASSERT_TRUE(read_picture(fast_png, &b));
        EXPECT_TRUE(a.rgb == b.rgb) << "the last pictures differ " << c.schedule;
        std::remove(normal_png.c_str());
        std::remove(fast_png.c_str());
    }
}

// A steady tone played for 20 s, then Tab (or Backspace) held for 30 ticks,
// then played on: silence while the key is held, no step between two samples
// beyond the tone's own where the sound stops and where it comes back, and the
// tone again after. The mute starts once what was queued has played (a few
// tenths of a second); the ticks held take 66 ms of the recording each, as
// any tick does, so the key comes up at 21.8 s.
TEST(CartFastForward, TheSoundIsMutedWhileTheKeyIsHeldAndComesBackWithoutAClick)
{
    const char* carts[] = {"psg_tone", "fm_tone"};
    const char* keys[] = {"tab", "backspace"};
    for (const char* cart : carts) {
        for (const char* key : keys) {
            SCOPED_TRACE(std::string(cart) + " " + key);
            std::string script = temp_path("held.txt"), wav = temp_path("held.wav");
            std::ofstream(script) << "303 press " << key << "\n333 release " << key << "\n";
            std::remove(wav.c_str());
            ASSERT_TRUE(run_vorne(std::string("--cart \"") + VORNE_TONE_CARTS + "/" + cart + ".bin\" --ticks 480 --input \"" +
                                  script + "\" --record-audio \"" + wav + "\""));
            std::vector<int16_t> v = wav_samples(wav);
            std::remove(script.c_str());
            std::remove(wav.c_str());
            ASSERT_GT(v.size(), size_t(31 * 22050));
            auto largest = [&](double from, double to) { return largest_step_in(v, 22050, from, to); };
            auto loudest = [&](double from, double to) { return loudest_in(v, 22050, from, to); };
            // The tone's own largest step, away from the key.
            int own = own_largest_step(v, 22050, 1, 19.5, 24, 31);
            ASSERT_GT(own, 100);
            EXPECT_EQ(loudest(20.4, 21.8), 0) << "not muted while the key is held";
            EXPECT_GT(loudest(23, 31), own / 2) << "the tone did not come back";
            EXPECT_LE(largest(19.5, 21), own) << "a click where the sound stops";
            EXPECT_LE(largest(21, 24), own) << "a click where the sound comes back";
            // Past its fade-in the tone comes back whole: every period of it
            // in its place, none cut short or drawn out where the present
            // takes over from what was played before the key.
            ToneFigures back = measure_tone(seconds_of(v, 22050, 21, 31), 22050, 200, 0.02);
            EXPECT_GT(back.periods, 100u);
            EXPECT_EQ(back.periods_off, 0u) << "the worst " << back.worst_deviation << " samples off " << back.median_period;
        }
    }
}

}
