// The game module: events, the pause, and the host keys and stylus on the pad.
#include <string>
#include "tests/machine/game_fixture.h"

namespace {

// Services that record what a tick asks of them.
struct Recorder {
    // tick_game takes its services as a type and calls static functions, so this state is static
    // too and outlives a test. The keys and touch values are what a tick reads; polls and calls
    // are what it leaves behind.
    static inline uint32_t keys;
    static inline int16_t touch_x, touch_y;
    static inline uint8_t touch_down;
    static inline int polls;
    static inline std::string calls;   // 'D' drawn frame, 'f' frame without drawing, 'P' present

    // Call this before a tick whose calls are checked, since the log and the poll count otherwise
    // keep growing. The defaults mean no key held and no touch.
    static void reset(uint32_t k = 0, uint8_t down = 0, int16_t x = 0, int16_t y = 0)
    {
        keys = k;
        touch_down = down;
        touch_x = x;
        touch_y = y;
        polls = 0;
        calls.clear();
    }
    static uint32_t poll_keys()
    {
        polls++;
        return keys;
    }
    static void read_stylus(int16_t* x, int16_t* y, uint8_t* down)
    {
        *x = touch_x;
        *y = touch_y;
        *down = touch_down;
    }
    // Any nonzero draw logs 'D', so the string keeps both the order and the kind of the frames.
    static void emu_run_frame(uint32_t draw) { calls += draw ? 'D' : 'f'; }
    static void present() { calls += 'P'; }
};

// The same pad bits that the shift and control keys set.
constexpr uint32_t pad_a = 0x10, pad_start = 0x80;

class GameModule : public GameTest {};

TEST_F(GameModule, TickRunsFourFramesDrawingTheFirstThenPresents)
{
    start();
    Recorder::reset();
    tick_game<Recorder>(globals);
    EXPECT_EQ(Recorder::polls, 1);
    EXPECT_EQ(Recorder::calls, "DfffP");
}

// The smooth schedule's tick is one frame, drawn, and its timer runs on the
// steady clock; the sound rings show how many frames the real tick ran.
TEST_F(GameModule, EachScheduleTicksItsFramesOnItsTimer)
{
    struct Case {
        GameSchedule schedule;
        const char* calls;
        int frames;
        uint64_t first_due_ns;
    };
    // For handheld, 10000 / 150 is 66 in whole milliseconds, hence 66000000 ns and not 66666666.
    const Case cases[] = {
        {GameSchedule::handheld, "DfffP", 4, 66000000},   // 10000 / 150 ms, truncated
        {GameSchedule::smooth, "DP", 1, 16666666},        // a sixtieth of a second
    };
    start();
    for (const Case& c : cases) {
        game_set_schedule(c.schedule);
        EXPECT_EQ(game_schedule(), c.schedule);
        Recorder::reset();
        // The recorded tick gets its frame count as an argument; the tick event further down
        // depends on the schedule set above.
        tick_game<Recorder>(globals, schedule_shape(c.schedule).frames_per_tick);
        EXPECT_EQ(Recorder::calls, c.calls);

        // Both the flag and the pending timer are cleared, so the due time read below belongs to
        // the timer that game_start_ticks sets for this schedule.
        app->timer_started = 0;
        dev_timers_clear();
        game_start_ticks();
        uint64_t due = 0;
        ASSERT_TRUE(dev_timer_next_due_ns(&due));
        EXPECT_EQ(due, c.first_due_ns);

        uint16_t before = globals->sound.psg_write_pos;
        ASSERT_EQ(send(event_tick), 1);
        // The mask keeps the difference right when the write position wraps round the ring. Four
        // frames advance it by 4 * 367 = 1468, one frame by 367.
        EXPECT_EQ((globals->sound.psg_write_pos - before) & sound_ring_mask, c.frames * 367);
    }
    // Leaves the four-frame schedule in force, whatever the last case chose.
    game_set_schedule(GameSchedule::handheld);
}

TEST_F(GameModule, PausedTicksPollButRunNothing)
{
    start();
    Recorder::reset(host_key_left);
    // An unpaused tick first puts left (0x08) on the pad, a value that differs from both an empty
    // pad and the right key held during the pause.
    tick_game<Recorder>(globals);
    ASSERT_EQ(globals->pad_state, 0x08u);

    ASSERT_EQ(send(event_key, game_key_pause), 1);
    EXPECT_EQ(globals->paused, 1);
    Recorder::reset(host_key_right);
    tick_game<Recorder>(globals);
    tick_game<Recorder>(globals);
    EXPECT_EQ(Recorder::polls, 2);
    EXPECT_EQ(Recorder::calls, "");
    EXPECT_EQ(globals->pad_state, 0x08u);   // the last value stays

    // The same key code ends the pause. The recorder is not reset here: its log is still empty and
    // right is still held, so the next tick alone accounts for "DfffP" and 0x04.
    send(event_key, game_key_pause);
    EXPECT_EQ(globals->paused, 0);
    tick_game<Recorder>(globals);
    EXPECT_EQ(Recorder::calls, "DfffP");
    EXPECT_EQ(globals->pad_state, 0x04u);
}

TEST_F(GameModule, EachHostKeyMapsToItsButton)
{
    start();
    struct Case {
        uint32_t keys, pad;
    };
    const Case cases[] = {
        {0, 0},
        {host_key_up, 0x01},
        {host_key_down, 0x02},
        {host_key_left, 0x08},
        {host_key_right, 0x04},
        {host_key_return, 0x20},
        {host_key_space, 0x40},
        {host_key_shift, 0x10},
        {host_key_control, 0x80},
        {host_key_left | host_key_return, 0x28},
        {0x1FF, 0xFF},   // bit 0 stands for no key
    };
    // The pad is rebuilt on each tick. If old bits stayed, the down case would read 0x03 after the
    // up case instead of 0x02.
    for (const Case& c : cases) {
        Recorder::reset(c.keys);
        tick_game<Recorder>(globals);
        EXPECT_EQ(globals->pad_state, c.pad) << "keys " << c.keys;
    }
}

TEST_F(GameModule, TouchHalvesAreStartAboveAndAButtonBelow)
{
    struct Case {
        int16_t height, y;
        uint8_t down;
        uint32_t keys, pad;
    };
    // The limit is height >> 1, and a y equal to it counts as below. Touch and keys are ORed: a
    // touch at 300 gives 0x10, control adds 0x80, and the pad reads 0x90.
    const Case cases[] = {
        {320, 160, 1, 0, pad_a},                          // exactly half way is the lower half
        {320, 159, 1, 0, pad_start},
        {321, 160, 1, 0, pad_a},                          // 321 >> 1 is 160
        {320, 10, 0, 0, 0},                               // not touching
        {320, 10, 1, host_key_control, pad_start},        // the same button only once
        {320, 300, 1, host_key_shift, pad_a},
        {320, 300, 1, host_key_control, pad_a | pad_start},
    };
    start();
    for (const Case& c : cases) {
        globals->surface_height = c.height;
        Recorder::reset(c.keys, c.down, 50, c.y);
        tick_game<Recorder>(globals);
        EXPECT_EQ(globals->pad_state, c.pad) << "height " << c.height << " y " << c.y;
    }
}

// The real poll and scheduler behind a tick event.
TEST_F(GameModule, HeldKeysReachThePadOnTheNextTickEvent)
{
    start();
    dev_key_set(dev_key_left, true);
    dev_key_set(dev_key_return, true);
    ASSERT_EQ(send(event_tick), 1);
    EXPECT_EQ(globals->pad_state, 0x28u);
    EXPECT_EQ(globals->vdp.v_counter, 224);   // a frame ran to its end

    dev_keys_clear();
    send(event_tick);
    EXPECT_EQ(globals->pad_state, 0u);
}

TEST_F(GameModule, StylusTouchOnTheRealServices)
{
    start('J', 320);
    // The touch needs its setup finished before the tick: stylus enabled, stylus key held, pointer
    // placed and a message fetched. With y = 40 against a middle of 160, it lands in the Start
    // half.
    app->stylus_enabled = 1;
    dev_key_set(dev_key_stylus, true);
    dev_pointer_set(100, 40);
    dev_post_message(window, dev_msg_left_down, 0, 0);
    DevMsg msg{};
    ASSERT_TRUE(dev_get_message(&msg));   // the position is taken from the last message
    send(event_tick);
    EXPECT_EQ(globals->pad_state, pad_start);
}

TEST_F(GameModule, QuitKeysQueueAQuitEventAndOtherCodesDoNothing)
{
    start();
    // 0x108 & 0xFF is 8 and 0x11A & 0xFF is 26, so the last two codes act like the first two.
    for (int16_t code : {8, 26, 0x108, 0x11A}) {   // the game reads the low byte
        ASSERT_EQ(send(event_key, code), 1);
        ASSERT_TRUE(events_pending()) << code;
        AppEvent quit{};
        // A value that no quit event carries, so the zero checked below must have come from the
        // queue.
        quit.key = 99;
        take_event(&quit);
        EXPECT_EQ(quit.type, event_quit);
        EXPECT_EQ(quit.key, 0);
        EXPECT_EQ(quit.x, 0);
        EXPECT_FALSE(events_pending());
    }
    for (int16_t code : {1, 7, 12, 27, 65}) {
        send(event_key, code);
        EXPECT_FALSE(events_pending()) << code;
        EXPECT_EQ(globals->paused, 0) << code;
    }
    EXPECT_EQ(send(event_stylus), 1);
}

TEST_F(GameModule, UnknownTypesAreNotTakenAndChangeNothing)
{
    start();
    // The record is compared byte for byte. Its pointers are covered, but not the contents of the
    // blocks they point to.
    std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(globals), reinterpret_cast<uint8_t*>(globals + 1));
    for (int16_t type : {5, -1, 0x7FFF}) EXPECT_EQ(send(type), 0) << type;
    std::vector<uint8_t> after(reinterpret_cast<uint8_t*>(globals), reinterpret_cast<uint8_t*>(globals + 1));
    EXPECT_EQ(before, after);
    EXPECT_FALSE(events_pending());
}

