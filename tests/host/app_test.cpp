// The whole framework through app_main on the headless backend: start-up, the
// message loop with its ticks, activation, quitting, preferences, shut-down.
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include "host/app.h"
#include "host/audio.h"
#include "host/device/device.h"
#include "host/events.h"
#include "host/picture.h"
#include "host/wav_file.h"
#include "machine/globals.h"
#include "tests/support/framework.h"

namespace fs = std::filesystem;

namespace {

// What one run showed the game module and the window, in order.
struct RunLog {
    std::vector<std::string> sequence;       // "E<type>" for events, "M<number>" for window messages
    int ticks = 0;
    std::vector<int> key_codes;
    int active_at_code_12 = -1;              // at the first one
    int inactive_timer_messages = 0;
    bool feeding_while_inactive = false;
    bool vram_tracked_at_destroy = true;
    std::vector<AppEvent> stylus;
    // things to do from inside the run
    long pile_at_tick = -1;                  // post a burst of timer messages during this tick
    long size_at_tick = -1;                  // send a size message during this tick
    bool size_changed_something = false;
    long activate_at_tick = -1;              // send the activation messages during this tick
    std::vector<std::string> activation;     // "<active><display suspended><feeding>" after each
    long hot_key_at_tick = -1;               // send a hot key message during this tick
    DevMsg hot_key_posted{};
    bool started = false;
    int fail_in_start = 0;                   // the start event's nth allocation fails (0: none)
    long throw_at_tick = -1;                 // host code throws during this tick (0: the start event)
    bool throw_system_error = false;         // what it throws: no thread could start, or no memory
};

void throw_as_host_code(RunLog& log)
{
    log.throw_at_tick = -1;
    if (log.throw_system_error) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    throw std::bad_alloc();
}
RunLog* log_now = nullptr;

bool tracked(const void* block)
{
    for (int i = 0; block && i < app->mem_capacity; i++)
        if (app->mem_table[i] == block) return true;
    return false;
}

void observe_event(const AppEvent* e)
{
    RunLog& log = *log_now;
    log.sequence.push_back(std::string(1, 'E').append(std::to_string(e->type)));
    if (e->type == event_start && log.throw_at_tick == 0) throw_as_host_code(log);
    if (e->type == event_start) {
        log.started = true;
        if (log.fail_in_start) dev_heap_fail_at(log.fail_in_start);
    }
    if (e->type == event_stylus) log.stylus.push_back(*e);
    if (e->type == event_key) {
        log.key_codes.push_back(e->key);
        if (e->key == 12 && log.active_at_code_12 < 0) log.active_at_code_12 = app->host_display->active;
    }
    if (e->type != event_tick) return;
    log.ticks++;
    if (log.ticks == log.throw_at_tick) throw_as_host_code(log);
    if (log.ticks == log.pile_at_tick) dev_clock_advance(dev_clock_now() + 5 * 66);   // five more periods pass
    if (log.ticks == log.size_at_tick) {
        Bitmap* before = app->gfx.back_buffer;
        int16_t width = globals->surface_width;
        intptr_t result = dev_send_message(app->host_display->window, dev_msg_size, 0, (100 << 16) | 100);
        log.size_changed_something = result != 0 || app->gfx.back_buffer != before ||
                                     app->gfx.back_buffer->width != 320 || globals->surface_width != width;
    }
    if (log.ticks == log.hot_key_at_tick) {
        DevWindow window = app->host_display->window;
        EXPECT_EQ(dev_send_message(window, dev_msg_hot_key, 3, intptr_t(65 << 16 | 0x0004)), 0);
        EXPECT_TRUE(dev_peek_message(&log.hot_key_posted, window, dev_msg_key_down, dev_msg_key_down, true));
    }
    if (log.ticks == log.activate_at_tick) {
        DevWindow window = app->host_display->window;
        for (uintptr_t state : {dev_activate_click, dev_activate_inactive, dev_activate_click, dev_activate_active}) {
            EXPECT_EQ(dev_send_message(window, dev_msg_activate, state, 0), 0) << state;
            log.activation.push_back(std::to_string(app->host_display->active) + std::to_string(dev_gx_suspended()) +
                                     std::to_string(int(app->audio->shared->feeding)));
        }
    }
}

void observe_message(DevWindow, uint32_t message, uintptr_t, intptr_t)
{
    RunLog& log = *log_now;
    if (message == dev_msg_timer || message == dev_msg_destroy || message == dev_msg_close)
        log.sequence.push_back(std::string(1, 'M').append(std::to_string(message)));
    if (message == dev_msg_timer && app->host_display && !app->host_display->active) {
        log.inactive_timer_messages++;
        if (app->audio && app->audio->shared->feeding) log.feeding_while_inactive = true;
    }
    if (message == dev_msg_destroy && globals) log.vram_tracked_at_destroy = tracked(globals->Vram);
}

class AppRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("vorne-app-" + std::to_string(getpid()));
        fs::remove_all(root);
        dev_set_registry_root(root.string());
        dev_windows_clear();
        dev_queue_clear();
        dev_timers_clear();
        dev_keys_clear();
        dev_messages_clear();
        dev_resources_clear();   // no cartridge: the 68000 runs an empty image
        dev_set_screen_size(320, 240);
        dev_set_display_library_present(true);
        log_now = &log;
        set_event_observer(observe_event);
        dev_set_message_observer(observe_message);
    }
    void TearDown() override
    {
        set_event_observer(nullptr);
        dev_set_message_observer(nullptr);
        log_now = nullptr;
        dev_heap_fail_at(0);
        dev_set_registry_root("");
        fs::remove_all(root);
    }

    void run(long ticks, const std::string& script = "")
    {
        DevHeadlessConfig config;
        config.ticks = ticks;
        std::string error;
        ASSERT_TRUE(dev_script_parse(script, &config.script, &error)) << error;
        ASSERT_TRUE(dev_headless_start(config, &error));
        EXPECT_EQ(app_main(nullptr, dev_show_normal), 0);
        ASSERT_TRUE(dev_headless_finish(&error)) << error;
        expect_all_shut_down();
    }

    void expect_all_shut_down()
    {
        EXPECT_EQ(app->host_display, nullptr);
        EXPECT_EQ(app->mem_table, nullptr);
        EXPECT_EQ(app->audio, nullptr);
        EXPECT_EQ(app->game_context, nullptr);
        EXPECT_EQ(dev_first_window(), 0u);
        EXPECT_EQ(dev_threads_running(), 0);
        EXPECT_FALSE(dev_wave_out_is_open());
        EXPECT_FALSE(dev_timer_next_due(nullptr));   // the tick timer went with the window
    }

    bool stored(std::vector<uint8_t>* bytes, uint32_t* type = nullptr)
    {
        std::vector<uint16_t> path;
        for (char c : std::string("Software\\Kestrine\\TOVA\\Preferences")) path.push_back(uint16_t(c));
        path.push_back(0);
        if (!fs::exists(root / "Software/Kestrine/TOVA/Preferences/DATA")) return false;
        DevKey* key = nullptr;
        if (!dev_reg_create_key(path.data(), dev_key_all_access, &key, nullptr)) return false;
        const uint16_t name[] = {'D', 'A', 'T', 'A', 0};
        uint32_t t = 0, size = 64;
        bytes->assign(64, 0);
        bool ok = dev_reg_query_value(key, name, &t, bytes->data(), &size);
        bytes->resize(size);
        if (type) *type = t;
        dev_reg_close_key(key);
        return ok;
    }

    void store(uint32_t type, const std::vector<uint8_t>& bytes)
    {
        std::vector<uint16_t> path;
        for (char c : std::string("Software\\Kestrine\\TOVA\\Preferences")) path.push_back(uint16_t(c));
        path.push_back(0);
        DevKey* key = nullptr;
        ASSERT_TRUE(dev_reg_create_key(path.data(), dev_key_all_access, &key, nullptr));
        const uint16_t name[] = {'D', 'A', 'T', 'A', 0};
        ASSERT_TRUE(dev_reg_set_value(key, name, type, bytes.data(), uint32_t(bytes.size())));
        dev_reg_close_key(key);
    }

    int count(const std::string& item) const
    {
        int n = 0;
        for (const std::string& s : log.sequence) n += s == item;
        return n;
    }

    fs::path root;
    RunLog log;
};

