#include <cstdio>
#include <cstring>
#include "host/device/device.h"
#include "host/memory.h"
#include "host/prefs.h"
#include "host/app.h"
#include "machine/game.h"

static const uint16_t value_name[] = {'D', 'A', 'T', 'A', 0};

void prefs_key_name(char* out, int size)
{
    std::snprintf(out, size_t(size), "Software\\Kestrine\\%s\\Preferences", game_product_name());
}

// Opens or creates the key; the widened name comes back for the caller to free.
static DevKey* open_key(uint16_t** wide_name, bool* created)
{
    char name[128];
    prefs_key_name(name, sizeof(name));
    *wide_name = to_wide(name);
    DevKey* key = nullptr;
    if (*wide_name && dev_reg_create_key(*wide_name, dev_key_all_access, &key, created)) return key;
    return nullptr;
}

void prefs_load()
{
    uint32_t n = game_prefs_size();
    if (n == 0) return;
    uint8_t* p = game_prefs_block();
    if (!p) return;
    uint16_t* wide = nullptr;
    bool created = false;
    DevKey* key = open_key(&wide, &created);
    if (!key) {
        if (p) std::memset(p, 0, n);
        mem_free(wide);
        return;
    }
    if (created) {
        std::memset(p, 0, n);
    } else {
        uint32_t type = 0, size = 0;
        if (!dev_reg_query_value(key, value_name, &type, nullptr, &size) || type != dev_reg_binary || size != n) {
            // Whatever is there is not ours: start afresh.
            dev_reg_delete_key(wide);
            std::memset(p, 0, n);
        } else {
            size = n;
            if (!dev_reg_query_value(key, value_name, &type, p, &size)) std::memset(p, 0, n);
        }
    }
    dev_reg_close_key(key);
    mem_free(wide);
}

void prefs_save()
{
    uint32_t n = game_prefs_size();
    if (n == 0) return;
    uint8_t* p = game_prefs_block();
    if (!p) return;
    uint16_t* wide = nullptr;
    bool created = false;
    DevKey* key = open_key(&wide, &created);
    if (key) {
        (void)dev_reg_set_value(key, value_name, dev_reg_binary, p, n);
        dev_reg_close_key(key);
    }
    mem_free(wide);
}
