// Windows of the device: classes, creation, focus, foreground and painting.
// Messages are delivered to a window's procedure by send and dispatch.
#include <new>
#include <deque>
#include <string>
#include "host/device/device.h"

struct WindowClass {
    std::string name;
    DevWindowProc proc;
};

// The title is fixed at creation and is what dev_find_window compares; the caption starts equal to
// it and is what dev_set_window_caption changes.
struct WindowRecord {
    DevWindow handle;
    std::string class_name, title;
    std::string caption;
    DevWindowProc proc;
    int x, y, width, height;
    bool visible;
    bool needs_paint;
    uint32_t full_screen_flags;
};

static std::vector<WindowClass> classes;
// Records lie in the vector by value, so a pointer from find is good only until a window is
// created or destroyed. Code that delivers a message must not use such a pointer afterwards.
static std::vector<WindowRecord> windows;
static DevWindow next_handle = 0x100;
static DevWindow focus_window = 0;
static DevWindow foreground_window = 0;
static const DevInstanceFinder* instance_finder = nullptr;
static DevMessageObserver message_observer = nullptr;
static DevCaptionShow caption_show = nullptr;
// Paths wait here in drop order, one for each drop message posted, until dev_take_dropped_file
// collects them.
static std::deque<std::string> dropped_files;

void dev_set_message_observer(DevMessageObserver observer)
{
    message_observer = observer;
}

// Every message to a procedure passes through here, so the observer sees each one before the
// window acts on it. The procedure is passed by value because the window's record may move or
// vanish during the call.
static intptr_t deliver(DevWindowProc proc, DevWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (message_observer) message_observer(window, message, wparam, lparam);
    return proc(window, message, wparam, lparam);
}

static WindowRecord* find(DevWindow handle)
{
    for (WindowRecord& w : windows)
        if (w.handle == handle) return &w;
    return nullptr;
}

