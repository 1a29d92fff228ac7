// What the 68000 core needs from outside the processor when it runs alone in
// the harness: the machine pointer, and the framework's allocator and error
// report, here on the C heap and on standard error.
#include <cstdio>
#include <cstdlib>
#include "host/app.h"
#include "host/memory.h"
#include "machine/globals.h"

Globals* globals = nullptr;

void* mem_alloc_large(uint32_t size)
{
    return std::malloc(size ? size : 1);
}

void* mem_alloc(uint32_t size)
{
    return mem_alloc_large(size & 0xFFFF);
}

int mem_free(void* block)
{
    if (!block) return 0;
    std::free(block);
    return 1;
}

void show_error_message(const char* text, int)
{
    std::fprintf(stderr, "%s\n", text);
}