TEST_F(AppRun, SixtyTicksThenCloseAndTheStartedFlagIsSaved)
{
    run(60);
    ASSERT_FALSE(log.sequence.empty());
    EXPECT_EQ(log.sequence.front(), "E1");    // the start event comes before any message
    EXPECT_EQ(log.ticks, 60);
    // The close message queues the quit event; the game module takes it before the window goes.
    std::vector<std::string> tail(log.sequence.end() - 3, log.sequence.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"M16", "E2", "M2"}));
    EXPECT_FALSE(log.vram_tracked_at_destroy);   // game_shutdown had freed the machine
    std::vector<uint8_t> value;
    uint32_t type = 0;
    ASSERT_TRUE(stored(&value, &type));
    EXPECT_EQ(type, dev_reg_binary);
    EXPECT_EQ(value, (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_TRUE(dev_messages().empty());
}

TEST_F(AppRun, AStoredValueOfAnotherShapeStartsTheBlockAsZeros)
{
    const struct {
        uint32_t type;
        std::vector<uint8_t> before, after;
    } cases[] = {
        {dev_reg_binary, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0, 0, 0, 0, 1, 0, 0, 0}},
        {dev_reg_text, {'a', 0, 'b', 0, 'c', 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0}},
        // A value of the right shape is kept: only byte 4 is the game's.
        {dev_reg_binary, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF, 1, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        store(c.type, c.before);
        run(2);
        std::vector<uint8_t> value;
        ASSERT_TRUE(stored(&value));
        EXPECT_EQ(value, c.after) << c.type << " " << c.before.size();
    }
}

TEST_F(AppRun, PiledUpTimerMessagesGiveOneTick)
{
    log.pile_at_tick = 3;
    run(10);
    // Ten periods from the clock's own pace, and one tick for the five that piled up.
    EXPECT_EQ(log.ticks, 11);
}

TEST_F(AppRun, DeactivationDeliversCodeTwelveFirstAndStopsFeeding)
{
    run(12, "5 focus-out\n8 focus-in\n");
    EXPECT_EQ(log.active_at_code_12, 1);                 // code 12 arrives before active drops
    EXPECT_EQ(log.inactive_timer_messages, 3);           // ticks 6, 7 and 8 find the window inactive...
    EXPECT_EQ(log.ticks, 9);                             // ...and are not delivered
    EXPECT_FALSE(log.feeding_while_inactive);
    EXPECT_EQ(std::count(log.key_codes.begin(), log.key_codes.end(), 12), 1);
}

TEST_F(AppRun, ActivationMessagesPauseAndResumeButAClickChangesNothing)
{
    log.activate_at_tick = 2;
    run(4);
    // click: still active; inactive: display suspended, no feeding; click: as it
    // was; active: everything back.
    EXPECT_EQ(log.activation, (std::vector<std::string>{"101", "010", "010", "101"}));
    EXPECT_EQ(log.active_at_code_12, 1);
    EXPECT_EQ(log.ticks, 4);
}

TEST_F(AppRun, AHotKeyBecomesAKeyDownOfItsKey)
{
    log.hot_key_at_tick = 2;
    run(3);
    EXPECT_EQ(log.hot_key_posted.message, dev_msg_key_down);
    EXPECT_EQ(log.hot_key_posted.wparam, 65u);   // the key from the high half
    EXPECT_EQ(log.hot_key_posted.lparam, 0);
}

TEST_F(AppRun, SizeMessageChangesNothing)
{
    log.size_at_tick = 2;
    run(4);
    EXPECT_FALSE(log.size_changed_something);
    EXPECT_EQ(log.ticks, 4);
}

TEST_F(AppRun, ReleasingLeftControlQuits)
{
    run(50, "3 press control\n4 release control\n");
    EXPECT_EQ(log.key_codes, std::vector<int>{8});
    EXPECT_EQ(log.ticks, 4);     // the quit event ends the run right after the release
    EXPECT_EQ(count("E2"), 1);
}

TEST_F(AppRun, TouchesBecomeStylusEvents)
{
    run(4, "1 touch 100 50\n2 lift\n2 touch 0 10\n");
    ASSERT_EQ(log.stylus.size(), 1u);   // a touch on the screen's edge is no touch
    EXPECT_EQ(log.stylus[0].x, 100);
    EXPECT_EQ(log.stylus[0].y, 50);
    EXPECT_NE(log.stylus[0].stylus_down, 0);
}

TEST_F(AppRun, ASecondCopyRaisesTheFirstAndLeavesThePreferencesAlone)
{
    ASSERT_TRUE(dev_register_class("APPL", dev_default_window_proc, 0, nullptr));
    DevWindow first = dev_create_window("APPL", "VORNE", dev_style_visible, 0, 0, 320, 240, nullptr);
    DevHeadlessConfig config;
    config.ticks = 5;
    std::string error;
    ASSERT_TRUE(dev_headless_start(config, &error));
    EXPECT_EQ(app_main(nullptr, dev_show_normal), 0);
    ASSERT_TRUE(dev_headless_finish(&error));
    EXPECT_TRUE(log.sequence.empty());
    EXPECT_EQ(app->host_display, nullptr);
    EXPECT_EQ(app->mem_table, nullptr);
    EXPECT_EQ(dev_first_window(), first);   // only the running copy's window
    EXPECT_EQ(dev_foreground(), first);
    EXPECT_EQ(dev_shell_full_screen_flags(first), 0x2Au);
    EXPECT_FALSE(fs::exists(root / "Software"));
}

// Every allocation of the platform record and the framework services, and of
// the machine record after them, in turn: the game never starts, the whole
// shut-down still runs and nothing is left (LeakSanitizer checks the process).
TEST_F(AppRun, AnAllocationFailureInAnyServiceSkipsTheGame)
{
    std::vector<std::string> named;
    int nth = 1;
    for (;; nth++) {
        log = RunLog{};
        DevHeadlessConfig config;
        config.ticks = 3;
        std::string error;
        ASSERT_TRUE(dev_headless_start(config, &error));
        dev_messages_clear();
        dev_heap_fail_at(nth);
        EXPECT_EQ(app_main(nullptr, dev_show_normal), 0);
        dev_heap_fail_at(0);
        ASSERT_TRUE(dev_headless_finish(&error));
        if (log.started) break;
        expect_all_shut_down();
        EXPECT_EQ(log.ticks, 0) << nth;
        EXPECT_FALSE(fs::exists(root / "Software")) << nth;   // no preferences without a game
        // One message names what could not be made, and the program ends with status 1.
        ASSERT_EQ(dev_messages_shown(), 1) << nth;
        ASSERT_EQ(dev_messages().size(), 1u) << nth;
        named.push_back(dev_messages()[0].text);
        EXPECT_EQ(app_exit_status(), 1) << nth;
        dev_windows_clear();
        dev_queue_clear();
        dev_timers_clear();
    }
    // The platform record, the allocation table, the screen image, the audio
    // record and buffers, the event queue, the back buffer and tables, Globals.
    EXPECT_GE(nth, 16);
    ASSERT_GE(named.size(), 2u);
    EXPECT_EQ(named[0], "Failed to initialize: platform record");
    // Without the table every later service fails too; the first is the one named.
    EXPECT_EQ(named[1], "Failed to initialize: allocation table");
    for (const char* what : {"screen image", "audio device", "audio buffers", "event queue", "back buffer",
                             "colour tables", "Globals"}) {
        EXPECT_NE(std::find(named.begin(), named.end(), std::string("Failed to initialize: ") + what), named.end())
            << what;
    }
}

// Each block that the start event allocates, in turn: the failure is shown, the
// quit event it posts ends the run, the started flag is still saved and the
// shut-down frees everything (LeakSanitizer checks the process).
TEST_F(AppRun, AFailedStartQuitsAndStillSavesTheStartedFlag)
{
    const char* messages[] = {"Failed to initialize: m68k_cycles", "Failed to initialize: jump_table",
                              "Failed to initialize: Vram",        "Failed to initialize: 68kRam",
                              "Failed to initialize: z80Ram",      "Failed to initialize: cart_rom"};
    for (int nth = 1; nth <= 6; nth++) {
        SCOPED_TRACE(nth);
        log = RunLog{};
        log.fail_in_start = nth;
        dev_messages_clear();
        fs::remove_all(root);
        run(30);
        EXPECT_EQ(count("E2"), 1);
        EXPECT_EQ(count("M16"), 0);   // no close message was needed
        EXPECT_LE(log.ticks, 1);      // at most the one timer message ahead of the quit event
        ASSERT_FALSE(dev_messages().empty());
        EXPECT_EQ(dev_messages().front().text, messages[nth - 1]);
        std::vector<uint8_t> value;
        ASSERT_TRUE(stored(&value));
        EXPECT_EQ(value, (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0}));
        dev_windows_clear();
        dev_queue_clear();
        dev_timers_clear();
    }
}

