#include <cstdio>
#include <new>
#include "host/device/device.h"

static std::vector<DevMessage> shown_messages;
static long messages_shown = 0;

static void show_on_stderr(const DevMessage& message)
{
    std::fprintf(stderr, "%s: %s\n", message.caption.c_str(), message.text.c_str());
}

static DevMessageShow message_show = show_on_stderr;

// The platform's texts are UTF-16; ours only ever hold widened 8-bit characters,
// so narrowing keeps the low byte (and encodes anything above 0x7F as UTF-8).
static std::string narrow(const uint16_t* text)
{
    std::string out;
    for (; text && *text; text++) {
        uint16_t c = *text;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A message that cannot be kept for want of memory still reaches the user:
// written out character by character, with nothing to allocate.
static void write_narrowly(const uint16_t* text)
{
    for (; text && *text; text++) std::fputc(*text < 0x80 ? int(*text) : '?', stderr);
}

void dev_message_box(const uint16_t* caption, const uint16_t* text)
{
    messages_shown++;
    try {
        DevMessage message{narrow(caption), narrow(text)};
        shown_messages.push_back(message);
        if (message_show) message_show(message);
    } catch (const std::bad_alloc&) {
        write_narrowly(caption);
        std::fputs(": ", stderr);
        write_narrowly(text);
        std::fputc('\n', stderr);
    }
}

long dev_messages_shown()
{
    return messages_shown;
}

const std::vector<DevMessage>& dev_messages()
{
    return shown_messages;
}

void dev_messages_clear()
{
    shown_messages.clear();
    messages_shown = 0;
}

void dev_set_message_show(DevMessageShow show)
{
    message_show = show ? show : show_on_stderr;
}
