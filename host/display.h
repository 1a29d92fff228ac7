#pragma once
// The display layer: an 8-bit drawing surface the size of the device screen.
#include <cstdint>

struct Bitmap {
    int16_t width;
    int16_t height;
    uint8_t* pixels;
    uint8_t owned;
};

struct GfxRect {
    int16_t x, y, width, height;
};

// What AppState keeps for the display layer.
struct GfxState {
    Bitmap* back_buffer;
    Bitmap* draw_target;
    GfxRect clip_rect;
    uint8_t palette[768];
    uint32_t nearest_scratch[256];
    uint16_t colour_table[256];
    void (*present_converter)(const Bitmap* source, const GfxRect* area, int dx, int dy);
};

bool DisplayOpen();
void DisplayClose();
bool GfxInitialize();
void GfxShutdown();
void GfxSetPalette(const uint8_t palette[768]);
Bitmap* GfxGetTarget();
void GfxGetBitmapInfo(const Bitmap* bitmap, uint8_t** pixels, int16_t* width, int16_t* height);
void GfxClearScreen();
void GfxPresentScreen();
