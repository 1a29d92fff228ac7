// vorne-bench headless: the program's headless path on the embedded game, as
// `vorne --headless --ticks N [--smooth]` runs it, with sound on and a script
// at the pad, timed by the wall clock and by the processor time of all its
// threads. A run bound by the processor alone shows the two close together.
#include <chrono>
#include <ctime>
#include <string>
#include "host/app.h"
#include "host/device/device.h"
#include "host/options.h"
#include "machine/game.h"
#include "tools/bench/bench.h"

// Begin a game, then sweep the ship about with the fire button held now and
// then, over and over; every twentieth second the pad changes. Written in the
// handheld's ticks; a smooth run holds everything four times as many frames.
static std::string bench_script(long ticks, long scale)
{
    std::string script;
    auto at = [&](long tick, const char* action, const char* key) {
        script += std::to_string(tick * scale) + " " + action + " " + key + "\n";
    };
    at(8, "press", "space");
    at(9, "release", "space");
    static const char* const moves[] = {"right", "up", "left", "down"};
    for (long t = 20, k = 0; t + 12 < ticks; t += 24, k++) {
        const char* key = moves[k & 3];
        at(t, "press", key);
        at(t + 12, "release", key);
        if (k % 3 == 0) {
            at(t + 2, "press", "return");
            at(t + 3, "release", "return");
        }
        if (k % 16 == 5) {
            at(t + 6, "press", "shift");
            at(t + 7, "release", "shift");
        }
    }
    return script;
}

bool bench_run_headless(const char* name, long ticks, bool smooth, BenchTimes* times)
{
    ScheduleShape shape = schedule_shape(smooth ? GameSchedule::smooth : GameSchedule::handheld);
    long scale = frames_per_tick / shape.frames_per_tick;
    DevHeadlessConfig config;
    config.ticks = ticks;
    std::string error;
    if (!dev_script_parse(bench_script(ticks / scale, scale), &config.script, &error)) {
        std::fprintf(stderr, "vorne-bench %s: %s\n", name, error.c_str());
        return false;
    }
    game_set_schedule(smooth ? GameSchedule::smooth : GameSchedule::handheld);
    dev_set_screen_size(320, 240);
    dev_set_display_library_present(true);
    dev_resources_clear();
    register_embedded_cart();

    auto start = std::chrono::steady_clock::now();
    std::clock_t cpu_start = std::clock();
    if (!dev_headless_start(config, &error)) {
        std::fprintf(stderr, "vorne-bench %s: %s\n", name, error.c_str());
        return false;
    }
    app_main(nullptr, dev_show_normal);
    bool finished = dev_headless_finish(&error);
    times->wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    times->cpu_seconds = double(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    // Game time: the ticks as the program's timer spaces them.
    times->game_seconds = double(ticks) * (shape.steady ? 10.0 / shape.tick_rate : double(10000 / shape.tick_rate) / 1000);
    times->frames = int64_t(ticks) * shape.frames_per_tick;
    game_set_schedule(GameSchedule::handheld);
    if (!finished) {
        std::fprintf(stderr, "vorne-bench %s: %s\n", name, error.c_str());
        return false;
    }
    if (dev_headless_ticks() < ticks) {
        std::fprintf(stderr, "vorne-bench %s: the program stopped after %ld of %ld ticks\n", name,
                     dev_headless_ticks(), ticks);
        return false;
    }
    return true;
}

int bench_headless(int argc, char** argv)
{
    long ticks = 1500;
    bool smooth = false;
    for (int i = 0; i < argc; i++) {
        if (std::string(argv[i]) == "--ticks" && i + 1 < argc) ticks = std::strtol(argv[++i], nullptr, 10);
        else if (std::string(argv[i]) == "--smooth") smooth = true;
    }
    if (ticks < 1) ticks = 1;
    BenchTimes t;
    if (!bench_run_headless("headless", ticks, smooth, &t)) return 1;
    double by_cpu = t.cpu_seconds > 0 ? t.game_seconds / t.cpu_seconds : 0.0;
    double by_wall = t.wall_seconds > 0 ? t.game_seconds / t.wall_seconds : 0.0;
    std::printf("headless%s: %ld ticks, %.1f s of game time: %.1f times real time by processor time (%.3f s), "
                "%.1f by the wall clock (%.3f s); wall / processor %.2f\n",
                smooth ? " --smooth" : "", ticks, t.game_seconds, by_cpu, t.cpu_seconds, by_wall, t.wall_seconds,
                t.cpu_seconds > 0 ? t.wall_seconds / t.cpu_seconds : 0.0);
    bench_report("headless", ticks, "ticks", t.wall_seconds);
    return 0;
}
