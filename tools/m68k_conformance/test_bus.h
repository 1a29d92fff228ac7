#pragma once
// The conformance harness's flat bus: 16 MiB of plain memory in which the low
// 4 MiB are the cartridge image and 0xE00000 up is the 64 KiB work RAM block
// (both in host word order, where the core's fast paths read them), and every
// other address is a byte of a side store.
#include <cstdint>

constexpr int32_t test_cart_size = 0x400000;

bool test_bus_init();             // allocates the side store; false when it cannot
void test_bus_free();
uint8_t& test_bus_byte(uint32_t address);   // the byte at a 24-bit address
