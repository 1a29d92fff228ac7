// The program's entry: read the command line, set up the device, run the framework.
#include <cstdio>
#include <string>
#include "host/app.h"
#include "host/device/device.h"
#include "host/options.h"

int main(int argc, char** argv)
{
    Options options;
    std::string error;
    if (!parse_options(argc, argv, &options, &error)) {
        std::fprintf(stderr, "vorne: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(options_usage(), stdout);
        return 0;
    }
    if (!options.device_root.empty()) dev_set_root(options.device_root);
    register_embedded_cart();
    if (!options.cart_path.empty()) {
        dev_resources_clear();
        if (!load_cart_file(options.cart_path, &error)) {
            std::fprintf(stderr, "vorne: %s\n", error.c_str());
            return 1;
        }
    }
    return app_main(nullptr, 1);
}
