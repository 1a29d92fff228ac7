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
// Heap allocations asked for so far (tests find the nth one to fail with it).
long dev_heap_allocations();

// ---- Message box --------------------------------------------------------------
struct DevMessage {
    std::string caption;
    std::string text;
};
// Shows a message with an OK button and returns once it is dismissed.
void dev_message_box(const uint16_t* caption, const uint16_t* text);
// Every message shown so far, oldest first (tests read it).
const std::vector<DevMessage>& dev_messages();
// Messages shown so far, counting any that could not be kept in that list.
long dev_messages_shown();
void dev_messages_clear();
// How a backend puts a message in front of the user; the default (or null) writes to stderr.
using DevMessageShow = void (*)(const DevMessage& message);
void dev_set_message_show(DevMessageShow show);

// ---- Program resources -------------------------------------------------------
// A table of numbered data blocks that the build (the embedded cartridge) or a
// start-up option (--cart) fills. The bytes are copied; false when there is no
// memory (or no entry) for them.
bool dev_resource_set(int id, const uint8_t* data, size_t size);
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
constexpr uint32_t dev_msg_command = 0x0111;       // wparam: the command of a hot key
constexpr uint32_t dev_msg_timer = 0x0113;         // wparam: timer identifier
constexpr uint32_t dev_msg_mouse_move = 0x0200;    // lparam: client x low 16 bits, y high 16 bits
constexpr uint32_t dev_msg_left_down = 0x0201;
constexpr uint32_t dev_msg_left_up = 0x0202;
constexpr uint32_t dev_msg_mouse_first = 0x0200;   // the stylus message range
constexpr uint32_t dev_msg_mouse_last = 0x020A;
constexpr uint32_t dev_msg_drop_files = 0x0233;    // a file was dropped: dev_take_dropped_file gives it
constexpr uint32_t dev_msg_hot_key = 0x0312;       // lparam: key code in the high 16 bits

// Key codes of the keys the program uses (the platform's virtual key numbers).
constexpr int dev_key_stylus = 1;
constexpr int dev_key_backspace = 8;               // the desktop's hot keys: rewind,
constexpr int dev_key_tab = 9;                     // fast-forward,
constexpr int dev_key_f5 = 116, dev_key_f6 = 117;  // save, slot down,
constexpr int dev_key_f7 = 118, dev_key_f8 = 119;  // slot up, load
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
// The same for one of several sources that may hold a key: it is down while any of them holds it.
constexpr int dev_key_source_keyboard = 0;     // keyboard, mouse and scripts: what dev_key_set sets
constexpr int dev_key_source_controller = 1;   // the game controller that is pad 1
void dev_key_set_by(int code, int source, bool down);
// Lets go of every key a source holds (an unplugged controller).
void dev_keys_release_source(int source);
// The asynchronous key state: 0x8000 while down, 0x0001 while down or when pressed since the previous query of this key, which clears the remembered press.
uint16_t dev_async_key_state(int code);
// Releases every key and forgets remembered presses.
void dev_keys_clear();

// Sets the pointer's screen position (backends call this on every pointer motion).
void dev_pointer_set(int32_t x, int32_t y);
// Places a window's client area on the screen (default origin 0, 0).
void dev_window_set_origin(DevWindow window, int32_t x, int32_t y);
// Frees a destroyed window's origin (0: every window's), so later windows find room.
void dev_window_forget_origin(DevWindow window);
// Converts a screen point to window client coordinates.
void dev_screen_to_client(DevWindow window, int32_t* x, int32_t* y);

