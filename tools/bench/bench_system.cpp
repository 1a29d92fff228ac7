// vorne-bench system [--smooth]: the whole program on the embedded game,
// headless, with sound on. By default each timer tick polls the scripted keys and
// runs four console frames, the first one drawn, exactly as the game module does;
// with --smooth a tick is one frame and every frame is drawn.
#include <cstring>
#include "tools/bench/bench.h"

int bench_system(int argc, char** argv)
{
    bool smooth = false;
    for (int i = 0; i < argc; i++) smooth = smooth || std::strcmp(argv[i], "--smooth") == 0;
    int64_t frames = bench_count(argc, argv, 3600);
    int per_tick = smooth ? 1 : 4;
    if (frames < per_tick) frames = per_tick;
    long ticks = long(frames / per_tick);
    frames = int64_t(ticks) * per_tick;

    BenchTimes t;
    if (!bench_run_headless("system", ticks, smooth, &t)) return 1;
    double seconds = t.wall_seconds, cpu_seconds = t.cpu_seconds;
    // The wall clock includes whatever the program waits for; the processor
    // time of all its threads is the work itself.
    double fps = seconds > 0 ? double(frames) / seconds : 0.0;
    double cpu_fps = cpu_seconds > 0 ? double(frames) / cpu_seconds : 0.0;
    std::printf("system: %.1f times faster than the console's 60 frames per second by the wall clock, "
                "%.1f by processor time (%.3f s, %.0f frames/s)\n",
                fps / 60.0, cpu_fps / 60.0, cpu_seconds, cpu_fps);
    bench_report("system", frames, "frames", seconds);
    return 0;
}
