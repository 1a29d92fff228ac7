#include "tools/bench/bench.h"

// Not built yet.
int bench_m68k(int, char**)
{
    std::fprintf(stderr, "vorne-bench m68k: not built yet\n");
    return 1;
}
