// The wave-out device: buffers queue in order and return through the
// completion callback once the backend has played them.
#include <algorithm>
#include <cmath>
#include <mutex>
#include "host/device/device.h"

struct DevWaveOut {
    DevWaveFormat format;
    DevWaveCallback callback;
    void* instance;
};

// Both pointers in the sink and the sink itself may be absent, so each use below tests the sink
// first and then the function it calls.
static const DevWaveSink* wave_sink = nullptr;
// There is one device, and its address serves as the handle: the calls that take a device compare
// the pointer with this address before they do anything else.
static DevWaveOut open_device;
static bool device_open = false;
// The queue is shared by the window thread, the program's audio thread and
// the backend's playing thread. It is a fixed ring, as a platform's is: the
// playing thread takes from it on every pull, and nothing there may allocate
// (or fail for want of memory). The program queues three buffers at most.
constexpr int queue_capacity = 16;
// The live entries are the count slots from first onwards, wrapping at the end: with first 14 and
// count 3 they are slots 14, 15 and 0. Only pointers are held, so a header and its data must stay
// alive until it is reported done.
struct HeaderList {
    DevWaveHeader* items[queue_capacity] = {};
    int first = 0, count = 0;
    DevWaveHeader* at(int i) const { return items[(first + i) % queue_capacity]; }
    bool push(DevWaveHeader* header)
    {
        if (count == queue_capacity) return false;
        items[(first + count++) % queue_capacity] = header;
        return true;
    }
    // There is no check for an empty ring, where count would drop to -1, so a caller must see a
    // nonzero count first.
    DevWaveHeader* pop()
    {
        DevWaveHeader* header = items[first];
        first = (first + 1) % queue_capacity;
        count--;
        return header;
    }
};
static std::mutex queue_mutex;
static HeaderList queue;
// Bytes of the front header already pulled. It must go back to 0 whenever the front header
// changes, or the next one would start part way in.
static size_t head_offset = 0;
// Headers played to their end and not yet replaced by a write: pull_some raises it,
// dev_wave_out_write lowers it, and opening or resetting sets it to 0.
static int owed = 0;

void dev_set_wave_sink(const DevWaveSink* sink)
{
    wave_sink = sink;
}

int dev_wave_out_count()
{
    return wave_sink && wave_sink->device_count ? wave_sink->device_count() : 0;
}

static bool format_supported(const DevWaveFormat* f)
{
    // The block size must agree with the other fields: 16 bits in stereo needs 16 / 8 * 2 = 4
    // bytes per frame.
    return f && f->format_tag == 1 && (f->channels == 1 || f->channels == 2) &&
           (f->bits_per_sample == 8 || f->bits_per_sample == 16) && f->samples_per_sec >= 8000 &&
           f->samples_per_sec <= 48000 && f->block_align == f->bits_per_sample / 8 * f->channels;
}

bool dev_wave_out_open(DevWaveOut** device, int id, const DevWaveFormat* format, DevWaveCallback callback,
                       void* instance)
{
    if (device) *device = nullptr;
    // With no sink the count is 0, so every id fails here and wave_sink is not null on the next
    // line.
    if (!device || device_open || id < 0 || id >= dev_wave_out_count() || !format_supported(format)) return false;
    if (!wave_sink->open || !wave_sink->open(format)) return false;
    open_device = DevWaveOut{*format, callback, instance};
    {
        std::lock_guard<std::mutex> hold(queue_mutex);
        queue = HeaderList{};
        head_offset = 0;
        owed = 0;
        device_open = true;
    }
    *device = &open_device;
    // The lock is released by now, so the callback may already prepare and write headers;
    // queue_mutex is not recursive and a write under it would deadlock.
    if (callback) callback(&open_device, dev_wave_msg_open, instance, 0, 0);
    return true;
}

