// The rate-controlled drain of the sound rings (see resampler.h for the why).
#include "host/resampler.h"
#include <samplerate.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include "host/audio.h"
#include "machine/globals.h"
#include "sound/sound.h"

// The steering: a level one target above its target asks for 2% more input
// per output at once; the slow part removes what is left over, so the store
// settles on the target itself, whatever the machine's pace.
static constexpr double proportional_gain = 0.02;
// The slow part grows by this for every 1024 samples played, whatever the
// buffers' size: counted per buffer, the short buffers of the smooth schedule
// would make it so quick that the ratio swings from bound to bound.
static constexpr double integral_gain = 0.0005;
static constexpr double integral_frames = 1024;
static constexpr double level_smoothing = 1.0 / 8;
// The store's dips below its mean, times this, are kept in hand above the request.
static constexpr double spread_reserve = 1.5;

bool resampler_open(Resampler* r)
{
    int error = 0;
    r->converter = src_new(SRC_SINC_FASTEST, 1, &error);
    if (!r->converter) return false;
    r->store.assign(resampler_store_limit, 0.0f);
    resampler_reset(r);
    return true;
}

void resampler_close(Resampler* r)
{
    if (r->converter) src_delete(r->converter);
    r->converter = nullptr;
    r->store.clear();
}

void resampler_reset(Resampler* r)
{
    if (r->converter) src_reset(r->converter);
    r->store_read = 0;
    r->store.resize(0);
    r->ratio = 1.0;
    r->integral = 0;
    r->average_level = r->average_target = 0;
    r->level_count = r->level_next = 0;
    r->level_after = r->largest_arrival = 0;
    r->playing = false;
    r->faded_in = 0;
    r->recent_next = r->recent_count = 0;
    r->tail_next = resampler_fade_frames;
    r->stalls = 0;
}

int32_t resampler_level(const Resampler* r)
{
    return int32_t(r->store.size() - r->store_read);
}

// Keeps the unread part at the front once the read part outgrows it, so that
// the store never holds more than its limit.
static void compact(Resampler* r)
{
    if (r->store_read == 0) return;
    r->store.erase(r->store.begin(), r->store.begin() + long(r->store_read));
    r->store_read = 0;
}

void resampler_put(Resampler* r, const int16_t* samples, int32_t n)
{
    if (r->store.size() + size_t(n) > size_t(resampler_store_limit)) compact(r);
    int32_t room = resampler_store_limit - int32_t(r->store.size());
    if (n > room) n = room;
    for (int32_t i = 0; i < n; i++) r->store.push_back(float(samples[i]) * (1.0f / 32768.0f));
}

void resampler_take_in(Resampler* r, SoundState& s)
{
    int16_t block[512];
    for (;;) {
        if (r->store.size() + sizeof(block) / 2 > size_t(resampler_store_limit)) compact(r);
        int32_t room = resampler_store_limit - int32_t(r->store.size());
        // A full store leaves the rest in the rings, which keep their newest.
        int32_t n = sound_drain(s, block, std::min<int32_t>(room, 512));
        if (n <= 0) return;
        resampler_put(r, block, n);
    }
}

int32_t resampler_target(const Resampler* r, int32_t frames)
{
    int32_t margin = std::max<int32_t>(frames / 4, 256);
    // Until the levels have been seen: a burst larger than a request leaves
    // the store about half its excess deeper just after it than just before
    // the next one (a frame a buffer of 128 in the smooth schedule).
    double spread = std::max(frames, r->largest_arrival - frames) / 2.0;
    if (r->level_count >= 8) {
        double sum = 0;
        int32_t low = r->levels[0];
        for (int i = 0; i < r->level_count; i++) {
            sum += r->levels[i];
            low = std::min(low, r->levels[i]);
        }
        spread = sum / r->level_count - low;
    }
    return frames + margin + int32_t(spread_reserve * spread);
}

static void note_level(Resampler* r, int32_t level)
{
    r->levels[r->level_next] = level;
    r->level_next = (r->level_next + 1) % resampler_history;
    if (r->level_count < resampler_history) r->level_count++;
}

static void steer(Resampler* r, int32_t level, int32_t target, int32_t frames)
{
    double slow_gain = integral_gain * frames / integral_frames;
    r->average_level += (level - r->average_level) * level_smoothing;
    r->average_target += (target - r->average_target) * level_smoothing;
    double error = (r->average_level - r->average_target) / r->average_target;
    // More than the target: more input per output, a ratio below 1.
    double wanted = 1.0 / (1.0 + proportional_gain * error + r->integral + slow_gain * error);
    double limited = std::clamp(wanted, 1.0 - resampler_max_offset, 1.0 + resampler_max_offset);
    double low = r->ratio * (1.0 - resampler_max_step), high = r->ratio * (1.0 + resampler_max_step);
    limited = std::clamp(std::clamp(limited, low, high), 1.0 - resampler_max_offset, 1.0 + resampler_max_offset);
    // The slow part only grows while the ratio can follow it, or it would
    // overshoot once the level is back.
    if (limited == wanted) r->integral += slow_gain * error;
    r->ratio = limited;
}

