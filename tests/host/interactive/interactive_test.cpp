// The interactive backend in this very process, under a virtual X display:
// game controllers plugged in and out while the game runs, files dropped on the
// window, the pause key and the state keys of a settings file. Events go into
// SDL's own queue, as the desktop's would.
#include <SDL.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include "host/app.h"
#include "host/audio.h"
#include "host/device/controllers.h"
#include "host/device/device.h"
#include "host/events.h"
#include "host/hot_keys.h"
#include "host/options.h"
#include "host/overlay.h"
#include "host/save_slots.h"
#include "host/settings.h"
#include "machine/globals.h"
#include "machine/io.h"

namespace fs = std::filesystem;

namespace {

// Pad bits as the game module sets them.
constexpr uint32_t up = 0x01, down = 0x02, right = 0x04, left = 0x08, a = 0x10, b = 0x20, c = 0x40, start = 0x80;

// The two bytes the game reads from port 1, with TH high and with TH low: a
// pressed button reads as 0.
struct PortBytes {
    // The defaulted comparison lets EXPECT_EQ check both bytes at once, and gtest finds PrintTo
    // through argument-dependent lookup, so a mismatch is printed as two hex values rather than as
    // raw object bytes.
    int high, low;
    bool operator==(const PortBytes&) const = default;
    friend void PrintTo(const PortBytes& p, std::ostream* os) { *os << std::hex << "TH high 0x" << p.high << ", low 0x" << p.low; }
};

// Reads through pad_read as the game does, once per TH level. The level the running game had
// selected is put back afterwards, because this is called in the middle of a run and the game's
// own next read depends on it.
PortBytes read_port()
{
    uint32_t th = globals->io.th_state;
    globals->io.th_state = 0x40;
    int high = pad_read();
    globals->io.th_state = 0;
    int low = pad_read();
    globals->io.th_state = th;
    return {high, low};
}

PortBytes port_of(uint32_t pad)
{
    // Start from the bytes with nothing pressed and clear one bit per pressed button. Up and down
    // show in both bytes, left, right, b and c only with TH high, a and start only with TH low.
    // For left and b together, high is 0x7F less 0x04 and 0x10, which is 0x6B, and low stays 0x33.
    int high = 0x7F, low = 0x33;
    if (pad & up) high &= ~0x01, low &= ~0x01;
    if (pad & down) high &= ~0x02, low &= ~0x02;
    if (pad & left) high &= ~0x04;
    if (pad & right) high &= ~0x08;
    if (pad & b) high &= ~0x10;
    if (pad & c) high &= ~0x20;
    if (pad & a) low &= ~0x10;
    if (pad & start) low &= ~0x20;
    return {high, low};
}

void push_key(SDL_Keycode key, bool pressed)
{
    SDL_Event e{};
    e.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    SDL_PushEvent(&e);
}

// Press and release are queued back to back, so this suits keys that act on the press itself. A
// key that must stay down across several timer messages needs push_key, with the release in a
// later step.
void push_tap(SDL_Keycode key)
{
    push_key(key, true);
    push_key(key, false);
}

void push_focus(bool gained)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
}

void push_drop(const std::string& path)
{
    SDL_Event e{};
    e.type = SDL_DROPFILE;
    e.drop.file = SDL_strdup(path.c_str());   // the backend frees it, as SDL's own drops
    SDL_PushEvent(&e);
}

// Steps of a run, each at a count of timer messages (which keep coming while
// the game is paused, when no tick is dispatched).
struct Step {
    // The lowest count of timer messages at which the step may run. Steps must be listed in rising
    // order, since only the front one is tested: a smaller count placed behind a larger one waits
    // for it.
    int at;
    std::function<void()> act;
};

// Progress of one run. timer_messages drives the steps and goes on during a pause, while ticks
// counts only the game's own ticks, so comparing ticks between two steps shows whether the game
// moved.
struct Script {
    std::vector<Step> steps;
    size_t next = 0;
    int timer_messages = 0;
    int ticks = 0;
};
// The observers are plain functions with no context argument, so they reach the current script
// through this pointer. It refers to a local of play() and must be set before the observers are
// installed.
Script* run_now = nullptr;

constexpr int give_up_after = 600;   // timer messages: about 40 s

