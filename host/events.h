#pragma once
// The framework's event record, the small queue of deferred events, the
// dispatcher into the game module and the tick timer.
#include <cstddef>
#include <cstdint>

// Every event starts as a zeroed record; a type fills only its own fields.
struct AppEvent {
    int16_t type;            // event_tick .. event_key
    uint8_t stylus_down;     // stylus: the down state, nonzero
    uint8_t reserved;        // 0
    int16_t x, y;            // stylus: position in window pixels
    int16_t key;             // key: the key code (the game reads its low byte); stylus: x again
    int16_t y_again;         // stylus: y again
};
static_assert(sizeof(AppEvent) == 12);
static_assert(offsetof(AppEvent, stylus_down) == 2 && offsetof(AppEvent, x) == 4 &&
              offsetof(AppEvent, y) == 6 && offsetof(AppEvent, key) == 8 &&
              offsetof(AppEvent, y_again) == 10);

constexpr int16_t event_tick = 0;
constexpr int16_t event_start = 1;
constexpr int16_t event_quit = 2;
constexpr int16_t event_stylus = 3;
constexpr int16_t event_key = 4;

// Slots in the ring; one always stays free, so 127 events can wait at most.
constexpr int event_queue_slots = 128;

bool event_queue_init();                 // allocates and clears the ring; false when that fails
void event_queue_free();                 // frees the ring and stops the tick timer
void queue_event(const AppEvent& event); // defers an event to the message loop
bool events_pending();                   // anything waiting in the ring
void take_event(AppEvent* out);          // the oldest waiting event, removed
int dispatch_event(AppEvent* event);     // hands the event to the game module; nonzero when taken
void timer_start(int32_t rate);          // ticks per 10 s; only the first call counts
void timer_start_steady(int32_t rate);   // the same on the steady clock: periods of exactly 10 s / rate
// Test hook: sees every event on its way to the game module (null: none).
void set_event_observer(void (*observer)(const AppEvent* event));
