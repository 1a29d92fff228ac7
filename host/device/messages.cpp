// The window thread's message queue. Messages leave in the order they were posted;
// a peek with a range takes the oldest one in that range and leaves the rest in order.
#include <algorithm>
#include "host/device/device.h"

static DevMsg queue[dev_queue_capacity];
static int queued = 0;
static uint32_t last_pos = 0;
static int32_t pointer_x = 0, pointer_y = 0;

static bool builtin_pump(bool wait)
{
    if (!wait) return true;
    // Nothing outside the program can post, so the only thing worth waiting for is a timer.
    uint32_t due = 0;
    if (!dev_timer_next_due(&due)) return false;
    dev_clock_advance(due);
    return true;
}

static DevPump pump = builtin_pump;

void dev_set_pump(DevPump new_pump)
{
    pump = new_pump ? new_pump : builtin_pump;
}

void dev_pointer_set(int32_t x, int32_t y)
{
    pointer_x = x;
    pointer_y = y;
}

bool dev_post_message(DevWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (queued == dev_queue_capacity) return false;
    queue[queued++] = DevMsg{window, message, wparam, lparam, dev_clock_now(), pointer_x, pointer_y};
    return true;
}

void dev_post_quit(int exit_code)
{
    dev_post_message(0, dev_msg_quit, uintptr_t(exit_code), 0);
}

static bool matches(const DevMsg& msg, DevWindow window, uint32_t first, uint32_t last)
{
    if (window && msg.window != window) return false;
    if (first == 0 && last == 0) return true;
    return msg.message >= first && msg.message <= last;
}

static void take(int index, DevMsg* out)
{
    const DevMsg& msg = queue[index];
    last_pos = (uint32_t(uint16_t(msg.pt_x))) | (uint32_t(uint16_t(msg.pt_y)) << 16);
    if (out) *out = msg;
}

static void remove_at(int index)
{
    std::copy(queue + index + 1, queue + queued, queue + index);
    queued--;
}

bool dev_peek_message(DevMsg* out, DevWindow window, uint32_t first, uint32_t last, bool remove)
{
    pump(false);
    for (int i = 0; i < queued; i++) {
        if (!matches(queue[i], window, first, last)) continue;
        take(i, out);
        if (remove) remove_at(i);
        return true;
    }
    return false;
}

bool dev_get_message(DevMsg* out)
{
    pump(false);
    while (queued == 0) {
        if (!pump(true) && queued == 0) {
            if (out) *out = DevMsg{0, dev_msg_quit, 0, 0, dev_clock_now(), pointer_x, pointer_y};
            return false;
        }
    }
    DevMsg msg = queue[0];
    take(0, out);
    remove_at(0);
    return msg.message != dev_msg_quit;
}

int dev_message_count()
{
    return queued;
}

uint32_t dev_message_pos()
{
    return last_pos;
}

void dev_queue_clear()
{
    queued = 0;
    last_pos = 0;
}
