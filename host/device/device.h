#pragma once
// The device layer: our small stand-in for the handheld's platform services.
// Everything the framework needs from the operating system comes through here;
// the backends (interactive, headless) fill in the parts that differ.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// ---- Heap -------------------------------------------------------------------
void* dev_heap_alloc(size_t size);
void dev_heap_free(void* block);
// Test hook: the nth heap allocation from now (1 = the next) fails; 0 turns it off.
void dev_heap_fail_at(int nth);
// Test hooks: the size asked for by the latest allocation, and a byte that fills
// every new block (-1, the default, leaves blocks as the heap gives them).
size_t dev_heap_last_request();
void dev_heap_fill_new_blocks(int byte);

// ---- Message box --------------------------------------------------------------
struct DevMessage {
    std::string caption;
    std::string text;
};
// Shows a message with an OK button and returns once it is dismissed.
void dev_message_box(const uint16_t* caption, const uint16_t* text);
// Every message shown so far, oldest first (tests read it).
const std::vector<DevMessage>& dev_messages();
void dev_messages_clear();
// How a backend puts a message in front of the user; the default writes to stderr.
using DevMessageShow = void (*)(const DevMessage& message);
void dev_set_message_show(DevMessageShow show);

// ---- Program resources -------------------------------------------------------
// A table of numbered data blocks that the build (the embedded cartridge) or a
// start-up option (--cart) fills. The bytes are copied.
void dev_resource_set(int id, const uint8_t* data, size_t size);
bool dev_resource_find(int id, const uint8_t** data, size_t* size);
void dev_resources_clear();

// ---- Files -------------------------------------------------------------------
// Absolute device paths ("/Common/...", "/SD Card/...") live under one device
// root folder, never at the real root; relative paths are the working folder.
void dev_set_root(const std::string& folder);
const std::string& dev_root();
std::string dev_default_root();                  // $XDG_DATA_HOME/vorne or ~/.local/share/vorne
std::string dev_host_path(const char* device_path);   // empty when the path is refused
FILE* dev_fopen(const char* device_path, const char* mode);

// ---- Window messages, key state, pointer and timer ----------------------------
// The window thread's message queue, the key state table, the pointer and the
// tick timer. The backends feed them (platform events become posted messages and
// key-table updates, their clock drives the timers); the framework reads them the
// way a handheld program reads its platform. Window thread only: no locks.

// A window handle; 0 stands for no window (and, in a peek, for any window).
using DevWindow = uint32_t;

// Message numbers are the handheld platform's, so that ranges keep their meaning.
constexpr uint32_t dev_msg_create = 0x0001;
constexpr uint32_t dev_msg_destroy = 0x0002;
constexpr uint32_t dev_msg_size = 0x0005;
constexpr uint32_t dev_msg_activate = 0x0006;      // wparam: 0 inactive, 1 active, 2 click-active
constexpr uint32_t dev_msg_set_focus = 0x0007;
constexpr uint32_t dev_msg_kill_focus = 0x0008;
constexpr uint32_t dev_msg_paint = 0x000F;
constexpr uint32_t dev_msg_close = 0x0010;
constexpr uint32_t dev_msg_quit = 0x0012;          // wparam: exit code
constexpr uint32_t dev_msg_setting_change = 0x001A;
constexpr uint32_t dev_msg_key_down = 0x0100;      // wparam: key code
constexpr uint32_t dev_msg_key_up = 0x0101;        // wparam: key code
constexpr uint32_t dev_msg_key_first = 0x0100;     // the keyboard message range
constexpr uint32_t dev_msg_key_last = 0x0108;
constexpr uint32_t dev_msg_timer = 0x0113;         // wparam: timer identifier
constexpr uint32_t dev_msg_mouse_move = 0x0200;    // lparam: client x low 16 bits, y high 16 bits
constexpr uint32_t dev_msg_left_down = 0x0201;
constexpr uint32_t dev_msg_left_up = 0x0202;
constexpr uint32_t dev_msg_mouse_first = 0x0200;   // the stylus message range
constexpr uint32_t dev_msg_mouse_last = 0x020A;
constexpr uint32_t dev_msg_hot_key = 0x0312;       // lparam: key code in the high 16 bits

// Key codes of the keys the program uses (the platform's virtual key numbers).
constexpr int dev_key_stylus = 1;
constexpr int dev_key_return = 13;
constexpr int dev_key_space = 32;
constexpr int dev_key_left = 37;
constexpr int dev_key_up = 38;
constexpr int dev_key_right = 39;
constexpr int dev_key_down = 40;
constexpr int dev_key_left_shift = 160;
constexpr int dev_key_left_control = 162;
constexpr int dev_key_count = 256;

struct DevMsg {
    DevWindow window;
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
    uint32_t time;           // device clock (ms) when posted
    int32_t pt_x, pt_y;      // pointer position in screen coordinates when posted
};

// Queue capacity; a post into a full queue is refused.
constexpr int dev_queue_capacity = 1024;

// Appends a message, stamped with the clock and pointer position; false when the queue is full.
bool dev_post_message(DevWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Posts the quit message that ends dev_get_message.
void dev_post_quit(int exit_code);
// Finds the oldest message for window (0: any) with number in [first, last] (both 0: any); removes it when remove is set; out may be null.
bool dev_peek_message(DevMsg* out, DevWindow window, uint32_t first, uint32_t last, bool remove);
// Takes the oldest message, waiting through the pump when the queue is empty; false for the quit message or when no message can ever come.
bool dev_get_message(DevMsg* out);
// Number of messages waiting.
int dev_message_count();
// Packed screen position of the last message taken by get or peek: x low 16 bits, y high 16 bits.
uint32_t dev_message_pos();
// Empties the queue and forgets the last message position.
void dev_queue_clear();

// The backend's pump: moves pending platform events and due timers into the queue; with wait set it blocks until a message may be there; false when none ever will.
using DevPump = bool (*)(bool wait);
// Installs the pump (null: the built-in one, which on a wait jumps the clock to the next timer and fails when no timer runs).
void dev_set_pump(DevPump pump);

// Records a key going down or up (backends call this from their key and button events).
void dev_key_set(int code, bool down);
// The asynchronous key state: 0x8000 while down, 0x0001 while down or when pressed since the previous query of this key, which clears the remembered press.
uint16_t dev_async_key_state(int code);
// Releases every key and forgets remembered presses.
void dev_keys_clear();

// Sets the pointer's screen position (backends call this on every pointer motion).
void dev_pointer_set(int32_t x, int32_t y);
// Places a window's client area on the screen (default origin 0, 0).
void dev_window_set_origin(DevWindow window, int32_t x, int32_t y);
// Converts a screen point to window client coordinates.
void dev_screen_to_client(DevWindow window, int32_t* x, int32_t* y);

// Starts or restarts timer id on window with a period in ms; returns id, or 0 when refused (no window, id 0 or period 0).
uint32_t dev_timer_set(DevWindow window, uint32_t id, uint32_t period_ms);
// Stops timer id on window; false when it was not running.
bool dev_timer_kill(DevWindow window, uint32_t id);
// Moves the device clock forward to now_ms (never back) and posts a timer message for each elapsed period, at most dev_timer_burst per timer per call.
void dev_clock_advance(uint32_t now_ms);
// The device clock in ms: real time for the interactive backend, virtual for the headless one.
uint32_t dev_clock_now();
// The earliest time at which a running timer is due; false when no timer runs.
bool dev_timer_next_due(uint32_t* when_ms);
// Stops every timer and sets the clock back to 0.
void dev_timers_clear();
constexpr int dev_timer_burst = 8;
