#pragma once
// The rate-controlled drain of the sound rings: the audio device takes the
// machine's samples through a converter whose rate follows how full they run.
//
// The machine makes its samples in bursts (four frames' worth at a tick in the
// default schedule, one frame's in --smooth) at its own pace, which is not
// quite the device's 22050 a second; the device asks for whole buffers at its
// pace. Between the two sits a store of mixed samples not yet played. Each
// buffer the device asks for is converted from that store at a rate within 2%
// of 1:1, nudged by at most 0.2% a buffer, so that the store stays near a
// target just deep enough for the largest request between two bursts. The
// sound then keeps the machine's pace, and neither runs dry nor is overtaken.
//
// When the store does run dry (the machine really stopped: a window held by
// the desktop, a debugger, the game's own pause), the last sound is stretched
// backwards at half speed and faded out instead of stopping dead; it waits,
// silent, until the store is back at its target, and fades in. A device that
// ran dry before a buffer (the start, going on after the window was in the
// background) gets a faded-in buffer too.
#include <cstddef>
#include <cstdint>
#include <vector>

struct SoundState;
struct SpeexResamplerState_;

constexpr int resampler_history = 32;            // buffers the store's spread is measured over
constexpr int32_t resampler_fade_frames = 220;   // 10 ms at 22050 Hz: fades in and out
constexpr int32_t resampler_store_limit = 16384; // samples taken from the rings, at most
constexpr double resampler_max_offset = 0.02;    // the rate stays within 2% of 1:1
constexpr double resampler_max_step = 0.002;     // and moves at most 0.2% a buffer
constexpr int resampler_recent = 128;            // output kept for the stalled tail

struct Resampler {
    SpeexResamplerState_* converter; // the varying-ratio converter
    uint32_t converter_numerator;   // its input per output, in 65536ths
    std::vector<float> store;       // mixed samples from the rings, not yet converted
    std::vector<float> converted;   // one buffer's output before its fade and rounding
    size_t store_read;              // the first of them
    double ratio;                   // output samples per input sample
    double integral;                // the steering's slow part, in the same units
    double average_level, average_target;   // both smoothed over a few buffers
    int32_t levels[resampler_history];   // the store's level at the last buffers
    int level_count, level_next;
    int32_t level_after;            // the store's level when the last buffer was made
    int32_t largest_arrival;        // the most that came between two buffers since the reset
    bool playing;                   // false: silent until the store reaches its target
    int32_t faded_in;               // samples of the current fade-in made so far
    float recent[resampler_recent]; // the latest output samples, newest at recent_next - 1
    int recent_next, recent_count;
    float tail[resampler_fade_frames];   // the fade after a stall, played from tail_next
    int32_t tail_next;                   // resampler_fade_frames: none to play
    uint64_t stalls;                // times the store ran dry while playing
};

bool resampler_open(Resampler* r);      // false when the converter cannot be had
void resampler_close(Resampler* r);
void resampler_reset(Resampler* r);     // empty, silent, at 1:1
// Moves what both rings hold into the store (while the store has room).
void resampler_take_in(Resampler* r, SoundState& s);
// Appends n mixed samples to the store (the tests feed it directly).
void resampler_put(Resampler* r, const int16_t* samples, int32_t n);
// Writes frames output samples. fresh: the device ran dry before this buffer,
// so whatever plays now starts from silence.
void resampler_produce(Resampler* r, int16_t* out, int32_t frames, bool fresh);
int32_t resampler_level(const Resampler* r);                   // samples in the store
int32_t resampler_target(const Resampler* r, int32_t frames);  // the level steered to

// The game stream's store is forgotten before its next fill, which starts
// afresh as a new stream does: the machine has moved on without being heard
// (fast-forward, rewind), and what the store still holds is from before that,
// which played ahead of the present sound would break into it with a click.
void resampler_forget();

// The game stream's fill callback: context is the machine record. A request
// of no frames only takes in what the rings hold, so that the audio thread can
// keep them from filling up between two buffers.
int resampler_fill(int16_t stream, void* context, int16_t* out, int32_t frames);
