// The device services the application relies on: windows and focus, the wave-out
// queue, the headless input script, and the window copy of the graphics layer.
#include <algorithm>
#include "host/device/device.h"
#include "host/options.h"
#include "tests/support/framework.h"

namespace {

// The log that recording_proc writes and the window tests read. It is one global because a window
// procedure has no test object to reach, so a test that wants to see only later messages assigns a
// fresh Seen first.
struct Seen {
    std::vector<std::pair<DevWindow, uint32_t>> messages;
};
Seen seen;

// Logs the message before the default processing runs. If that processing sends a further message,
// as destroying a window on close does, the inner one lands after the outer one in the log. The
// forwarding matters too: paint validation and destruction on close come from the default
// processing.
intptr_t recording_proc(DevWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    seen.messages.push_back({window, message});
    return dev_default_window_proc(window, message, wparam, lparam);
}

class DeviceWindows : public ::testing::Test {
protected:
    // Windows, classes and timers live outside the fixture, so they are cleared before as well as
    // after a test. The class is registered last because dev_windows_clear drops the registered
    // classes along with the windows.
    void SetUp() override
    {
        dev_windows_clear();
        dev_timers_clear();
        seen = Seen{};
        ASSERT_TRUE(dev_register_class("APPL", recording_proc, dev_class_redraw, nullptr));
    }
    void TearDown() override
    {
        dev_windows_clear();
        dev_timers_clear();
    }
};

TEST_F(DeviceWindows, CreateFindAndDestroy)
{
    EXPECT_FALSE(dev_register_class("APPL", recording_proc, 0, nullptr));   // already there
    EXPECT_EQ(dev_create_window("NONE", "VORNE", 0, 0, 0, 10, 10, nullptr), 0u);
    DevWindow w = dev_create_window("APPL", "VORNE", dev_style_visible, 0, 0, 320, 240, nullptr);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(w & 1, 0u);   // bit 0 stays free for the foreground flag
    EXPECT_EQ(dev_find_window("APPL", "VORNE"), w);
    EXPECT_EQ(dev_find_window("APPL", "OTHER"), 0u);
    // The handle is passed with bit 0 set, yet dev_foreground gives back the plain handle. The
    // flag must therefore be masked off before the window is looked up or stored.
    EXPECT_TRUE(dev_set_foreground(w | 1));
    EXPECT_EQ(dev_foreground(), w);
    // Creation is the sole message so far: neither the visible style nor the move to the
    // foreground has sent anything to the procedure.
    ASSERT_EQ(seen.messages.size(), 1u);
    EXPECT_EQ(seen.messages[0].second, dev_msg_create);
    // The timer is there to be orphaned. It belongs to w, so destroying w must end it, or it would
    // fall due for a window that is gone.
    ASSERT_EQ(dev_timer_set(w, 1, 66), 1u);
    EXPECT_TRUE(dev_destroy_window(w));
    EXPECT_FALSE(dev_timer_next_due(nullptr));   // its timer ended with it
    EXPECT_EQ(seen.messages.back().second, dev_msg_destroy);
    EXPECT_EQ(dev_find_window("APPL", "VORNE"), 0u);
    // A handle that was already destroyed is refused, not destroyed twice.
    EXPECT_FALSE(dev_destroy_window(w));
}

TEST_F(DeviceWindows, AWindowMadeAfterManyOthersStillHasItsOrigin)
{
    // Far more windows than the origin table holds at once, each destroyed
    // again, by hand or with the rest of the table.
    for (int round = 0; round < 2; round++) {
        // Round 0 gives each window back at once. Round 1 leaves twenty alive, so the clear below
        // has to release their origins in one go.
        for (int i = 0; i < 20; i++) {
            DevWindow old = dev_create_window("APPL", "OLD", 0, 1, 1, 10, 10, nullptr);
            ASSERT_NE(old, 0u);
            if (round == 0) {
                ASSERT_TRUE(dev_destroy_window(old));
            }
        }
        if (round == 1) {
            dev_windows_clear();
            // The clear took the class with it. Without this the next dev_create_window would
            // return 0, as it does for an unknown class.
            ASSERT_TRUE(dev_register_class("APPL", recording_proc, dev_class_redraw, nullptr));
        }
        DevWindow w = dev_create_window("APPL", "NEW", 0, 30, 40, 10, 10, nullptr);
        ASSERT_NE(w, 0u);
        // The client position is the screen position less the window's origin: 50 - 30 = 20 and 60
        // - 40 = 20. With an origin of 0, 0 the values would stay 50 and 60.
        int32_t x = 50, y = 60;
        dev_screen_to_client(w, &x, &y);
        EXPECT_EQ(x, 20) << round;
        EXPECT_EQ(y, 20) << round;
        ASSERT_TRUE(dev_destroy_window(w));
    }
}

TEST_F(DeviceWindows, FocusMovesWithKillAndSetMessages)
{
    DevWindow a = dev_create_window("APPL", "A", dev_style_visible, 0, 0, 10, 10, nullptr);
    DevWindow b = dev_create_window("APPL", "B", dev_style_visible, 0, 0, 10, 10, nullptr);
    // Drops the two creation messages, so that the whole log can be compared with the expected
    // list below.
    seen = Seen{};
    dev_set_focus(a);
    dev_set_focus(a);   // already there: nothing is sent
    dev_set_focus(b);
    dev_set_focus(0);
    // The window losing the focus hears of it before the one gaining it. Moving the focus to 0
    // sends just the kill message, as there is no window to receive a set.
    std::vector<std::pair<DevWindow, uint32_t>> expected = {
        {a, dev_msg_set_focus}, {a, dev_msg_kill_focus}, {b, dev_msg_set_focus}, {b, dev_msg_kill_focus}};
    EXPECT_EQ(seen.messages, expected);
    EXPECT_EQ(dev_get_focus(), 0u);
}

TEST_F(DeviceWindows, PaintOnlyWhenSomethingNeedsDrawing)
{
    DevWindow w = dev_create_window("APPL", "A", dev_style_visible, 0, 0, 10, 10, nullptr);
    seen = Seen{};
    // Of the three updates two paint: the first because the window is new, the third because of
    // dev_invalidate. The second finds nothing to draw, which holds only if the first paint marked
    // the window valid.
    dev_update_window(w);   // new windows need painting; the default processing validates
    dev_update_window(w);
    dev_invalidate(w);
    dev_update_window(w);
    int paints = 0;
    for (const auto& m : seen.messages) paints += m.second == dev_msg_paint;
    EXPECT_EQ(paints, 2);
}

TEST_F(DeviceWindows, DefaultProcessingDestroysOnClose)
{
    DevWindow w = dev_create_window("APPL", "A", dev_style_visible, 0, 0, 10, 10, nullptr);
    // Sent through dev_dispatch_message, so the message takes the way through the registered
    // procedure and from there to the default processing, which destroys the window.
    DevMsg close{w, dev_msg_close, 0, 0, 0, 0, 0};
    dev_dispatch_message(&close);
    EXPECT_FALSE(dev_window_alive(w));
}

TEST_F(DeviceWindows, WindowCopyLandsOnTheScreenAtTheWindowsPlace)
{
    // With a screen 64 pixels wide, the pixel at x, y is found at y * 64 + x in dev_screen_pixels.
    dev_set_screen_size(64, 64);
    DevWindow w = dev_create_window("APPL", "A", dev_style_visible, 8, 4, 16, 16, nullptr);
    DevContext* window = dev_window_context(w);
    ASSERT_NE(window, nullptr);
    DevContext* memory = dev_create_memory_context(window);
    // The negative height asks for rows stored from the top down, so row 0 comes first in memory.
    // The masks are those of 5-6-5 pixels. A row is 32 * 2 = 64 bytes, already a multiple of four,
    // so there is no padding and the pixels can be filled as one run.
    DevBitmapHeader h{40, 32, -32, 1, 16, dev_bitfields, 0, 0, 0, 0, 0, {0xF800, 0x07E0, 0x001F}};
    void* bits = nullptr;
    DevBitmap* section = dev_create_bitmap_section(memory, &h, &bits);
    ASSERT_NE(section, nullptr);
    auto* pixels = static_cast<uint16_t*>(bits);
    // Every pixel holds its own index, y * 32 + x, so a value found on the screen tells which
    // source pixel it came from.
    for (int i = 0; i < 32 * 32; i++) pixels[i] = uint16_t(i);
    dev_select_bitmap(memory, section);
    // The largest index in the section is 1023, so 0xAAAA cannot be mistaken for a copied pixel.
    std::fill(dev_screen_pixels(), dev_screen_pixels() + 64 * 64, 0xAAAA);
    // 20 x 20 asked for, but the window is 16 x 16: the copy stops at its edge.
    ASSERT_TRUE(dev_bit_blt(window, 0, 0, 20, 20, memory, 2, 3, dev_source_copy));
    const uint16_t* screen = dev_screen_pixels();
    // The window's corner is at 8, 4 on the screen and the copy starts at 2, 3 in the section, so
    // this pixel must hold 3 * 32 + 2 = 98.
    EXPECT_EQ(screen[4 * 64 + 8], 3 * 32 + 2);
    // The last pixel inside the window: 8 + 15 = 23 across and 4 + 15 = 19 down. It comes from 17,
    // 18 in the section, which is 18 * 32 + 17 = 593.
    EXPECT_EQ(screen[19 * 64 + 23], (3 + 15) * 32 + 2 + 15);
    // Column 24 is the first to the right of the window and row 20, checked next, the first below
    // it. An unclipped copy of 20 x 20 would have overwritten both.
    EXPECT_EQ(screen[4 * 64 + 24], 0xAAAA);
    EXPECT_EQ(screen[20 * 64 + 8], 0xAAAA);
    EXPECT_FALSE(dev_bit_blt(window, 0, 0, 4, 4, memory, 0, 0, 0x00EE0086));   // only the plain copy
    // The section is taken out of the context before it is deleted, so the context is not left
    // holding a deleted bitmap.
    dev_select_bitmap(memory, nullptr);
    dev_delete_bitmap(section);
    dev_delete_context(memory);
    // The screen size is not part of what SetUp resets, so it is set here for the tests that
    // follow.
    dev_set_screen_size(320, 240);
}

TEST_F(DeviceWindows, SectionsTakeOnlyTheScreenImageFormat)
{
    DevWindow w = dev_create_window("APPL", "A", dev_style_visible, 0, 0, 16, 16, nullptr);
    DevContext* memory = dev_create_memory_context(dev_window_context(w));
    DevBitmapHeader good{40, 16, -16, 1, 16, dev_bitfields, 0, 0, 0, 0, 0, {0xF800, 0x07E0, 0x001F}};
    void* bits = nullptr;
    // A case spoils one field in a fresh copy of the good header, so a refusal can be put down to
    // that field alone. The mask 0x7C00 is the red of 5-5-5 pixels, which are also 16 bits wide.
    const struct {
        const char* what;
        void (*spoil)(DevBitmapHeader*);
    } cases[] = {
        {"8 bits", [](DevBitmapHeader* h) { h->bit_count = 8; }},
        {"no bit fields", [](DevBitmapHeader* h) { h->compression = 0; }},
        {"other masks", [](DevBitmapHeader* h) { h->masks[0] = 0x7C00; }},
        {"no width", [](DevBitmapHeader* h) { h->width = 0; }},
    };
    for (const auto& c : cases) {
        DevBitmapHeader h = good;
        c.spoil(&h);
        EXPECT_EQ(dev_create_bitmap_section(memory, &h, &bits), nullptr) << c.what;
        // A refused call must not hand out a pixel pointer either; bits is shared by the cases and
        // has to stay null through them.
        EXPECT_EQ(bits, nullptr);
    }
    // The unspoiled header is accepted by the same context, which shows that the context was not
    // the cause of the refusals.
    DevBitmap* section = dev_create_bitmap_section(memory, &good, &bits);
    EXPECT_NE(section, nullptr);
    dev_delete_bitmap(section);
    dev_delete_context(memory);
}

// ---- Wave-out ----------------------------------------------------------------------

struct Returned {
    // Headers in the order the device gave them back. The same pointer appears again if a buffer
    // is queued and played more than once.
    std::vector<DevWaveHeader*> headers;
    int opens = 0, closes = 0;
};
Returned returned;

// The fourth argument is a header pointer for the done message, so it is cast in that case alone.
// The context argument goes unused; the results go to the global returned, which a test resets
// before it opens the device.
void wave_callback(DevWaveOut*, uint32_t message, void*, uintptr_t header, uintptr_t)
{
    if (message == dev_wave_msg_done) returned.headers.push_back(reinterpret_cast<DevWaveHeader*>(header));
    if (message == dev_wave_msg_open) returned.opens++;
    if (message == dev_wave_msg_close) returned.closes++;
}

// One device that accepts any format it is asked for. A refusal in these tests therefore comes
// from the device layer and not from the sink.
const DevWaveSink one_card = {[] { return 1; }, [](const DevWaveFormat*) { return true; }, [] {}, false};

TEST(DeviceWaveOut, BuffersPlayInOrderAndComeBackDone)
{
    returned = Returned{};
    dev_set_wave_sink(&one_card);
    DevWaveFormat f{1, 1, 22050, 44100, 2, 16, 0};
    DevWaveOut* d = nullptr;
    ASSERT_TRUE(dev_wave_out_open(&d, 0, &f, wave_callback, nullptr));
    EXPECT_EQ(returned.opens, 1);
    DevWaveOut* second = nullptr;
    EXPECT_FALSE(dev_wave_out_open(&second, 0, &f, wave_callback, nullptr));   // one stream at a time
    EXPECT_EQ(second, nullptr);
    // The headers point at these arrays, so both must stay alive until the device has returned
    // them.
    uint8_t a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
    DevWaveHeader ha{a, 4, 0, 0, 0, 0, nullptr, 0}, hb{b, 4, 0, 0, 0, 0, nullptr, 0};
    EXPECT_FALSE(dev_wave_out_write(d, &ha));   // not prepared
    ASSERT_TRUE(dev_wave_out_prepare(d, &ha));
    ASSERT_TRUE(dev_wave_out_prepare(d, &hb));
    ASSERT_TRUE(dev_wave_out_write(d, &ha));
    ASSERT_TRUE(dev_wave_out_write(d, &hb));
    EXPECT_FALSE(dev_wave_out_unprepare(d, &ha));   // still queued
    EXPECT_EQ(dev_wave_out_queued_bytes(), 8u);
    uint8_t out[6] = {};
    // Six of the eight queued bytes: all four of a and the first two of b. Buffer a is finished
    // and comes back; b is half played and stays in the queue.
    EXPECT_EQ(dev_wave_out_pull(out, 6), 6u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(returned.headers, std::vector<DevWaveHeader*>{&ha});
    EXPECT_TRUE(ha.flags & dev_wave_done);
    // One buffer has come back and has not been written again.
    EXPECT_EQ(dev_wave_out_owed(), 1);
    EXPECT_FALSE(dev_wave_out_close(d));   // hb is still queued
    ASSERT_TRUE(dev_wave_out_reset(d));    // returns it, done
    EXPECT_EQ(returned.headers.back(), &hb);
    EXPECT_EQ(dev_wave_out_queued_bytes(), 0u);
    // The same call failed while ha was queued. It succeeds now that the buffer has been played
    // and returned.
    EXPECT_TRUE(dev_wave_out_unprepare(d, &ha));
    EXPECT_TRUE(dev_wave_out_close(d));
    EXPECT_EQ(returned.closes, 1);
    dev_set_wave_sink(nullptr);
    EXPECT_EQ(dev_wave_out_count(), 0);
}

// The queue is a fixed ring (the playing thread must never allocate): it
// holds sixteen buffers, refuses a seventeenth, and keeps their order however
// often it wraps.
TEST(DeviceWaveOut, SixteenBuffersQueueAndTheOrderHoldsAcrossTheWrap)
{
    returned = Returned{};
    dev_set_wave_sink(&one_card);
    DevWaveFormat f{1, 1, 22050, 22050, 1, 8, 0};
    DevWaveOut* d = nullptr;
    ASSERT_TRUE(dev_wave_out_open(&d, 0, &f, wave_callback, nullptr));
    // Buffer i is a single byte with the value i, so one pulled byte finishes one buffer and also
    // names it.
    uint8_t bytes[17];
    DevWaveHeader headers[17];
    for (int i = 0; i < 17; i++) {
        bytes[i] = uint8_t(i);
        headers[i] = DevWaveHeader{&bytes[i], 1, 0, 0, 0, 0, nullptr, 0};
        ASSERT_TRUE(dev_wave_out_prepare(d, &headers[i]));
    }
    for (int i = 0; i < 16; i++) ASSERT_TRUE(dev_wave_out_write(d, &headers[i])) << i;
    EXPECT_FALSE(dev_wave_out_write(d, &headers[16]));   // full
    // The refused header must not be left marked as queued, since no pull or reset would ever
    // return it.
    EXPECT_FALSE(headers[16].flags & dev_wave_queued);
    // Five rounds of one out, one back in: the ring turns over several times.
    std::vector<uint8_t> played;
    // A pull finishes the front buffer, whose header is then the last one in returned.headers, and
    // writing it again puts it at the back. The queue is thus full before every pull, and the
    // write succeeds only because the pull freed a place.
    for (int round = 0; round < 5 * 16; round++) {
        uint8_t out = 0xEE;
        ASSERT_EQ(dev_wave_out_pull(&out, 1), 1u);
        played.push_back(out);
        ASSERT_TRUE(dev_wave_out_write(d, returned.headers.back())) << round;
    }
    // The sixteen buffers go round in their first order, so played[35] must be 35 % 16 = 3.
    for (size_t i = 0; i < played.size(); i++) EXPECT_EQ(played[i], i % 16) << i;
    ASSERT_TRUE(dev_wave_out_reset(d));
    // 80 buffers came back from the pulls, and the reset returns the 16 still queued, 96 in all.
    // The seventeenth was never queued and is not among them.
    EXPECT_EQ(returned.headers.size(), 5u * 16 + 16);
    for (DevWaveHeader& h : headers) (void)dev_wave_out_unprepare(d, &h);
    EXPECT_TRUE(dev_wave_out_close(d));
    dev_set_wave_sink(nullptr);
}

// The resource table is fixed too: blocks are copied, set again in place,
// and a sixty-fifth id is refused rather than thrown about.
TEST(DeviceResources, BlocksAreCopiesReplacedInPlaceAndTheTableHasABound)
{
    dev_resources_clear();
    uint8_t block[3] = {1, 2, 3};
    ASSERT_TRUE(dev_resource_set(1000, block, sizeof(block)));
    block[0] = 9;   // the table kept its own copy
    const uint8_t* data = nullptr;
    size_t size = 0;
    ASSERT_TRUE(dev_resource_find(1000, &data, &size));
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), (std::vector<uint8_t>{1, 2, 3}));
    // The new block is shorter: one byte instead of three. The lookup that follows must give the
    // new size as well as the new content, 9.
    ASSERT_TRUE(dev_resource_set(1000, block, 1));
    ASSERT_TRUE(dev_resource_find(1000, &data, &size));
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), std::vector<uint8_t>{9});
    // Ids 1 to 63 join id 1000, which makes 64 entries and fills the table. Id 64 would be the
    // sixty-fifth.
    for (int id = 1; id < 64; id++) ASSERT_TRUE(dev_resource_set(id, block, 1)) << id;
    EXPECT_FALSE(dev_resource_set(64, block, 1));
    EXPECT_FALSE(dev_resource_find(64, &data, &size));
    EXPECT_TRUE(dev_resource_set(5, block, 2));   // a known id still finds its place
    dev_resources_clear();
    EXPECT_FALSE(dev_resource_find(1000, &data, &size));
}

