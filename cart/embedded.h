#pragma once
#include <cstddef>
#include <cstdint>

// The cartridge image built into the program, or false when there is none.
bool embedded_cart_image(const uint8_t** data, size_t* size);
