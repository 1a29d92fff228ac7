#pragma once
// vorne-bench: one subcommand per component. Each prints, last, a line
// "NAME: N UNITS in S s, R UNITS/s".
#include <cstdint>
#include <cstdio>

// --count N from the arguments after the subcommand, or the default.
int64_t bench_count(int argc, char** argv, int64_t fallback);
// The closing line every subcommand prints.
void bench_report(const char* name, int64_t count, const char* units, double seconds);

int bench_m68k(int argc, char** argv);
int bench_z80(int argc, char** argv);
int bench_vdp(int argc, char** argv);
int bench_fm(int argc, char** argv);
int bench_psg(int argc, char** argv);
int bench_system(int argc, char** argv);
int bench_soak(int argc, char** argv);
int bench_state(int argc, char** argv);
int bench_headless(int argc, char** argv);

// The program's headless path on the embedded game for a number of ticks of
// one schedule, with a script at the pad: how long it took and how much game
// time it was. False, with a line on stderr, when it did not run through.
struct BenchTimes {
    double wall_seconds, cpu_seconds, game_seconds;
    int64_t frames;
};
bool bench_run_headless(const char* name, long ticks, bool smooth, BenchTimes* times);
