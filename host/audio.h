#pragma once
// The audio output device: one stream at a time, kept fed by a thread that
// fills three buffers of 2048 frames through the stream's fill callback.
#include <atomic>
#include <cstdint>
#include "host/device/device.h"

// Writes frames frames of the stream's format into out; the result is ignored.
using AudioFill = int (*)(int16_t stream, void* context, int16_t* out, int32_t frames);

constexpr int audio_buffer_count = 3;
constexpr int32_t audio_buffer_frames = 2048;   // the most a buffer holds, and what it holds by default

struct AudioDevice;

// What the audio thread shares with the window thread. It lives on the plain
// heap, outside the tracked allocator, and whichever of the two lets go of it
// last frees it: a thread given up at the shut-down bound still finds its event
// and locks when it wakes, and never reaches the record, which is gone by then.
struct AudioShared {
    DevEvent* death_event;          // "AudioDeathEvent": ends the thread
    // Signalled by every buffer the device returns, so that the thread
    // refills it at once: a short buffer plays out sooner than a poll comes.
    DevEvent* wake_event;
    DevLock* lock;                  // guards free_buffers
    uint16_t free_buffers;          // buffers not queued at the device, 0..3
    std::atomic<uint8_t> feeding;   // 1 while the thread fills and queues
    // Held by the thread while it fills a buffer, so that audio_stop can wait
    // for a fill in progress before the caller frees what the callback reads.
    DevLock* fill_lock;
    AudioDevice* device;            // the record, null from shut-down on (under fill_lock)
    std::atomic<int> holders;       // the window thread, and the audio thread while it runs
    // The device plays on the program's own thread and returns its buffers
    // there (headless): each is filled again at once, where it came back,
    // instead of by the audio thread, so what is played follows the machine's
    // time and not how the threads happen to run. Set with the stream, under fill_lock.
    bool fills_inline;
    // A reset is returning the buffers: no refill. Set by the thread that
    // holds fill_lock for the reset, read by the device's own thread too.
    std::atomic<bool> resetting;
};

struct AudioDevice {
    AudioShared* shared;            // the event, the locks, the count and feeding
    DevWaveOut* wave_out;           // null while no stream is open
    DevWaveFormat format;
    DevWaveHeader headers[audio_buffer_count];
    int16_t stream;                 // handed to the fill callback, always 0
    int32_t rate_code, size_code, channel_code;
    uint16_t buffer_size;           // 8192 bytes
    int32_t buffer_frames;          // frames per fill: audio_buffer_frames unless set smaller
    uint8_t* buffers[audio_buffer_count];
    int next_buffer;                // the one filled next (they come back in order)
    AudioFill fill_callback;
    void* fill_context;
};

bool audio_init();
void audio_shutdown();
int16_t audio_open_stream(int rate_code, int size_code, int channel_code, AudioFill fill, void* context);
void audio_close_stream(int16_t stream);
void audio_start(int16_t stream);
void audio_stop(int16_t stream);
int32_t audio_bytes_per_buffer(const AudioDevice* device);
// Frames per buffer for the devices made from now on (64 to audio_buffer_frames):
// smaller buffers let the sound out sooner, at the price of more fills.
void audio_set_buffer_frames(int32_t frames);
// Changes with every stream opened, so a fill callback can tell a new stream
// from the one it was feeding.
uint32_t audio_stream_serial();
// The device's completion callback.
void audio_done(DevWaveOut* device, uint32_t message, void* instance, uintptr_t param1, uintptr_t param2);
