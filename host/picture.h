#pragma once
// Pictures of the drawing surface: 8-bit pixels RRRGGGBB through the game's palette,
// stored as PNG files (screenshots, and the expected pictures of the tests).
#include <cstdint>
#include <vector>

// Writes width x height pixels, rows pitch bytes apart, as a 256-colour PNG.
bool picture_write(const char* path, const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch);

// Reads a PNG of exactly width x height back into pixel bytes (rows width bytes
// apart). False when the file is missing, of another size, or holds a colour the
// palette does not have.
bool picture_read(const char* path, uint8_t* pixels, int32_t width, int32_t height);

// The device screen: width x height RGB565 pixels (rows width apart) as an 8-bit RGB PNG.
bool picture_write_rgb565(const char* path, const uint16_t* pixels, int32_t width, int32_t height);
// Writes width x height 8-bit RGB triples (rows width * 3 bytes apart) as a PNG.
bool picture_write_rgb(const char* path, const uint8_t* rgb, int32_t width, int32_t height);
// Reads any PNG as 8-bit RGB triples, row by row, with its size; false when it cannot.
bool picture_read_rgb(const char* path, std::vector<uint8_t>* rgb, int32_t* width, int32_t* height);
// The 8-bit channels an RGB565 pixel shows as: each field widened with its own top bits.
void picture_rgb565_to_rgb(uint16_t pixel, uint8_t rgb[3]);
