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
const char* game_product_name();       // "TOVA": data-file folder and registry key
uint8_t* game_prefs_block();
uint32_t game_prefs_size();
int game_keeps_surface();              // 1: the surface ignores window size changes

constexpr int prefs_started = 4;       // the byte of preferences_block set once the start event ran
constexpr int game_key_pause = 9;
constexpr int frames_per_tick = 4;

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
constexpr uint32_t touch_lower_half = host_key_shift;
constexpr uint32_t touch_upper_half = host_key_control;

// One tick's work over a set of services; game_tick uses the real ones, the tests
// a recording set.
template <class Hooks>
void step_game(Globals* g, uint32_t keys)
{
    int16_t x = 0, y = 0;
    uint8_t down = 0;
    Hooks::read_stylus(&x, &y, &down);
    if (down) keys |= y < (g->surface_height >> 1) ? touch_upper_half : touch_lower_half;

    uint32_t pad = 0;
    for (const PadMapping& m : pad_mapping)
        if (keys & m.host_bit) pad |= m.pad_bit;
    g->pad_state = pad;

    // Only the first frame of the tick is drawn; the display shows one in four.
    for (int frame = 0; frame < frames_per_tick; frame++) Hooks::emu_run_frame(frame == 0 ? 1 : 0);
    Hooks::present();
}

template <class Hooks>
void tick_game(Globals* g)
{
    // The keys are polled while paused too, so presses made then do not linger.
    uint32_t keys = Hooks::poll_keys();
    if (g->paused) return;
    step_game<Hooks>(g, keys);
}
