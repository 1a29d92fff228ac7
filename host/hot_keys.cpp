// The desktop's keys around the game's ticks: save slots on F5 to F8,
// fast-forward while Tab is held, rewind while Backspace is held.
#include "host/hot_keys.h"
#include <chrono>
#include <string>
#include "host/app.h"
#include "host/audio.h"
#include "host/device/device.h"
#include "host/display.h"
#include "host/events.h"
#include "host/input.h"
#include "host/overlay.h"
#include "host/resampler.h"
#include "host/save_slots.h"
#include "machine/game.h"
#include "machine/globals.h"
#include "machine/scheduler.h"

namespace {

bool muted = false;
int last_steps = 0;

// A step taken again from the history plays the pad it had then, and no touch.
struct ReplayHooks {
    static uint32_t poll_keys() { return 0; }
    static void read_stylus(int16_t* x, int16_t* y, uint8_t* down)
    {
        *x = 0;
        *y = 0;
        *down = 0;
    }
    static void emu_run_frame(uint32_t draw) { ::emu_run_frame(draw); }
    static void present() { GfxPresentScreen(); }
};

// A step on the way back to the one shown: played, but neither drawn nor shown.
struct QuietReplayHooks : ReplayHooks {
    static void emu_run_frame(uint32_t) { ::emu_run_frame(0); }
    static void present() {}
};

bool machine_running()
{
    const Globals* g = globals;
    return g && g->preferences_block[prefs_started] && g->cpu.cart_rom && g->Vram && g->cpu_tables.table_built;
}

// The sound of a fast or backward run is not worth hearing: the stream stops
// being fed, as it does when the window loses the focus, and what the machine
// made meanwhile is dropped, so the sound comes back with the game's present.
// So is what the converter still held from before the key: played first, it
// would meet the present in mid-wave.
void set_muted(bool on)
{
    Globals* g = globals;
    if (g->audio_stream == -1) return;
    if (on) {
        // Again on every tick: the window coming back into focus starts the stream.
        audio_stop(g->audio_stream);
    } else if (muted) {
        sound_rings_drop(g->sound);
        resampler_forget();
        if (app->host_display && app->host_display->active) audio_start(g->audio_stream);
    }
    muted = on;
}

int frames_per_step()
{
    return schedule_shape(game_schedule()).frames_per_tick;
}

bool held(int key)
{
    // Down now, or pressed and let go since the last tick: a tap counts too.
    return dev_async_key_state(key) != 0;
}

std::string slot_line(const char* before, int slot)
{
    return before + std::to_string(slot);
}

}

bool hot_keys_command(SettingsAction action)
{
    if (!machine_running()) return false;
    switch (action) {
    case action_save_state:
        overlay_message(slot_save());
        return true;
    case action_load_state:
        overlay_message(slot_load());
        return true;
    case action_next_slot:
    case action_previous_slot:
        slot_choose(action == action_previous_slot ? -1 : 1);
        overlay_message(slot_line("Slot ", slot_current()));
        return true;
    default:
        return false;
    }
}

bool hot_keys_key_down(int code)
{
    // The keys a headless run's script names: the settings' defaults, as a run
    // that reads no settings file has them.
    switch (code) {
    case dev_key_f5: return hot_keys_command(action_save_state);
    case dev_key_f8: return hot_keys_command(action_load_state);
    case dev_key_f7: return hot_keys_command(action_next_slot);
    case dev_key_f6: return hot_keys_command(action_previous_slot);
    default: return false;
    }
}

void hot_keys_tick(AppEvent* tick)
{
    last_steps = 0;
    Globals* g = globals;
    if (!machine_running() || g->paused) {
        dispatch_event(tick);
        return;
    }
    bool back = held(dev_key_backspace);
    bool fast = held(dev_key_tab);
    set_muted(back || fast);
    if (back) {
        // The keys are read all the same, so that presses made meanwhile do not linger.
        (void)poll_keys();
        uint32_t pad = 0;
        if (rewind_starved() && overlay_current().empty()) overlay_message("No rewind: out of memory");
        auto replay = [](uint32_t step_pad) {
            step_game<QuietReplayHooks>(globals, host_keys_for_pad(step_pad), frames_per_step());
        };
        if (rewind_back(&pad, replay)) {
            step_game<ReplayHooks>(g, host_keys_for_pad(pad), frames_per_step());
            last_steps = -1;
        }
        overlay_refresh();
        return;
    }
    // As many steps as the tick's time holds, for the virtual clock of a headless
    // run all of them, so that such a run does not depend on the computer's speed.
    using Clock = std::chrono::steady_clock;
    Clock::time_point start = Clock::now();
    auto budget = std::chrono::milliseconds(app->tick_rate > 0 ? 10000 / app->tick_rate : 66);
    int most = fast ? fast_forward_most_steps : 1;
    for (int step = 0; step < most; step++) {
        rewind_push(frames_per_step());
        dispatch_event(tick);
        rewind_note_pad(g->pad_state);
        last_steps++;
        if (!dev_headless_virtual_clock() && Clock::now() - start >= budget) break;
    }
    overlay_refresh();
}

int hot_keys_last_steps()
{
    return last_steps;
}
