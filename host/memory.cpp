/*
 * Takes blocks from the device heap and records their addresses in the table that app holds.
 * mem_table_init has to succeed first, since without a table allocation returns null and freeing
 * does nothing. Allocation takes the first empty slot and freeing clears it again, with mem_count
 * kept in step. mem_free_all comes last: it frees what is still recorded, then the table itself.
 */
#include <cstring>
#include "host/app.h"
#include "host/device/device.h"
#include "host/memory.h"

static constexpr int initial_slots = 129;

bool mem_table_init()
{
    app->mem_count = 0;
    app->mem_table = static_cast<void**>(dev_heap_alloc(initial_slots * sizeof(void*)));
    if (!app->mem_table) {
        note_start_up_failure("allocation table");
        return false;
    }
    std::memset(app->mem_table, 0, initial_slots * sizeof(void*));
    app->mem_capacity = 128;
    app->mem_grown = 0;
    return true;
}

// Only the initial 129 slots are carried over, so the table grows once: a
// second call would drop the blocks recorded past them, and is ignored.
void mem_table_grow(int n)
{
    if (n < 128 || !app->mem_table || app->mem_grown) return;
    // n is at least 128 here, so the new table has at least 129 slots and the copy below fits.
    void** table = static_cast<void**>(dev_heap_alloc((size_t(n) + 1) * sizeof(void*)));
    if (!table) return;
    std::memset(table, 0, (size_t(n) + 1) * sizeof(void*));
    std::memcpy(table, app->mem_table, initial_slots * sizeof(void*));
    dev_heap_free(app->mem_table);
    app->mem_table = table;
    app->mem_capacity = uint16_t(n);
    app->mem_grown = 1;
}

void* mem_alloc_large(uint32_t size)
{
    // With the initial capacity of 128 this refuses once 127 blocks are held.
    if (!app->mem_table || app->mem_count >= app->mem_capacity - 1) return nullptr;
    for (int i = 0; i < app->mem_capacity; i++) {
        if (app->mem_table[i]) continue;
        void* block = dev_heap_alloc(size);
        if (!block) return nullptr;
        app->mem_table[i] = block;
        app->mem_count++;
        return block;
    }
    return nullptr;
}

void* mem_alloc(uint32_t size)
{
    // A size of 65540 becomes 4 here, so larger blocks have to go through mem_alloc_large.
    return mem_alloc_large(size & 0xFFFF);
}

int mem_free(void* block)
{
    if (!block || app->mem_count == 0 || !app->mem_table) return 0;
    for (int i = 0; i < app->mem_capacity; i++) {
        if (app->mem_table[i] != block) continue;
        dev_heap_free(block);
        app->mem_table[i] = nullptr;
        app->mem_count--;
        return 1;
    }
    return 0;
}

void mem_free_all()
{
    if (!app->mem_table) return;
    if (app->mem_count != 0) {
        for (int i = 0; i < app->mem_capacity; i++) {
            if (app->mem_table[i]) mem_free(app->mem_table[i]);
        }
    }
    dev_heap_free(app->mem_table);
    app->mem_table = nullptr;
}
