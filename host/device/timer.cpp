// The tick timers and the device clock. A timer posts one message per elapsed
// period, so messages pile up while the window thread is busy, as they do on the
// handheld; a long stall (or a big jump of the clock) posts at most a burst.
#include "host/device/device.h"

struct DevTimer {
    DevWindow window;
    uint32_t id;
    uint32_t period;
    uint32_t due;
};

static DevTimer timers[16];
static uint32_t clock_ms = 0;

static bool reached(uint32_t now, uint32_t due)
{
    return int32_t(now - due) >= 0;   // the clock may wrap
}

static DevTimer* find(DevWindow window, uint32_t id)
{
    for (DevTimer& t : timers)
        if (t.period && t.window == window && t.id == id) return &t;
    return nullptr;
}

uint32_t dev_timer_set(DevWindow window, uint32_t id, uint32_t period_ms)
{
    if (!window || !id || !period_ms) return 0;
    DevTimer* t = find(window, id);
    for (DevTimer& slot : timers)
        if (!t && slot.period == 0) t = &slot;
    if (!t) return 0;
    *t = DevTimer{window, id, period_ms, clock_ms + period_ms};
    return id;
}

bool dev_timer_kill(DevWindow window, uint32_t id)
{
    DevTimer* t = find(window, id);
    if (!t) return false;
    *t = DevTimer{};
    return true;
}

void dev_timers_kill_window(DevWindow window)
{
    for (DevTimer& t : timers)
        if (t.period && t.window == window) t = DevTimer{};
}

void dev_clock_advance(uint32_t now_ms)
{
    if (!reached(now_ms, clock_ms)) return;
    clock_ms = now_ms;
    for (DevTimer& t : timers) {
        if (!t.period) continue;
        int posted = 0;
        while (reached(clock_ms, t.due) && posted < dev_timer_burst) {
            dev_post_message(t.window, dev_msg_timer, t.id, 0);
            t.due += t.period;
            posted++;
        }
        if (reached(clock_ms, t.due)) t.due = clock_ms + t.period;
    }
}

uint32_t dev_clock_now()
{
    return clock_ms;
}

bool dev_timer_next_due(uint32_t* when_ms)
{
    bool any = false;
    uint32_t best = 0;
    for (const DevTimer& t : timers) {
        if (!t.period) continue;
        if (!any || int32_t(t.due - best) < 0) best = t.due;
        any = true;
    }
    if (any && when_ms) *when_ms = best;
    return any;
}

void dev_timers_clear()
{
    for (DevTimer& t : timers) t = DevTimer{};
    clock_ms = 0;
}
