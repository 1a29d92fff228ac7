#include "tools/bench/bench.h"

// Not built yet.
int bench_vdp(int, char**)
{
    std::fprintf(stderr, "vorne-bench vdp: not built yet\n");
    return 1;
}
