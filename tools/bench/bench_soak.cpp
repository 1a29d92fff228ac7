// vorne-bench soak [--count N] [--first K]: runs N random cartridge images
// (numbers K to K + N - 1; each number seeds its image and its pad input, so a
// failure can be replayed alone with --first and --count 1) for 600 frames
// each, through the game module's ticks, with the machine's invariants checked
// after every frame (tests/fuzz/machine_run.h). Meant for the sanitizer build,
// where a stray read or write stops the run with a report.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "tests/fuzz/machine_run.h"
#include "tools/bench/bench.h"

namespace {

constexpr int soak_frames = 600;
constexpr int soak_ticks = soak_frames / frames_per_tick;

struct Random {
    uint64_t state;
    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t below(uint32_t n) { return uint32_t(next() % n); }
};

void put16(std::vector<uint8_t>& image, uint32_t at, uint16_t v)
{
    image[at] = uint8_t(v >> 8);
    image[at + 1] = uint8_t(v);
}

void put32(std::vector<uint8_t>& image, uint32_t at, uint32_t v)
{
    put16(image, at, uint16_t(v >> 16));
    put16(image, at + 2, uint16_t(v));
}

// An even address the processor can land on: mostly the image, sometimes RAM.
uint32_t landing(Random& r)
{
    return r.below(8) == 0 ? 0xFF0000 | (r.below(0x10000) & ~1u) : 0x200 + (r.below(0x80000 - 0x200) & ~1u);
}

// Random words with device writes spread through them: moves of random values
// to the VDP ports, the sound chips, the Z80's RAM and control registers and
// the pad ports, status register loads that unmask interrupts, and short loops.
std::vector<uint8_t> soak_image(uint64_t seed)
{
    Random r{seed * 0x2545F4914F6CDD1Dull + 1};
    std::vector<uint8_t> image(static_cast<size_t>(cart_default_size));
    for (size_t i = 0; i < image.size(); i += 8) {
        uint64_t v = r.next();
        std::memcpy(image.data() + i, &v, 8);
    }
    put32(image, 0, 0xFF0000 | (r.below(0x10000) & ~1u));
    for (uint32_t v = 1; v < 64; v++) put32(image, v * 4, landing(r));
    image[0x1F0] = "JUE"[r.below(3)];

    static const uint32_t ports[] = {0xC00004, 0xC00000, 0xC00011, 0xA04000, 0xA04001, 0xA04002,
                                     0xA04003, 0xA11100, 0xA11200, 0xA10003, 0xA10009, 0xA00000};
    uint32_t snippets = 2000 + r.below(20000);
    for (uint32_t n = 0; n < snippets; n++) {
        uint32_t at = 0x200 + (r.below(0x80000 - 0x200 - 16) & ~1u);
        uint32_t port = ports[r.below(sizeof(ports) / sizeof(ports[0]))];
        if (port == 0xA00000) port |= r.below(0x2000);
        switch (r.below(6)) {
        case 0:   // move.w #imm,(abs).l
            put16(image, at, 0x33FC);
            put16(image, at + 2, uint16_t(r.next()));
            put32(image, at + 4, port & ~1u);
            break;
        case 1:   // move.b #imm,(abs).l
            put16(image, at, 0x13FC);
            put16(image, at + 2, uint16_t(r.below(256)));
            put32(image, at + 4, port);
            break;
        case 2:   // move.l #imm,(abs).l
            put16(image, at, 0x23FC);
            put32(image, at + 2, uint32_t(r.next()));
            put32(image, at + 6, port & ~1u);
            break;
        case 3:   // move.w (abs).l,d0
            put16(image, at, 0x3039);
            put32(image, at + 2, port & ~1u);
            break;
        case 4:   // move #imm,sr
            put16(image, at, 0x46FC);
            put16(image, at + 2, uint16_t(0x2000 | r.below(0x800)));
            break;
        case 5:   // dbra d1 back over the words before it
            put16(image, at, 0x51C9);
            put16(image, at + 2, uint16_t(-int(2 + 2 * r.below(16))));
            break;
        }
    }
    return image;
}

}

int bench_soak(int argc, char** argv)
{
    int64_t count = bench_count(argc, argv, 20);
    int64_t first = 0;
    for (int i = 0; i + 1 < argc; i++)
        if (std::strcmp(argv[i], "--first") == 0) first = std::strtoll(argv[i + 1], nullptr, 10);

    static machine_run::Run run;
    int64_t frames = 0, faults = 0;
    auto begin = std::chrono::steady_clock::now();
    for (int64_t n = first; n < first + count; n++) {
        std::vector<uint8_t> image = soak_image(uint64_t(n));
        machine_run::SurfaceSize surface = machine_run::surface_sizes[n % machine_run::surface_size_count];
        if (!machine_run::open(&run, image.data(), uint32_t(image.size()), surface)) {
            std::fprintf(stderr, "soak: image %lld: the machine did not start\n", static_cast<long long>(n));
            return 1;
        }
        Random pads{uint64_t(n) ^ 0xA5A5A5A5ull};
        uint8_t pad = 0;
        const char* fault = nullptr;
        for (int t = 0; t < soak_ticks && !fault; t++) {
            if (pads.below(4) == 0) pad = uint8_t(pads.next());
            fault = machine_run::tick(&run, pad, t % 3 != 2 ? 2048 : 0);
        }
        frames += run.frames;
        if (fault) {
            faults++;
            std::fprintf(stderr, "soak: image %lld, frame %ld: %s\n", static_cast<long long>(n), run.frames, fault);
        }
        machine_run::close(&run);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::printf("soak: images %lld to %lld, %lld faults\n", static_cast<long long>(first),
                static_cast<long long>(first + count - 1), static_cast<long long>(faults));
    bench_report("soak", frames, "frames", seconds);
    return faults ? 1 : 0;
}
