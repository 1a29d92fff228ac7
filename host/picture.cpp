#include "host/picture.h"
#include <png.h>
#include <cstring>
#include <vector>
#include "machine/globals.h"

// The one libpng writer under both pictures: rows stride bytes apart in the given
// format, with a colour map for the indexed one.
static bool write_png(const char* path, uint32_t format, int32_t width, int32_t height, const void* rows,
                      int32_t stride, const uint8_t* colormap)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    if (colormap) image.colormap_entries = 256;
    bool ok = png_image_write_to_file(&image, path, 0, rows, stride, colormap) != 0;
    png_image_free(&image);
    return ok;
}

bool picture_write(const char* path, const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch)
{
    if (!path || !pixels || width <= 0 || height <= 0 || pitch < width) return false;
    uint8_t palette[768];
    build_host_palette(palette);
    return write_png(path, PNG_FORMAT_RGB_COLORMAP, width, height, pixels, pitch, palette);
}

// The one libpng reader: any PNG as 8-bit RGB triples with its size. A wanted
// size above zero refuses a picture of another size before its rows are read.
static bool read_png_rgb(const char* path, std::vector<uint8_t>* rgb, int32_t* width, int32_t* height,
                         int32_t want_width, int32_t want_height)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return false;
    if (want_width > 0 && (image.width != static_cast<png_uint_32>(want_width) ||
                           image.height != static_cast<png_uint_32>(want_height))) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    rgb->assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    *width = int32_t(image.width);
    *height = int32_t(image.height);
    return true;
}

// A palette level back to its 3-bit (or 2-bit) code; -1 when it is not a level.
static int level_code(const uint8_t* levels, int count, uint8_t value)
{
    for (int i = 0; i < count; i++) {
        if (levels[i] == value) return i;
    }
    return -1;
}

bool picture_read(const char* path, uint8_t* pixels, int32_t width, int32_t height)
{
    if (!path || !pixels || width <= 0 || height <= 0) return false;
    std::vector<uint8_t> rgb;
    int32_t w = 0, h = 0;
    if (!read_png_rgb(path, &rgb, &w, &h, width, height)) return false;
    // The palette's red and green levels come from the red ramp, blue from its own.
    uint8_t palette[768];
    build_host_palette(palette);
    uint8_t red_levels[8], blue_levels[4];
    for (int i = 0; i < 8; i++) red_levels[i] = palette[(i << 5) * 3];
    for (int i = 0; i < 4; i++) blue_levels[i] = palette[i * 3 + 2];
    for (size_t i = 0; i < size_t(width) * size_t(height); i++) {
        int r = level_code(red_levels, 8, rgb[i * 3]);
        int gr = level_code(red_levels, 8, rgb[i * 3 + 1]);
        int b = level_code(blue_levels, 4, rgb[i * 3 + 2]);
        if (r < 0 || gr < 0 || b < 0) return false;
        pixels[i] = static_cast<uint8_t>((r << 5) | (gr << 2) | b);
    }
    return true;
}

void picture_rgb565_to_rgb(uint16_t pixel, uint8_t rgb[3])
{
    unsigned r = pixel >> 11, g = (pixel >> 5) & 0x3F, b = pixel & 0x1F;
    rgb[0] = uint8_t((r << 3) | (r >> 2));
    rgb[1] = uint8_t((g << 2) | (g >> 4));
    rgb[2] = uint8_t((b << 3) | (b >> 2));
}

bool picture_write_rgb565(const char* path, const uint16_t* pixels, int32_t width, int32_t height)
{
    if (!path || !pixels || width <= 0 || height <= 0) return false;
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < size_t(width) * size_t(height); i++) picture_rgb565_to_rgb(pixels[i], &rgb[i * 3]);
    return picture_write_rgb(path, rgb.data(), width, height);
}

bool picture_write_rgb(const char* path, const uint8_t* rgb, int32_t width, int32_t height)
{
    if (!path || !rgb || width <= 0 || height <= 0) return false;
    return write_png(path, PNG_FORMAT_RGB, width, height, rgb, width * 3, nullptr);
}

bool picture_read_rgb(const char* path, std::vector<uint8_t>* rgb, int32_t* width, int32_t* height)
{
    if (!path || !rgb) return false;
    return read_png_rgb(path, rgb, width, height, 0, 0);
}
