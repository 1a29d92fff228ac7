#pragma once
// Pictures of the drawing surface: 8-bit pixels RRRGGGBB through the game's palette,
// stored as PNG files (screenshots, and the expected pictures of the tests).
#include <cstdint>

// Writes width x height pixels, rows pitch bytes apart, as a 256-colour PNG.
bool picture_write(const char* path, const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch);

// Reads a PNG of exactly width x height back into pixel bytes (rows width bytes
// apart). False when the file is missing, of another size, or holds a colour the
// palette does not have.
bool picture_read(const char* path, uint8_t* pixels, int32_t width, int32_t height);
