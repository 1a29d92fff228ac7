#pragma once
// The framework's own record, the platform record and the error report.
#include <cstdint>
#include "host/display.h"
#include "host/events.h"

struct Globals;
struct AudioDevice;

struct HostDisplay {
    int32_t placeholder;
    uint32_t timer_id;     // the tick timer set on the window
    uint32_t window;       // the device window (DevWindow); 0 while there is none
};

struct AppState {
    Globals* game_context;
    uint8_t timer_started;
    int32_t tick_rate;               // tenths of a hertz
    uint16_t queue_write, queue_read;
    AppEvent* queue;
    uint16_t display_width, display_height;
    uint8_t display_depth;
    uint8_t stylus_enabled;
    AudioDevice* audio;
    GfxState gfx;
    uint32_t key_mask;
    void** mem_table;
    uint16_t mem_count;
    uint16_t mem_capacity;
    uint8_t mem_grown;
    HostDisplay* host_display;
};

// The framework record; points at the one static AppState once app_main runs.
extern AppState* app;

void show_error_message(const char* text, int show);
uint16_t* to_wide(const char* text);
int app_main(void* instance, int show_mode);
