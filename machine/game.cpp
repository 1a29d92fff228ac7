/*
 * Turns framework events into work on the one machine: start and quit run its life cycle, a tick
 * polls the keys and steps it, and a key event toggles the pause or asks to quit. The chosen
 * schedule is shared by the tick, the timer and the audio buffer size, so it is picked before the
 * ticks start.
 */
#include "host/audio.h"
#include "host/display.h"
#include "host/events.h"
#include "host/input.h"
#include "machine/game.h"
#include "machine/scheduler.h"

namespace {

GameSchedule schedule = GameSchedule::handheld;

// Forwarders that let the step templates reach the real services; the leading :: keeps each one
// from calling itself.
struct MachineHooks {
    static uint32_t poll_keys() { return ::poll_keys(); }
    static void read_stylus(int16_t* x, int16_t* y, uint8_t* down) { ::read_stylus(x, y, down); }
    static void emu_run_frame(uint32_t draw) { ::emu_run_frame(draw); }
    static void present() { GfxPresentScreen(); }
};

// Reaches game_event later, from the message loop, after the current message.
void post_quit()
{
    AppEvent quit{};
    quit.type = event_quit;
    queue_event(quit);
}

}

int game_event(AppEvent* event)
{
    switch (event->type) {
    case event_tick:
        game_tick();
        return 1;
    case event_start:
        if (!game_start()) post_quit();
        globals->preferences_block[prefs_started] = 1;
        return 1;
    case event_quit:
        game_shutdown();
        return 1;
    case event_stylus:
        return 1;
    case event_key: {
        int code = event->key & 0xFF;
        // Code 8 is the release of left Control, code 26 a key of its own.
        if (code == 8 || code == 26)
            post_quit();
        else
            game_key(code);
        return 1;
    }
    default:
        return 0;
    }
}

void game_tick()
{
    // The handheld's shape runs 4 frames here and the smooth one 1; a paused machine runs none,
    // though its keys are still polled.
    tick_game<MachineHooks>(globals, schedule_shape(schedule).frames_per_tick);
}

void game_step(uint32_t keys)
{
    step_game<MachineHooks>(globals, keys, schedule_shape(schedule).frames_per_tick);
}

void game_set_schedule(GameSchedule chosen)
{
    schedule = chosen;
    audio_set_buffer_frames(schedule_shape(chosen).audio_buffer_frames);
}

GameSchedule game_schedule()
{
    return schedule;
}

void game_start_ticks()
{
    ScheduleShape shape = schedule_shape(schedule);
    if (shape.steady)
        timer_start_steady(shape.tick_rate);
    else
        timer_start(shape.tick_rate);
}

void game_key(int code)
{
    if (code == game_key_pause) globals->paused = uint8_t(1 - globals->paused);
}

const char* game_product_name()
{
    return "TOVA";
}

uint8_t* game_prefs_block()
{
    // Null until game_init has made the record, and again after game_release.
    return globals ? globals->preferences_block : nullptr;
}

uint32_t game_prefs_size()
{
    // Has to match the size of preferences_block in Globals.
    return 8;
}

int game_keeps_surface()
{
    return 1;
}
