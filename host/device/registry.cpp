// The registry as files: a key is a folder, a value a file of type and bytes.
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include "host/device/device.h"

// A handle is just a path and holds no open file, so each query or set opens the value's file
// afresh.
struct DevKey {
    std::string folder;
};

static std::string registry_folder;

void dev_set_registry_root(const std::string& folder)
{
    registry_folder = folder;
}

std::string dev_config_folder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored; without HOME either, the folder is taken from the
    // current directory.
    if (config && *config == '/') return std::string(config) + "/vorne";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/vorne";
}

std::string dev_registry_root()
{
    if (!registry_folder.empty()) return registry_folder;
    return dev_config_folder() + "/registry";
}

// Key and value names hold only the widened 8-bit characters the program
// uses; a name that could leave its folder is refused.
static bool narrow_name(const uint16_t* wide, std::string* out)
{
    out->clear();
    if (!wide) return false;
    for (; *wide; wide++) {
        // A backslash passes here, unlike in a key path, where it separates parts.
        if (*wide >= 0x80 || *wide == '/' || *wide < 0x20) return false;
        *out += char(*wide);
    }
    return !out->empty() && *out != "." && *out != "..";
}

static bool key_folder(const uint16_t* path, std::string* folder)
{
    if (!path) return false;
    std::string out = dev_registry_root();
    std::string part;
    const uint16_t* p = path;
    for (;; p++) {
        // The terminator closes the last part just as a backslash does, so a leading, doubled or
        // trailing backslash yields an empty part and is refused. A path A\B becomes root/A/B.
        if (*p == '\\' || *p == 0) {
            if (part.empty() || part == "." || part == "..") return false;
            out += "/" + part;
            part.clear();
            if (*p == 0) break;
            continue;
        }
        if (*p >= 0x80 || *p == '/' || *p < 0x20) return false;
        part += char(*p);
    }
    *folder = out;
    return true;
}

bool dev_reg_create_key(const uint16_t* path, uint32_t, DevKey** key, bool* created)
{
    if (key) *key = nullptr;
    std::string folder;
    if (!key || !key_folder(path, &folder)) return false;
    std::error_code error;
    bool existed = std::filesystem::is_directory(folder, error);
    // An existing folder is tested for first because create_directories also returns false when it
    // had nothing to create.
    if (!existed && !std::filesystem::create_directories(folder, error)) return false;
    if (created) *created = !existed;
    *key = new DevKey{folder};
    return true;
}

static bool read_file(const std::string& file, std::vector<uint8_t>* bytes)
{
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return false;
    bytes->clear();
    uint8_t chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), f)) > 0) bytes->insert(bytes->end(), chunk, chunk + got);
    // fread returns 0 both at the end and on an error; only ferror tells a complete read from a
    // broken one.
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool dev_reg_query_value(DevKey* key, const uint16_t* name, uint32_t* type, uint8_t* data, uint32_t* size)
{
    std::string value;
    if (!key || !narrow_name(name, &value)) return false;
    std::vector<uint8_t> bytes;
    // The first four bytes hold the type, low byte first, so a shorter file is no value.
    if (!read_file(key->folder + "/" + value, &bytes) || bytes.size() < 4) return false;
    uint32_t stored_type = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                           uint32_t(bytes[3]) << 24;
    uint32_t length = uint32_t(bytes.size() - 4);
    if (type) *type = stored_type;
    if (data) {
        // Too small a buffer fails but reports the length needed: room for 10 against 12 stored
        // bytes returns false with size 12. With null data the call succeeds and gives only type
        // and length.
        if (!size || *size < length) {
            if (size) *size = length;
            return false;
        }
        std::copy(bytes.begin() + 4, bytes.end(), data);
    }
    if (size) *size = length;
    return true;
}

bool dev_reg_set_value(DevKey* key, const uint16_t* name, uint32_t type, const uint8_t* data, uint32_t size)
{
    std::string value;
    if (!key || !narrow_name(name, &value) || (size && !data)) return false;
    std::string final_name = key->folder + "/" + value;
    // Written beside the final file and renamed over it, so a failed write leaves the old value
    // intact. The process id keeps two processes from sharing a temporary file.
    std::string temporary = final_name + ".tmp" + std::to_string(getpid());
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) return false;
    uint8_t header[4] = {uint8_t(type), uint8_t(type >> 8), uint8_t(type >> 16), uint8_t(type >> 24)};
    bool ok = std::fwrite(header, 1, 4, f) == 4 && (size == 0 || std::fwrite(data, 1, size, f) == size);
    // ok stands last in these lines so that flush, sync and above all close run even after an
    // earlier failure.
    ok = std::fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = std::rename(temporary.c_str(), final_name.c_str()) == 0;
    if (!ok) std::remove(temporary.c_str());
    return ok;
}

bool dev_reg_delete_key(const uint16_t* path)
{
    std::string folder;
    if (!key_folder(path, &folder)) return false;
    std::error_code error;
    // Subkeys are subfolders and go too; a key that does not exist removes 0 entries and so
    // returns false.
    return std::filesystem::remove_all(folder, error) > 0 && !error;
}

void dev_reg_close_key(DevKey* key)
{
    delete key;
}
