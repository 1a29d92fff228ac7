#include <cstdio>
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

// Shows text in the message box; a failure to start is often a lack of
// memory, so when the tracked allocator has none to widen it (or no table at
// all), the text is widened on the stack instead, cut to a line's length.
static void show_text(const char* text)
{
    static const uint16_t caption[] = {'V', 'O', 'R', 'N', 'E', ':', ' ', 'D', 'E', 'B', 'U', 'G', ' ',
                                       'M', 'E', 'S', 'S', 'A', 'G', 'E', 0};
    uint16_t* wide = app && app->mem_table ? to_wide(text) : nullptr;
    if (wide) {
        dev_message_box(caption, wide);
        mem_free(wide);
        return;
    }
    uint16_t line[160];
    size_t n = 0;
    for (; text[n] && n < sizeof(line) / sizeof(line[0]) - 1; n++) line[n] = uint8_t(text[n]);
    line[n] = 0;
    dev_message_box(caption, line);
}

void show_error_message(const char* text, int show)
{
    if (!app || !app->host_display || !show) return;
    show_text(text);
}

// Shown even without the platform record: its own allocation may be what failed.
void report_start_up_failure(const char* what)
{
    char text[128];
    std::snprintf(text, sizeof(text), "Failed to initialize: %s", what);
    show_text(text);
}

static const char* first_failure = nullptr;

void note_start_up_failure(const char* what)
{
    if (!first_failure) first_failure = what;
}

const char* take_start_up_failure()
{
    const char* what = first_failure;
    first_failure = nullptr;
    return what;
}
