// vorne-bench vdp [--count N] [--picture FILE]: renders whole frames of a busy scene: 320-pixel mode, both planes
// full of cells of both priorities with per-line scrolling, and 80 sprites on the chain.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>
#include "host/picture.h"
#include "machine/globals.h"
#include "tools/bench/bench.h"

static void vdp_reg(int n, uint8_t v)
{
    vdp_write_control(static_cast<uint16_t>(0x8000 | (n << 8) | v));
}

// A scene shaped like a game's: plane B a full background of opaque tiles, plane A
// a foreground with half its cells empty and shapes with transparent edges, sprites
// made of such shapes.
static void build_scene(std::vector<uint16_t>& vram)
{
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    auto put_row = [&vram](uint32_t address, uint32_t bits) {
        vram[address / 2] = static_cast<uint16_t>(bits >> 16);
        vram[address / 2 + 1] = static_cast<uint16_t>(bits);
    };
    // Tiles 1 to 63: every pixel 1 to 15.
    for (uint32_t t = 1; t < 64; t++) {
        for (uint32_t r = 0; r < 8; r++) {
            uint32_t bits = 0;
            for (int k = 0; k < 8; k++) bits = (bits << 4) | (1 + next() % 15);
            put_row(t * 32 + r * 4, bits);
        }
    }
    // Tiles 64 to 255: each row a run of pixels between two edges, some rows empty.
    for (uint32_t t = 64; t < 256; t++) {
        for (uint32_t r = 0; r < 8; r++) {
            uint32_t left = next() % 8, right = next() % 8;
            if (left > right) std::swap(left, right);
            uint32_t bits = 0;
            for (uint32_t k = 0; k < 8; k++) bits = (bits << 4) | ((k >= left && k <= right) ? 1 + next() % 15 : 0);
            if (next() % 6 == 0) bits = 0;
            put_row(t * 32 + r * 4, bits);
        }
    }
    // Planes of 64 x 32 cells at 0xC000 (A) and 0xE000 (B); priorities in a
    // checkerboard of 4 x 4 cells on A and in stripes of 8 columns on B.
    for (uint32_t r = 0; r < 32; r++) {
        for (uint32_t c = 0; c < 64; c++) {
            uint16_t a_high = (((c >> 2) ^ (r >> 2)) & 1) ? 0x8000 : 0;
            uint16_t b_high = ((c >> 3) & 1) ? 0x8000 : 0;
            uint16_t a_tile = (next() & 1) ? static_cast<uint16_t>(64 + next() % 192) : 0;
            vram[(0xC000 + r * 128 + c * 2) / 2] =
                static_cast<uint16_t>(a_high | ((c & 3) << 13) | ((r & 1) << 11) | a_tile);
            vram[(0xE000 + r * 128 + c * 2) / 2] =
                static_cast<uint16_t>(b_high | ((r & 3) << 13) | ((c & 1) << 12) | (1 + next() % 63));
        }
    }
    // Per-line horizontal scroll for both planes.
    for (uint32_t line = 0; line < 224; line++) {
        vram[(0xFC00 + line * 4) / 2] = static_cast<uint16_t>(line * 3);
        vram[(0xFC00 + line * 4 + 2) / 2] = static_cast<uint16_t>(1000 - line);
    }
    // 80 sprites of 2 x 2 cells: ten per band, eight bands down the picture, both
    // priorities, some flipped; linked 0 -> 1 -> ... -> 79.
    for (uint32_t i = 0; i < 80; i++) {
        uint32_t a = 0xF800 + i * 8;
        uint32_t y = (i / 10) * 28 + (i & 3);
        uint32_t x = (i % 10) * 32 + (i / 10) * 2;
        vram[a / 2] = static_cast<uint16_t>(128 + y);
        vram[(a + 2) / 2] = static_cast<uint16_t>(0x0500 | (i < 79 ? i + 1 : 0));
        vram[(a + 4) / 2] = static_cast<uint16_t>(((i & 1) << 15) | ((i & 3) << 13) | ((i & 4) << 9) | (64 + 4 * i));
        vram[(a + 6) / 2] = static_cast<uint16_t>(128 + x);
    }
}

int bench_vdp(int argc, char** argv)
{
    int64_t frames = bench_count(argc, argv, 2000);
    Globals* machine = new Globals{};
    std::vector<uint16_t> vram(0x8000);
    std::vector<uint16_t> ram(0x8000);
    std::vector<uint8_t> surface(320 * 240);
    globals = machine;
    machine->Vram = vram.data();
    machine->cpu.m68kRam = ram.data();
    machine->framebuffer = surface.data();
    machine->screen_width = 320;
    machine->screen_height = 240;
    machine->pitch = 320;
    machine->x_offset = 0;
    machine->y_offset = 8;
    vdp_reset();
    vdp_reg(1, 0x44);    // display on
    vdp_reg(12, 0x81);   // 320 pixels
    vdp_reg(2, 0x30);    // plane A at 0xC000
    vdp_reg(4, 0x07);    // plane B at 0xE000
    vdp_reg(5, 0x7C);    // sprites at 0xF800
    vdp_reg(13, 0x3F);   // horizontal scroll at 0xFC00
    vdp_reg(11, 0x03);   // one scroll value per line
    vdp_reg(16, 0x01);   // 64 x 32 cells
    vdp_reg(7, 0x01);
    for (int i = 0; i < 64; i++) machine->vdp.cram[i] = static_cast<uint16_t>(i * 37 + 11) & 0xFF;
    machine->vdp.vsram[0] = 5;
    machine->vdp.vsram[1] = 200;
    build_scene(vram);

    auto start = std::chrono::steady_clock::now();
    for (int64_t f = 0; f < frames; f++) {
        for (int line = 0; line < 224; line++) vdp_render_line(line);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    uint32_t sum = 0;
    for (uint8_t p : surface) sum = sum * 31 + p;
    std::printf("picture checksum %08x\n", sum);
    // --picture FILE keeps the last frame for a look.
    bool written = true;
    for (int i = 0; i + 1 < argc; i++) {
        if (std::strcmp(argv[i], "--picture") == 0 && !picture_write(argv[i + 1], surface.data(), 320, 240, 320)) {
            std::fprintf(stderr, "vorne-bench vdp: cannot write %s\n", argv[i + 1]);
            written = false;
        }
    }
    bench_report("vdp", frames, "frames", seconds);
    globals = nullptr;
    delete machine;
    return written ? 0 : 1;
}
