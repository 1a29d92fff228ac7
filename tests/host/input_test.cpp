// The key poll, the stylus read and the key and stylus events.
#include "host/events.h"
#include "host/input.h"
#include "tests/support/framework.h"

namespace {

// Key state and pointer position live in the device layer, apart from the message queue:
// poll_keys() and read_stylus() take their answer from the former and remove at most one message
// of their kind from the latter. All of it is shared between tests, so SetUp() resets it, along
// with the window origin that one test moves.
class Input : public FrameworkTest {
protected:
    static constexpr DevWindow window = 9;

    void SetUp() override
    {
        FrameworkTest::SetUp();
        dev_queue_clear();
        dev_keys_clear();
        dev_pointer_set(0, 0);
        dev_window_set_origin(window, 0, 0);
        platform.window = window;
        app->display_width = 240;
        app->display_height = 320;
        app->stylus_enabled = 1;
    }
    void TearDown() override
    {
        dev_queue_clear();
        dev_keys_clear();
        FrameworkTest::TearDown();
    }

    // A touch at a screen position, as the backend reports it, then the message
    // that carries the position.
    static void touch(int32_t x, int32_t y)
    {
        // State and position are set before the message is posted; the get then takes one message
        // out, so a queue that was empty is empty again.
        dev_key_set(dev_key_stylus, true);
        dev_pointer_set(x, y);
        dev_post_message(window, dev_msg_left_down, 0, 0);
        DevMsg msg{};
        ASSERT_TRUE(dev_get_message(&msg));
    }

    struct Touch {
        int16_t x, y;
        uint8_t down;
    };
    // read_stylus with places that start as the caller fills them.
    static Touch read_touch(uint8_t down_before = 0)
    {
        // The -1 start values show whether read_stylus() stored its zeros.
        Touch t{-1, -1, down_before};
        read_stylus(&t.x, &t.y, &t.down);
        return t;
    }

