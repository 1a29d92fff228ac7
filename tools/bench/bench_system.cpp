#include "tools/bench/bench.h"

// Not built yet.
int bench_system(int, char**)
{
    std::fprintf(stderr, "vorne-bench system: not built yet\n");
    return 1;
}
