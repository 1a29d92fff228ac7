#include <cstring>
#include "host/app.h"
#include "host/device/device.h"
#include "host/events.h"
#include "host/memory.h"
#include "machine/game.h"

static uint16_t next_slot(uint16_t index)
{
    return uint16_t((index + 1) % event_queue_slots);
}

bool event_queue_init()
{
    app->queue_write = 0;
    app->queue_read = 0;
    app->queue = static_cast<AppEvent*>(mem_alloc(event_queue_slots * sizeof(AppEvent)));
    if (app->queue) std::memset(app->queue, 0, event_queue_slots * sizeof(AppEvent));
    app->timer_started = 0;
    app->timer_steady = 0;
    app->tick_rate = 0;
    if (!app->queue) note_start_up_failure("event queue");
    return app->queue != nullptr;
}

void event_queue_free()
{
    mem_free(app->queue);
    app->queue = nullptr;
    if (HostDisplay* host = app->host_display) dev_timer_kill(host->window, host->timer_id);
}

// A full ring is not detected: the 128th waiting event makes the write index
// catch up with the read index and the ring reads as empty. Only quit events are
// ever queued, so that never happens in practice.
void queue_event(const AppEvent& event)
{
    if (!app->queue) return;   // start-up failed; nothing would ever take it
    app->queue[app->queue_write] = event;
    app->queue_write = next_slot(app->queue_write);
}

bool events_pending()
{
    return app->queue_read != app->queue_write;
}

void take_event(AppEvent* out)
{
    *out = app->queue[app->queue_read];
    app->queue_read = next_slot(app->queue_read);
}

static void (*event_observer)(const AppEvent*) = nullptr;

void set_event_observer(void (*observer)(const AppEvent* event))
{
    event_observer = observer;
}

int dispatch_event(AppEvent* event)
{
    if (event_observer) event_observer(event);
    return game_event(event);
}

static void start_ticks(int32_t rate, bool steady)
{
    if (app->timer_started) return;
    app->tick_rate = rate;
    app->timer_started = 1;
    app->timer_steady = steady ? 1 : 0;
    HostDisplay* host = app->host_display;
    if (!host) return;
    if (rate == 0)
        dev_timer_kill(host->window, host->timer_id);
    else if (steady)
        host->timer_id = dev_timer_set_steady(host->window, 1, uint32_t(rate));
    else
        host->timer_id = dev_timer_set(host->window, 1, 10000u / uint32_t(rate));
}

void timer_start(int32_t rate)
{
    start_ticks(rate, false);
}

void timer_start_steady(int32_t rate)
{
    start_ticks(rate, true);
}