TEST(DeviceWaveOut, FormatsTheDeviceCannotPlayAreRefused)
{
    dev_set_wave_sink(&one_card);
    // Apart from the named fault the numbers in a row agree with one another, so that no other
    // check can refuse it. Three channels of 8 bits, for example, give an alignment of 3 and 22050
    // * 3 = 66150 bytes a second. In the last row two channels of 8 bits need 2 bytes, but the
    // alignment says 1.
    const DevWaveFormat bad[] = {
        {2, 1, 22050, 22050, 1, 8, 0},      // not PCM
        {1, 3, 22050, 66150, 3, 8, 0},      // three channels
        {1, 1, 22050, 66150, 3, 24, 0},     // 24 bits
        {1, 2, 22050, 44100, 1, 8, 0},      // alignment does not match
    };
    for (const DevWaveFormat& f : bad) {
        DevWaveOut* d = nullptr;
        EXPECT_FALSE(dev_wave_out_open(&d, 0, &f, nullptr, nullptr));
        EXPECT_EQ(d, nullptr);
    }
    DevWaveOut* d = nullptr;
    DevWaveFormat good{1, 1, 22050, 22050, 1, 8, 0};
    // The format is a playable one, so the device number is what gets this call refused.
    EXPECT_FALSE(dev_wave_out_open(&d, 1, &good, nullptr, nullptr));   // only device 0 exists
    dev_set_wave_sink(nullptr);
}

