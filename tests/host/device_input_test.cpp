// The device layer's message queue, key state table, pointer and timers.
#include <gtest/gtest.h>
#include "host/device/device.h"

namespace {

constexpr DevWindow win = 7;

class DeviceInput : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        dev_queue_clear();
        dev_keys_clear();
        dev_timers_clear();
        dev_set_pump(nullptr);
        dev_pointer_set(0, 0);
        dev_window_set_origin(win, 0, 0);
    }
};

TEST_F(DeviceInput, MessagesLeaveInPostingOrder)
{
    for (uint32_t m : {dev_msg_paint, dev_msg_key_up, dev_msg_close})
        ASSERT_TRUE(dev_post_message(win, m, m + 1, 0));
    DevMsg msg{};
    for (uint32_t m : {dev_msg_paint, dev_msg_key_up, dev_msg_close}) {
        ASSERT_TRUE(dev_get_message(&msg));
        EXPECT_EQ(msg.message, m);
        EXPECT_EQ(msg.wparam, m + 1);
        EXPECT_EQ(msg.window, win);
    }
    EXPECT_EQ(dev_message_count(), 0);
}

TEST_F(DeviceInput, PeekTakesOldestInRangeAndKeepsTheRest)
{
    dev_post_message(win, dev_msg_paint, 0, 0);
    dev_post_message(win, dev_msg_key_down, 1, 0);
    dev_post_message(win, dev_msg_mouse_move, 2, 0);
    dev_post_message(win, dev_msg_key_up, 3, 0);

    DevMsg msg{};
    // Without removal the same message is found again.
    ASSERT_TRUE(dev_peek_message(&msg, win, dev_msg_key_first, dev_msg_key_last, false));
    EXPECT_EQ(msg.wparam, 1u);
    ASSERT_TRUE(dev_peek_message(&msg, win, dev_msg_key_first, dev_msg_key_last, true));
    EXPECT_EQ(msg.wparam, 1u);
    ASSERT_TRUE(dev_peek_message(&msg, win, dev_msg_key_first, dev_msg_key_last, true));
    EXPECT_EQ(msg.wparam, 3u);
    EXPECT_FALSE(dev_peek_message(&msg, win, dev_msg_key_first, dev_msg_key_last, true));
    // Another window's messages are not this window's.
    EXPECT_FALSE(dev_peek_message(&msg, win + 1, 0, 0, false));

    ASSERT_EQ(dev_message_count(), 2);
    ASSERT_TRUE(dev_get_message(&msg));
    EXPECT_EQ(msg.message, dev_msg_paint);
    ASSERT_TRUE(dev_get_message(&msg));
    EXPECT_EQ(msg.message, dev_msg_mouse_move);
}

TEST_F(DeviceInput, QuitEndsGetAndFullQueueRefusesPosts)
{
    for (int i = 0; i < dev_queue_capacity; i++) ASSERT_TRUE(dev_post_message(win, dev_msg_paint, 0, 0));
    EXPECT_FALSE(dev_post_message(win, dev_msg_paint, 0, 0));
    dev_queue_clear();

    dev_post_quit(3);
    DevMsg msg{};
    EXPECT_FALSE(dev_get_message(&msg));
    EXPECT_EQ(msg.message, dev_msg_quit);
    EXPECT_EQ(msg.wparam, 3u);
}

TEST_F(DeviceInput, GetWaitsForTheNextTimerOnTheBuiltinClock)
{
    ASSERT_EQ(dev_timer_set(win, 1, 66), 1u);
    DevMsg msg{};
    ASSERT_TRUE(dev_get_message(&msg));
    EXPECT_EQ(msg.message, dev_msg_timer);
    EXPECT_EQ(msg.wparam, 1u);
    EXPECT_EQ(dev_clock_now(), 66u);
    ASSERT_TRUE(dev_get_message(&msg));
    EXPECT_EQ(dev_clock_now(), 132u);

    // With no timer running nothing can ever arrive.
    ASSERT_TRUE(dev_timer_kill(win, 1));
    EXPECT_FALSE(dev_get_message(&msg));
}

TEST_F(DeviceInput, TimerPostsOnePerElapsedPeriodUpToABurst)
{
    dev_timer_set(win, 1, 66);
    dev_clock_advance(65);
    EXPECT_EQ(dev_message_count(), 0);
    dev_clock_advance(66 * 3);
    EXPECT_EQ(dev_message_count(), 3);   // a busy thread finds the ticks piled up
    dev_queue_clear();

    dev_clock_advance(66 * 3 + 66 * 100);
    EXPECT_EQ(dev_message_count(), dev_timer_burst);
    dev_queue_clear();
    uint32_t due = 0;
    ASSERT_TRUE(dev_timer_next_due(&due));
    EXPECT_EQ(due, dev_clock_now() + 66);   // after a stall the rhythm starts afresh

    dev_clock_advance(10);   // the clock never runs back
    EXPECT_EQ(dev_clock_now(), 66u * 103);
}

