// The event queue, the dispatcher and the tick timer.
#include "host/events.h"
#include "tests/support/framework.h"

namespace {

// The device's message queue and timers outlast a test, so they are cleared before and after; the
// ring in app->queue is freed in TearDown(), also when the test never made one or has freed it
// already. No window is created: 5 is merely the number that platform.window, the timers and the
// peeks share.
class EventQueue : public FrameworkTest {
protected:
    static constexpr DevWindow window = 5;

    void SetUp() override
    {
        FrameworkTest::SetUp();
        dev_queue_clear();
        dev_timers_clear();
        platform.window = window;
    }
    void TearDown() override
    {
        event_queue_free();
        dev_queue_clear();
        dev_timers_clear();
        FrameworkTest::TearDown();
    }

    static AppEvent key(int16_t code)
    {
        AppEvent e{};
        e.type = event_key;
        e.key = code;
        return e;
    }
};

TEST_F(EventQueue, InitAllocatesAClearedRingAndResetsTheTimer)
{
    // Left-over values, so that the zeros checked below can only come from event_queue_init(). The
    // 0xAB filling does the same for the bytes of the new block.
    app->tick_rate = 99;
    app->timer_started = 1;
    app->queue_write = 7;
    dev_heap_fill_new_blocks(0xAB);
    ASSERT_TRUE(event_queue_init());
    ASSERT_NE(app->queue, nullptr);
    const auto* bytes = reinterpret_cast<const uint8_t*>(app->queue);
    for (size_t i = 0; i < event_queue_slots * sizeof(AppEvent); i++) ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(app->queue_write, 0);
    EXPECT_EQ(app->queue_read, 0);
    EXPECT_EQ(app->tick_rate, 0);
    EXPECT_EQ(app->timer_started, 0);
    EXPECT_FALSE(events_pending());
}

TEST_F(EventQueue, InitFailsWhenTheRingCannotBeAllocated)
{
    dev_heap_fail_at(1);
    EXPECT_FALSE(event_queue_init());
    EXPECT_EQ(app->queue, nullptr);
    queue_event(key(1));   // dropped, nothing to write into
    EXPECT_FALSE(events_pending());
}

TEST_F(EventQueue, EventsLeaveInOrderAcrossTheWrap)
{
    ASSERT_TRUE(event_queue_init());
    // Move both indices near the end so that the run below wraps.
    for (int i = 0; i < 120; i++) {
        queue_event(key(0));
        AppEvent out;
        take_event(&out);
    }
    for (int16_t i = 0; i < 20; i++) queue_event(key(i));
    // The 20 events fill slots 120 to 127 and then 0 to 11, which leaves the write index at 12.
    EXPECT_EQ(app->queue_write, (120 + 20) % 128);
    for (int16_t i = 0; i < 20; i++) {
        ASSERT_TRUE(events_pending());
        AppEvent out{};
        take_event(&out);
        EXPECT_EQ(out.type, event_key);
        EXPECT_EQ(out.key, i);
    }
    EXPECT_FALSE(events_pending());
}

TEST_F(EventQueue, AtMost127EventsCanWait)
{
    ASSERT_TRUE(event_queue_init());
    for (int16_t i = 0; i < 127; i++) queue_event(key(i));
    ASSERT_TRUE(events_pending());
    int taken = 0;
    while (events_pending()) {
        AppEvent out{};
        take_event(&out);
        EXPECT_EQ(out.key, taken);
        taken++;
    }
    EXPECT_EQ(taken, 127);

    // Both indices stand at 127 here. The 128th event brings the write index round to 127 again,
    // and equal indices mean an empty ring, so all 128 events are gone.
    for (int16_t i = 0; i < 128; i++) queue_event(key(i));
    EXPECT_FALSE(events_pending());   // the 128th catches up with the read index
}

TEST_F(EventQueue, FreeReleasesTheRingAndStopsTheTimer)
{
    uint16_t live = app->mem_count;
    ASSERT_TRUE(event_queue_init());
    EXPECT_EQ(app->mem_count, live + 1);
    timer_start(150);
    // Shows that a timer was running, so the same check after the free means something.
    ASSERT_TRUE(dev_timer_next_due(nullptr));
    event_queue_free();
    EXPECT_EQ(app->queue, nullptr);
    EXPECT_EQ(app->mem_count, live);
    EXPECT_FALSE(dev_timer_next_due(nullptr));
}

TEST_F(EventQueue, TimerStartsOnceWithAPeriodOf10000OverTheRate)
{
    ASSERT_TRUE(event_queue_init());
    // The rate counts tenths of a tick per second: 150 is 15 ticks a second, hence 10000 / rate in
    // milliseconds.
    timer_start(150);
    timer_start(60);   // ignored: the timer runs already
    EXPECT_EQ(app->tick_rate, 150);
    EXPECT_EQ(app->timer_started, 1);
    EXPECT_EQ(platform.timer_id, 1u);
    uint32_t due = 0;
    ASSERT_TRUE(dev_timer_next_due(&due));
    EXPECT_EQ(due, 66u);   // 10000 / 150, truncated

    dev_clock_advance(66 * 3);
    DevMsg msg{};
    int ticks = 0;
    while (dev_peek_message(&msg, window, dev_msg_timer, dev_msg_timer, true)) {
        EXPECT_EQ(msg.wparam, 1u);
        ticks++;
    }
    EXPECT_EQ(ticks, 3);
}

TEST_F(EventQueue, SteadyTimerStartsOnceAtExactlyTenSecondsOverTheRate)
{
    ASSERT_TRUE(event_queue_init());
    timer_start_steady(600);
    timer_start(150);   // ignored: the timer runs already
    EXPECT_EQ(app->tick_rate, 600);
    EXPECT_EQ(platform.timer_id, 1u);
    uint64_t due = 0;
    ASSERT_TRUE(dev_timer_next_due_ns(&due));
    EXPECT_EQ(due, 16666666u);
    // Three exact periods of 10 s / 600 end at 50000000 ns, just where this stops. A period
    // rounded up to 16666667 ns would bring the third tick one nanosecond too late and leave two.
    dev_clock_advance_ns(50000000);   // three sixtieths of a second, to the nanosecond
    int ticks = 0;
    while (dev_peek_message(nullptr, window, dev_msg_timer, dev_msg_timer, true)) ticks++;
    EXPECT_EQ(ticks, 3);
}

TEST_F(EventQueue, RateZeroKillsTheTimerAndNoWindowSetsNone)
{
    ASSERT_TRUE(event_queue_init());
    platform.timer_id = dev_timer_set(window, 1, 50);
    // Rate 0 stops the timer set by hand above but still marks it as started, so the flag has to
    // be reset before timer_start() will act again.
    timer_start(0);
    EXPECT_EQ(app->timer_started, 1);
    EXPECT_FALSE(dev_timer_next_due(nullptr));

    app->timer_started = 0;
    app->host_display = nullptr;
    timer_start(150);
    EXPECT_EQ(app->tick_rate, 150);
    EXPECT_FALSE(dev_timer_next_due(nullptr));
    // Put back for TearDown(), which still frees the queue and its timer.
    app->host_display = &platform;
}

TEST_F(EventQueue, DispatchReturnsTheGameModulesVerdict)
{
    AppEvent stylus{};
    stylus.type = event_stylus;
    EXPECT_EQ(dispatch_event(&stylus), 1);
    AppEvent unknown{};
    unknown.type = 5;
    EXPECT_EQ(dispatch_event(&unknown), 0);
}

} // namespace
