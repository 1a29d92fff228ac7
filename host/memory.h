#pragma once
// Tracked allocation: every block the program holds is recorded in one table,
// so foreign pointers are ignored and whatever is left is freed at shut-down.
#include <cstdint>

bool mem_table_init();
void mem_table_grow(int n);
void* mem_alloc(uint32_t size);          // size taken modulo 65536
void* mem_alloc_large(uint32_t size);
int mem_free(void* block);               // nonzero when a block was freed
void mem_free_all();
