// The two schedules play the same game: the smooth one runs the console frames
// of the handheld's one, one per tick, with the same pad in each, so the chips
// produce the same samples frame by frame and every fourth smooth picture is the
// handheld's picture of that tick. Run on the embedded game through the game
// module's own tick, first in-process (the samples as the chips write them,
// before anything reads the rings), then through the real program's screenshots.
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include "host/display.h"
#include "host/events.h"
#include "host/options.h"
#include "machine/game.h"
#include "machine/scheduler.h"
#include "tests/cart/cart_run.h"
#include "tests/support/framework.h"

namespace {

// Keys held over spans of handheld ticks [from, to): start a game with C, steer,
// fire with B, the nova with A, and a touch on the upper half (Start: the game's
// pause) and another to go on.
struct Span {
    long from, to;
    uint32_t keys;
    bool touch_upper;
};
const Span spans[] = {
    {10, 12, host_key_space, false},  {16, 40, host_key_down, false},  {40, 70, host_key_right, false},
    {44, 46, host_key_return, false}, {70, 95, host_key_left, false},  {80, 82, host_key_return, false},
    {95, 98, host_key_shift, false},  {100, 102, 0, true},             {120, 122, 0, true},
    {124, 160, host_key_up | host_key_return, false},
};

// The services of a tick, over the real scheduler, recording what the game
// module makes of them. The pad follows the handheld's tick that a frame lies in.
struct Capture {
    static inline long frame;
    static inline std::vector<std::vector<int16_t>> samples;   // per frame: FM left, FM right, PSG
    static inline std::vector<std::vector<uint8_t>> pictures;  // per present: the drawing surface
    static inline std::vector<long> picture_frames;            // the frame each present follows

    static long tick_of_frame() { return frame / 4; }
    static uint32_t poll_keys()
    {
        uint32_t keys = 0;
        for (const Span& s : spans)
            if (tick_of_frame() >= s.from && tick_of_frame() < s.to) keys |= s.keys;
        return keys;
    }
    static void read_stylus(int16_t* x, int16_t* y, uint8_t* down)
    {
        *x = 160;
        *y = 40;
        *down = 0;
        for (const Span& s : spans)
            if (s.touch_upper && tick_of_frame() >= s.from && tick_of_frame() < s.to) *down = 1;
    }
    static void emu_run_frame(uint32_t draw)
    {
        SoundState& s = globals->sound;
        uint16_t fm = s.fm_write_pos, psg = s.psg_write_pos;
        ::emu_run_frame(draw);
        std::vector<int16_t> out;
        for (uint16_t p = fm; p != s.fm_write_pos; p = uint16_t((p + 1) & sound_ring_mask)) out.push_back(s.fm_ring_left[p]);
        for (uint16_t p = fm; p != s.fm_write_pos; p = uint16_t((p + 1) & sound_ring_mask)) out.push_back(s.fm_ring_right[p]);
        for (uint16_t p = psg; p != s.psg_write_pos; p = uint16_t((p + 1) & sound_ring_mask)) out.push_back(s.psg_ring[p]);
        samples.push_back(out);
        frame++;
    }
    static void present()
    {
        const uint8_t* surface = globals->framebuffer;
        pictures.emplace_back(surface, surface + globals->surface_width * globals->surface_height);
        picture_frames.push_back(frame - 1);
    }
};

class Schedules : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        // Work RAM is not cleared at power-on; both runs start from the same heap bytes.
        dev_heap_fill_new_blocks(0);
        platform.window = 3;
        app->display_width = 320;
        app->display_height = 240;
        ASSERT_TRUE(GfxInitialize());
    }

    void TearDown() override
    {
        GfxShutdown();
        FrameworkTest::TearDown();
    }

    // The embedded game from power-on for frames console frames, a tick of
    // frames_per_tick frames at a time.
    void play(int frames_per_tick, long frames)
    {
        dev_queue_clear();
        dev_timers_clear();
        Capture::frame = 0;
        Capture::samples.clear();
        Capture::pictures.clear();
        Capture::picture_frames.clear();
        ASSERT_TRUE(event_queue_init());
        ASSERT_TRUE(game_init());
        register_embedded_cart();
        AppEvent event{};
        event.type = event_start;
        ASSERT_EQ(game_event(&event), 1);
        ASSERT_FALSE(events_pending());
        while (Capture::frame < frames) tick_game<Capture>(globals, frames_per_tick);
        ram.assign(reinterpret_cast<uint8_t*>(globals->cpu.m68kRam), reinterpret_cast<uint8_t*>(globals->cpu.m68kRam) + 65536);
        event.type = event_quit;
        game_event(&event);
        game_release();
        event_queue_free();
    }

    std::vector<uint8_t> ram;
};

