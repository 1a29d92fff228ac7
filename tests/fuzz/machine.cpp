// The whole machine: a cartridge image of any content followed by a pad script.
// The machine powers on and runs the game module's ticks (four frames each, the
// first drawn, the rings drained as the audio thread does), and after every
// frame its invariants must hold (see machine_run.h).
//
// Input: image bytes, then n script bytes (one pad state per tick), then a
// byte choosing the surface size, then n itself.
#include <cstdio>
#include <cstdlib>
#include "tests/fuzz/machine_run.h"

constexpr int max_ticks = 4;   // sixteen frames: deep enough for a program to set itself up, quick enough to search

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    size_t script_length = data[size - 1];
    if (script_length + 2 > size) script_length = size - 2;
    const uint8_t* script = data + size - 2 - script_length;
    uint8_t surface = data[size - 2];
    uint32_t image_size = uint32_t(size - 2 - script_length);
    size_t ticks = script_length < 1 ? 1 : script_length > max_ticks ? max_ticks : script_length;

    static machine_run::Run run;
    if (!machine_run::open(&run, data, image_size,
                           machine_run::surface_sizes[surface % machine_run::surface_size_count])) {
        std::fprintf(stderr, "machine did not start\n");
        std::abort();
    }
    for (size_t t = 0; t < ticks; t++) {
        uint8_t pad = t < script_length ? script[t] : 0;
        const char* fault = machine_run::tick(&run, pad, t % 3 != 2 ? 2048 : 0);
        if (fault) {
            std::fprintf(stderr, "frame %ld: %s\n", run.frames, fault);
            std::abort();
        }
    }
    machine_run::close(&run);
    return 0;
}