// Converts up to frames output samples from the store; returns how many it
// made, fewer when the store ran dry. Input is handed over a little ahead of
// need only, so that the level seen next time is the store's, not the
// converter's appetite.
static int32_t convert(Resampler* r, float* out, int32_t frames)
{
    int32_t made = 0;
    while (made < frames) {
        long available = resampler_level(r);
        if (available <= 0) break;
        long wanted = long(std::ceil((frames - made) / r->ratio)) + 16;
        SRC_DATA data{};
        data.data_in = r->store.data() + r->store_read;
        data.input_frames = std::min(available, wanted);
        data.data_out = out + made;
        data.output_frames = frames - made;
        data.src_ratio = r->ratio;
        if (src_process(r->converter, &data) != 0) break;
        r->store_read += size_t(data.input_frames_used);
        made += int32_t(data.output_frames_gen);
        if (data.input_frames_used == 0 && data.output_frames_gen == 0) break;
    }
    return made;
}

static void remember(Resampler* r, float sample)
{
    r->recent[r->recent_next] = sample;
    r->recent_next = (r->recent_next + 1) % resampler_recent;
    if (r->recent_count < resampler_recent) r->recent_count++;
}

static int16_t to_sample(float v)
{
    float scaled = std::nearbyint(v * 32768.0f);
    return int16_t(std::clamp(scaled, -32768.0f, 32767.0f));
}

// The store ran dry: the latest output, played backwards at half speed and
// fading to silence over 10 ms, is what comes next, so the sound bends away
// instead of stopping on whatever value it had. A stall late in a buffer
// finishes its fade in the buffers after it.
static void begin_tail(Resampler* r)
{
    for (int32_t j = 0; j < resampler_fade_frames; j++) {
        int back = j / 2;
        float v = 0;
        if (back < r->recent_count) {
            v = r->recent[(r->recent_next - 1 - back + resampler_recent) % resampler_recent];
            v *= 1.0f - float(j + 1) / float(resampler_fade_frames);
        }
        r->tail[j] = v;
    }
    r->tail_next = 0;
}

// What is left of the tail, then silence.
static void play_tail(Resampler* r, int16_t* out, int32_t frames)
{
    for (int32_t i = 0; i < frames; i++) {
        float v = r->tail_next < resampler_fade_frames ? r->tail[r->tail_next++] : 0.0f;
        out[i] = to_sample(v);
        remember(r, v);
    }
}

static void produce_buffer(Resampler* r, int16_t* out, int32_t frames, bool fresh)
{
    int32_t level = resampler_level(r);
    // After the device ran dry the sound starts over from silence, as at the
    // very start: once the store is deep enough to play on without a break.
    if (fresh) {
        r->playing = false;
        r->tail_next = resampler_fade_frames;   // the device already fell silent
    }
    if (!r->playing) {
        // Waiting for the store to be deep enough to play through the bursts,
        // and for the last fade out to end.
        if (!r->converter || level < resampler_target(r, frames) || r->tail_next < resampler_fade_frames) {
            play_tail(r, out, frames);
            return;
        }
        // What came in beyond the target while it waited is older than the
        // rest and would only add delay: it goes, and the sound fades in
        // from the newest. Not when the device ran dry, though: it asks for
        // all its buffers at once now, and what is beyond fills them.
        if (!fresh) {
            r->store_read += size_t(level - resampler_target(r, frames));
            level = resampler_level(r);
        }
        r->playing = true;
        r->faded_in = 0;
        r->average_level = r->average_target = level;
        r->level_count = r->level_next = 0;
        src_reset(r->converter);
    }
    note_level(r, level);
    steer(r, level, resampler_target(r, frames), frames);

    if (r->converted.size() < size_t(frames)) r->converted.resize(size_t(frames));
    int32_t made = convert(r, r->converted.data(), frames);
    for (int32_t i = 0; i < made; i++) {
        float v = r->converted[size_t(i)];
        if (r->faded_in < resampler_fade_frames) v *= float(++r->faded_in) / float(resampler_fade_frames);
        out[i] = to_sample(v);
        remember(r, v);
    }
    if (made < frames) {
        begin_tail(r);
        play_tail(r, out + made, frames - made);
        r->stalls++;
        r->playing = false;
        r->level_count = r->level_next = 0;
    }
}

void resampler_produce(Resampler* r, int16_t* out, int32_t frames, bool fresh)
{
    if (frames <= 0) return;
    // Counted from the levels, not as it is put in, so that it does not
    // depend on when the rings happened to be read between two buffers.
    r->largest_arrival = std::max(r->largest_arrival, resampler_level(r) - r->level_after);
    produce_buffer(r, out, frames, fresh);
    r->level_after = resampler_level(r);
}

// One converter for the game's stream, begun afresh with each stream the
// device opens (fills of one stream come one at a time, under the device's
// fill lock).
static Resampler game_resampler;
static bool game_resampler_open = false;
static uint32_t game_stream_seen = 0;
// Set by the window thread while the stream is stopped, taken by the next fill.
static std::atomic<bool> game_forget{false};

void resampler_forget()
{
    game_forget.store(true, std::memory_order_release);
}

int resampler_fill(int16_t stream, void* context, int16_t* out, int32_t frames)
{
    auto* g = static_cast<Globals*>(context);
    if (!game_resampler_open) game_resampler_open = resampler_open(&game_resampler);
    if (!game_resampler_open) {
        // Without a converter the rings are read as they are, stretched when short.
        return frames > 0 ? sound_fill(stream, context, out, frames) : 1;
    }
    uint32_t serial = audio_stream_serial();
    if (serial != game_stream_seen || game_forget.exchange(false, std::memory_order_acq_rel)) {
        resampler_reset(&game_resampler);
        game_stream_seen = serial;
    }
    if (g) resampler_take_in(&game_resampler, g->sound);
    if (frames <= 0) return 1;
    resampler_produce(&game_resampler, out, frames, dev_wave_out_queued_bytes() == 0);
    return 1;
}
