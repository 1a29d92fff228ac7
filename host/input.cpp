#include "host/app.h"
#include "host/device/device.h"
#include "host/events.h"
#include "host/input.h"

namespace {

struct HostKey {
    int code;             // platform key code
    uint32_t bit;         // host key bit
    uint8_t event_code;   // code of the key event its release makes
};

// In the order the poll queries them.
constexpr HostKey host_keys[] = {
    {dev_key_left, host_key_left, 3},          {dev_key_right, host_key_right, 4},
    {dev_key_up, host_key_up, 1},              {dev_key_down, host_key_down, 2},
    {dev_key_left_shift, host_key_shift, 7},   {dev_key_left_control, host_key_control, 8},
    {dev_key_space, host_key_space, 6},        {dev_key_return, host_key_return, 5},
};

DevWindow app_window()
{
    return app->host_display ? app->host_display->window : 0;
}

}

uint32_t poll_keys()
{
    DevWindow window = app_window();
    if (!window) return 0;
    uint32_t bits = 0;
    for (const HostKey& key : host_keys)
        if (dev_async_key_state(key.code) != 0) bits |= key.bit;
    // One keyboard message per tick, so a burst of key messages is never drained at once.
    dev_peek_message(nullptr, window, dev_msg_key_first, dev_msg_key_last, true);
    return bits;
}

void read_stylus(int16_t* x, int16_t* y, uint8_t* down)
{
    if (!app->stylus_enabled) {
        if (down) *down = 0;
        if (x) *x = 0;
        if (y) *y = 0;
        return;
    }
    if (x) *x = 0;
    if (y) *y = 0;
    DevWindow window = app_window();
    if (!window || !down) return;   // the down flag keeps what the caller put there

    *down = uint8_t(dev_async_key_state(dev_key_stylus) & 0xFF);
    if (*down == 0) return;

    uint32_t pos = dev_message_pos();
    int32_t px = int16_t(pos & 0xFFFF);
    int32_t py = int16_t(pos >> 16);
    dev_screen_to_client(window, &px, &py);
    // The first row and column are taken as no touch.
    if (px > 0 && px < app->display_width && py > 0 && py < app->display_height) {
        if (x) *x = int16_t(px);
        if (y) *y = int16_t(py);
    } else {
        *down = 0;
    }
    dev_peek_message(nullptr, window, dev_msg_mouse_first, dev_msg_mouse_last, true);
}

bool stylus_event(AppEvent* event)
{
    if (!app->stylus_enabled) return false;
    int16_t x = 0, y = 0;
    uint8_t down = 0;
    read_stylus(&x, &y, &down);
    if (!down) return false;
    event->type = event_stylus;
    event->stylus_down = down;
    event->x = x;
    event->y = y;
    event->key = x;
    event->y_again = y;
    return x >= 0 && y >= 0 && x < app->display_width && y < app->display_height;
}

// The eight mapped keys have codes of their own; the rest of the printable range
// passes its key code through; anything else makes no event.
static int event_code_of(uint16_t code)
{
    for (const HostKey& key : host_keys)
        if (key.code == code) return (app->key_mask & key.bit) ? -1 : key.event_code;
    if ((code >= 33 && code <= 36) || (code >= 41 && code <= 128)) return code & 0xFF;
    return -1;
}

bool key_event(uint16_t code, AppEvent* event)
{
    int event_code = event_code_of(code);
    if (event_code < 0) return false;
    event->type = event_key;
    event->key = int16_t(event_code);
    return true;
}
