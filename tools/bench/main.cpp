#include <cstdlib>
#include <cstring>
#include "tools/bench/bench.h"

int64_t bench_count(int argc, char** argv, int64_t fallback)
{
    for (int i = 0; i + 1 < argc; i++) {
        if (std::strcmp(argv[i], "--count") == 0) return std::strtoll(argv[i + 1], nullptr, 10);
    }
    return fallback;
}

void bench_report(const char* name, int64_t count, const char* units, double seconds)
{
    double rate = seconds > 0 ? double(count) / seconds : 0.0;
    std::printf("%s: %lld %s in %.3f s, %.0f %s/s\n", name, static_cast<long long>(count), units, seconds, rate,
                units);
}

struct Subcommand {
    const char* name;
    int (*run)(int argc, char** argv);
};

static constexpr Subcommand subcommands[] = {
    {"m68k", bench_m68k}, {"z80", bench_z80},       {"vdp", bench_vdp},   {"fm", bench_fm},
    {"psg", bench_psg},   {"system", bench_system}, {"soak", bench_soak},
};

int main(int argc, char** argv)
{
    if (argc >= 2) {
        for (const Subcommand& command : subcommands) {
            if (std::strcmp(argv[1], command.name) == 0) return command.run(argc - 2, argv + 2);
        }
    }
    std::fprintf(stderr, "usage: vorne-bench {m68k|z80|vdp|fm|psg|system|soak} [--count N]\n");
    return 2;
}
