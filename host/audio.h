#pragma once
// The audio output device: one stream fed by a thread through a fill callback.
#include <cstdint>

using AudioFill = int (*)(int16_t stream, void* context, int16_t* out, int32_t frames);

struct AudioDevice {
    int32_t placeholder;
};

bool audio_init();
void audio_shutdown();
int16_t audio_open_stream(int rate_code, int size_code, int channel_code, AudioFill fill, void* context);
void audio_close_stream(int16_t stream);
void audio_start(int16_t stream);
void audio_stop(int16_t stream);
