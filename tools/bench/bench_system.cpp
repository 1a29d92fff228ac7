// vorne-bench system: the whole program on the embedded game, headless, with
// sound on: each timer tick polls the scripted keys and runs four console
// frames, the first one drawn, exactly as the game module does.
#include <chrono>
#include <ctime>
#include <string>
#include "host/app.h"
#include "host/device/device.h"
#include "host/options.h"
#include "tools/bench/bench.h"

// Begin a game, then sweep the ship about with the fire button held now and
// then, over and over; every twentieth second the pad changes.
static std::string bench_script(long ticks)
{
    std::string script = "8 tap space\n";
    static const char* const moves[] = {"right", "up", "left", "down"};
    for (long t = 20, k = 0; t + 12 < ticks; t += 24, k++) {
        const char* key = moves[k & 3];
        script += std::to_string(t) + " press " + key + "\n";
        script += std::to_string(t + 12) + " release " + key + "\n";
        if (k % 3 == 0) script += std::to_string(t + 2) + " tap return\n";
        if (k % 16 == 5) script += std::to_string(t + 6) + " tap shift\n";
    }
    return script;
}

int bench_system(int argc, char** argv)
{
    int64_t frames = bench_count(argc, argv, 3600);
    if (frames < 4) frames = 4;
    long ticks = long(frames / 4);
    frames = int64_t(ticks) * 4;

    DevHeadlessConfig config;
    config.ticks = ticks;
    std::string error;
    if (!dev_script_parse(bench_script(ticks), &config.script, &error)) {
        std::fprintf(stderr, "vorne-bench system: %s\n", error.c_str());
        return 1;
    }
    dev_set_screen_size(320, 240);
    dev_set_display_library_present(true);
    dev_resources_clear();
    register_embedded_cart();

    auto start = std::chrono::steady_clock::now();
    std::clock_t cpu_start = std::clock();
    if (!dev_headless_start(config, &error)) {
        std::fprintf(stderr, "vorne-bench system: %s\n", error.c_str());
        return 1;
    }
    app_main(nullptr, dev_show_normal);
    bool finished = dev_headless_finish(&error);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double cpu_seconds = double(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    if (!finished) {
        std::fprintf(stderr, "vorne-bench system: %s\n", error.c_str());
        return 1;
    }
    if (dev_headless_ticks() < ticks) {
        std::fprintf(stderr, "vorne-bench system: the program stopped after %ld of %ld ticks\n",
                     dev_headless_ticks(), ticks);
        return 1;
    }
    // The headless backend hands the sound to its audio thread tick by tick and
    // waits for it, so the wall clock includes those hand-overs; the processor
    // time of all the program's threads is the work itself.
    double fps = seconds > 0 ? double(frames) / seconds : 0.0;
    double cpu_fps = cpu_seconds > 0 ? double(frames) / cpu_seconds : 0.0;
    std::printf("system: %.1f times faster than the console's 60 frames per second by the wall clock, "
                "%.1f by processor time (%.3f s, %.0f frames/s)\n",
                fps / 60.0, cpu_fps / 60.0, cpu_seconds, cpu_fps);
    bench_report("system", frames, "frames", seconds);
    return 0;
}
