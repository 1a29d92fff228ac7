#pragma once
// The framework's event record and queue.
#include <cstdint>

struct AppEvent {
    int16_t type;        // 0 tick, 1 start, 2 quit, 3 stylus, 4 key
    int16_t pad0;
    int32_t stylus;      // stylus data (filled in by the event module)
    int16_t key;
    int16_t pad1;
};
static_assert(sizeof(AppEvent) == 12);

bool event_queue_init();
void event_queue_free();
bool event_post(const AppEvent& event);
int dispatch_event(AppEvent* event);
