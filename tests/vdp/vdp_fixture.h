#pragma once
// A VDP in a machine record of its own: VRAM, work RAM, a small cartridge and a
// drawing surface, with helpers to lay out tiles, name tables and sprites.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "machine/globals.h"

// Where the tests keep their VRAM tables (register values in brackets).
constexpr uint32_t plane_a_at = 0xC000;     // register 2 = 0x30
constexpr uint32_t plane_b_at = 0xE000;     // register 4 = 0x07
constexpr uint32_t window_at = 0xB000;      // register 3 = 0x2C
constexpr uint32_t sprites_at = 0xF800;     // register 5 = 0x7C
constexpr uint32_t hscroll_at = 0xFC00;     // register 13 = 0x3F

// Distinct host pixel bytes for each CRAM entry, so a pixel tells where it came from.
constexpr uint8_t colour(int entry) { return static_cast<uint8_t>(0x80 + entry); }

class VdpFixture : public ::testing::Test {
protected:
    Globals machine{};
    std::vector<uint16_t> vram = std::vector<uint16_t>(0x8000);
    std::vector<uint16_t> ram = std::vector<uint16_t>(0x8000);
    std::vector<uint16_t> cart = std::vector<uint16_t>(0x40000);
    std::vector<uint8_t> surface;
    static constexpr size_t guard = 4096;   // bytes watched on both sides of the surface

    void SetUp() override
    {
        globals = &machine;
        machine.Vram = vram.data();
        machine.cpu.m68kRam = ram.data();
        machine.cpu.cart_rom = cart.data();
        machine.cart_size = 0x80000;
        machine.cpu.int_mask = 0x700;   // requests stay pending, nothing is taken
        machine.z80.z80_bus_status = 1;
        vdp_reset();
        set_surface(320, 224);
    }
    void TearDown() override { globals = nullptr; }

    // A surface of w x h filled with 0xEE, with guard bytes of 0xEE around it.
    void set_surface(int w, int h)
    {
        surface.assign(size_t(w) * size_t(h) + 2 * guard, 0xEE);
        machine.framebuffer = surface.data() + guard;
        machine.screen_width = w;
        machine.screen_height = h;
        machine.pitch = w;
        machine.x_offset = (w - 320) / 2;
        machine.y_offset = (h - 224) / 2;
    }
    bool guards_untouched() const
    {
        for (size_t i = 0; i < guard; i++) {
            if (surface[i] != 0xEE || surface[surface.size() - 1 - i] != 0xEE) return false;
        }
        return true;
    }
    uint8_t surface_at(int x, int y) const { return machine.framebuffer[size_t(y) * machine.pitch + x]; }

    void reg(int n, uint8_t v) { vdp_write_control(static_cast<uint16_t>(0x8000 | (n << 8) | v)); }
    void command(uint16_t first, uint16_t second)
    {
        vdp_write_control(first);
        vdp_write_control(second);
    }
    // VDP word at an even byte address.
    void poke(uint32_t address, uint16_t word) { vram[(address & 0xFFFF) >> 1] = word; }
    uint16_t peek(uint32_t address) const { return vram[(address & 0xFFFF) >> 1]; }

    // A tile row from eight pixel values, leftmost first.
    void tile_row(uint32_t address, const uint8_t px[8])
    {
        uint32_t bits = 0;
        for (int k = 0; k < 8; k++) bits = (bits << 4) | (px[k] & 0xF);
        poke(address, static_cast<uint16_t>(bits >> 16));
        poke(address + 2, static_cast<uint16_t>(bits));
    }
    void solid_tile(int index, uint8_t n)
    {
        uint8_t px[8];
        std::memset(px, n, 8);
        for (int r = 0; r < 8; r++) tile_row(uint32_t(index) * 32 + uint32_t(r) * 4, px);
    }

    // The usual set-up: display on, 320 pixels, tables where the constants say,
    // 32 x 32 planes, CRAM entry i = colour(i), backdrop entry 0.
    void standard_setup()
    {
        reg(1, 0x44);
        reg(12, 0x81);
        reg(2, 0x30);
        reg(3, 0x2C);
        reg(4, 0x07);
        reg(5, 0x7C);
        reg(13, 0x3F);
        reg(16, 0x00);
        reg(7, 0x00);
        for (int i = 0; i < 64; i++) machine.vdp.cram[i] = colour(i);
        // Sprite 0 off every line, chain ends there.
        poke(sprites_at, 0);
        poke(sprites_at + 2, 0);
    }

