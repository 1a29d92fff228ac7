// The rate-controlled drain of the sound rings (see resampler.h for the why).
#include "host/resampler.h"
#include <speex/speex_resampler.h>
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
// would make it so quick that the ratio swings from bound to bound. The
// converter reads only the input each output needs and holds no store of its
// own, so the slow part must catch up within a few seconds on a machine 1.5%
// off before the store runs dry.
static constexpr double integral_gain = 0.002;
static constexpr double integral_frames = 1024;
static constexpr double level_smoothing = 1.0 / 8;
// The store's dips below its mean, times this, are kept in hand above the request.
static constexpr double spread_reserve = 1.5;
// The margin above a request before the store's levels have been seen.
static constexpr int32_t start_margin = 256;

// The converter's filters: one for more output than input (48 taps), a longer
// one for less (72 taps). Its filters for the two sides of 1:1 differ in how
// much of the highest treble they keep; this pair keeps the same on both
// sides to within half a percent, so the sound does not change colour when
// the ratio crosses 1:1 (the start, a fast-forward and each schedule's pace
// lie on different sides of it). Both keep the game's music as well as
// libsamplerate's fastest sinc did, at half its work or less.
static constexpr int quality_above_one = 3;
static constexpr int quality_below_one = 4;

// The ratio is handed over as a fraction of this denominator (steps of
// 0.0015%): the converter rescales its phase by the product of the old and the
// new denominator, which must fit in 32 bits. It rebuilds its filter whenever
// the ratio changes, which costs as much as some 170 samples of output, and
// the steering moves its ratio a little at every buffer (by 0.05% and more in
// the smooth schedule, from the frames' bursts, whose short store it steers
// closely), so the converter is given a new ratio only once the steering's is
// more than the slack (0.1%, well below what the ear hears) away from it, and
// in steps of at most 0.2% as the steering's own.
static constexpr uint32_t ratio_denominator = 1u << 16;
static constexpr uint32_t ratio_slack = 66;

// The converter's input per output for a ratio. Exactly 1:1 is never handed
// over: the converter keeps its phase as a fraction of the denominator
// reduced with the numerator, which there is 1, so the phase would be lost, a
// jump of up to a sample. One step to the side the converter is on is as good.
static uint32_t ratio_numerator(double ratio, uint32_t now)
{
    uint32_t numerator = uint32_t(std::lround(ratio_denominator / ratio));
    if (numerator != ratio_denominator) return numerator;
    return now > ratio_denominator ? ratio_denominator + 1 : ratio_denominator - 1;
}

// Gives the converter a new ratio, with the filter for its side of 1:1. The
// converter keeps its history and its phase.
static void hand_over(Resampler* r, uint32_t numerator)
{
    bool below_one = numerator > ratio_denominator;
    if (below_one != (r->converter_numerator > ratio_denominator))
        speex_resampler_set_quality(r->converter, below_one ? quality_below_one : quality_above_one);
    if (speex_resampler_set_rate_frac(r->converter, numerator, ratio_denominator, 22050, 22050) ==
        RESAMPLER_ERR_SUCCESS)
        r->converter_numerator = numerator;
}

// Starts the converter over from silence at the steering's ratio, its first
// output standing for the first input handed to it.
static void restart(Resampler* r)
{
    speex_resampler_reset_mem(r->converter);
    uint32_t numerator = ratio_numerator(r->ratio, r->converter_numerator);
    if (numerator != r->converter_numerator) hand_over(r, numerator);
    speex_resampler_skip_zeros(r->converter);
}

bool resampler_open(Resampler* r)
{
    int error = 0;
    r->converter_numerator = ratio_denominator - 1;
    r->converter = speex_resampler_init_frac(1, r->converter_numerator, ratio_denominator, 22050, 22050,
                                             quality_above_one, &error);
    if (!r->converter) return false;
    r->store.assign(resampler_store_limit, 0.0f);
    resampler_reset(r);
    return true;
}

void resampler_close(Resampler* r)
{
    if (r->converter) speex_resampler_destroy(r->converter);
    r->converter = nullptr;
    r->store.clear();
}

void resampler_reset(Resampler* r)
{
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
    if (r->converter) restart(r);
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
    // Until the levels have been seen: a burst larger than a request leaves
    // the store about half its excess deeper just after it than just before
    // the next one (a frame a buffer of 128 in the smooth schedule), and the
    // margin is at least 256, so that the store holds the device's first
    // requests, all its buffers at once, when the sound starts.
    int32_t margin = std::max<int32_t>(frames / 4, start_margin);
    double spread = std::max(frames, r->largest_arrival - frames) / 2.0;
    if (r->level_count >= 8) {
        // Then the spread seen is what the store must ride out, and the
        // margin is a quarter of a request only: with the short buffers of
        // the smooth schedule the start's 256 would keep 12 ms more sound
        // in store than the bursts need, all of it heard as delay.
        margin = frames / 4;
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
    uint32_t now = r->converter_numerator;
    double current = double(ratio_denominator) / now;
    double ratio = std::clamp(r->ratio, current * (1.0 - resampler_max_step), current * (1.0 + resampler_max_step));
    uint32_t numerator = ratio_numerator(ratio, now);
    if ((numerator > now ? numerator - now : now - numerator) > ratio_slack) hand_over(r, numerator);
    int32_t made = 0;
    while (made < frames) {
        long available = resampler_level(r);
        if (available <= 0) break;
        long wanted = long(std::ceil((frames - made) / r->ratio)) + 16;
        spx_uint32_t given = spx_uint32_t(std::min(available, wanted));
        spx_uint32_t asked = spx_uint32_t(frames - made);
        if (speex_resampler_process_float(r->converter, 0, r->store.data() + r->store_read, &given,
                                          out + made, &asked) != RESAMPLER_ERR_SUCCESS)
            break;
        r->store_read += given;
        made += int32_t(asked);
        if (given == 0 && asked == 0) break;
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
        restart(r);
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
