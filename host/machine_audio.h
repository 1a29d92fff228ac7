#pragma once
// The machine's own sound as a WAV file (a headless run's --record-machine-audio):
// every sample the chips make, mixed as the rings' readers mix them, in the
// order made, before the rings, the rate-controlled converter and the device.
// What the machine makes is fixed by its state alone, so a run cut in two by a
// saved state records, from the cut on, what the whole run records.
#include <cstdint>
#include <string>

// 22050 Hz, the machine's nominal rate (it makes 367 samples a frame), 16-bit mono.
constexpr uint32_t machine_audio_rate = 22050;

// Opens the file and starts taking the chips' samples (the file's folder was
// checked before the run, as the other files' are).
void machine_audio_start(const std::string& path);
// Stops taking them, writes what is left, fills in the sizes and closes; false
// with "cannot write the machine recording PATH" when the file could not be
// made or written. Nothing to do without a start.
bool machine_audio_finish(std::string* error);
