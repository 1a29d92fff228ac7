/*
 * Hands out malloc blocks while counting requests and, on demand, fails a chosen request or fills
 * new blocks with a given byte.
 */
#include <cstdlib>
#include <cstring>
#include "host/device/device.h"


static int heap_fail_countdown = 0;
static size_t heap_last_request = 0;
static int heap_fill_byte = -1;
static long heap_allocations = 0;

long dev_heap_allocations()
{
    return heap_allocations;
}

size_t dev_heap_last_request()
{
    return heap_last_request;
}

void dev_heap_fill_new_blocks(int byte)
{
    heap_fill_byte = byte;
}

void dev_heap_fail_at(int nth)
{
    heap_fail_countdown = nth;
}

void* dev_heap_alloc(size_t size)
{
    heap_last_request = size;
    heap_allocations++;
    // Set to 3, two requests succeed and the third returns null; the count then rests at 0, which
    // disables it.
    if (heap_fail_countdown > 0 && --heap_fail_countdown == 0) return nullptr;
    void* block = std::malloc(size ? size : 1);
    if (block && heap_fill_byte >= 0) std::memset(block, heap_fill_byte, size);
    return block;
}

void dev_heap_free(void* block)
{
    std::free(block);
}
