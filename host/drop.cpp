// Playing an image dropped on the window: the file is checked whole first, then
// the machine goes down and comes up on it by its own sequences, as at the end
// of a run and at a start, with the preferences saved in between.
#include "host/drop.h"
#include <vector>
#include "host/app.h"
#include "host/audio.h"
#include "host/device/device.h"
#include "host/events.h"
#include "host/memory.h"
#include "host/options.h"
#include "host/prefs.h"
#include "host/title.h"
#include "machine/game.h"
#include "machine/globals.h"

static long refusals = 0;

long drop_refusals()
{
    return refusals;
}

static void show_refusal(const std::string& text)
{
    refusals++;
    static const uint16_t caption[] = {'V', 'O', 'R', 'N', 'E', 0};
    std::vector<uint16_t> wide(text.begin(), text.end());
    for (uint16_t& c : wide) c = uint8_t(c);
    wide.push_back(0);
    dev_message_box(caption, wide.data());
}

void play_dropped_file(const std::string& path)
{
    HostDisplay* hd = app ? app->host_display : nullptr;
    if (!hd || !hd->window || !app->game_context) return;
    std::vector<uint8_t> image;
    std::string error;
    if (!read_cart_file(path, &image, &error)) {
        show_refusal(error);
        return;
    }
    AppEvent quit{};
    quit.type = event_quit;
    dispatch_event(&quit);
    prefs_save();
    game_release();
    // The game is down already: without memory for the new image, or for a
    // machine, the program can only end, its message shown.
    if (!use_cart_image(image)) {
        show_error_message(("out of memory for cartridge " + path).c_str(), 1);
        dev_destroy_window(hd->window);
        return;
    }
    if (!game_init()) {
        dev_destroy_window(hd->window);
        return;
    }
    prefs_load();
    AppEvent start{};
    start.type = event_start;
    dispatch_event(&start);
    show_cartridge_title();
    // The stream starts with the game; a window in the background stays silent.
    if (!hd->active) audio_stop(0);
}
