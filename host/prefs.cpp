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

// The game's block and its registry key as load and save both start: the key is
// null when it could be neither opened nor created, and the widened name goes
// back through prefs_close whether or not the key opened.
struct PrefsKey {
    uint8_t* block;
    uint32_t size;
    DevKey* key;
    uint16_t* wide_name;
    bool created;
};

// False when the game keeps no block, so the registry is not touched at all.
static bool prefs_open(PrefsKey* k)
{
    *k = PrefsKey{};
    k->size = game_prefs_size();
    k->block = game_prefs_block();
    if (k->size == 0 || !k->block) return false;
    char name[128];
    prefs_key_name(name, sizeof(name));
    k->wide_name = to_wide(name);
    if (k->wide_name && !dev_reg_create_key(k->wide_name, dev_key_all_access, &k->key, &k->created)) k->key = nullptr;
    return true;
}

static void prefs_close(PrefsKey* k)
{
    if (k->key) dev_reg_close_key(k->key);
    mem_free(k->wide_name);
}

void prefs_load()
{
    PrefsKey k;
    if (!prefs_open(&k)) return;
    uint8_t* p = k.block;
    uint32_t n = k.size;
    if (!k.key || k.created) {
        std::memset(p, 0, n);
    } else {
        uint32_t type = 0, size = 0;
        if (!dev_reg_query_value(k.key, value_name, &type, nullptr, &size) || type != dev_reg_binary || size != n) {
            // Whatever is there is not ours: start afresh.
            dev_reg_delete_key(k.wide_name);
            std::memset(p, 0, n);
        } else {
            size = n;
            if (!dev_reg_query_value(k.key, value_name, &type, p, &size)) std::memset(p, 0, n);
        }
    }
    prefs_close(&k);
}

void prefs_save()
{
    PrefsKey k;
    if (!prefs_open(&k)) return;
    if (k.key) (void)dev_reg_set_value(k.key, value_name, dev_reg_binary, k.block, k.size);
    prefs_close(&k);
}