    // Removes what it counts, so a second count of the same range gives 0. The range 0 to 0 stands
    // for all messages.
    static int count(uint32_t first, uint32_t last)
    {
        int n = 0;
        DevMsg msg{};
        while (dev_peek_message(&msg, window, first, last, true)) n++;
        return n;
    }
};

TEST_F(Input, PollSetsEachKeysBit)
{
    struct Case {
        int code;
        uint32_t bit;
    };
    const Case cases[] = {
        {38, 0x02}, {40, 0x04}, {37, 0x08}, {39, 0x10}, {13, 0x20}, {32, 0x40}, {160, 0x80}, {162, 0x100},
        {9, 0},     {161, 0},   {163, 0},   {dev_key_stylus, 0},
    };
    for (const Case& c : cases) {
        dev_keys_clear();
        dev_key_set(c.code, true);
        EXPECT_EQ(poll_keys(), c.bit) << "key " << c.code;
    }
}

TEST_F(Input, ATapBetweenPollsStillCountsOnce)
{
    // Pressed and released before the poll: the press is remembered until one poll has reported
    // it, although the key is up by then.
    dev_key_set(dev_key_space, true);
    dev_key_set(dev_key_space, false);
    EXPECT_EQ(poll_keys(), host_key_space);
    EXPECT_EQ(poll_keys(), 0u);
    dev_key_set(dev_key_up, true);   // held keys count on every poll
    EXPECT_EQ(poll_keys(), host_key_up);
    EXPECT_EQ(poll_keys(), host_key_up);
}

TEST_F(Input, PollRemovesOneKeyboardMessage)
{
    dev_post_message(window, dev_msg_key_down, 37, 0);
    dev_post_message(window, dev_msg_mouse_move, 0, 0);
    dev_post_message(window, 0x108, 37, 0);
    dev_post_message(window, dev_msg_key_up, 37, 0);
    poll_keys();
    EXPECT_EQ(dev_message_count(), 3);
    DevMsg first{};
    ASSERT_TRUE(dev_peek_message(&first, window, 0, 0, false));
    EXPECT_EQ(first.message, dev_msg_mouse_move);   // the oldest keyboard message went
    // Two keyboard messages are left for three polls; the last poll finds none and must not take
    // the mouse message instead.
    poll_keys();
    poll_keys();
    poll_keys();
    EXPECT_EQ(count(dev_msg_key_first, dev_msg_key_last), 0);
    EXPECT_EQ(count(0, 0), 1);
}

TEST_F(Input, NoWindowMeansNoKeysAndNoTouch)
{
    platform.window = 0;
    dev_key_set(dev_key_left, true);
    dev_post_message(window, dev_msg_key_down, 37, 0);
    // Without a window the waiting keyboard message stays in the queue too.
    EXPECT_EQ(poll_keys(), 0u);
    EXPECT_EQ(dev_message_count(), 1);

    dev_key_set(dev_key_stylus, true);
    Touch t = read_touch(0x55);
    EXPECT_EQ(t.x, 0);
    EXPECT_EQ(t.y, 0);
    EXPECT_EQ(t.down, 0x55);   // left as the caller set it

    app->host_display = nullptr;
    EXPECT_EQ(poll_keys(), 0u);
    app->host_display = &platform;
}

TEST_F(Input, StylusOffStoresZeroInAllThree)
{
    app->stylus_enabled = 0;
    touch(30, 40);
    Touch t = read_touch(0x55);
    EXPECT_EQ(t.x, 0);
    EXPECT_EQ(t.y, 0);
    EXPECT_EQ(t.down, 0);
    // With the stylus off, all three places may be null.
    read_stylus(nullptr, nullptr, nullptr);
    AppEvent event{};
    EXPECT_FALSE(stylus_event(&event));
}

TEST_F(Input, TouchInsideTheScreenOnly)
{
    struct Case {
        int32_t x, y;
        bool inside;
    };
    // x must be 1 to 239 and y 1 to 319. Column 0 and row 0 are treated as no touch, which is why
    // both {0, 40} and {30, 0} are outside.
    const Case cases[] = {
        {30, 40, true}, {1, 1, true},    {239, 319, true}, {0, 40, false},  {30, 0, false},
        {240, 40, false}, {30, 320, false}, {-5, 40, false}, {30, -5, false},
    };
    for (const Case& c : cases) {
        touch(c.x, c.y);
        Touch t = read_touch();
        EXPECT_EQ(t.down != 0, c.inside) << c.x << "," << c.y;
        EXPECT_EQ(t.x, c.inside ? c.x : 0) << c.x << "," << c.y;
        EXPECT_EQ(t.y, c.inside ? c.y : 0) << c.x << "," << c.y;
        dev_keys_clear();
    }
}

TEST_F(Input, TouchIsMeasuredInWindowCoordinates)
{
    dev_window_set_origin(window, 20, 30);
    // The origin is subtracted: 50 - 20 = 30 and 70 - 30 = 40. The later touch at x 20 becomes 0
    // and falls outside, although it is inside in screen coordinates.
    touch(50, 70);
    Touch t = read_touch();
    EXPECT_EQ(t.down, 1);
    EXPECT_EQ(t.x, 30);
    EXPECT_EQ(t.y, 40);

    touch(20, 100);   // client x 0: no touch
    EXPECT_EQ(read_touch().down, 0);
}

TEST_F(Input, StylusReadRemovesOneStylusMessageOnlyWhenTouching)
{
    for (int i = 0; i < 3; i++) dev_post_message(window, dev_msg_mouse_move, 0, 0);
    dev_post_message(window, dev_msg_key_up, 37, 0);
    read_touch();   // not touching
    EXPECT_EQ(dev_message_count(), 4);

    touch(30, 40);  // its own message is taken by the get
    read_touch();
    // Three moves and the press make four stylus messages; the get in touch() takes one and
    // read_stylus() another, so two remain beside the key message.
    EXPECT_EQ(count(dev_msg_mouse_first, dev_msg_mouse_last), 2);
    EXPECT_EQ(dev_message_count(), 1);
}

TEST_F(Input, StylusEventCarriesThePositionTwice)
{
    touch(30, 40);
    AppEvent event{};
    ASSERT_TRUE(stylus_event(&event));
    EXPECT_EQ(event.type, event_stylus);
    EXPECT_EQ(event.stylus_down, 1);
    EXPECT_EQ(event.reserved, 0);
    EXPECT_EQ(event.x, 30);
    EXPECT_EQ(event.y, 40);
    EXPECT_EQ(event.key, 30);
    EXPECT_EQ(event.y_again, 40);

    AppEvent none{};
    touch(0, 40);
    EXPECT_FALSE(stylus_event(&none));
    dev_keys_clear();
    touch(30, 40);
    // The pointer still stands at (30, 40); the cleared stylus key alone ends the touch.
    dev_keys_clear();
    EXPECT_FALSE(stylus_event(&none));   // lifted: nothing to report
    EXPECT_EQ(none.type, 0);
}

TEST_F(Input, KeyEventCodes)
{
    struct Case {
        uint16_t code;
        int event_code;   // -1: no event
    };
    // The first eight codes are the polled keys, and event code n belongs to poll bit 1 << n: key
    // 160 has bit 0x80 and code 7. The samples of the second row pass unchanged. 0x141 has 65 as
    // its low byte and still makes no event, so the code must not be cut to a byte.
    const Case cases[] = {
        {38, 1},  {40, 2},  {37, 3},   {39, 4},   {13, 5},  {32, 6},   {160, 7},  {162, 8},
        {33, 33}, {36, 36}, {41, 41},  {65, 65},  {128, 128},
        {9, -1},  {27, -1}, {12, -1},  {0, -1},   {129, -1}, {161, -1}, {0x141, -1},
    };
    for (const Case& c : cases) {
        AppEvent event{};
        event.x = 77;
        bool made = key_event(c.code, &event);
        EXPECT_EQ(made, c.event_code >= 0) << c.code;
        EXPECT_EQ(event.type, made ? event_key : 0) << c.code;
        EXPECT_EQ(event.key, made ? c.event_code : 0) << c.code;
        EXPECT_EQ(event.x, 77) << c.code;   // only type and code are written
    }
}

TEST_F(Input, KeyMaskSuppressesTheEventButNotThePoll)
{
    // The mask uses the bits of poll_keys(), not the event codes.
    app->key_mask = host_key_control;
    AppEvent event{};
    EXPECT_FALSE(key_event(dev_key_left_control, &event));
    EXPECT_EQ(event.type, 0);
    EXPECT_TRUE(key_event(dev_key_left_shift, &event));
    EXPECT_EQ(event.key, 7);
    dev_key_set(dev_key_left_control, true);
    EXPECT_EQ(poll_keys(), host_key_control);
}

} // namespace