bool dev_register_class(const char* name, DevWindowProc proc, uint32_t, void*)
{
    if (!name || !proc) return false;
    // Names are compared exactly, and a second registration is refused rather than replacing the
    // procedure of the first.
    for (const WindowClass& c : classes)
        if (c.name == name) return false;
    // As the platform refuses a class or a window it has no memory for.
    try {
        classes.push_back(WindowClass{name, proc});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

static bool fail_next_window = false;

void dev_windows_fail_next()
{
    fail_next_window = true;
}

DevWindow dev_create_window(const char* class_name, const char* title, uint32_t style, int x, int y,
                            int width, int height, void*)
{
    // The request is used up by the next creation, whatever its arguments, and the one after that
    // runs normally.
    if (fail_next_window) {
        fail_next_window = false;
        return 0;
    }
    if (!class_name) return 0;
    const WindowClass* cls = nullptr;
    for (const WindowClass& c : classes)
        if (c.name == class_name) cls = &c;
    if (!cls) return 0;
    DevWindow handle = next_handle;
    // Moved on even if the creation fails below, so a handle is not given out twice: 0x100, then
    // 0x102, then 0x104.
    next_handle += 2;   // handles stay even, so bit 0 is free for the foreground flag
    try {
        windows.push_back(WindowRecord{handle, class_name, title ? title : "", title ? title : "", cls->proc, x, y,
                                       width, height, (style & dev_style_visible) != 0, true, 0});
    } catch (const std::bad_alloc&) {
        return 0;
    }
    dev_window_set_origin(handle, x, y);
    // The record is already in the list, so the procedure can look up and use its own window while
    // it handles the create message. An answer of -1 refuses the window, which then goes through
    // the full destruction, destroy message included.
    if (deliver(cls->proc, handle, dev_msg_create, 0, 0) == -1) {
        dev_destroy_window(handle);
        return 0;
    }
    return handle;
}

bool dev_destroy_window(DevWindow window)
{
    WindowRecord* w = find(window);
    if (!w) return false;
    // Copied out before the message, since the procedure may create or destroy windows and leave w
    // pointing nowhere.
    DevWindowProc proc = w->proc;
    // Focus and foreground are given up first, so a query made during the destroy message no
    // longer names this window, and no kill-focus message is sent.
    if (focus_window == window) focus_window = 0;
    if (foreground_window == window) foreground_window = 0;
    // The window is still listed while its procedure handles this message.
    deliver(proc, window, dev_msg_destroy, 0, 0);
    // Searched again by handle, because its place in the list may have changed during the message.
    for (size_t i = 0; i < windows.size(); i++) {
        if (windows[i].handle == window) windows.erase(windows.begin() + long(i));
    }
    dev_window_forget_origin(window);
    // Its timers end with it, as the platform's do: the program kills its tick
    // timer only after the window has gone, and by then it names no window.
    dev_timers_kill_window(window);
    return true;
}

DevWindow dev_find_window(const char* class_name, const char* title)
{
    // A null class or title matches anything, and the oldest matching window wins. Windows of this
    // process come before the other copy, which is asked about only when none matches and without
    // regard to the names.
    for (const WindowRecord& w : windows) {
        if ((!class_name || w.class_name == class_name) && (!title || w.title == title)) return w.handle;
    }
    if (instance_finder && instance_finder->exists && instance_finder->exists()) return dev_other_copy_window;
    return 0;
}

bool dev_window_alive(DevWindow window)
{
    return find(window) != nullptr;
}

void dev_set_window_caption(DevWindow window, const char* caption)
{
    WindowRecord* w = find(window);
    if (!w || !caption) return;
    // The assignment may need memory; the shown caption changes only after the stored one has, so
    // the two stay in step.
    try {
        w->caption = caption;
    } catch (const std::bad_alloc&) {
        return;   // the window keeps the caption it had
    }
    if (caption_show) caption_show(caption);
}

std::string dev_window_caption(DevWindow window)
{
    WindowRecord* w = find(window);
    return w ? w->caption : std::string();
}

void dev_set_caption_show(DevCaptionShow show)
{
    caption_show = show;
}

bool dev_window_rect(DevWindow window, int* x, int* y, int* width, int* height)
{
    WindowRecord* w = find(window);
    if (!w) return false;
    if (x) *x = w->x;
    if (y) *y = w->y;
    if (width) *width = w->width;
    if (height) *height = w->height;
    return true;
}

bool dev_window_visible(DevWindow window)
{
    WindowRecord* w = find(window);
    return w && w->visible;
}

void dev_show_window(DevWindow window, int mode)
{
    WindowRecord* w = find(window);
    if (!w) return;
    w->visible = mode != 0;
    // Showing a window asks for a paint even if it was visible already; hiding it leaves a pending
    // paint for later.
    if (w->visible) w->needs_paint = true;
}

void dev_invalidate(DevWindow window)
{
    if (WindowRecord* w = find(window)) w->needs_paint = true;
}

// Paints at once, inside this call, instead of through the message queue. The request stays
// pending until the procedure calls dev_begin_paint, so one that does neither that nor the default
// handling is painted again on the next update.
void dev_update_window(DevWindow window)
{
    WindowRecord* w = find(window);
    if (w && w->visible && w->needs_paint) deliver(w->proc, window, dev_msg_paint, 0, 0);
}

void dev_begin_paint(DevWindow window)
{
    if (WindowRecord* w = find(window)) w->needs_paint = false;
}

void dev_end_paint(DevWindow) {}

bool dev_set_foreground(DevWindow window)
{
    // Bit 0 is only a flag on the handle: 0x101 names window 0x100.
    DevWindow handle = window & ~DevWindow(1);
    if (handle == dev_other_copy_window) {
        if (instance_finder && instance_finder->raise) instance_finder->raise();
        return true;
    }
    if (!find(handle)) return false;
    foreground_window = handle;
    return true;
}

DevWindow dev_foreground()
{
    return foreground_window;
}

// Returns the window that had the focus, and 0 both when none had it and when the new window does
// not exist. Passing 0 takes the focus away from all windows.
DevWindow dev_set_focus(DevWindow window)
{
    if (window && !find(window)) return 0;
    DevWindow previous = focus_window;
    if (previous == window) return previous;
    // Set before either message, so dev_get_focus already gives the new window while the old one
    // handles its loss.
    focus_window = window;
    if (previous && find(previous)) dev_send_message(previous, dev_msg_kill_focus, window, 0);
    // The procedure that lost the focus may have moved it elsewhere or destroyed this window, in
    // which case the message would be untrue.
    if (window && focus_window == window) dev_send_message(window, dev_msg_set_focus, previous, 0);
    return previous;
}

DevWindow dev_get_focus()
{
    return focus_window;
}

// Calls the procedure directly and returns its answer; a window that is gone gives 0.
intptr_t dev_send_message(DevWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    WindowRecord* w = find(window);
    if (!w) return 0;
    return deliver(w->proc, window, message, wparam, lparam);
}

intptr_t dev_dispatch_message(const DevMsg* message)
{
    if (!message) return 0;
    return dev_send_message(message->window, message->message, message->wparam, message->lparam);
}

// Character messages are not used by the program, so there is nothing to translate.
void dev_translate_message(const DevMsg*) {}

intptr_t dev_default_window_proc(DevWindow window, uint32_t message, uintptr_t, intptr_t)
{
    if (message == dev_msg_close) dev_destroy_window(window);
    // Clears the paint request, so a window that does not draw for itself is not asked again.
    if (message == dev_msg_paint) dev_begin_paint(window);
    return 0;
}

void dev_drop_file(DevWindow window, const std::string& path)
{
    if (!find(window)) return;
    // A drop the device has no memory for is not made, as the desktop's own would fail.
    try {
        dropped_files.push_back(path);
    } catch (const std::bad_alloc&) {
        return;
    }
    // Path and message must stay paired: if the post fails, the path just added at the back is
    // removed again.
    if (!dev_post_message(window, dev_msg_drop_files, 0, 0)) dropped_files.pop_back();
}

bool dev_take_dropped_file(std::string* path)
{
    if (dropped_files.empty()) return false;
    *path = dropped_files.front();
    dropped_files.pop_front();
    return true;
}

// Drops all records without sending destroy messages. The next handle is left as it is, so an old
// handle cannot come to name a new window.
void dev_windows_clear()
{
    dropped_files.clear();
    windows.clear();
    classes.clear();
    dev_window_forget_origin(0);
    focus_window = 0;
    foreground_window = 0;
}

void dev_set_instance_finder(const DevInstanceFinder* finder)
{
    instance_finder = finder;
}

bool dev_shell_full_screen(DevWindow window, uint32_t flags)
{
    if (window == dev_other_copy_window) return true;   // the other copy makes itself full screen
    WindowRecord* w = find(window);
    if (!w) return false;
    // Flags add up over the calls and none is taken away here.
    w->full_screen_flags |= flags;
    return true;
}

uint32_t dev_shell_full_screen_flags(DevWindow window)
{
    WindowRecord* w = find(window);
    return w ? w->full_screen_flags : 0;
}

// The device has no input panel, so a settings change moves nothing.
void dev_shell_setting_change(DevWindow, uint32_t, uintptr_t, intptr_t, DevActivateInfo*) {}

DevWindow dev_first_window()
{
    return windows.empty() ? 0 : windows.front().handle;
}
