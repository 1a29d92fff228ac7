#pragma once
// The FM synthesizer: six four-operator channels, two timers, the LFO,
// channel 3's special frequency mode and the DAC that replaces channel 6.
// Its state sits in the sound block of Globals (sound/sound.h).
#include <cstdint>

// A timer as the chip's status polling sees it: a coarse counter advanced once
// per blanking line, firing once and stopping.
struct FmTimer {
    int32_t running;       // 0 or 1
    int32_t flag_enable;   // 0 or 1: an overflow sets the status bit
    int32_t counter;
    int32_t period;
    int32_t value;         // register value: 10 bits for A, 8 bits for B
};

// Envelope phases. The counter is 16.16; its integer part 0..95 is the attack
// curve and 96..191 the decay scale in dB (96 = 0 dB, 191 = 95 dB).
enum EnvPhase : int32_t { EnvAttack, EnvDecay1, EnvDecay2, EnvRelease };

constexpr int32_t env_attack_end = 0x600000;   // 0 dB, the top of the decay scale
constexpr int32_t env_floor = 0xBFFFFF;        // 95 dB, the last slot of the scale
constexpr int32_t env_parked_end = 0xC00000;   // an end the counter never reaches

struct FmOperator {
    int32_t detune_row;            // DT 0..7
    int32_t total_level;           // whole dB, (TL x 12384) >> 14
    const int32_t* ar_row;         // rows of effective-rate steps, column = ks_index
    const int32_t* d1r_row;
    const int32_t* d2r_row;
    const int32_t* rr_row;
    int32_t sustain_end;           // counter value where the first decay ends
    int32_t mul2;                  // MUL x 2
    uint8_t ks_shift;              // 3 - KS
    uint8_t ks_index;              // key_code >> ks_shift at the last refresh
    uint8_t am_on;
    int32_t am_depth;              // am_on x the channel's ams, in dB
    uint32_t phase;                // one wave cycle = 2^24, wrapping
    uint32_t phase_step;
    EnvPhase env_phase;
    int32_t env_counter, env_end, env_step;
    int32_t ar, d1r, d2r, rr;      // the steps read from the rows
};

// Operators are held in register order: +0 S1, +4 S3, +8 S2, +0xC S4.
enum FmSlotIndex { op_s1 = 0, op_s3 = 1, op_s2 = 2, op_s4 = 3 };

// Where each operator's output goes, for S1, S2, S3, S4 by algorithm: the
// phase input of a later operator (0..3 = S1..S4) or the channel's output.
// Under algorithm 5 S1 also feeds S3 and S4.
constexpr int fm_route_out = 4;
constexpr uint8_t fm_routing[8][4] = {
    {1, 2, 3, fm_route_out},           {2, 2, 3, fm_route_out},
    {3, 2, 3, fm_route_out},           {1, 3, 3, fm_route_out},
    {1, fm_route_out, 3, fm_route_out}, {1, fm_route_out, fm_route_out, fm_route_out},
    {1, fm_route_out, fm_route_out, fm_route_out}, {fm_route_out, fm_route_out, fm_route_out, fm_route_out},
};

struct FmChannel {
    FmOperator op[4];
    uint8_t pan;                   // 2 left, 1 right, 3 both, 0 neither
    uint8_t algorithm;
    uint8_t feedback_shift;        // 9 - FB, 0 for no feedback
    int32_t fb_prev[2];            // S1's last two outputs
    int32_t* out_target[4];        // for S1, S2, S3, S4: a later phase input or the pan accumulator
    int32_t pm_depth;              // vibrato depth in 1/1024
    int32_t ams;                   // tremolo depth in dB
    uint32_t freq_step;            // phase step before multiplier and detune
    uint8_t freq_latch;            // block and fnum bits 10-8 from 0xA4..0xA6
    uint8_t key_code;              // block << 2 | note
    uint8_t freq_dirty;            // phase steps and rate columns need recomputing
};

// The synthesizer core.
struct FmState {
    int32_t clock;
    int32_t rate;
    int32_t step_ratio;            // eighths of a chip sample per output sample
    int32_t mode;                  // register 0x27
    int32_t detune_table[8][32];
    int32_t attack_table[94];
    int32_t decay_table[94];
    uint32_t ch3_freq_step[3];
    uint8_t ch3_freq_latch[3];
    uint8_t ch3_key_code[3];
    FmChannel* channels;
    uint32_t lfo_counter;
    uint32_t lfo_step;             // 0 while the LFO is off
    uint32_t lfo_step_table[8];
};

void fm_init(int32_t clock, int32_t rate);   // tables for the rate, then fm_reset
void fm_reset();                             // register reset
void fm_write(int port, uint8_t value);      // port 0..3: address/data of part I and II
uint8_t fm_read_status();                    // bit 0 timer A, bit 1 timer B
void fm_core_write(int port, uint8_t value); // the synthesizer's register write, from fm_write
void fm_timers_tick();                       // once per blanking line
void fm_update(int32_t count);               // generate count more samples into the FM rings
void fm_build_generation_tables();          // power, attenuation and sine tables, from fm_init
void fm_refresh_channel(FmChannel* channel); // recompute a dirty channel's phase steps and rate columns
void fm_channel_sample(FmChannel* channel);  // one sample of one channel into mix_acc
