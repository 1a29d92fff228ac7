// The preferences store: a stored "DATA" value of any type, size and content,
// or a value file that is not even a whole record. Loading takes exactly an
// eight-byte binary value and treats anything else as no preferences (all
// zeros, the key gone); a save then a load gives back the block saved.
//
// Input: a mode byte (bit 0: write the bytes that follow as the raw value file;
// else: a four-byte type, then the value's bytes, stored through the registry).
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include "host/app.h"
#include "host/device/device.h"
#include "host/memory.h"
#include "host/prefs.h"
#include "tests/support/framework_record.h"
#include "machine/game.h"
#include "machine/globals.h"

namespace fs = std::filesystem;

// Every save is flushed to the disk; in memory (where there is such a folder)
// that costs nothing and the search runs a hundred times faster.
static fs::path sandbox_base()
{
    std::error_code e;
    return fs::is_directory("/dev/shm", e) ? fs::path("/dev/shm") : fs::temp_directory_path();
}

static fs::path registry_sandbox()
{
    static fs::path folder = [] {
        fs::path f = sandbox_base() / ("vorne-fuzz-prefs-" + std::to_string(getpid()));
        fs::create_directories(f);
        dev_set_registry_root(f.string());
        std::atexit([] { fs::remove_all(sandbox_base() / ("vorne-fuzz-prefs-" + std::to_string(getpid()))); });
        return f;
    }();
    return folder;
}

static void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || (!(data[0] & 1) && size < 5)) return 0;
    fs::path root = registry_sandbox();
    static AppState state;
    static HostDisplay platform;
    static Globals machine;
    if (!framework_open(&state, &platform)) return 0;
    globals = &machine;
    app->game_context = &machine;

    // Start each input from no key at all, then store the value.
    std::error_code e;
    fs::remove_all(root / "Software", e);
    char name[128];
    prefs_key_name(name, sizeof(name));
    uint16_t* key_name = to_wide(name);
    DevKey* key = nullptr;
    bool created = false;
    if (!key_name || !dev_reg_create_key(key_name, dev_key_all_access, &key, &created)) fail("no key");
    static const uint16_t value_name[] = {'D', 'A', 'T', 'A', 0};
    bool raw = data[0] & 1;
    uint32_t type = 0;
    const uint8_t* bytes = data + 1;
    size_t length = size - 1;
    if (raw) {
        // The value file as the registry keeps it: four type bytes, then the data.
        std::string path = root.string() + "/" + std::string(name);
        for (char& c : path) if (c == '\\') c = '/';
        std::ofstream(path + "/DATA", std::ios::binary).write(reinterpret_cast<const char*>(bytes), std::streamsize(length));
        if (length >= 4) type = uint32_t(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24);
        bytes += length >= 4 ? 4 : length;
        length = length >= 4 ? length - 4 : 0;
        if (size - 1 < 4) type = ~0u;   // not a record at all
    } else {
        type = uint32_t(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24);
        bytes += 4;
        length -= 4;
        if (!dev_reg_set_value(key, value_name, type, bytes, uint32_t(length))) fail("value not stored");
    }
    dev_reg_close_key(key);

    std::memset(machine.preferences_block, 0xEE, 8);
    prefs_load();
    static const uint8_t zeros[8] = {};
    if (type == dev_reg_binary && length == 8) {
        if (std::memcmp(machine.preferences_block, bytes, 8) != 0) fail("an eight-byte binary value was not loaded");
    } else {
        if (std::memcmp(machine.preferences_block, zeros, 8) != 0) fail("a foreign value did not give zeros");
        uint32_t t = 0, n = 0;
        key = nullptr;
        if (dev_reg_create_key(key_name, dev_key_all_access, &key, &created) &&
            dev_reg_query_value(key, value_name, &t, nullptr, &n))
            fail("a foreign value survived the load");
        dev_reg_close_key(key);
    }

    // Whatever was there, a save and a load keep the block.
    for (int i = 0; i < 8; i++) machine.preferences_block[i] = uint8_t(size * 31 + size_t(i) * 7);
    uint8_t saved[8];
    std::memcpy(saved, machine.preferences_block, 8);
    prefs_save();
    std::memset(machine.preferences_block, 0xEE, 8);
    prefs_load();
    if (std::memcmp(machine.preferences_block, saved, 8) != 0) fail("the saved block did not come back");

    mem_free(key_name);
    framework_close();
    return 0;
}