TEST_F(Schedules, SmoothRunsTheHandheldsFramesAndShowsEveryOne)
{
    constexpr long ticks = 180;
    play(schedule_shape(GameSchedule::handheld).frames_per_tick, ticks * 4);
    auto samples = Capture::samples;
    auto pictures = Capture::pictures;
    auto picture_frames = Capture::picture_frames;
    auto handheld_ram = ram;

    play(schedule_shape(GameSchedule::smooth).frames_per_tick, ticks * 4);
    ASSERT_EQ(Capture::samples.size(), size_t(ticks * 4));
    ASSERT_EQ(samples.size(), Capture::samples.size());
    for (size_t f = 0; f < samples.size(); f++) {
        ASSERT_EQ(samples[f].size(), 3u * 367) << "frame " << f;   // 367 samples of each ring a frame
        ASSERT_TRUE(samples[f] == Capture::samples[f]) << "the chips' samples differ in frame " << f;
    }
    // Every frame is shown in the smooth schedule, the first of each tick in the handheld's.
    ASSERT_EQ(Capture::pictures.size(), size_t(ticks * 4));
    ASSERT_EQ(pictures.size(), size_t(ticks));
    for (long t = 0; t < ticks; t++) {
        EXPECT_EQ(picture_frames[t], t * 4 + 3);   // shown once the tick's four frames ran
        EXPECT_EQ(Capture::picture_frames[t * 4], t * 4);
        ASSERT_TRUE(pictures[t] == Capture::pictures[t * 4]) << "the pictures of tick " << t << " differ";
    }
    EXPECT_TRUE(handheld_ram == ram) << "work RAM differs at the end";

    // The run is one worth comparing: the picture moves, the sound plays, and
    // the frames between a tick's first ones are pictures of their own.
    EXPECT_TRUE(pictures[20] != pictures[150]);
    EXPECT_TRUE(Capture::pictures[601] != Capture::pictures[600]);
    bool sound = false;
    for (const auto& frame : samples)
        for (int16_t v : frame) sound = sound || v != 0;
    EXPECT_TRUE(sound);
}

// ---------------------------------------------------------------- the real program

TEST(ScheduleProgram, EveryFourthSmoothScreenshotIsTheHandheldsOfThatTick)
{
    constexpr long ticks = 540;   // past the pause (tick 500) and the resume (tick 560 is beyond)
    std::string script = smooth_script_file(tests_dir + "/play.txt", "smooth_play.txt");
    std::string a = temp_path("handheld_%d.png"), b = temp_path("smooth_%d.png");
    ASSERT_TRUE(run_vorne("--ticks " + std::to_string(ticks) + " --input \"" + tests_dir + "/play.txt\" --screenshot \"" + a + "\""));
    ASSERT_TRUE(run_vorne("--smooth --ticks " + std::to_string(ticks * 4) + " --input \"" + script +
                          "\" --screenshot \"" + b + "\""));
    auto name = [](const std::string& pattern, long n) {
        char text[4096];
        std::snprintf(text, sizeof(text), pattern.c_str(), int(n));
        return std::string(text);
    };
    auto bytes = file_bytes;
    // The handheld's picture after tick t is that of its first frame, 4t - 4;
    // the smooth run's picture after frame 4t - 3 is the same frame.
    for (long t = 1; t <= ticks; t++) {
        std::string handheld_shot = bytes(name(a, t));
        ASSERT_FALSE(handheld_shot.empty()) << name(a, t);
        ASSERT_TRUE(handheld_shot == bytes(name(b, 4 * t - 3))) << "the screenshots of tick " << t << " differ";
    }
    EXPECT_TRUE(bytes(name(b, 4 * 300)) != bytes(name(b, 4 * 300 + 1)));   // the frames between are shown too
    for (long t = 1; t <= ticks; t++) std::remove(name(a, t).c_str());
    for (long f = 1; f <= ticks * 4; f++) std::remove(name(b, f).c_str());
    std::remove(script.c_str());
}

} // namespace
