#pragma once
// Numbered data blocks: the program's own resources first, then data files.
#include <cstdint>

uint16_t resource_size(uint16_t n);      // 0 when missing or over 64000 bytes
uint8_t* load_resource(uint16_t n);      // tracked buffer, or null
// The same, also telling how many bytes the buffer holds.
uint8_t* load_resource_block(uint16_t n, uint16_t* length);
void free_resource(void* buffer);
