#include <cstring>
#include <new>
#include "host/app.h"
#include "host/audio.h"
#include "host/memory.h"
#include "host/resampler.h"

static constexpr uint16_t buffer_bytes = 8192;
static constexpr int death_poll_ms = 10;
static constexpr int death_bound_ms = 1000;
static uint32_t stream_serial = 0;

uint32_t audio_stream_serial()
{
    return stream_serial;
}

static int silence_fill(int16_t, void*, int16_t* out, int32_t frames)
{
    // The start-up stream is 8-bit mono: the mid level is silence.
    std::memset(out, 128, size_t(frames));
    return 0;
}

static int32_t buffer_frames_setting = audio_buffer_frames;

void audio_set_buffer_frames(int32_t frames)
{
    buffer_frames_setting = frames < 64 ? 64 : frames > audio_buffer_frames ? audio_buffer_frames : frames;
}

int32_t audio_bytes_per_buffer(const AudioDevice* device)
{
    return device->buffer_frames * (device->channel_code == 1 ? 2 : 1) * (device->size_code == 2 ? 2 : 1);
}

static void with_lock(AudioShared* shared, void (*action)(AudioShared*))
{
    dev_lock_enter(shared->lock);
    action(shared);
    dev_lock_leave(shared->lock);
}

static void fill_and_queue(AudioDevice* device, int i);
static uint16_t free_buffers_now(AudioShared* shared);

// Fills and queues every free buffer now, on the calling thread; the caller
// holds fill_lock.
static void fill_free_buffers(AudioDevice* device)
{
    AudioShared* shared = device->shared;
    while (shared->feeding.load(std::memory_order_acquire) && device->wave_out && free_buffers_now(shared) > 0) {
        fill_and_queue(device, device->next_buffer);
        with_lock(shared, [](AudioShared* s) { s->free_buffers--; });
        device->next_buffer = (device->next_buffer + 1) % audio_buffer_count;
    }
}

void audio_done(DevWaveOut*, uint32_t message, void* instance, uintptr_t, uintptr_t)
{
    if (message != dev_wave_msg_done || !instance) return;
    auto* device = static_cast<AudioDevice*>(instance);
    AudioShared* shared = device->shared;
    with_lock(shared, [](AudioShared* s) { s->free_buffers++; });
    // A reset returning everything is not a play: nothing is refilled.
    if (shared->resetting.load(std::memory_order_acquire)) return;
    // A device that plays on the program's thread gets the buffer back filled
    // before its pull returns.
    if (shared->fills_inline) {
        dev_lock_enter(shared->fill_lock);
        if (shared->device == device) fill_free_buffers(device);
        dev_lock_leave(shared->fill_lock);
        return;
    }
    // A card's own thread refills it at once too when no one is busy with the
    // stream, so that the sound does not wait for the audio thread to be
    // given the processor on a loaded computer; otherwise (a stream being
    // opened, started, stopped or closed, or the audio thread filling) the
    // audio thread sees to it. Never waits: closing the stream waits for
    // this very thread to end with fill_lock held.
    if (dev_lock_try(shared->fill_lock)) {
        if (shared->device == device) fill_free_buffers(device);
        dev_lock_leave(shared->fill_lock);
    }
    dev_event_signal(shared->wake_event);
}

static uint16_t free_buffers_now(AudioShared* shared)
{
    dev_lock_enter(shared->lock);
    uint16_t n = shared->free_buffers;
    dev_lock_leave(shared->lock);
    return n;
}

