#include <png.h>
#include <csetjmp>
#include <cstdio>
#include "host/picture.h"

void picture_rgb565_to_rgb(uint16_t pixel, uint8_t rgb[3])
{
    unsigned r = pixel >> 11, g = (pixel >> 5) & 0x3F, b = pixel & 0x1F;
    rgb[0] = uint8_t((r << 3) | (r >> 2));
    rgb[1] = uint8_t((g << 2) | (g >> 4));
    rgb[2] = uint8_t((b << 3) | (b >> 2));
}

bool picture_write_rgb565(const char* path, const uint16_t* pixels, int width, int height)
{
    if (!path || !pixels || width <= 0 || height <= 0) return false;
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < size_t(width) * size_t(height); i++) picture_rgb565_to_rgb(pixels[i], &rgb[i * 3]);
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    if (ok && setjmp(png_jmpbuf(png))) {
        ok = false;
    } else if (ok) {
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; y++) png_write_row(png, &rgb[size_t(y) * size_t(width) * 3]);
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    ok = std::fclose(file) == 0 && ok;
    if (!ok) std::remove(path);
    return ok;
}

bool picture_read_rgb(const char* path, std::vector<uint8_t>* rgb, int* width, int* height)
{
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    if (ok && setjmp(png_jmpbuf(png))) {
        ok = false;
    } else if (ok) {
        png_init_io(png, file);
        png_read_info(png, info);
        // Whatever the file holds comes out as 8-bit RGB.
        png_set_strip_16(png);
        png_set_strip_alpha(png);
        png_set_palette_to_rgb(png);
        png_set_gray_to_rgb(png);
        png_set_expand_gray_1_2_4_to_8(png);
        png_read_update_info(png, info);
        int w = int(png_get_image_width(png, info)), h = int(png_get_image_height(png, info));
        rgb->assign(size_t(w) * size_t(h) * 3, 0);
        for (int y = 0; y < h; y++) png_read_row(png, &(*rgb)[size_t(y) * size_t(w) * 3], nullptr);
        png_read_end(png, nullptr);
        *width = w;
        *height = h;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return ok;
}