    // One sprite's four attribute words.
    void sprite(int index, int y, int width, int height, int link, uint16_t pattern, int x)
    {
        uint32_t a = sprites_at + uint32_t(index) * 8;
        poke(a, static_cast<uint16_t>(y + 128));
        poke(a + 2, static_cast<uint16_t>(((width - 1) << 10) | ((height - 1) << 8) | link));
        poke(a + 4, pattern);
        poke(a + 6, static_cast<uint16_t>(x + 128));
    }

    void render_all()
    {
        for (int line = 0; line < 224; line++) vdp_render_line(line);
    }
    // The composed line, screen pixel x at index x.
    const uint8_t* line_pixels() const { return machine.vdp_work.line_buffer + 8; }
    std::vector<uint8_t> render(int line)
    {
        vdp_render_line(line);
        return std::vector<uint8_t>(line_pixels(), line_pixels() + 320);
    }
};

// A test pattern for a plane or the window: every cell has its own palette line by
// its position and one of fifteen stripe tiles, so that plane pixel (x, y) shows
// pixel value 1 + (x + 3y + seed) mod 15 of palette line (x / 8 + y / 8 + seed) mod 4.
// The pattern never repeats across a wrap of any plane size, which makes a wrong
// column, row or flip visible.
struct PlanePattern {
    int cells_w, cells_h;
    int seed;
    uint16_t flags;   // name-table bits 15, 12 and 11 given to every cell
};

inline uint8_t pattern_pixel(const PlanePattern& p, int x, int y)
{
    int c = x >> 3, r = y >> 3;
    int k = (p.flags & 0x0800) ? 7 - (x & 7) : (x & 7);
    int row = (p.flags & 0x1000) ? 7 - (y & 7) : (y & 7);
    int px = c * 8 + k, py = r * 8 + row;
    int line = (c + r + p.seed) & 3;
    return colour(line * 16 + 1 + (px + 3 * py + p.seed) % 15);
}

class PatternFixture : public VdpFixture {
protected:
    // Tiles 1 to 15: tile t, row r, pixel k has value 1 + (t - 1 + k + 3r) mod 15.
    void stripe_tiles()
    {
        for (int t = 1; t <= 15; t++) {
            for (int r = 0; r < 8; r++) {
                uint8_t px[8];
                for (int k = 0; k < 8; k++) px[k] = static_cast<uint8_t>(1 + (t - 1 + k + 3 * r) % 15);
                tile_row(uint32_t(t) * 32 + uint32_t(r) * 4, px);
            }
        }
    }
    void fill_plane(uint32_t base, const PlanePattern& p)
    {
        for (int r = 0; r < p.cells_h; r++) {
            for (int c = 0; c < p.cells_w; c++) {
                int tile = 1 + (8 * c + 24 * r + p.seed) % 15;
                int line = (c + r + p.seed) & 3;
                uint16_t entry = static_cast<uint16_t>(p.flags | (line << 13) | tile);
                poke(base + uint32_t(r) * uint32_t(2 * p.cells_w) + uint32_t(2 * c), entry);
            }
        }
    }
    void SetUp() override
    {
        VdpFixture::SetUp();
        standard_setup();
        stripe_tiles();
    }
};

// The first surface pixel of a 320 x 224 surface that differs from expect(x, line),
// as text, or "" when all match.
template <typename Expect>
std::string first_mismatch(const VdpFixture& f, const uint8_t* surface, int pitch, Expect expect)
{
    (void)f;
    for (int y = 0; y < 224; y++) {
        for (int x = 0; x < 320; x++) {
            uint8_t want = expect(x, y);
            uint8_t got = surface[size_t(y) * pitch + x];
            if (got != want) {
                char text[96];
                std::snprintf(text, sizeof text, "pixel (%d, %d): 0x%02X, expected 0x%02X", x, y, got, want);
                return text;
            }
        }
    }
    return "";
}
