// The state reader. The input is either a whole state file (first byte even) or
// a list of changes to a real payload of the built-in game (first byte odd):
// five bytes each, a 24-bit offset, a value and a count of following bytes that
// take it too. Whatever the reader accepts must be a machine that runs: each
// accepted state plays one tick under the frame invariants of machine_run.h,
// and then the real state is loaded back for the next input.
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "cart/embedded.h"
#include "host/state_file.h"
#include "machine/state.h"
#include "tests/fuzz/machine_run.h"

namespace {

struct Kept {
    machine_run::Run run;
    std::vector<uint8_t> payload;   // the game some seconds in
};

Kept* kept()
{
    static Kept k;
    static bool started = false;
    if (started) return &k;
    const uint8_t* image = nullptr;
    size_t size = 0;
    if (!embedded_cart_image(&image, &size) ||
        !machine_run::open(&k.run, image, uint32_t(size), machine_run::surface_sizes[0])) {
        std::fprintf(stderr, "machine did not start\n");
        std::abort();
    }
    for (int t = 0; t < 60; t++) machine_run::tick(&k.run, t >= 20 && t < 22 ? 0x40 : uint8_t(t * 5 & 0x2F), 1455);
    state_write(&k.payload);
    started = true;
    return &k;
}

void play_accepted(Kept* k)
{
    for (int t = 0; t < 2; t++) {
        if (const char* fault = machine_run::tick(&k->run, uint8_t(t * 0x25), 1455)) {
            std::fprintf(stderr, "after an accepted state, frame %ld: %s\n", k->run.frames, fault);
            std::abort();
        }
    }
    if (!state_read(k->payload.data(), k->payload.size())) {
        std::fprintf(stderr, "the real state no longer loads\n");
        std::abort();
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Kept* k = kept();
    if (size == 0) return 0;
    if ((data[0] & 1) == 0) {
        if (state_decode(data + 1, size - 1) == StateLoad::loaded) play_accepted(k);
        return 0;
    }
    std::vector<uint8_t> changed = k->payload;
    for (size_t i = 1; i + 5 <= size; i += 5) {
        size_t at = (size_t(data[i]) | size_t(data[i + 1]) << 8 | size_t(data[i + 2]) << 16) % changed.size();
        for (size_t n = 0; n <= data[i + 4] && at + n < changed.size(); n++) changed[at + n] = data[i + 3];
    }
    if (state_read(changed.data(), changed.size())) play_accepted(k);
    return 0;
}
