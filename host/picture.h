#pragma once
// Pictures as PNG files (libpng): the device screen for screenshots, and
// reading one back for the tests that compare pictures.
#include <cstdint>
#include <vector>

// Writes width x height RGB565 pixels (rows width apart) as an 8-bit RGB PNG.
bool picture_write_rgb565(const char* path, const uint16_t* pixels, int width, int height);
// Reads a PNG into 8-bit RGB triples, row by row; false when it cannot.
bool picture_read_rgb(const char* path, std::vector<uint8_t>* rgb, int* width, int* height);
// The 8-bit channels an RGB565 pixel shows as: each field widened with its own top bits.
void picture_rgb565_to_rgb(uint16_t pixel, uint8_t rgb[3]);
