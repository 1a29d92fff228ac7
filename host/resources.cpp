/*
 * Finds a numbered data block and hands it out as a size or as a filled buffer. The program's own
 * resources are asked first, and only while the app has a host display; after them come three
 * groups of data-file places in a fixed order. Sizing and loading each walk that order afresh,
 * with no result kept between calls. Buffers come from mem_alloc, and the caller gives them back
 * through free_resource.
 */
#include <cstdio>
#include <cstring>
#include "host/app.h"
#include "host/device/device.h"
#include "host/memory.h"
#include "host/resources.h"
#include "machine/game.h"

static constexpr uint32_t largest_block = 64000;

// The three groups of data-file places, in search order; the second place of a
// group is tried only when the first cannot be opened.
static void place_paths(uint16_t n, int group, char first[128], char second[128])
{
    const char* product = game_product_name();
    first[0] = second[0] = 0;
    switch (group) {
    case 0:
        std::snprintf(first, 128, "./xxxx%04x.bin", n);
        break;
    case 1:
        std::snprintf(first, 128, "/Common/xxxx%04x.bin", n);
        std::snprintf(second, 128, "/SD Card/Common/xxxx%04x.bin", n);
        break;
    default:
        std::snprintf(first, 128, "/Program/%s/xxxx%04x.bin", product, n);
        std::snprintf(second, 128, "/SD Card/Program/%s/xxxx%04x.bin", product, n);
        break;
    }
}

static FILE* open_group(uint16_t n, int group)
{
    char first[128], second[128];
    place_paths(n, group, first, second);
    FILE* file = dev_fopen(first, "rb");
    if (!file && second[0]) file = dev_fopen(second, "rb");
    return file;
}

// The file's whole length; a block's buffer takes it modulo 65536.
static long file_length(FILE* file)
{
    if (std::fseek(file, 0, SEEK_END) != 0) return 0;
    long length = std::ftell(file);
    return length < 0 ? 0 : length;
}

static bool own_resource(uint16_t n, const uint8_t** data, size_t* size)
{
    return app && app->host_display && dev_resource_find(n, data, size);
}

uint16_t resource_size(uint16_t n)
{
    const uint8_t* data;
    size_t size;
    // A size whose low 16 bits are zero, such as 65536, counts as no resource, so the data files
    // get their turn; one of 65000 bytes ends the search with 0.
    if (own_resource(n, &data, &size) && uint16_t(size) != 0) {
        return uint16_t(size) <= largest_block ? uint16_t(size) : 0;
    }
    for (int group = 0; group < 3; group++) {
        FILE* file = open_group(n, group);
        if (!file) continue;
        long found = file_length(file);
        std::fclose(file);
        // An empty or unmeasurable file does not end the search, but the first one with a length
        // does, even when it is too large and gives 0.
        if (found != 0) return found <= long(largest_block) ? uint16_t(found) : 0;
    }
    return 0;
}

uint8_t* load_resource(uint16_t n)
{
    uint16_t length;
    return load_resource_block(n, &length);
}

uint8_t* load_resource_block(uint16_t n, uint16_t* length_out)
{
    *length_out = 0;
    uint16_t expected = resource_size(n);
    const uint8_t* data;
    size_t size;
    if (expected != 0 && own_resource(n, &data, &size) && data && uint16_t(size) != 0) {
        auto* copy = static_cast<uint8_t*>(mem_alloc(uint16_t(size)));
        if (copy) {
            std::memcpy(copy, data, uint16_t(size));
            *length_out = uint16_t(size);
            return copy;
        }
    }
    for (int group = 0; group < 3; group++) {
        FILE* file = open_group(n, group);
        if (!file) continue;
        uint16_t length = uint16_t(file_length(file));
        uint8_t* buffer = nullptr;
        // Measuring left the position at the end, so it goes back to the start before the read.
        if (length != 0 && std::fseek(file, 0, SEEK_SET) == 0) {
            buffer = static_cast<uint8_t*>(mem_alloc(length));
            // A short read is not detected; the caller relies only on resource_size.
            if (buffer) {
                // Bytes that a short read leaves unfilled are then zero.
                std::memset(buffer, 0, length);
                (void)std::fread(buffer, 1, length, file);
            }
        }
        // Closed before the buffer is looked at, so a failed allocation moves on to the next group
        // without leaving the file open.
        std::fclose(file);
        if (buffer) {
            *length_out = length;
            return buffer;
        }
    }
    return nullptr;
}

void free_resource(void* buffer)
{
    if (buffer) mem_free(buffer);
}