// Starts or restarts timer id on window with a period in ms; returns id, or 0 when refused (no window, id 0 or period 0).
uint32_t dev_timer_set(DevWindow window, uint32_t id, uint32_t period_ms);
// Stops timer id on window; false when it was not running.
bool dev_timer_kill(DevWindow window, uint32_t id);
// Stops every timer of window (a window's timers end with it).
void dev_timers_kill_window(DevWindow window);
// Starts or restarts a steady timer: per_ten_seconds periods in every ten seconds, each
// ending exactly where it falls on the nanosecond clock (600: one console frame at 60 a
// second, where a whole-millisecond period of 16 ms would give 62.5).
uint32_t dev_timer_set_steady(DevWindow window, uint32_t id, uint32_t per_ten_seconds);
// Moves the device clock forward to now_ms (never back) and posts a timer message for each elapsed period, at most dev_timer_burst per timer per call.
void dev_clock_advance(uint32_t now_ms);
void dev_clock_advance_ns(uint64_t now_ns);
// The device clock in ms: real time for the interactive backend, virtual for the headless one.
uint32_t dev_clock_now();
uint64_t dev_clock_now_ns();
// The earliest time at which a running timer is due (in ms rounded up); false when no timer runs.
bool dev_timer_next_due(uint32_t* when_ms);
bool dev_timer_next_due_ns(uint64_t* when_ns);
// Stops every timer and sets the clock back to 0.
void dev_timers_clear();
constexpr int dev_timer_burst = 8;
// ---- Screen and string table ---------------------------------------------------
// The device screen: 320 x 240 unless a start-up option asks for another size.
// False when there is no memory for the screen.
bool dev_set_screen_size(int width, int height);
int dev_screen_metric(int index);            // 0 width, 1 height, in pixels
// The program's string table: 1 the window title "VORNE", 2 the class name "APPL".
// Copies at most size - 1 characters and a terminator; returns the length, 0 when missing.
int dev_load_string(int id, char* out, int size);

// What the user sees: display_width x display_height RGB565 pixels, top row first.
// The display memory of the game display library is this very buffer, and a copy
// into the full-screen window lands in it too, so both paths show the same thing.
uint16_t* dev_screen_pixels();
// A backend's way of showing a changed area of the device screen.
using DevScreenShow = void (*)(int x, int y, int width, int height);
void dev_set_screen_show(DevScreenShow show);
void dev_screen_changed(int x, int y, int width, int height);

// ---- Graphics: drawing contexts and 16-bit bitmap sections ------------------------
struct DevBitmap;
struct DevContext;

// The platform's bitmap header (40 bytes) followed by the three colour masks.
struct DevBitmapHeader {
    uint32_t size;              // 40
    int32_t width;
    int32_t height;             // negative: top row first
    uint16_t planes;            // 1
    uint16_t bit_count;         // 16
    uint32_t compression;       // 3: bit fields
    uint32_t size_image;
    int32_t x_pels_per_meter, y_pels_per_meter;
    uint32_t colours_used, colours_important;
    uint32_t masks[3];          // red, green, blue
};
constexpr uint32_t dev_bitfields = 3;
constexpr uint32_t dev_source_copy = 0xCC0020;

DevContext* dev_window_context(DevWindow window);        // null without a window
DevContext* dev_create_memory_context(DevContext* like);
void dev_delete_context(DevContext* context);
// A 16-bit section with bit-field masks 0xF800, 0x07E0, 0x001F; pixels receives its memory.
DevBitmap* dev_create_bitmap_section(DevContext* context, const DevBitmapHeader* header, void** pixels);
void dev_delete_bitmap(DevBitmap* bitmap);
DevBitmap* dev_select_bitmap(DevContext* context, DevBitmap* bitmap);   // returns the previous one
// Copies a rectangle from a memory context's bitmap into the window's client area.
bool dev_bit_blt(DevContext* target, int x, int y, int width, int height,
                 DevContext* source, int source_x, int source_y, uint32_t operation);
// Test hook: the next memory context or bitmap section requested fails.
void dev_graphics_fail_next(bool context, bool section);

// ---- Game display library ------------------------------------------------------------
// "gx.dll": direct access to the display memory. Present unless the start-up
// option --no-display-memory takes it away.
struct DevLibrary;
void dev_set_display_library_present(bool present);
bool dev_display_library_present();
DevLibrary* dev_load_library(const char* name);
void* dev_library_symbol(DevLibrary* library, const char* name);
void dev_free_library(DevLibrary* library);
// The library's exports under their decorated names.
extern const char* const dev_gx_export_names[6];    // open, close, begin, suspend, resume, end
using GxOpenDisplayFn = int (*)(DevWindow window, uint32_t flags);
using GxCloseDisplayFn = int (*)();
using GxBeginDrawFn = void* (*)();
using GxSuspendFn = int (*)();
using GxResumeFn = int (*)();
using GxEndDrawFn = int (*)();
bool dev_gx_suspended();            // tests and the backends ask

