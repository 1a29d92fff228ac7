#pragma once
// The PSG: three square-wave tones and one noise channel, area-sampled at the
// output rate. Its state sits in the sound block of Globals (sound/sound.h).
#include <cstdint>

struct PsgState {
    int32_t output_rate;
    uint32_t tone_step;            // one tone-register unit in 1/65536 of an output sample
    int32_t volume_table[16];
    int32_t psg_reg[8];            // tone 0, volume 0, tone 1, volume 1, tone 2, volume 2, noise, volume 3
    int32_t latched_reg;
    int32_t amplitude[4];
    int32_t noise_lfsr;
    int32_t noise_feedback;        // 0x12000 white, 0x8000 periodic
    int32_t half_period[4];        // time between flips, 1/65536 sample
    int32_t countdown[4];          // time to the next flip
    int32_t flip[4];               // current output levels; entry 3 is the noise bit
};

void psg_init(int32_t clock, int32_t rate);
void psg_write(uint8_t data);              // bus interface: catch up, then the register write
void psg_core_write(uint8_t data);         // latch or data byte
void psg_update(int32_t count);            // generate count more samples into psg_ring
