#pragma once
// The framework record as app_main leaves it before the game starts: the
// tracked allocator up and a platform record present. Free of the test
// framework, so the gtest fixtures and the fuzz targets build on the same one.
#include <cstring>
#include "host/app.h"
#include "host/device/device.h"
#include "host/memory.h"
#include "machine/globals.h"

// Clears both records, makes them the program's and starts the allocator with
// the device's test hooks off. fill_byte >= 0 fills every new heap block with
// it, so that a run depends on its input alone.
inline bool framework_open(AppState* state, HostDisplay* platform, int fill_byte = -1)
{
    std::memset(state, 0, sizeof(*state));
    std::memset(platform, 0, sizeof(*platform));
    app = state;
    dev_messages_clear();
    dev_resources_clear();
    dev_heap_fail_at(0);
    dev_heap_fill_new_blocks(fill_byte);
    if (!mem_table_init()) return false;
    app->host_display = platform;
    return true;
}

// A zeroed machine record from the tracked allocator, made the current one, in
// an allocation table grown as game_init grows it; null when the allocator refuses.
inline Globals* framework_new_globals()
{
    mem_table_grow(512);
    auto* g = static_cast<Globals*>(mem_alloc_large(sizeof(Globals)));
    if (g) std::memset(g, 0, sizeof(Globals));
    globals = g;
    return g;
}

// Frees whatever is still allocated and leaves the device as framework_open found it.
inline void framework_close()
{
    mem_free_all();
    app = nullptr;
    globals = nullptr;
    dev_heap_fail_at(0);
    dev_heap_fill_new_blocks(-1);
    dev_resources_clear();
    dev_messages_clear();
}
