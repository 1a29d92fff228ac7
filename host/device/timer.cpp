// The tick timers and the device clock. A timer posts one message per elapsed
// period, so messages pile up while the window thread is busy, as they do on the
// handheld; a long stall (or a big jump of the clock) posts at most a burst.
// The clock counts nanoseconds: the handheld's timers have whole-millisecond
// periods, but a steady timer (one console frame, a sixtieth of a second) ends
// its periods exactly where they fall, without the drift a rounded period has.
#include "host/device/device.h"

struct DevTimer {
    DevWindow window;
    uint32_t id;
    bool running;
    // The kth period ends at origin + k x period_ns_times / period_parts: whole
    // milliseconds for the handheld's timers, a fraction for a steady one.
    uint64_t period_ns_times;
    uint64_t period_parts;
    uint64_t origin_ns;
    uint64_t count;
    uint64_t due_ns;
};

static constexpr uint64_t ns_per_ms = 1000000;
static DevTimer timers[16];
static uint64_t clock_ns = 0;

static uint64_t end_of_period(const DevTimer& t, uint64_t k)
{
    return t.origin_ns + uint64_t((unsigned __int128)k * t.period_ns_times / t.period_parts);
}

static void restart_from(DevTimer& t, uint64_t now_ns)
{
    t.origin_ns = now_ns;
    t.count = 1;
    t.due_ns = end_of_period(t, 1);
}

static DevTimer* find(DevWindow window, uint32_t id)
{
    for (DevTimer& t : timers)
        if (t.running && t.window == window && t.id == id) return &t;
    return nullptr;
}

static uint32_t set_timer(DevWindow window, uint32_t id, uint64_t ns_times, uint64_t parts)
{
    if (!window || !id || !ns_times || !parts) return 0;
    DevTimer* t = find(window, id);
    for (DevTimer& slot : timers)
        if (!t && !slot.running) t = &slot;
    if (!t) return 0;
    *t = DevTimer{window, id, true, ns_times, parts, 0, 0, 0};
    restart_from(*t, clock_ns);
    return id;
}

uint32_t dev_timer_set(DevWindow window, uint32_t id, uint32_t period_ms)
{
    return set_timer(window, id, uint64_t(period_ms) * ns_per_ms, 1);
}

uint32_t dev_timer_set_steady(DevWindow window, uint32_t id, uint32_t per_ten_seconds)
{
    return set_timer(window, id, 10000 * ns_per_ms, per_ten_seconds);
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
        if (t.running && t.window == window) t = DevTimer{};
}

void dev_clock_advance_ns(uint64_t now_ns)
{
    if (now_ns < clock_ns) return;
    clock_ns = now_ns;
    for (DevTimer& t : timers) {
        if (!t.running) continue;
        int posted = 0;
        while (t.due_ns <= clock_ns && posted < dev_timer_burst) {
            dev_post_message(t.window, dev_msg_timer, t.id, 0);
            t.due_ns = end_of_period(t, ++t.count);
            posted++;
        }
        if (t.due_ns <= clock_ns) restart_from(t, clock_ns);
    }
}

// The millisecond clock may wrap after 49 days; it is taken as a step from
// where the clock stands, never back.
void dev_clock_advance(uint32_t now_ms)
{
    uint32_t step = now_ms - dev_clock_now();
    if (int32_t(step) < 0) return;
    uint64_t target = (clock_ns / ns_per_ms + step) * ns_per_ms;
    dev_clock_advance_ns(target > clock_ns ? target : clock_ns);
}

uint64_t dev_clock_now_ns()
{
    return clock_ns;
}

uint32_t dev_clock_now()
{
    return uint32_t(clock_ns / ns_per_ms);
}

bool dev_timer_next_due_ns(uint64_t* when_ns)
{
    bool any = false;
    uint64_t best = 0;
    for (const DevTimer& t : timers) {
        if (!t.running) continue;
        if (!any || t.due_ns < best) best = t.due_ns;
        any = true;
    }
    if (any && when_ns) *when_ns = best;
    return any;
}

// Rounded up, so that advancing the clock to it fires the timer.
bool dev_timer_next_due(uint32_t* when_ms)
{
    uint64_t due = 0;
    if (!dev_timer_next_due_ns(&due)) return false;
    if (when_ms) *when_ms = uint32_t((due + ns_per_ms - 1) / ns_per_ms);
    return true;
}

void dev_timers_clear()
{
    for (DevTimer& t : timers) t = DevTimer{};
    clock_ns = 0;
}
