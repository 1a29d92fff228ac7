// Pausing by a key: no ticks and no sound, as when the window loses the focus,
// and the word PAUSED drawn over the picture until the key comes again.
#include "host/pause.h"
#include "host/app.h"
#include "host/audio.h"
#include "host/display.h"
#include "host/events.h"
#include "machine/game.h"
#include "machine/globals.h"

namespace {

// The letters of the one word, five columns by seven rows, a row per byte
// with the leftmost column in bit 4.
constexpr uint8_t letter_p[7] = {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10};
constexpr uint8_t letter_a[7] = {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11};
constexpr uint8_t letter_u[7] = {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E};
constexpr uint8_t letter_s[7] = {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E};
constexpr uint8_t letter_e[7] = {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F};
constexpr uint8_t letter_d[7] = {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E};
constexpr const uint8_t* word[] = {letter_p, letter_a, letter_u, letter_s, letter_e, letter_d};
constexpr int letters = 6;

// Surface pixels are RRRGGGBB.
constexpr uint8_t ink = 0xFF;     // white
constexpr uint8_t paper = 0x00;   // black

void draw_word(Bitmap* surface)
{
    if (!surface || !surface->pixels) return;
    // Each letter cell is six columns (a gap) and the box has a cell's margin.
    int scale = surface->width / 120;
    if (scale < 1) scale = 1;
    if (scale > 3) scale = 3;
    int box_w = (letters * 6 + 3) * scale, box_h = (7 + 4) * scale;
    int left = (surface->width - box_w) / 2, top = (surface->height - box_h) / 2;
    for (int y = 0; y < box_h; y++) {
        for (int x = 0; x < box_w; x++) {
            int sx = left + x, sy = top + y;
            if (sx < 0 || sy < 0 || sx >= surface->width || sy >= surface->height) continue;
            int col = x / scale - 2, row = y / scale - 2;
            bool on = false;
            if (col >= 0 && row >= 0 && row < 7 && col < letters * 6 && col % 6 < 5)
                on = (word[col / 6][row] >> (4 - col % 6)) & 1;
            surface->pixels[sy * surface->width + sx] = on ? ink : paper;
        }
    }
}

}  // namespace

bool pause_holds()
{
    return app && app->game_context && app->game_context->paused;
}

void pause_toggle()
{
    if (!app || !app->game_context || !app->host_display) return;
    // The game module keeps the pause; its key is the one that toggles it.
    AppEvent key{};
    key.type = event_key;
    key.key = game_key_pause;
    dispatch_event(&key);
    if (pause_holds()) {
        audio_stop(0);
        draw_word(app->gfx.back_buffer);
        GfxPresentScreen();
    } else if (app->host_display->active) {
        // The next tick draws the picture again, over the word.
        audio_start(0);
    }
}
