#include <cstdlib>
#include "host/device/device.h"

static int heap_fail_countdown = 0;

void dev_heap_fail_at(int nth)
{
    heap_fail_countdown = nth;
}

void* dev_heap_alloc(size_t size)
{
    if (heap_fail_countdown > 0 && --heap_fail_countdown == 0) return nullptr;
    return std::malloc(size ? size : 1);
}

void dev_heap_free(void* block)
{
    std::free(block);
}
