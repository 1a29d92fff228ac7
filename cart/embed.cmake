# Turns the cartridge image IMAGE into the C++ source OUT that defines
# embedded_cart_image. The image must be exactly 512 KiB.
file(SIZE "${IMAGE}" size)
if(NOT size EQUAL 524288)
    message(FATAL_ERROR "cartridge image ${IMAGE} is ${size} bytes, not 524288")
endif()
file(READ "${IMAGE}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])"
       "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
file(WRITE "${OUT}.tmp"
"// Generated from the cartridge built in cart/: do not edit.\n"
"#include \"cart/embedded.h\"\n\n"
"static const uint8_t cart_image[524288] = {\n${body}};\n\n"
"bool embedded_cart_image(const uint8_t** data, size_t* size)\n"
"{\n"
"    *data = cart_image;\n"
"    *size = sizeof cart_image;\n"
"    return true;\n"
"}\n")
file(RENAME "${OUT}.tmp" "${OUT}")