void on_message(DevWindow window, uint32_t message, uintptr_t, intptr_t)
{
    Script& r = *run_now;
    if (message != dev_msg_timer) return;
    // The count goes up before the steps are looked at, so a step at 1 runs on the first timer
    // message. The loop runs every step that is due, and next moves on before the step is called,
    // so a message dispatched from inside a step cannot start that same step again.
    r.timer_messages++;
    while (r.next < r.steps.size() && r.steps[r.next].at <= r.timer_messages) r.steps[r.next++].act();
    // The count rises by one at a time, so equality holds once per run: one failure and one close
    // message. Closing the window is what lets app_main return when a script is stuck.
    if (r.timer_messages == give_up_after) {
        ADD_FAILURE() << "the run ran out of time at step " << r.next;
        dev_post_message(window, dev_msg_close, 0, 0);
    }
}

void on_event(const AppEvent* e)
{
    if (e->type == event_tick) run_now->ticks++;
}

class Interactive : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run side by side apart. Tests within one
        // process share the path, which is why it is emptied before use.
        folder = fs::temp_directory_path() / ("vorne-interactive-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "run");
        // The XDG base directory rules want the runtime directory open to its owner alone, so the
        // default permissions are replaced by 0700.
        fs::permissions(folder / "run", fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
        dev_set_registry_root((folder / "registry").string());
        dev_windows_clear();
        dev_queue_clear();
        dev_timers_clear();
        dev_keys_clear();
        dev_messages_clear();
        dev_resources_clear();
        register_embedded_cart();
        // screen() and the pixel loops of the pause test count on exactly this size, with 320
        // pixels to a row.
        dev_set_screen_size(320, 240);
        dev_set_display_library_present(true);
    }
    void TearDown() override
    {
        dev_set_registry_root("");
        dev_resources_clear();
        fs::remove_all(folder);
    }

    // Plays the built-in game in a window until the last step closes it.
    void play(std::vector<Step> steps, const Settings& settings = settings_defaults())
    {
        Script r;
        r.steps = std::move(steps);
        // The closing step comes one timer message after the last one given, so a script ending at
        // 33 closes at 34. An empty script closes at 1. The message is posted, not handled inside
        // the step.
        r.steps.push_back({r.steps.empty() ? 1 : r.steps.back().at + 1, [] {
                               dev_post_message(app->host_display->window, dev_msg_close, 0, 0);
                           }});
        run_now = &r;
        DevSdlConfig config;
        settings_bind(settings, &config);
        // Set after settings_bind, so the window has this scale whatever the settings put into the
        // config.
        config.scale = 1;
        std::string error;
        ASSERT_TRUE(dev_sdl_start(config, &error)) << error;
        // Messages are kept for the test instead of waiting in a box for a click.
        dev_set_message_show([](const DevMessage&) {});
        // The observers go in before app_main, which returns only when the window has closed, so
        // the whole script runs inside that call. They come out again before the backend is shut
        // down and before run_now is cleared, because both of them follow that pointer without
        // testing it.
        dev_set_message_observer(on_message);
        set_event_observer(on_event);
        app_main(nullptr, dev_show_normal);
        set_event_observer(nullptr);
        dev_set_message_observer(nullptr);
        dev_sdl_finish();
        run_now = nullptr;
        // The size includes the closing step, so a window that went away early, or a run that hit
        // the time limit, fails here even if every step that did run passed.
        EXPECT_EQ(r.next, r.steps.size()) << "the window closed before the last step";
    }

    fs::path folder;
};

// A virtual controller at a device index of SDL's list; its instance id.
SDL_JoystickID attach_controller()
{
    // The attach call returns a device index, which shifts when another controller goes. The
    // instance id stays with the controller, so that is what the tests keep.
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
    // An ASSERT macro returns without a value and cannot be used in a function that returns one,
    // so failure is reported here and passed on as -1.
    EXPECT_GE(index, 0) << SDL_GetError();
    return index < 0 ? -1 : SDL_JoystickGetDeviceInstanceID(index);
}

void detach_controller(SDL_JoystickID id)
{
    // Detaching takes a device index, so the id is looked up in the list as it stands now. An id
    // that is no longer listed does nothing and reports nothing.
    for (int i = 0; i < SDL_NumJoysticks(); i++) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id) {
            EXPECT_EQ(SDL_JoystickDetachVirtual(i), 0) << SDL_GetError();
        }
    }
}

