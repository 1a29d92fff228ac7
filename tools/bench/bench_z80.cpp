#include "tools/bench/bench.h"

// Not built yet.
int bench_z80(int, char**)
{
    std::fprintf(stderr, "vorne-bench z80: not built yet\n");
    return 1;
}
