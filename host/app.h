#pragma once
// The framework's own record, the platform record and the error report.
#include <cstdint>
#include "host/display.h"
#include "host/events.h"
#include "host/device/device.h"

struct Globals;
struct AudioDevice;

// The platform record: handles of the window, the screen image, the audio
// thread and the game display library. Taken from the plain heap, not tracked.
struct HostDisplay {
    DevThread* audio_thread;
    int16_t audio_stream;           // the start-up stream, -1 once replaced
    DevContext* memory_context;
    DevBitmapHeader bitmap_header;
    DevBitmap* screen_image;
    uint16_t* screen_pixels;        // RGB565, display_width per row, top row first
    uint8_t active;                 // ticks and sound only while the window is active
    uint32_t timer_id;
    DevWindow window;               // 0 while there is none
    DevContext* window_context;
    void* instance;
    DevActivateInfo activate_info;
    DevLibrary* gx_library;         // null when the game display library is missing
    GxOpenDisplayFn GXOpenDisplay;
    GxCloseDisplayFn GXCloseDisplay;
    GxBeginDrawFn GXBeginDraw;
    GxSuspendFn GXSuspend;
    GxResumeFn GXResume;
    GxEndDrawFn GXEndDraw;
};

struct AppState {
    Globals* game_context;
    uint8_t timer_started;
    uint8_t timer_steady;            // the ticks are on the steady clock (the smooth schedule)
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
// "Failed to initialize: what" through the same message box, with or without
// the platform record, for a service that has no message of its own.
void report_start_up_failure(const char* what);
// A service that fails notes what it could not make; framework_init reports
// the first one noted, since the services after it often fail for its sake.
void note_start_up_failure(const char* what);
const char* take_start_up_failure();   // and forgets it
uint16_t* to_wide(const char* text);
int app_main(void* instance, int show_mode);
// The program's exit status after app_main: 1 when a failure was shown, else 0.
int app_exit_status();
bool host_display_init();
void host_display_free();
bool app_create_window(void* instance, int show_mode);
intptr_t app_window_proc(DevWindow window, uint32_t message, uintptr_t first, intptr_t second);
void app_message_loop();
bool framework_init();
void framework_shutdown();
