#pragma once
// Sound as WAV files: PCM written as it comes, the sizes filled in at the end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

struct WavFile {
    FILE* file;
    uint32_t rate;
    int channels, bits;
    uint32_t data_bytes;
    bool failed;
};

// Starts a PCM file of the given rate, channels and bits per sample (8 or 16).
bool wav_open(WavFile* wav, const char* path, uint32_t rate, int channels, int bits);
void wav_write(WavFile* wav, const void* data, size_t bytes);
// Fills in the sizes and closes; false when anything failed on the way.
bool wav_close(WavFile* wav);

struct WavData {
    uint32_t rate;
    int channels;
    int bits;
    std::vector<uint8_t> samples;
};
// Reads a PCM WAV file back (the tests check recordings with it).
bool wav_read(const char* path, WavData* out);