// The virtual controller's buttons follow SDL's own numbering, as the default
// mapping of a virtual controller does.
void set_button(SDL_JoystickID id, SDL_GameControllerButton button, bool pressed)
{
    // SDL finds a joystick by instance id only once it has been opened. The backend must therefore
    // have handled the attach event first, which is why scripts attach in one step and press
    // buttons in a later one.
    SDL_Joystick* joystick = SDL_JoystickFromInstanceID(id);
    ASSERT_NE(joystick, nullptr);
    // The new state is only stored here. SDL turns it into events at its next joystick update, so
    // its effect has to be checked in a later step.
    SDL_JoystickSetVirtualButton(joystick, button, pressed ? 1 : 0);
}

void set_axis(SDL_JoystickID id, SDL_GameControllerAxis axis, int value)
{
    SDL_Joystick* joystick = SDL_JoystickFromInstanceID(id);
    ASSERT_NE(joystick, nullptr);
    // SDL axes run from -32768 to 32767, and value must fit that range for the cast to keep it.
    SDL_JoystickSetVirtualAxis(joystick, axis, Sint16(value));
}

void expect_pad(uint32_t pad, const char* when)
{
    // Checks both ends of the path: the pad word the host input produced, and the port bytes the
    // game would read from it.
    EXPECT_EQ(globals->pad_state, pad) << when;
    EXPECT_EQ(read_port(), port_of(pad)) << when;
}