// ---- Input script and options -------------------------------------------------------

TEST(HeadlessScript, ActionsInTickOrder)
{
    std::vector<DevScriptAction> actions;
    std::string error;
    // The lines are out of tick order on purpose, and the parser has to sort them. Comments, also
    // behind an action, and empty lines yield nothing.
    ASSERT_TRUE(dev_script_parse("# a comment\n"
                                 "3 tap return\n"
                                 "1 press left   # held\n"
                                 "\n"
                                 "2 touch 10 200\n"
                                 "3 lift\n"
                                 "5 release left\n"
                                 "6 press a\n"
                                 "6 press 7\n"
                                 "6 release 65\n"
                                 "7 focus-out\n"
                                 "8 focus-in\n"
                                 "9 close\n",
                                 &actions, &error))
        << error;
    // Eleven action lines give twelve actions, because a tap at tick 3 becomes a press at 3 and a
    // release at 4. Actions of the same tick keep their order in the text. A single character
    // names its key, so "7" is the key '7' with code 55, while "65" is taken as a key code, that
    // of 'A'.
    const struct {
        DevScriptAction::Kind kind;
        long tick;
        int key;
    } expected[] = {
        {DevScriptAction::press, 1, 37},     {DevScriptAction::touch, 2, 0},      {DevScriptAction::press, 3, 13},
        {DevScriptAction::lift, 3, 0},       {DevScriptAction::release, 4, 13},   {DevScriptAction::release, 5, 37},
        {DevScriptAction::press, 6, 'A'},    {DevScriptAction::press, 6, '7'},    {DevScriptAction::release, 6, 65},
        {DevScriptAction::focus_out, 7, 0},  {DevScriptAction::focus_in, 8, 0},   {DevScriptAction::close, 9, 0},
    };
    // The sizes are asserted first because the loop runs over actions and uses the same index in
    // expected.
    ASSERT_EQ(actions.size(), std::size(expected));
    for (size_t i = 0; i < actions.size(); i++) {
        EXPECT_EQ(actions[i].kind, expected[i].kind) << i;
        EXPECT_EQ(actions[i].tick, expected[i].tick) << i;
        EXPECT_EQ(actions[i].key, expected[i].key) << i;
    }
    // After sorting, the touch of tick 2 stands at index 1, behind the press of tick 1.
    EXPECT_EQ(actions[1].x, 10);
    EXPECT_EQ(actions[1].y, 200);
}