// ---- Threads, waits, events and locks ---------------------------------------------
struct DevThread;
struct DevEvent;
struct DevLock;
using DevThreadMain = void (*)(void* argument);
DevThread* dev_thread_create(DevThreadMain main, void* argument);   // starts at once
void dev_thread_raise_priority(DevThread* thread);                  // above normal, where allowed
// True when the thread ended within the time; a thread that did not is given up
// by dev_thread_terminate.
bool dev_thread_wait(DevThread* thread, int milliseconds);
void dev_thread_terminate(DevThread* thread);
void dev_thread_close(DevThread* thread);
// A named manual-reset event, created unsignalled; the same name gives the same event.
DevEvent* dev_event_create(const char* name);
void dev_event_signal(DevEvent* event);
void dev_event_reset(DevEvent* event);                    // back to unsignalled
bool dev_event_wait(DevEvent* event, int milliseconds);   // true when signalled, false on time-out
void dev_event_close(DevEvent* event);
DevLock* dev_lock_create();
void dev_lock_enter(DevLock* lock);
bool dev_lock_try(DevLock* lock);      // takes it if no one holds it; never on a lock this thread holds
void dev_lock_leave(DevLock* lock);
void dev_lock_delete(DevLock* lock);
// Test hook: the next thread, event or lock creation fails (a thread or an
// event as the standard library fails when it has no memory or no thread left).
void dev_sync_fail_next(bool thread, bool event, bool lock = false);
// Test hook: while held, a thread that starts an event wait stops there, whatever
// the event does, until the hold is let go; then the wait goes on as usual.
void dev_sync_hold_waits(bool hold);
int dev_sync_waits_held();          // threads stopped by the hold right now
int dev_threads_running();          // threads started and not yet ended

// ---- Shell -----------------------------------------------------------------------
// The shell's activation record, handed back to its settings-change handler.
struct DevActivateInfo {
    uint32_t size;
    DevWindow last_focus;
    uint32_t flags;
};

// ---- Windows -------------------------------------------------------------------------
using DevWindowProc = intptr_t (*)(DevWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam);
constexpr uint32_t dev_class_redraw = 0x0003;        // redraw on horizontal and vertical size changes
constexpr uint32_t dev_style_visible = 0x10000000;
constexpr int dev_show_normal = 1;
constexpr int dev_activate_inactive = 0, dev_activate_active = 1, dev_activate_click = 2;

bool dev_register_class(const char* name, DevWindowProc proc, uint32_t style, void* instance);
// Creates a window, placing its client area at (x, y) on the screen; sends the create message.
DevWindow dev_create_window(const char* class_name, const char* title, uint32_t style, int x, int y,
                            int width, int height, void* instance);
