#pragma once
// The settings file: which keys and controller buttons press the pad and the
// hot keys, and how the window starts. $XDG_CONFIG_HOME/vorne/vorne.ini.
#include <cstdint>
#include <string>
#include <vector>

struct DevSdlConfig;

// Everything a key or a controller button can be bound to: the pad's eight
// buttons, then the hot keys. A hot key pressed once is a command: it is added
// by a row here (before the count) and a case in the window's command handling
// (app_command, or hot_keys_command for the save slots). One held down holds a
// device key instead, which the tick reads (settings.cpp says which).
enum SettingsAction {
    action_up, action_down, action_left, action_right, action_a, action_b, action_c, action_start,
    action_pause,
    action_save_state, action_load_state, action_next_slot, action_previous_slot,
    action_fast_forward, action_rewind,
    action_count
};
constexpr int pad_action_count = action_start + 1;

struct SettingsActionInfo {
    const char* name;       // its name in [keyboard] and [controller]
    const char* keys;       // the default keys: SDL's key names, comma-separated
    const char* buttons;    // the default controller buttons: SDL's button names
    const char* what;       // one line for the written file
};
extern const SettingsActionInfo settings_actions[action_count];

struct Settings {
    std::vector<int32_t> keys[action_count];   // SDL key codes
    std::vector<int> buttons[action_count];    // SDL game controller buttons
    int scale = 0;                              // 0: the largest whole factor that fits
    bool fullscreen = false;
    bool smooth = false;                        // the smooth schedule, as --smooth
};

Settings settings_defaults();
std::string settings_path();                    // dev_config_folder() + "/vorne.ini"

// Reads the file over the defaults. Each line that cannot be used adds one
// warning "FILE:LINE: why" and is left out; the rest still counts. A missing
// file is the defaults without a word; one that cannot be read is one warning.
void settings_read(const std::string& path, Settings* settings, std::vector<std::string>* warnings);

// Writes the defaults as a commented file; false with a one-line reason when
// the file exists already or cannot be written.
bool settings_write_defaults(const std::string& path, std::string* error);

// The interactive backend's key and button table for these settings.
void settings_bind(const Settings& settings, DevSdlConfig* config);
