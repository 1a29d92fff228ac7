#include "tools/bench/bench.h"

// Not built yet.
int bench_soak(int, char**)
{
    std::fprintf(stderr, "vorne-bench soak: not built yet\n");
    return 1;
}
