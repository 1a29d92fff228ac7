#include <cstring>
#include <new>
#include "host/device/device.h"

static int screen_width = 320;
static int screen_height = 240;
static std::vector<uint16_t> screen_buffer;
static DevScreenShow screen_show = nullptr;

// The screen's memory is taken here, before anything runs, so that a lack of
// it is known at once rather than at the first picture.
bool dev_set_screen_size(int width, int height)
{
    screen_width = width;
    screen_height = height;
    screen_buffer.clear();
    try {
        screen_buffer.assign(size_t(width) * size_t(height), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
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
    if (screen_buffer.size() != size) screen_buffer.assign(size, 0);
    return screen_buffer.data();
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
