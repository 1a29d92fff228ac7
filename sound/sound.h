#pragma once
// The sound block of Globals: rates, catch-up positions, the three rings and both chips.
#include <cstdint>
#include "sound/fm.h"
#include "sound/psg.h"

struct SoundState {
    int32_t sample_rate;
    int32_t sound_enabled;
    int32_t samples_per_frame;
    int32_t samples_per_line;      // in 1/256 samples
    int32_t fm_target, fm_done;
    uint16_t fm_read_pos, fm_write_pos;
    int16_t* fm_ring_left;
    int16_t* fm_ring_right;
    FmState fm;
    int32_t psg_target, psg_done;
    uint16_t psg_read_pos, psg_write_pos;
    int16_t* psg_ring;
    PsgState psg;
};

int sound_init(int32_t rate);             // 1 on success
void sound_free();
int sound_fill(int16_t stream, void* context, int16_t* out, int32_t frames);