// A steady timer of 600 per ten seconds ends its periods at exact sixtieths of
// a second: none is lost or gained over a minute, where the rounded period of
// 16 ms would give 62.5 a second.
TEST_F(DeviceInput, SteadyTimerEndsEachPeriodWhereItFalls)
{
    ASSERT_EQ(dev_timer_set_steady(win, 1, 600), 1u);
    uint64_t due = 0;
    ASSERT_TRUE(dev_timer_next_due_ns(&due));
    EXPECT_EQ(due, 16666666u);   // 10 s / 600, the fraction dropped
    uint32_t due_ms = 0;
    ASSERT_TRUE(dev_timer_next_due(&due_ms));
    EXPECT_EQ(due_ms, 17u);      // rounded up, so that a clock moved to it fires the timer
    dev_clock_advance_ns(due - 1);
    EXPECT_EQ(dev_message_count(), 0);

    long ticks = 0;
    while (dev_timer_next_due_ns(&due) && due <= 60000000000u) {
        dev_clock_advance_ns(due);
        ticks += dev_message_count();
        dev_queue_clear();
    }
    EXPECT_EQ(ticks, 3600);
    EXPECT_EQ(dev_clock_now_ns(), 60000000000u);
    EXPECT_EQ(dev_clock_now(), 60000u);
    ASSERT_TRUE(dev_timer_next_due_ns(&due));
    EXPECT_EQ(due, 60016666666u);

    // The millisecond clock moves the same clock, and a burst restarts the rhythm there.
    dev_clock_advance(60000 + 1000);
    EXPECT_EQ(dev_message_count(), dev_timer_burst);
    ASSERT_TRUE(dev_timer_next_due_ns(&due));
    EXPECT_EQ(due, 61000000000u + 16666666u);
}

TEST_F(DeviceInput, TimerSetRestartsAndKillStops)
{
    EXPECT_EQ(dev_timer_set(0, 1, 66), 0u);     // no window
    EXPECT_EQ(dev_timer_set(win, 0, 66), 0u);   // no identifier
    EXPECT_EQ(dev_timer_set(win, 1, 0), 0u);    // no period
    dev_timer_set(win, 1, 100);
    dev_clock_advance(50);
    dev_timer_set(win, 1, 100);                  // restarts from now
    dev_clock_advance(100);
    EXPECT_EQ(dev_message_count(), 0);
    dev_clock_advance(150);
    EXPECT_EQ(dev_message_count(), 1);
    EXPECT_TRUE(dev_timer_kill(win, 1));
    EXPECT_FALSE(dev_timer_kill(win, 1));
    dev_clock_advance(1000);
    EXPECT_EQ(dev_message_count(), 1);
    EXPECT_FALSE(dev_timer_next_due(nullptr));
}

TEST_F(DeviceInput, AsyncKeyStateRemembersAPressUntilQueried)
{
    struct Case {
        const char* what;
        bool press, release;
        uint16_t first, second;
    };
    const Case cases[] = {
        {"untouched", false, false, 0x0000, 0x0000},
        {"held", true, false, 0x8001, 0x8001},
        {"tapped between queries", true, true, 0x0001, 0x0000},
    };
    for (const Case& c : cases) {
        dev_keys_clear();
        if (c.press) dev_key_set(dev_key_space, true);
        if (c.release) dev_key_set(dev_key_space, false);
        EXPECT_EQ(dev_async_key_state(dev_key_space), c.first) << c.what;
        EXPECT_EQ(dev_async_key_state(dev_key_space), c.second) << c.what;
        EXPECT_EQ(dev_async_key_state(dev_key_return), 0) << c.what;
    }
    dev_key_set(-1, true);
    dev_key_set(dev_key_count, true);
    EXPECT_EQ(dev_async_key_state(dev_key_count), 0);
}

TEST_F(DeviceInput, MessagePositionIsWherePointerWasAtPosting)
{
    dev_pointer_set(10, 20);
    dev_post_message(win, dev_msg_mouse_move, 0, 0);
    dev_pointer_set(-3, 300);
    dev_post_message(win, dev_msg_left_down, 0, 0);
    dev_pointer_set(99, 99);

    EXPECT_EQ(dev_message_pos(), 0u);
    DevMsg msg{};
    ASSERT_TRUE(dev_get_message(&msg));
    EXPECT_EQ(dev_message_pos(), 10u | (20u << 16));
    ASSERT_TRUE(dev_peek_message(&msg, win, 0, 0, false));
    EXPECT_EQ(dev_message_pos(), 0xFFFDu | (300u << 16));   // x is a signed 16-bit half

    dev_window_set_origin(win, 5, 8);
    int32_t x = 10, y = 20;
    dev_screen_to_client(win, &x, &y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 12);
}

} // namespace
