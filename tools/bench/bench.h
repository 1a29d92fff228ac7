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
