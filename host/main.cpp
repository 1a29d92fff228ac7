// The program's entry: read the command line, set up the device, run the framework.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include "host/app.h"
#include "host/device/device.h"
#include "host/machine_audio.h"
#include "host/options.h"
#include "host/state_file.h"
#include "machine/game.h"

// The state files are checked before the run, as the other files are: the
// state to load can be opened, and the folder of the one to save takes files.
static bool state_files_usable(const Options& options, std::string* error)
{
    if (!options.load_state_path.empty()) {
        errno = 0;
        FILE* file = std::fopen(options.load_state_path.c_str(), "rb");
        // A folder opens, but reading it fails.
        if (file && std::fgetc(file) == EOF && std::ferror(file)) {
            std::fclose(file);
            file = nullptr;
        }
        if (!file) {
            *error = "cannot read the state " + options.load_state_path + ": " + std::strerror(errno ? errno : EIO);
            return false;
        }
        std::fclose(file);
    }
    return options.save_state_path.empty() || dev_can_write(options.save_state_path, "state", error);
}
#include "host/settings.h"

static bool read_text_file(const std::string& path, std::string* text)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) text->append(chunk, got);
    bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

static int run(int argc, char** argv)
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
    if (options.version) {
        std::fputs(options_version(), stdout);
        return 0;
    }
    game_set_schedule(options.smooth ? GameSchedule::smooth : GameSchedule::handheld);
    if (options.write_settings) {
        std::string path = settings_path();
        if (!settings_write_defaults(path, &error)) {
            std::fprintf(stderr, "vorne: %s\n", error.c_str());
            return 1;
        }
        std::printf("vorne: wrote the default settings to %s\n", path.c_str());
        return 0;
    }
    if (!options.device_root.empty()) dev_set_root(options.device_root);
    if (!dev_set_screen_size(options.screen_width, options.screen_height)) {
        std::fputs("vorne: out of memory for the screen\n", stderr);
        return 1;
    }
    dev_set_display_library_present(options.display_memory);
    if (!register_embedded_cart()) {
        std::fputs("vorne: out of memory for the cartridge\n", stderr);
        return 1;
    }
    if (!options.cart_path.empty()) {
        dev_resources_clear();
        if (!load_cart_file(options.cart_path, &error)) {
            std::fprintf(stderr, "vorne: %s\n", error.c_str());
            return 1;
        }
    }

    if (options.headless) {
        DevHeadlessConfig config;
        config.ticks = options.ticks;
        config.realtime = options.realtime;
        config.screenshot_path = options.screenshot_path;
        config.audio_path = options.audio_path;
        if (!options.input_path.empty()) {
            std::string script;
            errno = 0;
            if (!read_text_file(options.input_path, &script)) {
                std::fprintf(stderr, "vorne: cannot read the input script %s: %s\n", options.input_path.c_str(),
                             std::strerror(errno ? errno : EIO));
                return 1;
            }
            if (!dev_script_parse(script, &config.script, &error)) {
                std::fprintf(stderr, "vorne: %s: %s\n", options.input_path.c_str(), error.c_str());
                return 2;
            }
        }
        if (!state_files_usable(options, &error) ||
            (!options.machine_audio_path.empty() &&
             !dev_can_write(options.machine_audio_path, "machine recording", &error))) {
            std::fprintf(stderr, "vorne: %s\n", error.c_str());
            return 1;
        }
        state_run_files(options.load_state_path, options.save_state_path);
        bool closes = config.ticks >= 0;
        for (const DevScriptAction& action : config.script) closes = closes || action.kind == DevScriptAction::close;
        if (!dev_headless_start(config, &error)) {
            std::fprintf(stderr, "vorne: %s\n", error.c_str());
            return 1;
        }
        if (!options.machine_audio_path.empty()) machine_audio_start(options.machine_audio_path);
        if (!closes) std::fputs("vorne: headless without --ticks: runs until Ctrl+C or SIGTERM ends it\n", stderr);
        app_main(nullptr, dev_show_normal);
        bool finished = dev_headless_finish(&error);
        std::string machine_error;
        if (!machine_audio_finish(&machine_error) && finished) {
            error = machine_error;
            finished = false;
        }
        if (!finished) {
            std::fprintf(stderr, "vorne: %s\n", error.c_str());
            return 1;
        }
        // A state that did not load or save was reported as it happened.
        if (!state_run_ok()) return 1;
        return app_exit_status();
    }

    // Only an interactive run reads the settings: a headless one plays the same
    // wherever it runs.
    Settings settings = settings_defaults();
    std::vector<std::string> warnings;
    settings_read(settings_path(), &settings, &warnings);
    for (const std::string& warning : warnings) std::fprintf(stderr, "vorne: %s\n", warning.c_str());
    DevSdlConfig config;
    settings_bind(settings, &config);
    // What the command line asks for wins over the file.
    if (options.scale > 0) config.scale = options.scale;
    config.smooth = options.smooth || settings.smooth;
    game_set_schedule(config.smooth ? GameSchedule::smooth : GameSchedule::handheld);
    if (!dev_sdl_start(config, &error)) {
        std::fprintf(stderr, "vorne: %s\n", error.c_str());
        return 1;
    }
    app_main(nullptr, dev_show_normal);
    dev_sdl_finish();
    return app_exit_status();
}

// Memory or threads that run out before the framework is up (or after it has
// gone) end the program here with one line; once it is up, the framework
// catches them itself and shuts down in order.
int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("vorne: out of memory\n", stderr);
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "vorne: %s\n", e.what());
    }
    return 1;
}
