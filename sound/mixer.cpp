// Sound set-up, the three sample rings and the audio thread's two ways of
// reading them: sound_fill, which always hands over the samples asked for and
// stretches the latest when the generators are behind, and sound_drain, which
// takes only what is there (the desktop's rate-controlled drain uses it).
//
// Sharing the rings between the two threads. The emulation thread appends
// samples and advances the write positions; the audio thread's sound_fill
// reads and advances the read positions and, when the generators are behind,
// stretches the latest samples in place and moves the write positions too. Two
// threads moving one write position cannot be made safe with single stores
// alone: a generator that read the position before a stretch would store it
// back afterwards and undo the stretch (or the stretch would overwrite samples
// appended meanwhile). So both sides take one small lock, a spin lock in the
// sound block:
//   - the generators compute their samples into a short buffer on their own
//     stack, outside the lock, and hold the lock only to copy a finished block
//     into the ring and advance the position (a few hundred stores);
//   - sound_fill and sound_drain hold it for the whole read: the stretch and
//     the mix are copies, shifts and adds, tens of microseconds.
// Neither side ever waits on anything else while holding it, and neither holds
// it long, so the waiting side simply spins (yielding its time slice). A lock
// word rather than a platform mutex keeps the machine record a plain block that
// is cleared with memset like the rest of Globals.
#include <atomic>
#include <cstring>
#include <thread>
#include "host/app.h"
#include "host/memory.h"
#include "machine/globals.h"
#include "sound/sound.h"

void sound_rings_lock(SoundState& s)
{
    std::atomic_ref<uint32_t> lock(s.ring_lock);
    while (lock.exchange(1, std::memory_order_acquire) != 0) {
        while (lock.load(std::memory_order_relaxed) != 0) std::this_thread::yield();
    }
}

void sound_rings_unlock(SoundState& s)
{
    std::atomic_ref<uint32_t>(s.ring_lock).store(0, std::memory_order_release);
}

// Copies n samples to ring slots starting at pos, wrapping; returns the new position.
// A block longer than the ring keeps only its last ring's worth: written in
// full, its earlier samples would have been overwritten by the later ones
// anyway, and the two copies below must never run past the ring's end.
static uint16_t ring_copy_in(int16_t* ring, uint16_t pos, const int16_t* samples, int32_t n)
{
    if (n <= 0) return pos;
    if (n > sound_ring_samples) {
        int32_t skipped = n - sound_ring_samples;
        pos = uint16_t((pos + skipped) & sound_ring_mask);
        samples += skipped;
        n = sound_ring_samples;
    }
    int32_t first = sound_ring_samples - pos;
    if (first > n) first = n;
    std::memcpy(ring + pos, samples, size_t(first) * 2);
    std::memcpy(ring, samples + first, size_t(n - first) * 2);
    return uint16_t((pos + n) & sound_ring_mask);
}

// A ring holds at most 4095 unread samples. When the generators run that far
// ahead of the reader, the oldest unread samples go, and the read position
// moves past them with the write: left where it was, the reader would take
// the few samples between the positions for the whole ring and skip the rest,
// and later read slots half rewritten. What stays is the newest sound, in order.
static uint16_t read_after_append(uint16_t read_pos, uint16_t write_pos, int32_t n)
{
    int32_t unread = (write_pos - read_pos) & sound_ring_mask;
    int32_t over = unread + n - sound_ring_mask;
    return over > 0 ? uint16_t((read_pos + over) & sound_ring_mask) : read_pos;
}

static SoundTap tap = nullptr;

void sound_set_tap(SoundTap t)
{
    tap = t;
}

void fm_ring_append(SoundState& s, const int16_t* left, const int16_t* right, int32_t n)
{
    if (n <= 0 || !s.fm_ring_left || !s.fm_ring_right) return;
    sound_rings_lock(s);
    s.fm_read_pos = read_after_append(s.fm_read_pos, s.fm_write_pos, n);
    ring_copy_in(s.fm_ring_left, s.fm_write_pos, left, n);
    s.fm_write_pos = ring_copy_in(s.fm_ring_right, s.fm_write_pos, right, n);
    sound_rings_unlock(s);
    if (tap) tap(SoundChip::fm, left, right, n);
}

void psg_ring_append(SoundState& s, const int16_t* samples, int32_t n)
{
    if (n <= 0 || !s.psg_ring) return;
    sound_rings_lock(s);
    s.psg_read_pos = read_after_append(s.psg_read_pos, s.psg_write_pos, n);
    s.psg_write_pos = ring_copy_in(s.psg_ring, s.psg_write_pos, samples, n);
    sound_rings_unlock(s);
    if (tap) tap(SoundChip::psg, samples, nullptr, n);
}

void sound_rings_drop(SoundState& s)
{
    sound_rings_lock(s);
    s.fm_read_pos = s.fm_write_pos;
    s.psg_read_pos = s.psg_write_pos;
    sound_rings_unlock(s);
}

