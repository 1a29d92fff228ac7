#include <cstdlib>
#include <cstring>
#include "host/device/device.h"

static int screen_width = 320;
static int screen_height = 240;
// From the plain heap, so that a lack of memory is an answer, never an exception.
static uint16_t* screen_buffer = nullptr;
static size_t screen_buffer_pixels = 0;
static DevScreenShow screen_show = nullptr;

static bool make_screen(size_t pixels)
{
    std::free(screen_buffer);
    screen_buffer = static_cast<uint16_t*>(std::calloc(pixels ? pixels : 1, sizeof(uint16_t)));
    screen_buffer_pixels = screen_buffer ? pixels : 0;
    return screen_buffer != nullptr;
}

// The screen's memory is taken here, before anything runs (when memory may be
// too short for the standard library even to report the lack), so that it is
// known at once rather than at the first picture.
bool dev_set_screen_size(int width, int height)
{
    screen_width = width;
    screen_height = height;
    return make_screen(size_t(width) * size_t(height));
}

int dev_screen_metric(int index)
{
    if (index == 0) return screen_width;
    if (index == 1) return screen_height;
    return 0;
}

uint16_t* dev_screen_pixels()
{
    size_t size = size_t(screen_width) * size_t(screen_height);
    if (!screen_buffer || screen_buffer_pixels != size) make_screen(size);
    return screen_buffer;
}

void dev_set_screen_show(DevScreenShow show)
{
    screen_show = show;
}

void dev_screen_changed(int x, int y, int width, int height)
{
    if (screen_show && width > 0 && height > 0) screen_show(x, y, width, height);
}

// The program's string table.
static const char* const string_table[] = {nullptr, "VORNE", "APPL"};

int dev_load_string(int id, char* out, int size)
{
    if (!out || size <= 0) return 0;
    out[0] = 0;
    if (id <= 0 || id >= int(sizeof(string_table) / sizeof(string_table[0]))) return 0;
    int length = int(std::strlen(string_table[id]));
    if (length > size - 1) length = size - 1;
    std::memcpy(out, string_table[id], size_t(length));
    out[length] = 0;
    return length;
}