TEST_F(Interactive, ControllersComeAndGoWhileTheGamePlays)
{
    // The ids are known only once the attach steps have run, so the steps share these locals by
    // reference. That is sound because play() returns after the last step.
    SDL_JoystickID first = -1, second = -1;
    play({
        {4, [] { expect_pad(0, "before any controller"); }},
        {5, [&] { first = attach_controller(); }},
        {8, [&] {
             EXPECT_EQ(controllers_active(), first);
             set_axis(first, SDL_CONTROLLER_AXIS_LEFTX, -20000);   // 61% left
             set_button(first, SDL_CONTROLLER_BUTTON_A, true);      // the lower face button
         }},
        {11, [&] {
             expect_pad(left | b, "stick left, lower button");
             // Inside the dead zone (27%) the stick is at rest; beyond it (37%) it counts.
             set_axis(first, SDL_CONTROLLER_AXIS_LEFTX, -9000);
             // Positive Y is down in SDL, so 12000 of 32768 gives down, while the X axis at -9000
             // no longer gives left.
             set_axis(first, SDL_CONTROLLER_AXIS_LEFTY, 12000);
             set_button(first, SDL_CONTROLLER_BUTTON_A, false);
             // The face buttons map by place: X gives a, A gives b and B gives c.
             set_button(first, SDL_CONTROLLER_BUTTON_X, true);
             set_button(first, SDL_CONTROLLER_BUTTON_B, true);
             set_button(first, SDL_CONTROLLER_BUTTON_START, true);
             set_button(first, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
         }},
        {14, [&] {
             // In port bytes this is 0x55 with TH high (0x7F less 0x02, 0x08 and 0x20) and 0x01
             // with TH low (0x33 less 0x02, 0x10 and 0x20).
             expect_pad(down | right | a | c | start, "stick down, d-pad right, three buttons");
             // The keyboard holds Right as well; unplugging the controller while
             // everything is held lets go of its buttons only.
             push_key(SDLK_RIGHT, true);
             detach_controller(first);
         }},
        {17, [&] {
             EXPECT_EQ(controllers_active(), -1);
             expect_pad(right, "unplugged, the keyboard's Right still down");
             push_key(SDLK_RIGHT, false);
         }},
        {20, [&] {
             expect_pad(0, "nothing stuck");
             second = attach_controller();
         }},
        {23, [&] {
             // SDL gives every attached controller a fresh instance id, so the second one must be
             // picked up as a new device and not taken for the first.
             EXPECT_NE(second, first);
             EXPECT_EQ(controllers_active(), second);
             set_button(second, SDL_CONTROLLER_BUTTON_DPAD_UP, true);
             set_button(second, SDL_CONTROLLER_BUTTON_B, true);
         }},
        {26, [&] {
             expect_pad(up | c, "the second controller plays");
             set_button(second, SDL_CONTROLLER_BUTTON_DPAD_UP, false);
             set_button(second, SDL_CONTROLLER_BUTTON_B, false);
             set_button(second, SDL_CONTROLLER_BUTTON_BACK, true);   // pause
         }},
        {29, [&] {
             // Back is still held at this point: it pauses the game but puts no bit into the pad
             // word.
             expect_pad(0, "released");
             EXPECT_EQ(globals->paused, 1);
             // The pause flips on the press, so Back has to be let go for a moment before the
             // press in the next step can end it.
             set_button(second, SDL_CONTROLLER_BUTTON_BACK, false);
         }},
        {30, [&] { set_button(second, SDL_CONTROLLER_BUTTON_BACK, true); }},
        {33, [&] {
             EXPECT_EQ(globals->paused, 0);
             detach_controller(second);
         }},
    });
}

// A picture of the device screen, to tell whether anything was drawn.
std::vector<uint16_t> screen()
{
    // The pixels are copied, so a picture kept by a test stays as it was when the device draws
    // over its screen.
    const uint16_t* p = dev_screen_pixels();
    return std::vector<uint16_t>(p, p + 320 * 240);
}

TEST_F(Interactive, PKeyPausesUntilPressedAgainAndTheFocusDoesNotEndIt)
{
    int ticks_paused = 0;
    std::vector<uint16_t> paused_picture;
    play({
        {10, [] {
             // Checked while the game plays, so that the 0 expected during the pause means a
             // change and not sound that never started.
             EXPECT_EQ(app->audio->shared->feeding, 1);
             push_tap(SDLK_p);
         }},
        {13, [&] {
             EXPECT_EQ(globals->paused, 1);
             EXPECT_EQ(app->audio->shared->feeding, 0);
             ticks_paused = run_now->ticks;
             paused_picture = screen();
             // The word stands in a black box in the middle: only black and white
             // there, and white enough for six letters.
             int white = 0, other = 0;
             // The area is 76 by 20 pixels, 1520 in all. More than 288 of them must be white, and
             // a single pixel of another colour means the game's picture shows through the box.
             for (int y = 110; y < 130; y++) {
                 for (int x = 122; x < 198; x++) {
                     uint16_t p = paused_picture[size_t(y * 320 + x)];
                     white += p == 0xFFFF;
                     other += p != 0xFFFF && p != 0x0000;
                 }
             }
             EXPECT_EQ(other, 0);
             EXPECT_GT(white, 6 * 12 * 4);
             push_focus(false);
         }},
        {16, [] {
             EXPECT_EQ(app->host_display->active, 0);
             push_focus(true);
         }},
        {19, [&] {
             EXPECT_EQ(app->host_display->active, 1);
             EXPECT_EQ(globals->paused, 1) << "the focus came back and ended the pause";
             EXPECT_EQ(app->audio->shared->feeding, 0);
             EXPECT_EQ(run_now->ticks, ticks_paused) << "ticks ran while paused";
             EXPECT_EQ(screen(), paused_picture);
             push_tap(SDLK_p);
         }},
        {25, [&] {
             EXPECT_EQ(globals->paused, 0);
             EXPECT_EQ(app->audio->shared->feeding, 1);
             // Six timer messages after the key, at least three new ticks must have run, so one
             // stray tick is not enough to pass for a resumed game.
             EXPECT_GT(run_now->ticks, ticks_paused + 2);
             EXPECT_NE(screen(), paused_picture);
         }},
    });
}

// A settings file moves the state keys: the new keys save, choose the slot,
// fast-forward and rewind, a controller button loads, and the default keys they
// left do nothing at all.
TEST_F(Interactive, StateKeysMovedByTheSettingsFileActAndTheirOldKeysDoNot)
{
    const char* data_home = std::getenv("XDG_DATA_HOME");
    // Copied at once, because the setenv below may invalidate the text getenv pointed to.
    // Afterwards data_home only tells whether the variable was set at all.
    std::string kept_data_home = data_home ? data_home : "";
    setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    std::string ini = (folder / "vorne.ini").string();
    // The stream is a temporary that is destroyed at the end of this statement, so the file is
    // flushed and closed before settings_read opens it.
    std::ofstream(ini) << "[keyboard]\nsave_state = F9\nnext_slot = Keypad +\nfast_forward = F\nrewind = r\n"
                          "[controller]\nload_state = y\n";
    Settings settings = settings_defaults();
    std::vector<std::string> warnings;
    settings_read(ini, &settings, &warnings);
    ASSERT_TRUE(warnings.empty()) << warnings[0];
    // A known starting point for the checks below: slot 0 is current, so one press of the moved
    // key must lead to slot 1, and any overlay text must come from this run.
    slot_set(0);
    overlay_clear();
    SDL_JoystickID pad = -1;
    play({
        {10, [] {
             EXPECT_EQ(app->audio->shared->feeding, 1);
             push_tap(SDLK_p);
         }},
        // While paused no tick polls the keys (which would drop a key's message
        // of its own): whatever F5 and F7 still did would happen now.
        {13, [] {
             EXPECT_EQ(globals->paused, 1);
             push_tap(SDLK_F5);
             push_tap(SDLK_F7);
         }},
        {16, [] {
             EXPECT_FALSE(fs::exists(slot_path(0))) << "F5 still saves";
             EXPECT_EQ(slot_current(), 0) << "F7 still chooses the slot";
             EXPECT_EQ(overlay_current(), "");
             push_tap(SDLK_p);
         }},
        {19, [] {
             EXPECT_EQ(globals->paused, 0);
             push_tap(SDLK_KP_PLUS);
         }},
        {22, [] {
             EXPECT_EQ(slot_current(), 1);
             EXPECT_EQ(overlay_current(), "Slot 1");
             push_tap(SDLK_F9);
         }},
        {25, [] {
             EXPECT_TRUE(fs::exists(slot_path(1)));
             EXPECT_EQ(overlay_current(), "Saved to slot 1");
             // Tab is held rather than tapped, since fast-forward and rewind are looked at while
             // their key is down. Each key is let go before the next one is tried, so that two
             // never overlap.
             push_key(SDLK_TAB, true);
         }},
        {28, [] {
             EXPECT_EQ(hot_keys_last_steps(), 1);
             EXPECT_EQ(app->audio->shared->feeding, 1) << "Tab still fast-forwards";
             push_key(SDLK_TAB, false);
             push_key(SDLK_f, true);
         }},
        {31, [] {
             // Normal play gives 1 here too, so this line only rules out a rewind or a standstill.
             // The audio no longer being fed is what shows the fast-forward.
             EXPECT_GE(hot_keys_last_steps(), 1);
             EXPECT_EQ(app->audio->shared->feeding, 0) << "F does not fast-forward";
             push_key(SDLK_f, false);
             push_key(SDLK_BACKSPACE, true);
         }},
        {34, [] {
             EXPECT_EQ(hot_keys_last_steps(), 1) << "Backspace still rewinds";
             EXPECT_EQ(app->audio->shared->feeding, 1);
             push_key(SDLK_BACKSPACE, false);
             push_key(SDLK_r, true);
         }},
        {37, [&] {
             EXPECT_EQ(hot_keys_last_steps(), -1) << "R does not rewind";
             push_key(SDLK_r, false);
             pad = attach_controller();
         }},
        {40, [&] {
             // With R released the game steps forward again, so the load below starts from normal
             // play.
             EXPECT_EQ(hot_keys_last_steps(), 1);
             EXPECT_EQ(controllers_active(), pad);
             set_button(pad, SDL_CONTROLLER_BUTTON_Y, true);
         }},
        {43, [&] {
             // Slot 1 is still the current one and was filled by F9 earlier in this run, so the
             // controller button has a state to load.
             EXPECT_EQ(overlay_current(), "Loaded slot 1");
             set_button(pad, SDL_CONTROLLER_BUTTON_Y, false);
             detach_controller(pad);
         }},
    }, settings);
    overlay_clear();
    // A variable that was not set is removed again rather than left empty, because the two are
    // different states of the environment.
    if (data_home) setenv("XDG_DATA_HOME", kept_data_home.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
}

// A tiny cartridge: its reset vector leads to a branch to itself at 0x200.
std::vector<uint8_t> looping_image(const std::string& name)
{
    std::vector<uint8_t> image(0x400, 0);
    // Two big-endian longs that the 68000 fetches at reset: the stack pointer 0x00FFFE00, then the
    // start address 0x00000200.
    const uint8_t vectors[8] = {0x00, 0xFF, 0xFE, 0x00, 0x00, 0x00, 0x02, 0x00};
    std::copy(vectors, vectors + 8, image.begin());
    // Blanks the title fields of the cartridge header. The name goes in at 0x150 and may be at
    // most 48 bytes long to stay inside the blanked range. The caption checked later shows it
    // without the trailing blanks.
    std::fill(image.begin() + 0x120, image.begin() + 0x180, ' ');
    std::copy(name.begin(), name.end(), image.begin() + 0x150);
    image[0x200] = 0x60;   // BRA.S *
    // The displacement 0xFE is -2 and counts from the word after the opcode, so 0x202 - 2 leads
    // back to 0x200.
    image[0x201] = 0xFE;
    return image;
}

TEST_F(Interactive, ADroppedImagePlaysAndOneThatCannotShowsWhyAndTheGameGoesOn)
{
    fs::create_directories(folder / "a folder.bin");
    std::ofstream(folder / "empty.bin", std::ios::binary).close();
    {
        // One byte over the limit: 524289 against 524288. The enclosing block closes the stream,
        // so the whole file is on disk before it is dropped.
        std::ofstream big(folder / "big.bin", std::ios::binary);
        big << std::string(512 * 1024 + 1, '\0');
    }
    {
        std::vector<uint8_t> image = looping_image("DROPPED GAME");
        std::ofstream good(folder / "good.bin", std::ios::binary);
        good.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    }
    struct Refused {
        const char* file;
        const char* reason;
    };
    const Refused refused[] = {
        {"a folder.bin", "is not a file"},
        {"empty.bin", "is empty"},
        {"big.bin", "larger than the 524288 bytes"},
    };
    Globals* running = nullptr;
    std::vector<uint8_t> running_image;
    int ticks_before = 0;
    std::vector<Step> steps;
    steps.push_back({5, [&] {
                         // Taken inside a step because the machine to compare with is the one
                         // app_main has set up. The image is copied so that later checks can
                         // compare contents and not merely addresses.
                         running = globals;
                         const auto* rom = reinterpret_cast<const uint8_t*>(globals->cpu.cart_rom);
                         running_image.assign(rom, rom + globals->cart_size);
                         EXPECT_EQ(dev_window_caption(app->host_display->window), "VORNE - TOVA STARFALL");
                     }});
    int at = 6;
    for (const Refused& r : refused) {
        // r is copied into the lambda because the steps run after this loop is over. The variables
        // taken by reference belong to the test body and outlive the run.
        steps.push_back({at, [&, r] {
                             dev_messages_clear();
                             ticks_before = run_now->ticks;
                             push_drop((folder / r.file).string());
                         }});
        steps.push_back({at + 4, [&, r] {
                             // A fatal check leaves only this lambda, which is enough to keep the
                             // next line from indexing an empty list.
                             ASSERT_EQ(dev_messages().size(), 1u);
                             const DevMessage& m = dev_messages()[0];
                             EXPECT_EQ(m.caption, "VORNE");
                             EXPECT_NE(m.text.find((folder / r.file).string()), std::string::npos) << m.text;
                             EXPECT_NE(m.text.find(r.reason), std::string::npos) << m.text;
                             EXPECT_EQ(m.text.find('\n'), std::string::npos);
                             // The same machine on the same image, still ticking.
                             EXPECT_EQ(globals, running);
                             const auto* rom = reinterpret_cast<const uint8_t*>(globals->cpu.cart_rom);
                             EXPECT_TRUE(std::equal(running_image.begin(), running_image.end(), rom));
                             EXPECT_GT(run_now->ticks, ticks_before + 1);
                             EXPECT_EQ(dev_window_caption(app->host_display->window), "VORNE - TOVA STARFALL");
                         }});
        // Each file takes five counts: dropped at 6, 11 and 16, checked at 10, 15 and 20. The good
        // image then follows at 21 and is checked at 25.
        at += 5;
    }
    fs::path saved = folder / "registry/Software/Kestrine/TOVA/Preferences/DATA";
    steps.push_back({at, [&] {
                         // The file must be absent now, so that finding it in the next step proves
                         // it was written when the drop replaced the running game.
                         EXPECT_FALSE(fs::exists(saved));
                         dev_messages_clear();
                         ticks_before = run_now->ticks;
                         push_drop((folder / "good.bin").string());
                     }});
    steps.push_back({at + 4, [&] {
                         EXPECT_TRUE(dev_messages().empty());
                         EXPECT_TRUE(fs::exists(saved)) << "the preferences were not saved in between";
                         EXPECT_EQ(dev_window_caption(app->host_display->window), "VORNE - DROPPED GAME");
                         // The 68000 runs the new image's loop.
                         const auto* rom = reinterpret_cast<const uint8_t*>(globals->cpu.cart_rom);
                         // The machine keeps its program counter as a host pointer, so the
                         // cartridge address is its distance from the start of the image. Within
                         // the loop it stands either at the branch or just past its one word.
                         ptrdiff_t pc = reinterpret_cast<const uint8_t*>(globals->cpu.pc) - rom;
                         EXPECT_TRUE(pc == 0x200 || pc == 0x202) << pc;
                         EXPECT_EQ(globals->preferences_block[4], 1);   // started again
                         EXPECT_GT(run_now->ticks, ticks_before + 1);
                         EXPECT_EQ(app->audio->shared->feeding, 1);
                     }});
    play(steps);
}

}  // namespace