bool dev_wave_out_prepare(DevWaveOut* device, DevWaveHeader* header)
{
    if (device != &open_device || !device_open || !header || !header->data) return false;
    header->flags |= dev_wave_prepared;
    return true;
}

bool dev_wave_out_unprepare(DevWaveOut* device, DevWaveHeader* header)
{
    // Whether the device is open is not asked, so headers can still be unprepared after a close.
    if (device != &open_device || !header) return false;
    std::lock_guard<std::mutex> hold(queue_mutex);
    // A queued header is still read by the playing thread and has to keep its prepared flag until
    // it is done.
    if (header->flags & dev_wave_queued) return false;
    header->flags &= ~dev_wave_prepared;
    return true;
}

bool dev_wave_out_write(DevWaveOut* device, DevWaveHeader* header)
{
    if (device != &open_device || !header || !(header->flags & dev_wave_prepared)) return false;
    std::lock_guard<std::mutex> hold(queue_mutex);
    // The push stands last because it changes the queue: the flags stay untouched when the device
    // is closed, the header is already queued or the ring is full.
    if (!device_open || (header->flags & dev_wave_queued) || !queue.push(header)) return false;
    header->flags = (header->flags & ~dev_wave_done) | dev_wave_queued;
    if (owed > 0) owed--;
    return true;
}

// Marks the headers done and reports them, outside the queue's lock: the
// callback takes the program's own lock.
static void report_done(const HeaderList& finished)
{
    // The list is the caller's own copy and the queued flags are already cleared, so the callback
    // may write the same header again at once.
    for (int i = 0; i < finished.count; i++) {
        DevWaveHeader* header = finished.at(i);
        if (open_device.callback) {
            open_device.callback(&open_device, dev_wave_msg_done, open_device.instance, uintptr_t(header), 0);
        }
    }
}

bool dev_wave_out_reset(DevWaveOut* device)
{
    if (device != &open_device || !device_open) return false;
    HeaderList finished;
    {
        std::lock_guard<std::mutex> hold(queue_mutex);
        // The whole queue is taken in one step, so a pull that comes next finds it empty and no
        // header can be reported twice.
        std::swap(finished, queue);
        head_offset = 0;
        owed = 0;
        for (int i = 0; i < finished.count; i++) {
            DevWaveHeader* header = finished.at(i);
            header->flags = (header->flags & ~dev_wave_queued) | dev_wave_done;
        }
    }
    report_done(finished);
    return true;
}

bool dev_wave_out_close(DevWaveOut* device)
{
    if (device != &open_device || !device_open) return false;
    {
        std::lock_guard<std::mutex> hold(queue_mutex);
        // Closing is refused while headers wait; dev_wave_out_reset empties the queue and hands
        // them back.
        if (queue.count != 0) return false;
        // Cleared under the lock and before the sink closes, so a write from another thread is
        // refused from here on.
        device_open = false;
    }
    if (wave_sink && wave_sink->close) wave_sink->close();
    // The callback and its instance are read from open_device, so this must come before the record
    // is cleared.
    if (open_device.callback) open_device.callback(&open_device, dev_wave_msg_close, open_device.instance, 0, 0);
    open_device = DevWaveOut{};
    return true;
}

bool dev_wave_out_plays_inline()
{
    return wave_sink && wave_sink->plays_inline;
}

// Scales one sample of the device's format towards silence (the mid level for
// unsigned bytes).
static void fade_sample(uint8_t* at, const DevWaveFormat& f, float gain)
{
    // Bytes swing around 128: 228 at gain 0.5 becomes 128 + 100 * 0.5 = 178.
    if (f.bits_per_sample == 8) {
        *at = uint8_t(std::lround(128 + (int(*at) - 128) * gain));
    } else {
        // The sample is put together from its low and high byte, which works on any byte order and
        // needs no alignment.
        auto v = int16_t(at[0] | at[1] << 8);
        auto faded = int16_t(std::lround(v * gain));
        at[0] = uint8_t(faded & 0xFF);
        at[1] = uint8_t((faded >> 8) & 0xFF);
    }
}

