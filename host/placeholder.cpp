// Stand-ins until the display, audio and application are built.
#include <cstring>
#include "host/app.h"
#include "host/audio.h"
#include "host/display.h"

// Satisfies the display, audio and application interfaces without a screen or sound: setup calls
// report success and most others do nothing, while palette and target calls still work on
// app->gfx, so app must be set first.
bool DisplayOpen() { return true; }
void DisplayClose() {}
bool GfxInitialize() { return true; }
void GfxShutdown() {}
void GfxSetPalette(const uint8_t palette[768]) { std::memcpy(app->gfx.palette, palette, 768); }
Bitmap* GfxGetTarget() { return app->gfx.draw_target; }
// A null bitmap reads as no pixels and 0 by 0.
void GfxGetBitmapInfo(const Bitmap* bitmap, uint8_t** pixels, int16_t* width, int16_t* height)
{
    *pixels = bitmap ? bitmap->pixels : nullptr;
    *width = bitmap ? bitmap->width : 0;
    *height = bitmap ? bitmap->height : 0;
}
void GfxClearScreen() {}
void GfxPresentScreen() {}

bool audio_init() { return true; }
void audio_shutdown() {}
int16_t audio_open_stream(int, int, int, AudioFill, void*) { return -1; }
void audio_close_stream(int16_t) {}
void audio_start(int16_t) {}
void audio_stop(int16_t) {}


int app_main(void*, int) { return 0; }
