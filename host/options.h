#pragma once
// The command line: what the user asks of this run, checked before anything starts.
#include <cstdint>
#include <string>
#include <vector>

struct Options {
    bool help = false;
    bool version = false;         // --version: print the version and stop
    bool write_settings = false;  // --write-settings: write the default settings file and stop
    std::string cart_path;        // --cart FILE: an image that replaces the built-in one
    std::string device_root;      // --device-root DIR: where device paths live
    int screen_width = 320;       // --screen WxH: the device screen
    int screen_height = 240;
    bool display_memory = true;   // --no-display-memory: draw through the window copy instead
    int scale = 0;                // --scale N: window size factor; 0 picks the largest that fits
    bool smooth = false;          // --smooth: a tick is one console frame, every frame shown
    bool headless = false;        // --headless: no window, no sound card, virtual clock
    bool realtime = false;        // --realtime: headless ticks at the real rate
    long ticks = -1;              // --ticks N: close after N ticks (headless); -1 runs on
    std::string input_path;       // --input FILE: scripted keys and touches (headless)
    std::string screenshot_path;  // --screenshot FILE: the last device screen as PNG (headless)
    std::string audio_path;       // --record-audio FILE: the wave-out stream as WAV (headless)
    std::string machine_audio_path; // --record-machine-audio FILE: the chips' mixed samples as WAV (headless)
    std::string load_state_path;  // --load-state FILE: the machine starts from this state (headless)
    std::string save_state_path;  // --save-state FILE: the machine's state after the last tick (headless)
};

// False with a one-line reason for an option that makes no sense.
bool parse_options(int argc, char** argv, Options* options, std::string* error);
const char* options_usage();
// "vorne VERSION" and a newline, the version being the build's project version.
const char* options_version();

// Makes an image's 16 KiB blocks the program's resources 1000 onward.
// False with a one-line reason when the file is missing, unreadable, not a
// plain file, empty or larger than 512 KiB.
bool load_cart_file(const std::string& path, std::string* error);
// The same checks, the image read into memory and nothing else changed.
bool read_cart_file(const std::string& path, std::vector<uint8_t>* image, std::string* error);
// Makes an image read so the program's only cartridge blocks; false when memory runs out.
bool use_cart_image(const std::vector<uint8_t>& image);

// Makes the built-in image, if the program carries one, the program's
// resources; false when there is no memory for it.
bool register_embedded_cart();