// Sends the destroy message and forgets the window; false for an unknown one.
bool dev_destroy_window(DevWindow window);
// A window of this class and title, in this program or (through the backend's
// instance finder) in a running copy of it; 0 when there is none.
DevWindow dev_find_window(const char* class_name, const char* title);
bool dev_window_alive(DevWindow window);
// The title the user sees on a window. It is not the title dev_find_window looks
// for, so that naming the game never hides the running copy from a second start.
void dev_set_window_caption(DevWindow window, const char* caption);
std::string dev_window_caption(DevWindow window);    // empty for an unknown window
// How a backend shows a window's caption (null: nowhere).
using DevCaptionShow = void (*)(const char* caption);
void dev_set_caption_show(DevCaptionShow show);
bool dev_window_rect(DevWindow window, int* x, int* y, int* width, int* height);
bool dev_window_visible(DevWindow window);
void dev_show_window(DevWindow window, int mode);
void dev_invalidate(DevWindow window);
void dev_update_window(DevWindow window);        // sends paint when part of it needs drawing
void dev_begin_paint(DevWindow window);          // validates it again
void dev_end_paint(DevWindow window);
// The handle may carry the platform's bit 0 ("bring its last active pop-up too").
bool dev_set_foreground(DevWindow window);
DevWindow dev_foreground();
// Moves the input focus, sending kill focus to the old and set focus to the new window.
DevWindow dev_set_focus(DevWindow window);
DevWindow dev_get_focus();
intptr_t dev_send_message(DevWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam);
intptr_t dev_dispatch_message(const DevMsg* message);
void dev_translate_message(const DevMsg* message);
// The platform's default processing: close destroys the window, the rest is ignored.
intptr_t dev_default_window_proc(DevWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Forgets every window and class (tests start from a clean device).
void dev_windows_clear();
// Test hook: the next window creation fails.
void dev_windows_fail_next();
// A file dropped on a window: kept until the window takes it, and a drop message posted.
void dev_drop_file(DevWindow window, const std::string& path);
bool dev_take_dropped_file(std::string* path);   // the oldest dropped file not yet taken
// Test hook: sees every message on its way to a window procedure (null: none).
using DevMessageObserver = void (*)(DevWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam);
void dev_set_message_observer(DevMessageObserver observer);

// A running copy of the program: the backend answers whether one exists, and
// how to bring it to the front.
struct DevInstanceFinder {
    bool (*exists)();
    void (*raise)();
};
void dev_set_instance_finder(const DevInstanceFinder* finder);
constexpr DevWindow dev_other_copy_window = 0x7FFFFFF0;   // stands for the other copy's window

// ---- Shell ---------------------------------------------------------------------------
constexpr uint32_t dev_shell_hide_task_bar = 0x02, dev_shell_hide_sip_button = 0x08,
                   dev_shell_hide_start_icon = 0x20;
bool dev_shell_full_screen(DevWindow window, uint32_t flags);
uint32_t dev_shell_full_screen_flags(DevWindow window);
// The shell's standard settings-change handling (the input panel's area).
void dev_shell_setting_change(DevWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam,
                              DevActivateInfo* info);

// ---- Wave-out audio --------------------------------------------------------------------
struct DevWaveFormat {            // the platform's PCM format record
    uint16_t format_tag;          // 1: PCM
    uint16_t channels;
    uint32_t samples_per_sec;
    uint32_t avg_bytes_per_sec;
    uint16_t block_align;
    uint16_t bits_per_sample;     // 8: unsigned bytes, 16: signed little-endian words
    uint16_t extra_size;
};
struct DevWaveHeader {            // the platform's buffer header
    uint8_t* data;
    uint32_t buffer_length;
    uint32_t bytes_recorded;
    uintptr_t user;
    uint32_t flags;
    uint32_t loops;
    DevWaveHeader* next;
    uintptr_t reserved;
};
constexpr uint32_t dev_wave_done = 0x01, dev_wave_prepared = 0x02, dev_wave_queued = 0x10;
constexpr uint32_t dev_wave_msg_open = 0x3BB, dev_wave_msg_close = 0x3BC, dev_wave_msg_done = 0x3BD;
struct DevWaveOut;
// Called on the device's own thread: open, close, and done with the header in param1.
using DevWaveCallback = void (*)(DevWaveOut* device, uint32_t message, void* instance, uintptr_t param1,
                                 uintptr_t param2);

int dev_wave_out_count();
bool dev_wave_out_open(DevWaveOut** device, int id, const DevWaveFormat* format, DevWaveCallback callback,
                       void* instance);
bool dev_wave_out_prepare(DevWaveOut* device, DevWaveHeader* header);
bool dev_wave_out_unprepare(DevWaveOut* device, DevWaveHeader* header);   // false while it is queued
bool dev_wave_out_write(DevWaveOut* device, DevWaveHeader* header);
bool dev_wave_out_reset(DevWaveOut* device);    // returns every queued buffer as done
bool dev_wave_out_close(DevWaveOut* device);    // false while buffers are queued

// The backend's side: it says how many devices there are, starts and stops
// playing a format, and pulls the queued bytes as it plays them.
struct DevWaveSink {
    int (*device_count)();
    bool (*open)(const DevWaveFormat* format);
    void (*close)();
    // The backend pulls on the program's own thread (headless), so the
    // program may refill a buffer inside the completion callback.
    bool plays_inline;
};
bool dev_wave_out_plays_inline();
// Fades the last frames frames still queued (all of them, if fewer) down to
// silence, so that a stream stopped now ends without a click.
bool dev_wave_out_fade_end(DevWaveOut* device, uint32_t frames);
void dev_set_wave_sink(const DevWaveSink* sink);
// Copies up to size bytes of the queued buffers, in order, into out and
// reports each buffer played to its end through the callback (buffers queued
// again from there are played on in the same pull); returns the bytes copied
// (fewer when the queue runs dry).
size_t dev_wave_out_pull(uint8_t* out, size_t size);
size_t dev_wave_out_queued_bytes();
// Buffers returned as played and not written again since: the headless backend
// waits for the program to refill them, so that recordings do not depend on timing.
int dev_wave_out_owed();
bool dev_wave_out_is_open();

// ---- Registry ---------------------------------------------------------------------------
// The current user's keys, kept as folders below $XDG_CONFIG_HOME/vorne/registry
// (default ~/.config/vorne/registry) named after the key path; each value is one
// file holding its type (four bytes, little-endian) and then its bytes. A value is
// written to a temporary file and renamed over the old one, so that a crash never
// leaves half of it.
struct DevKey;
constexpr uint32_t dev_reg_text = 1, dev_reg_binary = 3;
constexpr uint32_t dev_key_all_access = 0xF003F;
// The program's own folder for the user's settings: $XDG_CONFIG_HOME/vorne (~/.config/vorne).
std::string dev_config_folder();
void dev_set_registry_root(const std::string& folder);     // empty: the default
std::string dev_registry_root();
// Opens the key, creating it (and its parents) when missing; created tells which.
bool dev_reg_create_key(const uint16_t* path, uint32_t access, DevKey** key, bool* created);
// With data null only the type and size are returned.
bool dev_reg_query_value(DevKey* key, const uint16_t* name, uint32_t* type, uint8_t* data, uint32_t* size);
bool dev_reg_set_value(DevKey* key, const uint16_t* name, uint32_t type, const uint8_t* data, uint32_t size);
bool dev_reg_delete_key(const uint16_t* path);            // with its values and subkeys
void dev_reg_close_key(DevKey* key);

// ---- Backends --------------------------------------------------------------------------
// The first window the program made, or 0 (the backends aim their input at it).
DevWindow dev_first_window();

// Headless: no window on any display and no sound card. The clock is virtual:
// each wait of the message loop jumps it to the next timer, or sleeps until then
// with realtime. The wave-out device plays into nothing, or into a WAV file.
struct DevScriptAction {
    enum Kind { press, release, touch, lift, focus_out, focus_in, close } kind;
    long tick;        // happens once this many ticks have run
    int key;          // press, release: the device key code
    int x, y;         // touch: screen position
};
bool dev_script_parse(const std::string& text, std::vector<DevScriptAction>* actions, std::string* error);
int dev_key_code_by_name(const std::string& name);    // 0 for an unknown name

struct DevHeadlessConfig {
    long ticks = -1;                 // close the window after this many ticks; -1 runs on
    bool realtime = false;
    std::vector<DevScriptAction> script;
    std::string screenshot_path;     // written by dev_headless_finish
    std::string audio_path;          // recording of the wave-out stream
};
bool dev_headless_start(const DevHeadlessConfig& config, std::string* error);
// PATH can be made in its folder (checked before a run that writes it); false
// with "cannot write the WHAT PATH: reason" otherwise.
bool dev_can_write(const std::string& path, const char* what, std::string* error);
// Writes the screenshot, closes the recording and takes the backend out again.
bool dev_headless_finish(std::string* error);
long dev_headless_ticks();           // timer periods run so far
// True while a headless run keeps its virtual clock (no --realtime): its ticks
// take no time, so work paced by real time may run to its full extent.
bool dev_headless_virtual_clock();

// Interactive: the device screen in an SDL window, keys and mouse as the
// handheld's keys and stylus, sound through the sound card.
// What a key or a controller button does: hold a device key down while it is
// held (the pad's keys), and/or post a command message when it goes down.
struct DevBinding {
    int32_t input;                   // SDL key code, or SDL game controller button
    int key_code;                    // device key code held with it; 0 for none
    int command;                     // dev_msg_command's wparam on a press; -1 for none
};
struct DevSdlConfig {
    int scale = 0;                   // 0: the largest whole factor that fits
    bool smooth = false;             // a picture every frame: presents wait for the display's refresh
                                     // where the renderer offers it, and the card's buffer is short
    bool fullscreen = false;         // start full screen (F11 toggles)
    std::vector<DevBinding> keys;    // the keyboard's bindings
    std::vector<DevBinding> buttons; // every game controller's bindings
};
bool dev_sdl_start(const DevSdlConfig& config, std::string* error);
void dev_sdl_finish();
