#include "tools/bench/bench.h"

// Not built yet.
int bench_fm(int, char**)
{
    std::fprintf(stderr, "vorne-bench fm: not built yet\n");
    return 1;
}