TEST_F(AppRun, PlatformObjectFailuresSkipTheGameToo)
{
    // The thread and the event fail as the standard library does without
    // memory or threads: it throws, and the device layer answers null.
    const struct {
        const char* name;
        void (*arrange)();
        const char* message;
    } cases[] = {
        {"memory context", [] { dev_graphics_fail_next(true, false); }, "Failed to initialize: screen image"},
        {"bitmap section", [] { dev_graphics_fail_next(false, true); }, "Failed to initialize: screen image"},
        {"audio thread", [] { dev_sync_fail_next(true, false); }, "Failed to initialize: audio thread"},
        {"death event", [] { dev_sync_fail_next(false, true); }, "Failed to initialize: audio event"},
        {"audio lock", [] { dev_sync_fail_next(false, false, true); }, "Failed to initialize: audio lock"},
        {"window", [] { dev_windows_fail_next(); }, "Failed to initialize: window"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log = RunLog{};
        dev_messages_clear();
        c.arrange();
        run(3);
        EXPECT_FALSE(log.started);
        EXPECT_FALSE(fs::exists(root / "Software"));
        ASSERT_EQ(dev_messages().size(), 1u);
        EXPECT_EQ(dev_messages()[0].text, c.message);
        EXPECT_EQ(dev_messages()[0].caption, "VORNE: DEBUG MESSAGE");
        EXPECT_EQ(app_exit_status(), 1);
        dev_windows_clear();
    }
}

// Host code that runs out of memory or threads while the game plays (or as
// it starts) ends the play as a quit would: the game module takes the quit
// event and stops the machine before the window goes, the started flag is
// saved, everything is shut down, and one message says why, with status 1.
TEST_F(AppRun, AHostFailureDuringPlayStopsTheMachineSavesAndSaysWhy)
{
    const struct {
        long tick;
        bool system_error;
        const char* message;
    } cases[] = {
        {5, false, "Failed to go on: out of memory"},
        {5, true, "Failed to go on: Resource temporarily unavailable"},
        {0, false, "Failed to go on: out of memory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tick << " " << c.system_error);
        log = RunLog{};
        log.throw_at_tick = c.tick;
        log.throw_system_error = c.system_error;
        dev_messages_clear();
        fs::remove_all(root);
        run(30);
        EXPECT_EQ(log.ticks, c.tick);
        EXPECT_EQ(count("E2"), 1);
        EXPECT_EQ(count("M16"), 0);                  // no close message was needed
        ASSERT_FALSE(log.sequence.empty());
        EXPECT_EQ(log.sequence.back(), "M2");        // the quit event came first, then the window went
        EXPECT_FALSE(log.vram_tracked_at_destroy);   // the machine was stopped by then
        ASSERT_EQ(dev_messages().size(), 1u);
        EXPECT_EQ(dev_messages()[0].text, c.message);
        EXPECT_EQ(app_exit_status(), 1);
        std::vector<uint8_t> value;
        ASSERT_TRUE(stored(&value));
        // The flag is set by the start, which the failure at the start cut short.
        EXPECT_EQ(value[4], c.tick == 0 ? 0 : 1);
        dev_windows_clear();
        dev_queue_clear();
        dev_timers_clear();
    }
}

TEST_F(AppRun, WindowCopyPathRunsTheSameWay)
{
    dev_set_display_library_present(false);
    run(6);
    EXPECT_EQ(log.ticks, 6);
    std::vector<uint8_t> value;
    ASSERT_TRUE(stored(&value));
    EXPECT_EQ(value[4], 1);
}

}  // namespace

namespace {

// The program itself, as a user or a script starts it.
TEST(HeadlessProgram, WritesTheScreenshotAndTheRecording)
{
    fs::path folder = fs::temp_directory_path() / ("vorne-program-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::string env = "XDG_CONFIG_HOME='" + folder.string() + "' ";
    for (const char* path : {"", " --no-display-memory"}) {
        std::string name = *path ? "copy" : "memory";
        std::string command = env + "'" VORNE_BINARY "' --headless --ticks 120 --screenshot '" +
                              (folder / (name + ".png")).string() + "' --record-audio '" +
                              (folder / (name + ".wav")).string() + "'" + path;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    std::vector<uint8_t> shown[2];
    const char* names[2] = {"memory", "copy"};
    for (int i = 0; i < 2; i++) {
        int32_t w = 0, h = 0;
        ASSERT_TRUE(picture_read_rgb((folder / (std::string(names[i]) + ".png")).c_str(), &shown[i], &w, &h));
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 240);
        WavData wav;
        ASSERT_TRUE(wav_read((folder / (std::string(names[i]) + ".wav")).c_str(), &wav));
        EXPECT_EQ(wav.rate, 22050u);
        EXPECT_EQ(wav.channels, 1);
        EXPECT_EQ(wav.bits, 16);
        // 120 ticks of 66 ms at 22050 Hz.
        EXPECT_EQ(wav.samples.size(), size_t(120 * 66 * 22050 / 1000) * 2);
    }
    EXPECT_EQ(shown[0], shown[1]);   // both ways to the device screen show the same picture
    fs::remove_all(folder);
}

}  // namespace

namespace {

// The error report and the widening it and the registry names go through.
using ErrorReport = FrameworkTest;

TEST_F(ErrorReport, ShownOnlyWhenAskedAndThereIsAPlatformRecord)
{
    uint16_t live = app->mem_count;
    show_error_message("Failed to initialize: Globals", 0);
    app->host_display = nullptr;
    show_error_message("Failed to initialize: Globals", 1);
    app->host_display = &platform;
    EXPECT_TRUE(dev_messages().empty());
    show_error_message("Failed to initialize: Globals", 1);
    ASSERT_EQ(dev_messages().size(), 1u);
    EXPECT_EQ(dev_messages()[0].caption, "VORNE: DEBUG MESSAGE");
    EXPECT_EQ(dev_messages()[0].text, "Failed to initialize: Globals");
    EXPECT_EQ(app->mem_count, live);   // the widened text went back to the allocator
}

TEST_F(ErrorReport, WideningTakesTwoBytesACharacterAndATerminator)
{
    const struct {
        std::string text;
        size_t asked;                  // bytes asked of the heap
    } cases[] = {
        {"", 2},
        {"VORNE", 12},
        {"\xE9t\xE9", 8},              // bytes above 0x7F widen unsigned
        {std::string(32766, 'a'), 65534},
    };
    for (const auto& c : cases) {
        uint16_t* wide = to_wide(c.text.c_str());
        ASSERT_NE(wide, nullptr) << c.text.size();
        EXPECT_EQ(dev_heap_last_request(), c.asked);
        for (size_t i = 0; i < c.text.size(); i++) ASSERT_EQ(wide[i], uint8_t(c.text[i])) << i;
        EXPECT_EQ(wide[c.text.size()], 0);
        mem_free(wide);
    }
    // Too long for a 16-bit size: rather than a block shorter than the copy, none.
    for (size_t length : {32767u, 40000u}) EXPECT_EQ(to_wide(std::string(length, 'a').c_str()), nullptr) << length;
    EXPECT_EQ(app->mem_count, 0);
}

}  // namespace
