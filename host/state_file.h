#pragma once
// Saved games as bytes and files: a fixed header naming the format and the
// cartridge, then the machine's fields (machine/state.h) compressed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class StateLoad {
    loaded,            // the machine now runs from the state
    damaged,           // not a state, cut short, altered, or a field out of range
    other_cartridge,   // a state of another image
    newer_version,     // a format this build does not know
    unreadable,        // the file could not be opened or read
};

constexpr size_t state_header_bytes = 52;

// The one line the player sees for a result other than loaded.
const char* state_load_message(StateLoad result);

// SHA-256 of the running machine's cartridge image, in the console's byte
// order (the image file's bytes). Worked out once per image and kept.
void cart_image_sha256(uint8_t digest[32]);

// The running machine as the bytes of a state file.
void state_encode(std::vector<uint8_t>* file);

// Checks the whole file first; only a state that holds in every part replaces
// the machine. Anything else leaves it exactly as it was.
StateLoad state_decode(const uint8_t* file, size_t size);

// The state written to a temporary file beside PATH and renamed over it, so a
// failed save leaves the old file whole. False with a one-line reason.
bool state_save_file(const std::string& path, std::string* error);

// A state file loaded; for any result but loaded, error is the line to show.
StateLoad state_load_file(const std::string& path, std::string* error);

// The headless run's --load-state and --save-state files (empty: none).
void state_run_files(const std::string& load_path, const std::string& save_path);
// Once the machine has started, before the first tick: loads the --load-state
// file. A state that cannot be loaded is reported on standard error and the run
// goes on from power-on.
void state_run_begin();
// When the window closes, after the last tick: writes the --save-state file.
void state_run_end();
// False once loading or saving the run's files failed.
bool state_run_ok();
