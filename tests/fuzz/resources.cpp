// Data files of any size and content in the five places, and a program resource
// of any size: the loader must never read or hand out more than it holds.
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include "host/app.h"
#include "host/device/device.h"
#include "host/memory.h"
#include "host/resources.h"
#include "tests/support/framework_record.h"

namespace fs = std::filesystem;

// Bit i of the input's first byte decides whether places[i] exists for a run. The 03e8 in each
// name is 1000 in hexadecimal, the id requested below.
static const char* const places[5] = {
    "./xxxx03e8.bin", "/Common/xxxx03e8.bin", "/SD Card/Common/xxxx03e8.bin",
    "/Program/TOVA/xxxx03e8.bin", "/SD Card/Program/TOVA/xxxx03e8.bin",
};

static fs::path sandbox()
{
    // Set up once per process: the working directory moves to "work" so that the "./" place
    // resolves there, and the process id keeps parallel runs apart.
    static fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / ("vorne-fuzz-res-" + std::to_string(getpid()));
        fs::create_directories(f / "work");
        fs::create_directories(f / "root");
        fs::current_path(f / "work");
        dev_set_root((f / "root").string());
        std::atexit([] { fs::remove_all(fs::temp_directory_path() / ("vorne-fuzz-res-" + std::to_string(getpid()))); });
        return f;
    }();
    return folder;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The header is 19 bytes: the presence mask, then six lengths of three bytes each.
    if (size < 1 + 6 * 3) return 0;
    fs::path base = sandbox();
    uint8_t present = data[0];
    const uint8_t* lengths = data + 1;
    const uint8_t* content = data + 19;
    size_t content_size = size - 19;

    std::string files[6];
    for (int i = 0; i < 6; i++) {
        // Little-endian, reduced to 0..80000, so lengths can pass both 64000 and the 16-bit range:
        // 0x70 0x11 0x01 gives 70000.
        size_t length = (lengths[i * 3] | lengths[i * 3 + 1] << 8 | lengths[i * 3 + 2] << 16) % 80001;
        files[i].resize(length);
        // The content repeats to fill the length, and the XOR with i makes the sources differ, so
        // a mix of two would not match either.
        for (size_t k = 0; k < length; k++)
            files[i][k] = char(content_size ? content[k % content_size] ^ uint8_t(i) : uint8_t(i));
    }
    for (int i = 0; i < 5; i++) {
        std::string device = places[i];
        // The leading "/" is cut because joining an absolute path would discard the base.
        fs::path host = device[0] == '/' ? base / "root" / device.substr(1) : base / "work" / device.substr(2);
        // Files left by the previous input must go, or the mask would not describe what exists.
        fs::remove(host);
        if (!(present & (1 << i))) continue;
        fs::create_directories(host.parent_path());
        std::ofstream(host, std::ios::binary).write(files[i].data(), std::streamsize(files[i].size()));
    }
    static AppState state;
    static HostDisplay platform;
    if (!framework_open(&state, &platform)) return 0;
    if (!(present & 0x40)) app->host_display = nullptr;
    if (present & 0x20) dev_resource_set(1000, reinterpret_cast<const uint8_t*>(files[5].data()), files[5].size());

    uint16_t reported = resource_size(1000);
    if (reported > 64000) std::abort();
    uint16_t length = 0;
    uint8_t* block = load_resource_block(1000, &length);
    if (block) {
        if (length == 0) std::abort();
        // The buffer holds the start of one of the sources, byte for byte.
        bool matches = false;
        // The length has 16 bits, so sizes are compared modulo 65536: a 70000-byte source matches
        // a length of 4464.
        for (const std::string& f : files)
            if (f.size() % 65536 == length && std::memcmp(f.data(), block, length) == 0) matches = true;
        if (!matches) std::abort();
        // A reported size of 0 is accepted beside a loaded block; any other must equal its length.
        if (reported != 0 && reported != length) std::abort();
    } else if (reported != 0) {
        std::abort();   // a block that has a size must load
    }
    free_resource(block);
    framework_close();
    return 0;
}