int sound_init(int32_t rate)
{
    SoundState& s = globals->sound;
    std::memset(&s, 0, sizeof(SoundState));
    if (rate == 0 || rate < 8000 || rate > 44100) return 0;
    s.samples_per_frame = rate / 60;
    s.sample_rate = rate;
    s.samples_per_line = (s.samples_per_frame * 256) / 262;

    s.fm_ring_left = static_cast<int16_t*>(mem_alloc(sound_ring_bytes));
    s.fm_ring_right = static_cast<int16_t*>(mem_alloc(sound_ring_bytes));
    s.psg_ring = static_cast<int16_t*>(mem_alloc(sound_ring_bytes));
    if (!s.fm_ring_left || !s.fm_ring_right || !s.psg_ring) {
        show_error_message("Failed to initialize sound buffers", 1);
        return 0;
    }

    psg_init(psg_clock, rate);
    fm_init(fm_clock, rate);
    s.sound_enabled = 1;
    s.fm_read_pos = s.fm_write_pos = 0;
    s.psg_read_pos = s.psg_write_pos = 0;
    return 1;
}

void sound_free()
{
    SoundState& s = globals->sound;
    int16_t** rings[] = {&s.fm_ring_left, &s.fm_ring_right, &s.psg_ring};
    for (int16_t** ring : rings) {
        if (*ring) mem_free(*ring);
        *ring = nullptr;
    }
}

// When the device wants more than a ring holds, the d missing samples are made
// by repeating the d latest ones two or three times each, written from the top
// down so the ring ends full up to the new write position. Returns that position.
static uint16_t stretch(int16_t* first, int16_t* second, uint16_t read_pos, uint16_t write_pos, int32_t frames)
{
    int32_t avail = (write_pos - read_pos) & sound_ring_mask;
    if (avail >= frames) return write_pos;
    int32_t d = frames - avail;
    int32_t slots = d < 1024 ? 2 : 3;
    uint16_t end = uint16_t((write_pos + d) & sound_ring_mask);
    uint16_t source = uint16_t((write_pos - 1) & sound_ring_mask);
    uint16_t target = uint16_t((end - 1) & sound_ring_mask);
    for (int32_t i = 0; i < d; i++) {
        int16_t a = first[source];
        int16_t b = second ? second[source] : 0;
        for (int32_t k = 0; k < slots; k++) {
            uint16_t t = uint16_t((target - k) & sound_ring_mask);
            first[t] = a;
            if (second) second[t] = b;
        }
        source = uint16_t((source - 1) & sound_ring_mask);
        target = uint16_t((target - slots) & sound_ring_mask);
    }
    return end;
}

// Mixes frames samples from the read positions on and advances them; the
// caller holds the lock.
static void mix_out(SoundState& s, int16_t* out, int32_t frames)
{
    uint16_t fm_pos = s.fm_read_pos;
    uint16_t psg_pos = s.psg_read_pos;
    for (int32_t i = 0; i < frames; i++) {
        out[i] = sound_mix(s.psg_ring[psg_pos], s.fm_ring_left[fm_pos], s.fm_ring_right[fm_pos]);
        psg_pos = uint16_t((psg_pos + 1) & sound_ring_mask);
        fm_pos = uint16_t((fm_pos + 1) & sound_ring_mask);
    }
    s.psg_read_pos = psg_pos;
    s.fm_read_pos = fm_pos;
}

static bool rings_present(const SoundState& s)
{
    return s.fm_ring_left && s.fm_ring_right && s.psg_ring;
}

int sound_fill(int16_t, void* context, int16_t* out, int32_t frames)
{
    auto* g = static_cast<Globals*>(context);
    if (!g || !rings_present(g->sound)) {
        for (int32_t i = 0; i < frames; i++) out[i] = 0;
        return 1;
    }
    SoundState& s = g->sound;
    sound_rings_lock(s);
    s.fm_write_pos = stretch(s.fm_ring_left, s.fm_ring_right, s.fm_read_pos, s.fm_write_pos, frames);
    s.psg_write_pos = stretch(s.psg_ring, nullptr, s.psg_read_pos, s.psg_write_pos, frames);
    mix_out(s, out, frames);
    sound_rings_unlock(s);
    return 1;
}

int32_t sound_drain(SoundState& s, int16_t* out, int32_t most)
{
    if (!rings_present(s) || most <= 0) return 0;
    sound_rings_lock(s);
    // Within a frame the two chips catch up at their own register writes, so
    // one ring may be ahead; only what both hold is mixed, the rest waits.
    int32_t fm_unread = (s.fm_write_pos - s.fm_read_pos) & sound_ring_mask;
    int32_t psg_unread = (s.psg_write_pos - s.psg_read_pos) & sound_ring_mask;
    int32_t n = fm_unread < psg_unread ? fm_unread : psg_unread;
    if (n > most) n = most;
    mix_out(s, out, n);
    sound_rings_unlock(s);
    return n;
}
