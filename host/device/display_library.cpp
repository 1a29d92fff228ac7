// The game display library: the device screen's memory, handed out between
// begin and end of a draw, paused while the program is in the background.
#include <cstring>
#include "host/device/device.h"

// Stands in for a dynamic library inside the program: loading it by name gives one static handle,
// and a symbol lookup on that handle turns an export name into a local function. A caller opens
// the display with a window, then brackets each picture with begin, which hands out the screen
// buffer itself, and end, which reports it changed. The flags below are shared by all callers.
struct DevLibrary {
    int references;
};

static bool library_present = true;
static DevLibrary gx_library{0};
static bool gx_open = false;
static bool gx_suspended = false;
static bool gx_drawing = false;

// Same order as entries in dev_library_symbol, which pairs the two by index.
const char* const dev_gx_export_names[6] = {
    "?GXOpenDisplay@@YAHPAUHWND__@@K@Z", "?GXCloseDisplay@@YAHXZ", "?GXBeginDraw@@YAPAXXZ",
    "?GXSuspend@@YAHXZ", "?GXResume@@YAHXZ", "?GXEndDraw@@YAHXZ",
};

static int gx_open_display(DevWindow window, uint32_t)
{
    if (!window) return 0;
    gx_open = true;
    gx_suspended = false;
    return 1;
}

static int gx_close_display()
{
    gx_open = false;
    return 1;
}

static void* gx_begin_draw()
{
    if (!gx_open || gx_suspended) return nullptr;
    gx_drawing = true;
    return dev_screen_pixels();
}

static int gx_end_draw()
{
    // An end without a successful begin reports no change.
    if (!gx_drawing) return 0;
    gx_drawing = false;
    // Callers write straight into the buffer, so the changed area is unknown and the whole screen
    // is reported: 0, 0, 320, 240 at the default size.
    dev_screen_changed(0, 0, dev_screen_metric(0), dev_screen_metric(1));
    return 1;
}

static int gx_suspend()
{
    gx_suspended = true;
    return 1;
}

static int gx_resume()
{
    gx_suspended = false;
    return 1;
}

bool dev_gx_suspended()
{
    return gx_suspended;
}

void dev_set_display_library_present(bool present)
{
    library_present = present;
}

bool dev_display_library_present()
{
    return library_present;
}

DevLibrary* dev_load_library(const char* name)
{
    // Presence is checked only on loading; a handle already given out keeps resolving symbols.
    if (!library_present || !name || std::strcmp(name, "gx.dll") != 0) return nullptr;
    gx_library.references++;
    return &gx_library;
}

void* dev_library_symbol(DevLibrary* library, const char* name)
{
    if (library != &gx_library || !name) return nullptr;
    void* const entries[6] = {
        reinterpret_cast<void*>(gx_open_display), reinterpret_cast<void*>(gx_close_display),
        reinterpret_cast<void*>(gx_begin_draw),   reinterpret_cast<void*>(gx_suspend),
        reinterpret_cast<void*>(gx_resume),       reinterpret_cast<void*>(gx_end_draw),
    };
    for (int i = 0; i < 6; i++) {
        if (std::strcmp(name, dev_gx_export_names[i]) == 0) return entries[i];
    }
    return nullptr;
}

void dev_free_library(DevLibrary* library)
{
    if (library == &gx_library && gx_library.references > 0) gx_library.references--;
}