// The window thread holds the block from audio_init on, the audio thread from
// its creation to its last step; the last to let go closes and frees it all.
static void release_shared(AudioShared* shared)
{
    if (!shared || shared->holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    dev_event_close(shared->death_event);
    dev_event_close(shared->wake_event);
    dev_lock_delete(shared->lock);
    dev_lock_delete(shared->fill_lock);
    delete shared;
}

static void fill_and_queue(AudioDevice* device, int i)
{
    int32_t n = audio_bytes_per_buffer(device);
    uint8_t* buffer = device->buffers[i];
    if (device->fill_callback) {
        device->fill_callback(device->stream, device->fill_context, reinterpret_cast<int16_t*>(buffer),
                              device->buffer_frames);
    } else {
        std::memset(buffer, 0, size_t(n));
    }
    DevWaveHeader& header = device->headers[i];
    (void)dev_wave_out_unprepare(device->wave_out, &header);
    std::memset(&header, 0, sizeof(header));
    header.data = buffer;
    header.buffer_length = uint32_t(n);
    (void)dev_wave_out_prepare(device->wave_out, &header);
    // Size code 0 streams are signed bytes; the device plays unsigned ones.
    if (device->size_code == 0) {
        for (int32_t k = 0; k < n; k++) buffer[k] ^= 0x80;
    }
    (void)dev_wave_out_write(device->wave_out, &header);
}

// The rate-controlled drain takes in what the rings hold while the device is
// still busy with its buffers, so that the rings never fill up in between.
static void take_in_between_buffers(AudioShared* shared)
{
    dev_lock_enter(shared->fill_lock);
    AudioDevice* device = shared->device;
    if (shared->feeding.load(std::memory_order_acquire) && device && device->wave_out &&
        device->fill_callback == resampler_fill) {
        resampler_fill(device->stream, device->fill_context, nullptr, 0);
    }
    dev_lock_leave(shared->fill_lock);
}

// Reaches the record only inside a fill, under fill_lock and while feeding is
// set; everything else it touches is in the shared block. Every free buffer is
// filled and queued at once, and the thread then sleeps until the device
// returns one (or 10 ms have passed): with buffers of a few milliseconds, a
// fill per poll would fall behind the device.
static void audio_thread(void* argument)
{
    auto* shared = static_cast<AudioShared*>(argument);
    for (;;) {
        // Cleared before the buffers are counted, so that one returned from
        // here on ends the wait below at once.
        dev_event_reset(shared->wake_event);
        if (shared->feeding.load(std::memory_order_relaxed)) {
            dev_lock_enter(shared->fill_lock);
            // fill_free_buffers reads feeding with acquire: the window thread
            // stores the stream's codes, callback and context before it sets
            // feeding, so seeing 1 there makes them visible to this thread.
            if (shared->device && !shared->fills_inline) fill_free_buffers(shared->device);
            dev_lock_leave(shared->fill_lock);
        }
        bool woken = dev_event_wait(shared->wake_event, death_poll_ms);
        if (dev_event_wait(shared->death_event, 0)) break;
        if (!woken) take_in_between_buffers(shared);
    }
    release_shared(shared);
}

// Releases what audio_init made so far and says what it could not make.
static bool audio_init_failed(const char* what)
{
    note_start_up_failure(what);
    audio_shutdown();
    return false;
}

bool audio_init()
{
    auto* device = static_cast<AudioDevice*>(mem_alloc(sizeof(AudioDevice)));
    app->audio = device;
    if (!device) return audio_init_failed("audio device");
    std::memset(static_cast<void*>(device), 0, sizeof(AudioDevice));
    device->buffer_frames = buffer_frames_setting;
    // The locks exist before the thread does: the completion callback and the
    // window thread may take them as soon as a stream opens.
    auto* shared = new (std::nothrow) AudioShared{};
    if (shared) {
        shared->holders = 1;
        // Counted here, not when the thread first runs: a device that plays on
        // the program's thread may take and refill buffers before then.
        shared->free_buffers = audio_buffer_count;
        shared->device = device;
        shared->lock = dev_lock_create();
        shared->fill_lock = dev_lock_create();
    }
    device->shared = shared;
    if (!shared) return audio_init_failed("audio device");
    if (!shared->lock || !shared->fill_lock) return audio_init_failed("audio lock");
    HostDisplay* hd = app->host_display;
    if (hd) {
        hd->audio_stream = -1;
        shared->death_event = dev_event_create("AudioDeathEvent");
        shared->wake_event = shared->death_event ? dev_event_create(nullptr) : nullptr;
        if (!shared->wake_event) return audio_init_failed("audio event");
        device->buffer_size = buffer_bytes;
        for (int i = 0; i < audio_buffer_count; i++) {
            device->buffers[i] = static_cast<uint8_t*>(mem_alloc(buffer_bytes));
            if (!device->buffers[i]) return audio_init_failed("audio buffers");
            std::memset(device->buffers[i], 0, buffer_bytes);
        }
        shared->holders++;
        hd->audio_thread = dev_thread_create(audio_thread, shared);
        if (!hd->audio_thread) {
            shared->holders--;
            return audio_init_failed("audio thread");
        }
        dev_thread_raise_priority(hd->audio_thread);
    }
    int16_t stream = audio_open_stream(2, 1, 0, silence_fill, nullptr);
    if (hd) hd->audio_stream = stream;
    if (stream != -1) audio_start(stream);
    return true;
}

static int16_t open_device(AudioDevice* device, int rate_code, int size_code, int channel_code, AudioFill fill,
                           void* context);

int16_t audio_open_stream(int rate_code, int size_code, int channel_code, AudioFill fill, void* context)
{
    AudioDevice* device = app->audio;
    if (!device) return -1;
    if (device->shared->feeding.load()) {
        audio_stop(0);
        if (app->host_display) app->host_display->audio_stream = -1;
    }
    audio_close_stream(0);

    // The thread does not fill while the stream's description changes.
    dev_lock_enter(device->shared->fill_lock);
    int16_t stream = open_device(device, rate_code, size_code, channel_code, fill, context);
    dev_lock_leave(device->shared->fill_lock);
    return stream;
}

static int16_t open_device(AudioDevice* device, int rate_code, int size_code, int channel_code, AudioFill fill,
                           void* context)
{
    device->rate_code = rate_code;
    device->size_code = size_code;
    device->channel_code = channel_code;
    device->shared->feeding = 0;
    device->shared->fills_inline = dev_wave_out_plays_inline();
    device->next_buffer = 0;
    stream_serial++;
    static constexpr uint32_t rates[4] = {8000, 11025, 22050, 44100};
    DevWaveFormat& f = device->format;
    f.format_tag = 1;
    f.channels = channel_code ? 2 : 1;
    f.samples_per_sec = rates[rate_code & 3];
    f.bits_per_sample = size_code == 2 ? 16 : 8;
    f.block_align = uint16_t(f.bits_per_sample / 8 * f.channels);
    f.avg_bytes_per_sec = f.block_align * f.samples_per_sec;
    f.extra_size = 0;

    int count = dev_wave_out_count();
    if (count == 0) return -1;
    for (int id = 0; id < count; id++) {
        if (!dev_wave_out_open(&device->wave_out, id, &f, audio_done, device)) continue;
        device->stream = 0;
        device->fill_context = context;
        device->fill_callback = fill;
        return 0;
    }
    return -1;
}

void audio_close_stream(int16_t stream)
{
    AudioDevice* device = app->audio;
    if (stream != 0 || !device) return;
    AudioShared* shared = device->shared;
    dev_lock_enter(shared->fill_lock);
    if (device->wave_out) {
        shared->resetting = true;
        (void)dev_wave_out_reset(device->wave_out);
        shared->resetting = false;
        for (DevWaveHeader& header : device->headers) (void)dev_wave_out_unprepare(device->wave_out, &header);
        (void)dev_wave_out_close(device->wave_out);
        device->wave_out = nullptr;
    }
    // A closed stream calls back no one: its owner may free what the callback read.
    device->fill_callback = nullptr;
    device->fill_context = nullptr;
    dev_lock_leave(shared->fill_lock);
    with_lock(shared, [](AudioShared* s) { s->free_buffers = audio_buffer_count; });
}

void audio_start(int16_t stream)
{
    AudioDevice* device = app->audio;
    if (stream != 0 || !device) return;
    AudioShared* shared = device->shared;
    shared->feeding = 1;
    if (shared->fills_inline) {
        dev_lock_enter(shared->fill_lock);
        fill_free_buffers(device);
        dev_lock_leave(shared->fill_lock);
    }
}

void audio_stop(int16_t stream)
{
    AudioDevice* device = app->audio;
    if (stream != 0 || !device) return;
    device->shared->feeding = 0;
    // Wait out a fill in progress: the caller may free what the callback reads next.
    dev_lock_enter(device->shared->fill_lock);
    // What is queued still plays, but its last 10 ms fade out: the sound
    // stops as a fade, not on whatever value it had.
    if (device->wave_out) (void)dev_wave_out_fade_end(device->wave_out, device->format.samples_per_sec / 100);
    dev_lock_leave(device->shared->fill_lock);
}

void audio_shutdown()
{
    AudioDevice* device = app->audio;
    AudioShared* shared = device ? device->shared : nullptr;
    if (shared) {
        audio_stop(0);
        audio_close_stream(0);
        // From here on the thread cannot reach the record, even if it has to be given up.
        dev_lock_enter(shared->fill_lock);
        shared->device = nullptr;
        dev_lock_leave(shared->fill_lock);
    }
    HostDisplay* hd = app->host_display;
    if (hd && hd->audio_thread) {
        if (shared && shared->death_event) {
            dev_event_signal(shared->death_event);
            dev_event_signal(shared->wake_event);
            if (!dev_thread_wait(hd->audio_thread, death_bound_ms)) dev_thread_terminate(hd->audio_thread);
        }
        dev_thread_close(hd->audio_thread);
        hd->audio_thread = nullptr;
    }
    if (!device) return;
    release_shared(shared);
    device->shared = nullptr;
    for (uint8_t*& buffer : device->buffers) {
        mem_free(buffer);
        buffer = nullptr;
    }
    mem_free(device);
    app->audio = nullptr;
}
