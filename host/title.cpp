// The window's title names the game, from the names its cartridge header carries.
#include "host/title.h"
#include "host/app.h"
#include "host/device/device.h"
#include "machine/globals.h"

// Printable ASCII only, each run of spaces (and of anything unprintable, which
// stands for a space) folded into one, trimmed at both ends.
static std::string header_name(const uint8_t* image, size_t size, unsigned byte_xor, size_t offset)
{
    std::string name;
    bool gap = false;
    for (size_t i = offset; i < offset + header_name_length; i++) {
        size_t at = i ^ byte_xor;
        if (at >= size) break;
        uint8_t c = image[at];
        if (c > ' ' && c < 0x7F) {
            if (gap && !name.empty()) name += ' ';
            name += char(c);
            gap = false;
        } else {
            gap = true;
        }
    }
    return name;
}

static bool has_letter(const std::string& text)
{
    for (char c : text)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    return false;
}

std::string cartridge_title(const uint8_t* image, size_t size, unsigned byte_xor)
{
    std::string title = "VORNE";
    if (!image) return title;
    // The overseas name is the one meant for readers of Latin letters; a header
    // that leaves it blank (or fills it with other marks) has only the domestic one.
    std::string name = header_name(image, size, byte_xor, header_overseas_name);
    if (!has_letter(name)) name = header_name(image, size, byte_xor, header_domestic_name);
    if (has_letter(name)) title += " - " + name;
    return title;
}

void show_cartridge_title()
{
    HostDisplay* hd = app ? app->host_display : nullptr;
    if (!hd || !hd->window) return;
    const Globals* g = app->game_context;
    const uint8_t* rom = g ? reinterpret_cast<const uint8_t*>(g->cpu.cart_rom) : nullptr;
    size_t size = rom && g->cart_size > 0 ? size_t(g->cart_size) : 0;
    dev_set_window_caption(hd->window, cartridge_title(rom, size, 1).c_str());
}
