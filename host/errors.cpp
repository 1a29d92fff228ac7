#include "host/app.h"
#include "host/device/device.h"
#include "host/memory.h"

uint16_t* to_wide(const char* text)
{
    uint32_t length = 0;
    while (text[length]) length++;
    // The allocator takes 16-bit sizes: a longer copy would not fit the block it got.
    if (length * 2 + 2 > 0xFFFF) return nullptr;
    auto* wide = static_cast<uint16_t*>(mem_alloc(length * 2 + 2));
    if (!wide) return nullptr;
    for (uint32_t i = 0; i < length; i++) wide[i] = uint8_t(text[i]);
    wide[length] = 0;
    return wide;
}

void show_error_message(const char* text, int show)
{
    if (!app || !app->host_display || !show) return;
    static const uint16_t caption[] = {'V', 'O', 'R', 'N', 'E', ':', ' ', 'D', 'E', 'B', 'U', 'G', ' ',
                                       'M', 'E', 'S', 'S', 'A', 'G', 'E', 0};
    uint16_t* wide = to_wide(text);
    if (!wide) return;
    dev_message_box(caption, wide);
    mem_free(wide);
}
