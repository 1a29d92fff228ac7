// The program's numbered data blocks. They are copied in before anything
// else runs, when memory may be so short that the standard library could not
// even report the lack of it; so the table is fixed and the copies come from
// the plain heap, and a refusal is an answer.
#include <cstdlib>
#include <cstring>
#include "host/device/device.h"

namespace {

struct Resource {
    int id;
    uint8_t* data;      // null for a free entry
    size_t size;
};

// The cartridge's 32 blocks and room to spare.
constexpr int resource_capacity = 64;
Resource resource_table[resource_capacity];

Resource* entry(int id)
{
    for (Resource& r : resource_table)
        if (r.data && r.id == id) return &r;
    return nullptr;
}

}

bool dev_resource_set(int id, const uint8_t* data, size_t size)
{
    Resource* slot = entry(id);
    if (!slot) {
        for (Resource& r : resource_table)
            if (!r.data && !slot) slot = &r;
    }
    if (!slot) return false;
    auto* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (!copy) return false;
    if (size) std::memcpy(copy, data, size);
    std::free(slot->data);
    *slot = Resource{id, copy, size};
    return true;
}

bool dev_resource_find(int id, const uint8_t** data, size_t* size)
{
    const Resource* r = entry(id);
    if (!r) return false;
    *data = r->data;
    *size = r->size;
    return true;
}

void dev_resources_clear()
{
    for (Resource& r : resource_table) {
        std::free(r.data);
        r = Resource{};
    }
}