// The desktop's hot keys have names in a script, and the platform's key codes.
TEST(HeadlessScript, HotKeysHaveNames)
{
    const struct {
        const char* name;
        int code;
    } cases[] = {{"tab", 9}, {"backspace", 8}, {"f5", 116}, {"f6", 117}, {"f7", 118}, {"f8", 119}};
    for (const auto& c : cases) EXPECT_EQ(dev_key_code_by_name(c.name), c.code) << c.name;
}

TEST(HeadlessScript, MistakesAreReportedWithTheirLine)
{
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"press up\n", "line 1: a line starts with its tick, not 'press'"},
        {"1 press\n", "line 1: press needs a key"},
        {"\n1 press hyper\n", "line 2: unknown key 'hyper'"},
        {"1 touch 5\n", "line 1: touch needs X and Y in pixels"},
        {"1 jump\n", "line 1: unknown action 'jump'"},
        {"1 lift now\n", "line 1: too many words for lift"},
        {"1\n", "line 1: an action follows the tick"},
    };
    for (const auto& c : cases) {
        std::vector<DevScriptAction> actions;
        std::string error;
        EXPECT_FALSE(dev_script_parse(c.text, &actions, &error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

TEST(Options, ApplicationOptionsAreRead)
{
    const char* argv[] = {"vorne", "--headless", "--ticks", "120", "--screenshot", "s.png", "--record-audio", "a.wav",
                          "--record-machine-audio", "m.wav", "--input", "in.txt", "--realtime", "--screen", "240x320",
                          "--no-display-memory", "--scale", "3"};
    Options o;
    std::string error;
    // The first entry is the program's name and not an option. The cast is needed because
    // parse_options takes char** while string literals are const.
    ASSERT_TRUE(parse_options(int(std::size(argv)), const_cast<char**>(argv), &o, &error)) << error;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.ticks, 120);
    EXPECT_EQ(o.screenshot_path, "s.png");
    EXPECT_EQ(o.audio_path, "a.wav");
    EXPECT_EQ(o.machine_audio_path, "m.wav");
    EXPECT_EQ(o.input_path, "in.txt");
    EXPECT_TRUE(o.realtime);
    EXPECT_EQ(o.screen_width, 240);
    EXPECT_EQ(o.screen_height, 320);
    // The one switch here that turns something off: the field is named for the memory being
    // present, so the option leaves it false.
    EXPECT_FALSE(o.display_memory);
    EXPECT_EQ(o.scale, 3);
}

TEST(Options, ApplicationOptionMistakes)
{
    // The first two rows have well-formed values and fail for want of --headless. "8x8" is well
    // formed but below 64, and 321 is in range but odd: its rows of 642 bytes would be rounded up
    // to 644.
    const struct {
        std::vector<const char*> args;
        const char* error;
    } cases[] = {
        {{"--ticks", "10"},
         "--realtime, --ticks, --input, --screenshot, --record-audio, --record-machine-audio, --load-state and "
         "--save-state need --headless"},
        {{"--record-machine-audio", "m.wav"},
         "--realtime, --ticks, --input, --screenshot, --record-audio, --record-machine-audio, --load-state and "
         "--save-state need --headless"},
        {{"--headless", "--ticks", "ten"}, "option --ticks needs a whole number from 0 to 100000000, not 'ten'"},
        {{"--screen", "320"}, "option --screen needs WIDTHxHEIGHT, each from 64 to 2048, not '320'"},
        {{"--screen", "8x8"}, "option --screen needs WIDTHxHEIGHT, each from 64 to 2048, not '8x8'"},
        // The screen image's rows are rounded up to four bytes; only an even
        // width keeps them exactly two bytes per pixel, as the copy takes them.
        {{"--screen", "321x240"}, "option --screen needs an even WIDTH, not '321x240'"},
        {{"--scale", "0"}, "option --scale needs a whole number from 1 to 16, not '0'"},
    };
    for (const auto& c : cases) {
        // The program's name goes in front, as in a real argument list. No null pointer follows
        // the last argument, so the count is what tells the parser where to stop.
        std::vector<char*> argv{const_cast<char*>("vorne")};
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        Options o;
        std::string error;
        EXPECT_FALSE(parse_options(int(argv.size()), argv.data(), &o, &error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
