#include "tools/bench/bench.h"

// Not built yet.
int bench_psg(int, char**)
{
    std::fprintf(stderr, "vorne-bench psg: not built yet\n");
    return 1;
}
