#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>
#include "cart/embedded.h"
#include "host/device/device.h"
#include "host/options.h"
#include "machine/globals.h"

const char* options_usage()
{
    return "Usage: vorne [OPTIONS]\n"
           "Plays the built-in cartridge game.\n"
           "\n"
           "  --cart FILE         play this cartridge image (up to 512 KiB) instead\n"
           "  --device-root DIR   folder that holds the device's files (data files under\n"
           "                      DIR/Common, DIR/Program/TOVA, DIR/SD Card/...);\n"
           "                      default $XDG_DATA_HOME/vorne or ~/.local/share/vorne\n"
           "  --help              show this text\n";
}

bool parse_options(int argc, char** argv, Options* options, std::string* error)
{
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) {
                *error = "option " + arg + " needs a value";
                return false;
            }
            *out = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            options->help = true;
        } else if (arg == "--cart") {
            if (!value(&options->cart_path)) return false;
        } else if (arg == "--device-root") {
            if (!value(&options->device_root)) return false;
        } else {
            *error = "unknown option " + arg + " (try --help)";
            return false;
        }
    }
    return true;
}

static void register_image(const uint8_t* data, size_t size)
{
    for (size_t offset = 0, id = cart_first_block; offset < size; offset += cart_block_size, id++) {
        size_t length = size - offset < size_t(cart_block_size) ? size - offset : size_t(cart_block_size);
        dev_resource_set(int(id), data + offset, length);
    }
}

bool load_cart_file(const std::string& path, std::string* error)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        *error = "cannot open cartridge " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = "cartridge " + path + " is not a file";
        return false;
    }
    if (info.st_size == 0) {
        *error = "cartridge " + path + " is empty";
        return false;
    }
    if (info.st_size > cart_default_size) {
        *error = "cartridge " + path + " is " + std::to_string(info.st_size) +
                 " bytes, larger than the 524288 bytes of a cartridge";
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = "cannot read cartridge " + path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> image(size_t(info.st_size));
    size_t got = std::fread(image.data(), 1, image.size(), file);
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed || got != image.size()) {
        *error = "cannot read cartridge " + path + ": read " + std::to_string(got) + " of " +
                 std::to_string(image.size()) + " bytes";
        return false;
    }
    register_image(image.data(), image.size());
    return true;
}

void register_embedded_cart()
{
    const uint8_t* data;
    size_t size;
    if (embedded_cart_image(&data, &size)) register_image(data, size);
}
