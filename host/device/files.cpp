#include <sys/stat.h>
#include <cstdlib>
#include "host/device/device.h"

static std::string device_root_folder;

std::string dev_default_root()
{
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home && *data_home == '/') return std::string(data_home) + "/vorne";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/vorne";
}

void dev_set_root(const std::string& folder)
{
    device_root_folder = folder;
}

const std::string& dev_root()
{
    if (device_root_folder.empty()) device_root_folder = dev_default_root();
    return device_root_folder;
}

// A device path never climbs out of its folder: any ".." component is refused.
static bool climbs_out(const std::string& path)
{
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

std::string dev_host_path(const char* device_path)
{
    if (!device_path || !*device_path) return {};
    std::string path(device_path);
    if (climbs_out(path)) return {};
    if (path[0] == '/') return dev_root() + path;
    return path;
}

FILE* dev_fopen(const char* device_path, const char* mode)
{
    std::string host = dev_host_path(device_path);
    if (host.empty()) return nullptr;
    // Only plain files are data: a folder would open for reading here and then
    // report a nonsense length.
    struct stat info;
    if (stat(host.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return nullptr;
    return std::fopen(host.c_str(), mode);
}
