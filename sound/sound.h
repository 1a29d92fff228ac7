#pragma once
// The sound block of Globals: rates, catch-up positions, the three rings and both chips.
#include <cstdint>
#include "sound/fm.h"
#include "sound/psg.h"

constexpr int32_t sound_ring_samples = 4096;   // each ring: 8192 bytes of signed 16-bit samples
constexpr int32_t sound_ring_bytes = sound_ring_samples * 2;
constexpr uint16_t sound_ring_mask = sound_ring_samples - 1;
constexpr int32_t fm_clock = 7670453;
constexpr int32_t psg_clock = 3579545;

struct SoundState {
    int32_t sample_rate;
    int32_t sound_enabled;
    int32_t samples_per_frame;
    int32_t samples_per_line;      // in 1/256 samples
    int32_t fm_target, fm_done;
    uint16_t fm_read_pos, fm_write_pos;
    int16_t* fm_ring_left;
    int16_t* fm_ring_right;

    // The FM chip: timers, core, channels, latches, DAC, generation tables, scratch, status.
    FmTimer timer_a, timer_b;
    FmState fm;
    FmChannel fm_channels[6];
    uint8_t fm_latch[2];           // address latches of part I and part II
    int32_t dac_enable;            // 0 or 0x80
    int32_t dac_sample;
    int32_t power_table[96];       // 1 dB steps; 32..95 are zero
    int32_t attenuation_table[192];// by env_counter >> 16
    int32_t sine_table[33];        // dB below the peak of a half sine
    int32_t phase_in[4];           // per-sample phase inputs of S1, S2, S3, S4
    int32_t mix_acc[4];            // per-sample accumulators by pan: 0 discard, 1 right, 2 left, 3 both
    int32_t lfo_am, lfo_pm;
    uint8_t fm_status;

    int32_t psg_target, psg_done;
    uint16_t psg_read_pos, psg_write_pos;
    int16_t* psg_ring;
    PsgState psg;

    // Guards every ring slot and ring position; see sound/mixer.cpp. Zero is unlocked,
    // so the block can be cleared with the rest of the machine record.
    uint32_t ring_lock;
};

int sound_init(int32_t rate);             // 1 on success
void sound_free();
int sound_fill(int16_t stream, void* context, int16_t* out, int32_t frames);
// Mixes up to most of the samples both rings hold, as sound_fill does, without
// stretching: the number it wrote, 0 when the rings are empty or gone.
int32_t sound_drain(SoundState& s, int16_t* out, int32_t most);

// The generators' side of the rings: append n finished samples at the write
// position and advance it, as one step that sound_fill never sees half done.
void fm_ring_append(SoundState& s, const int16_t* left, const int16_t* right, int32_t n);
void psg_ring_append(SoundState& s, const int16_t* samples, int32_t n);
// Forgets what the rings hold and nobody has played (sound made while it was muted).
void sound_rings_drop(SoundState& s);
void sound_rings_lock(SoundState& s);
void sound_rings_unlock(SoundState& s);

// One output sample from a PSG sample and an FM pair: half of each FM side and
// half the unipolar PSG, saturated. Both the rings' readers mix so.
inline int16_t sound_mix(int16_t psg, int16_t fm_left, int16_t fm_right)
{
    int32_t mixed = (psg >> 1) + (fm_right >> 1) + (fm_left >> 1);
    return int16_t(mixed > 32767 ? 32767 : mixed < -32768 ? -32768 : mixed);
}

// Something outside the machine may see every block of samples a chip makes,
// as it goes into the rings and before anything reads them (a headless run
// records the machine's own sound so). The FM's come as left and right, the
// PSG's with right null. Called on the emulation thread, outside the rings' lock.
enum class SoundChip { fm, psg };
using SoundTap = void (*)(SoundChip chip, const int16_t* left, const int16_t* right, int32_t n);
void sound_set_tap(SoundTap tap);   // null: none
