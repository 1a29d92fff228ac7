#pragma once
// The display layer: an 8-bit drawing surface the size of the device screen,
// converted through the palette into a 16-bit RGB565 screen image and shown
// either straight in the display memory or by a copy into the window.
#include <cstdint>

struct Bitmap {
    int16_t width;      // also the row distance in bytes
    int16_t height;
    uint8_t* pixels;
    uint8_t owned;      // 1 when the pixels are freed with the record
};

struct GfxRect {
    int16_t x, y, width, height;
};

using GfxConverter = void (*)(const Bitmap* source, const GfxRect* area, int dx, int dy);

// What AppState keeps for the display layer.
struct GfxState {
    Bitmap* back_buffer;            // the game's drawing surface
    Bitmap* draw_target;            // what fills and queries act on
    GfxRect clip_rect;              // the whole of draw_target
    uint8_t* palette;               // 768 bytes: red, green, blue per entry
    uint32_t* nearest_scratch;      // 256 distances for GfxNearestColor
    uint16_t* colour_table;         // RGB565 of each palette entry
    uint32_t* pair_table;           // both RGB565 colours of two neighbouring pixels, by their two bytes
    uint8_t nibble_bytes[64];       // the colour's high and low byte by a pixel's high four bits, then by its low four
    bool by_nibbles;                // the colour table is those ORed together, and the processor can look them up
    GfxConverter present_converter;
    uint8_t* shown;                 // the back buffer as the screen image shows it, when shown_valid
    bool shown_valid;               // false: the next GfxPresentScreen converts every row
    uint8_t* rows_converted;        // by the last GfxPresentScreen, a flag per row (after shown's pixels)
    uint16_t* flushed_to;           // the display memory the last present filled whole; null: none
};

bool DisplayOpen();                 // screen image, memory context, full-screen display memory
void DisplayClose();
bool GfxInitialize();               // back buffer, palette and tables
void GfxShutdown();
void GfxSetPalette(const uint8_t palette[768]);
uint8_t GfxNearestColor(uint8_t red, uint8_t green, uint8_t blue);
void GfxFillRect(const GfxRect* rect, uint8_t index);
void GfxClearScreen();
Bitmap* GfxCreateBitmap(int16_t width, int16_t height);
Bitmap* GfxWrapBitmap(int16_t width, int16_t height, uint8_t* pixels);
void GfxDestroyBitmap(Bitmap* bitmap);
void GfxSetTarget(Bitmap* bitmap);
Bitmap* GfxGetTarget();
void GfxGetBitmapInfo(const Bitmap* bitmap, uint8_t** pixels, int16_t* width, int16_t* height);
void GfxConvert16(const Bitmap* bitmap, const GfxRect* rect, int dx, int dy);
void GfxPresent(const Bitmap* bitmap, const GfxRect* rect, int dx, int dy);
// The whole back buffer, once per tick; only the rows that changed since the
// last time are converted again.
void GfxPresentScreen();
void GfxRepaint();                  // the screen image again, unchanged
void DisplayFlush(const GfxRect* rect);
