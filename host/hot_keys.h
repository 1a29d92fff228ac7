#pragma once
// The desktop's keys around the game's ticks: save slots on F5 to F8,
// fast-forward while Tab is held, rewind while Backspace is held. A window's
// keys are the settings' bindings; a headless run's are these device keys.
#include "host/settings.h"

struct AppEvent;

constexpr int fast_forward_most_steps = 8;   // steps in one tick at most: 8 times real time

// A save slot's command (action_save_state to action_previous_slot), from a
// bound key or button; true when it was one of them and has been acted on.
bool hot_keys_command(SettingsAction action);
// A device key went down (F5 to F8 of a headless run's script); true when it
// was one of these keys and has been acted on.
bool hot_keys_key_down(int code);
// Runs a timer tick: the game's tick once, several times while fast-forwarding
// (as many as fit in the tick's time, up to fast_forward_most_steps), or one step
// back while rewinding; then the message over the picture, if one is showing.
void hot_keys_tick(AppEvent* tick);
// Steps run by the last tick: 0 while paused, negative when it went back.
int hot_keys_last_steps();
