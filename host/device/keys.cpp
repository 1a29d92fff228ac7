// The key state table and the window origins. A press is remembered until the key
// is next queried, so a tap that falls between two polls is not lost.
#include "host/device/device.h"

// A key is down while any of its sources holds it, so that a controller and
// the keyboard pressing the same pad button do not release each other.
struct KeyState {
    uint8_t held;     // one bit per source
    bool pressed;     // went down since the last query
};

static KeyState keys[dev_key_count];

void dev_key_set(int code, bool down)
{
    dev_key_set_by(code, dev_key_source_keyboard, down);
}

void dev_key_set_by(int code, int source, bool down)
{
    if (code < 0 || code >= dev_key_count || source < 0 || source > 7) return;
    KeyState& key = keys[code];
    if (down && !key.held) key.pressed = true;
    if (down) key.held = uint8_t(key.held | 1 << source);
    else key.held = uint8_t(key.held & ~(1 << source));
}

void dev_keys_release_source(int source)
{
    for (int code = 0; code < dev_key_count; code++) dev_key_set_by(code, source, false);
}

uint16_t dev_async_key_state(int code)
{
    if (code < 0 || code >= dev_key_count) return 0;
    KeyState& key = keys[code];
    uint16_t state = 0;
    if (key.held) state |= 0x8000;
    if (key.held || key.pressed) state |= 0x0001;
    key.pressed = false;
    return state;
}

void dev_keys_clear()
{
    for (KeyState& key : keys) key = KeyState{};
}

// The program has one window; a few slots leave room for tests that make more.
struct WindowOrigin {
    DevWindow window;
    int32_t x, y;
};

static WindowOrigin origins[8];

void dev_window_set_origin(DevWindow window, int32_t x, int32_t y)
{
    WindowOrigin* free_slot = nullptr;
    for (WindowOrigin& o : origins) {
        if (o.window == window) {
            o.x = x;
            o.y = y;
            return;
        }
        if (!free_slot && o.window == 0) free_slot = &o;
    }
    if (free_slot && window) *free_slot = WindowOrigin{window, x, y};
}

void dev_window_forget_origin(DevWindow window)
{
    for (WindowOrigin& o : origins) {
        if (!window || o.window == window) o = WindowOrigin{};
    }
}

void dev_screen_to_client(DevWindow window, int32_t* x, int32_t* y)
{
    for (const WindowOrigin& o : origins) {
        if (window && o.window == window) {
            *x -= o.x;
            *y -= o.y;
            return;
        }
    }
}
