#pragma once
// The 68000's address map for everything outside the cartridge and work RAM fast paths.
#include <cstdint>

uint8_t cpu_read8(uint32_t address);
uint16_t cpu_read16(uint32_t address);
void cpu_write8(uint32_t address, uint8_t value);
void cpu_write16(uint32_t address, uint16_t value);
void cpu_write32(uint32_t address, uint32_t value);
