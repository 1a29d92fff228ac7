/*
 * The answer of a build without a cartridge: null, zero, false.
 */
#include "cart/embedded.h"

bool embedded_cart_image(const uint8_t** data, size_t* size)
{
    *data = nullptr;
    *size = 0;
    return false;
}