// Rewrites the samples in the queued headers' own data, under the lock so that no pull reads them
// half changed. A request longer than what is queued fades all the whole frames left.
bool dev_wave_out_fade_end(DevWaveOut* device, uint32_t frames)
{
    if (device != &open_device || !device_open) return false;
    std::lock_guard<std::mutex> hold(queue_mutex);
    const DevWaveFormat& f = open_device.format;
    size_t align = f.block_align ? f.block_align : 1;
    size_t width = f.bits_per_sample / 8;
    size_t queued_bytes = 0;
    for (int i = 0; i < queue.count; i++) queued_bytes += queue.at(i)->buffer_length;
    // The part of the front header already pulled can no longer be changed and does not count.
    if (queue.count != 0) queued_bytes -= head_offset;
    size_t n = frames < queued_bytes / align ? frames : queued_bytes / align;
    // From the last frame backwards: gain 0 at the very end, rising to nearly
    // 1 n frames before it.
    size_t done = 0;
    // Headers are walked from the newest to the front one while done counts faded frames across
    // them. With n = 4 the last frame gets gain 0 and those before it 0.25, 0.5 and 0.75.
    for (int k = queue.count; k-- > 0 && done < n;) {
        DevWaveHeader* header = queue.at(k);
        size_t first = k == 0 ? head_offset / align : 0;
        for (size_t frame = header->buffer_length / align; frame-- > first && done < n; done++) {
            float gain = float(done) / float(n);
            for (size_t c = 0; c < f.channels; c++) fade_sample(header->data + frame * align + c * width, f, gain);
        }
    }
    return true;
}

static size_t pull_some(uint8_t* out, size_t size, size_t copied);

// Repeats because the completion callback, run at the end of each pull_some, may queue more data
// that can still fill this request. A null out consumes the queue without copying.
size_t dev_wave_out_pull(uint8_t* out, size_t size)
{
    size_t copied = 0;
    for (;;) {
        size_t before = copied;
        copied = pull_some(out, size, copied);
        // Stop once nothing more came: either all was copied or the queue is dry.
        if (copied == size || copied == before) return copied;
    }
}

static size_t pull_some(uint8_t* out, size_t size, size_t copied)
{
    HeaderList finished;
    {
        std::lock_guard<std::mutex> hold(queue_mutex);
        while (copied < size && queue.count != 0) {
            DevWaveHeader* header = queue.at(0);
            size_t left = header->buffer_length - head_offset;
            size_t take = left < size - copied ? left : size - copied;
            if (out) std::copy(header->data + head_offset, header->data + head_offset + take, out + copied);
            copied += take;
            head_offset += take;
            if (head_offset >= header->buffer_length) {
                header->flags = (header->flags & ~dev_wave_queued) | dev_wave_done;
                (void)queue.pop();
                head_offset = 0;
                (void)finished.push(header);
                owed++;
                // Each finished buffer goes back before the pull takes more: a
                // device that refills inside its pull gets it back queued
                // behind the rest, so a pull longer than one buffer never finds
                // the queue run dry on the way.
                break;
            }
        }
    }
    report_done(finished);
    return copied;
}

size_t dev_wave_out_queued_bytes()
{
    std::lock_guard<std::mutex> hold(queue_mutex);
    size_t total = 0;
    for (int i = 0; i < queue.count; i++) total += queue.at(i)->buffer_length;
    // An empty queue gives 0, because the offset returns to 0 when the last header is popped.
    return total - head_offset;
}

int dev_wave_out_owed()
{
    std::lock_guard<std::mutex> hold(queue_mutex);
    return device_open ? owed : 0;
}

bool dev_wave_out_is_open()
{
    std::lock_guard<std::mutex> hold(queue_mutex);
    return device_open;
}
