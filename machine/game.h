#pragma once
// The game module: the framework's events in, the machine's frames out, the
// pause state, and the host keys and stylus turned into the pad's buttons.
#include <cstdint>
#include "host/input.h"
#include "machine/globals.h"

struct AppEvent;

int game_event(AppEvent* event);       // performs event types 0..4 and returns 1; 0 for any other type
void game_tick();                      // polls the keys, then one step unless paused
void game_step(uint32_t keys);         // pad from keys and stylus, four frames, present
void game_key(int code);               // code 9 toggles the pause
void game_start_ticks();               // starts the tick timer of the schedule in use
const char* game_product_name();       // "TOVA": data-file folder and registry key
uint8_t* game_prefs_block();
uint32_t game_prefs_size();
int game_keeps_surface();              // 1: the surface ignores window size changes

constexpr int prefs_started = 4;       // the byte of preferences_block set once the start event ran
constexpr int game_key_pause = 9;

// How the ticks meet the console's frames. The handheld's schedule, the default:
// a tick every 66 ms runs four frames and shows the first, which is as fast as the
// handheld could draw. Smooth, for a desktop: a tick is one frame, 60 a second on
// the steady clock, and every frame is shown, with the keys read before each.
// Both run the same frame step, so the machine goes through the same frames.
enum class GameSchedule { handheld, smooth };
struct ScheduleShape {
    int frames_per_tick;
    int32_t tick_rate;           // ticks per 10 seconds
    bool steady;                 // on the steady clock rather than a whole-millisecond period
    int32_t audio_buffer_frames; // smaller buffers let a frame's sound out sooner
};
constexpr ScheduleShape schedule_shape(GameSchedule schedule)
{
    return schedule == GameSchedule::smooth ? ScheduleShape{1, 600, true, 128} : ScheduleShape{4, 150, false, 2048};
}
// Chosen once before the framework starts; the handheld's unless said otherwise.
void game_set_schedule(GameSchedule schedule);
GameSchedule game_schedule();
constexpr int frames_per_tick = schedule_shape(GameSchedule::handheld).frames_per_tick;

// Host key bits (as the key poll returns them) onto pad bits.
struct PadMapping {
    uint32_t host_bit;
    uint32_t pad_bit;
};
constexpr PadMapping pad_mapping[] = {
    {host_key_up, 0x01},        // Up
    {host_key_down, 0x02},      // Down
    {host_key_left, 0x08},      // Left
    {host_key_right, 0x04},     // Right
    {host_key_return, 0x20},    // B
    {host_key_space, 0x40},     // C
    {host_key_shift, 0x10},     // A; a touch in the lower half too
    {host_key_control, 0x80},   // Start; a touch in the upper half too
};
// The host keys that give a pad: the mapping backwards, for steps played again.
constexpr uint32_t host_keys_for_pad(uint32_t pad)
{
    uint32_t keys = 0;
    for (const PadMapping& m : pad_mapping)
        if (pad & m.pad_bit) keys |= m.host_bit;
    return keys;
}
constexpr uint32_t touch_lower_half = host_key_shift;
constexpr uint32_t touch_upper_half = host_key_control;

// One tick's work over a set of services; game_tick uses the real ones, the tests
// a recording set. Only the first frame of a tick is drawn: in the handheld's
// schedule the display shows one frame in four, in the smooth one every frame.
template <class Hooks>
void step_game(Globals* g, uint32_t keys, int frames = frames_per_tick)
{
    int16_t x = 0, y = 0;
    uint8_t down = 0;
    Hooks::read_stylus(&x, &y, &down);
    if (down) keys |= y < (g->surface_height >> 1) ? touch_upper_half : touch_lower_half;

    uint32_t pad = 0;
    for (const PadMapping& m : pad_mapping)
        if (keys & m.host_bit) pad |= m.pad_bit;
    g->pad_state = pad;

    for (int frame = 0; frame < frames; frame++) Hooks::emu_run_frame(frame == 0 ? 1 : 0);
    Hooks::present();
}

template <class Hooks>
void tick_game(Globals* g, int frames = frames_per_tick)
{
    // The keys are polled while paused too, so presses made then do not linger.
    uint32_t keys = Hooks::poll_keys();
    if (g->paused) return;
    step_game<Hooks>(g, keys, frames);
}
