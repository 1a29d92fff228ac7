#include <map>
#include "host/device/device.h"

static std::map<int, std::vector<uint8_t>> resource_table;

void dev_resource_set(int id, const uint8_t* data, size_t size)
{
    resource_table[id].assign(data, data + size);
}

bool dev_resource_find(int id, const uint8_t** data, size_t* size)
{
    auto it = resource_table.find(id);
    if (it == resource_table.end()) return false;
    *data = it->second.data();
    *size = it->second.size();
    return true;
}

void dev_resources_clear()
{
    resource_table.clear();
}