TEST_F(GameModule, StartSetsStartedWhetherOrNotItSucceeds)
{
    EXPECT_EQ(globals->preferences_block[prefs_started], 0);
    // The failed start is still answered with 1; the failure shows only as a quit event in the
    // queue.
    dev_heap_fail_at(1);   // globals_init's first block
    ASSERT_EQ(send(event_start), 1);
    EXPECT_EQ(globals->preferences_block[prefs_started], 1);
    ASSERT_TRUE(events_pending());
    AppEvent quit{};
    take_event(&quit);
    EXPECT_EQ(quit.type, event_quit);
    EXPECT_EQ(send(event_quit), 1);   // frees what the failed start left

    // Cleared by hand so that the second start has to set the flag itself. That start also shows
    // that a failed one can be followed by a good one after the quit event.
    globals->preferences_block[prefs_started] = 0;
    start();
    EXPECT_EQ(globals->preferences_block[prefs_started], 1);
    EXPECT_EQ(globals->paused, 0);
}

TEST_F(GameModule, QuitEventFreesTheMachineBlocks)
{
    // The baseline is the count after SetUp, not zero, so only blocks taken by the start event
    // have to be returned.
    uint16_t before_start = app->mem_count;
    start();
    EXPECT_GT(app->mem_count, before_start);
    EXPECT_EQ(send(event_quit), 1);
    EXPECT_EQ(app->mem_count, before_start);
}

TEST_F(GameModule, AnswersTheFrameworksQuestions)
{
    EXPECT_STREQ(game_product_name(), "TOVA");
    // The addresses are compared, so the framework must be given the block inside the record and
    // not a copy.
    EXPECT_EQ(game_prefs_block(), globals->preferences_block);
    EXPECT_EQ(game_prefs_size(), 8u);
    EXPECT_EQ(game_keeps_surface(), 1);
}

} // namespace
