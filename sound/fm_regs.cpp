// The FM synthesizer's register side: rate-scaled tables, the bus interface,
// the timers, and every register write turned into ready-to-use operator values.
#include "machine/globals.h"
#include "sound/sound.h"

// The chip's detune steps by key code for DT 1..3 (DT 0 has none; 4..7 negate 0..3).
static constexpr int32_t detune_steps[4][32] = {
    {},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 8, 8},
    {1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 16, 16, 16},
    {2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22},
};

// The note part of the key code, by frequency number >> 7.
static constexpr uint8_t key_code_table[16] = {0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 3, 3, 3};

// Vibrato depth by PMS: cents as a fraction of 1024 of the phase step.
static constexpr int32_t pm_depth_of(double cents)
{
    // The result is truncated to whole 1/1024ths: 80 cents gives 0.1 x 1024 = 102.4, kept as 102.
    return int32_t(cents * 0.00125 * 1024);
}
static constexpr int32_t pm_depth_table[8] = {
    pm_depth_of(0),  pm_depth_of(3.4), pm_depth_of(6.7), pm_depth_of(10),
    pm_depth_of(14), pm_depth_of(20),  pm_depth_of(40),  pm_depth_of(80),
};
static constexpr int32_t tremolo_db[4] = {0, 1, 6, 12};

// 9663.676416 times the chip's LFO frequencies 3.98 .. 72.2 Hz.
static constexpr double lfo_constants[8] = {
    38461.43213568, 53730.04087296, 58175.33202432, 61557.61876992,
    66486.09374208, 93061.20388608, 464822.8356096, 697717.4372352,
};

// Rebuilds the four output pointers from the channel's current algorithm and pan, so it must run
// again after either changes. Here k counts S1, S2, S3, S4, unlike ch.op, which is in register
// order. Under algorithm 4, S1 feeds phase_in[1], S3 feeds phase_in[3], and S2 and S4 add to
// mix_acc[pan].
static void route_channel(SoundState& s, FmChannel& ch)
{
    for (int k = 0; k < 4; k++) {
        int target = fm_routing[ch.algorithm][k];
        ch.out_target[k] = target == fm_route_out ? &s.mix_acc[ch.pan] : &s.phase_in[target];
    }
}

static const int32_t* zero_rates(SoundState& s)
{
    // A row needs 32 columns because ks_index can reach 31: block 7 and note 3 make key code 31,
    // and KS 3 shifts it by 0.
    return s.power_table + 32;   // 32 zero steps
}

static void build_rate_tables(FmState& fm)
{
    // The index is twice the 5-bit register rate plus the key-scale column, at most 62 + 31 = 93,
    // hence 94 entries.
    for (int r = 0; r < 94; r++) {
        // Besides holding the envelope still, this branch keeps r below 4 away from the shift
        // below, whose count would be -1.
        if (r < 4) {
            fm.attack_table[r] = 0;
            fm.decay_table[r] = 0;
        } else if (r <= 63) {
            double x = double(fm.step_ratio >> 3);
            // Each group of four rates doubles the step, and the low two bits add quarters: r = 6
            // gives 1.5 x, r = 10 gives 3 x. Rates 60 to 63 skip the quarters and share one value.
            if (r < 60) x = ((r & 3) * 0.25 + 1.0) * x;
            x = double(1 << ((r >> 2) - 1)) * x;
            x = x * 6291456.0;
            fm.attack_table[r] = int32_t(x * (1.0 / 399128.0));
            fm.decay_table[r] = int32_t(x * (1.0 / 5514396.0));
        } else {
            fm.attack_table[r] = fm.attack_table[63];
            fm.decay_table[r] = fm.decay_table[63];
        }
        // The two fastest attack rates finish in one sample.
        if (r == 63) {
            // This has to happen in the pass for 63, since the later passes copy entry 63 and so
            // inherit the one-sample attack.
            fm.attack_table[62] = env_attack_end;
            fm.attack_table[63] = env_attack_end;
        }
    }
}

void fm_init(int32_t clock, int32_t rate)
{
    SoundState& s = globals->sound;
    FmState& fm = s.fm;
    fm.channels = s.fm_channels;
    fm.clock = clock;
    fm.rate = rate;
    // Both divisions truncate: clock 7670454 and rate 44100 give 1391, then 9, so 9/8 of a chip
    // sample per output sample. The rate must not be 0, and clock x 8 must fit in 32 bits.
    fm.step_ratio = ((clock * 8) / rate) / 144;
    // Must precede fm_reset, whose zero-rate writes read their steps out of power_table.
    fm_build_generation_tables();
    for (int d = 0; d < 4; d++) {
        for (int k = 0; k < 32; k++) {
            fm.detune_table[d][k] = detune_steps[d][k] * fm.step_ratio;
            fm.detune_table[d + 4][k] = -fm.detune_table[d][k];
        }
    }
    build_rate_tables(fm);
    for (int i = 0; i < 8; i++) fm.lfo_step_table[i] = uint32_t(double(fm.step_ratio) * lfo_constants[i]);
    fm_reset();
}

static void park_envelope(FmOperator& op)
{
    // key_on accepts an operator only in the release phase, so a parked one is ready for its first
    // note.
    op.env_phase = EnvRelease;
    op.env_counter = env_floor;
    op.env_end = env_parked_end;
    op.env_step = 0;
}

// A rate write: the row changes, the step is re-read at the key-scale column,
// and an operator in the phase that uses this rate takes it at once.
static void set_rate(FmOperator& op, const int32_t** row, int32_t* step, const int32_t* new_row, EnvPhase user)
{
    *row = new_row;
    *step = new_row[op.ks_index];
    // In another phase only the stored step changes. The column is the one from the last refresh,
    // so a write that also alters key scaling marks the channel dirty.
    if (op.env_phase == user) op.env_step = *step;
}

// The sustain level on the decay scale: 3 dB per step, SL 15 at 93 dB.
static int32_t sustain_end_of(int sl)
{
    // SL 5 is 15 dB, so the first decay ends at (96 + 15) << 16 = 0x6F0000.
    int32_t db = sl == 15 ? 93 : sl * 3;
    return (96 + db) << 16;
}

static void set_frequency(const FmState& fm, uint8_t latch, uint8_t low, uint32_t* step, uint8_t* key_code)
{
    // The 11-bit number stays within 0..2047, so fnum >> 7 fits the 16-entry table. With latch
    // 0x22, low byte 0x69 and step_ratio 9: fnum 617, block 4, key code 16, step (5553 >> 1) << 4
    // = 44416.
    int32_t fnum = low + (latch & 7) * 256;
    int32_t block = latch >> 3;
    *key_code = uint8_t((block << 2) | key_code_table[fnum >> 7]);
    *step = uint32_t((fnum * fm.step_ratio) >> 1) << block;
}

// Registers 0x30..0xB6 of one part (0 = channels 1-3, 1 = channels 4-6).
static void channel_write(int part, int reg, uint8_t data)
{
    SoundState& s = globals->sound;
    FmState& fm = s.fm;
    int index = reg & 3;
    // Each group of four registers serves three channels; the fourth address belongs to none and
    // would index past the part's channels.
    if (reg < 0x30 || reg >= 0xB8 || index == 3) return;
    FmChannel& ch = s.fm_channels[part * 3 + index];
    FmOperator& op = ch.op[(reg >> 2) & 3];
    switch (reg & 0xF0) {
    case 0x30:
        op.mul2 = (data & 0xF) * 2;
        op.detune_row = (data >> 4) & 7;
        ch.freq_dirty = 1;
        return;
    case 0x40:
        // Channel 3's levels are held while the special mode's bit 7 is set.
        if (part == 0 && index == 2 && (fm.mode & 0x80)) return;
        // Truncates to whole dB: TL 8 becomes 6 and TL 127 becomes 95.
        op.total_level = ((data & 0x7F) * 12384) >> 14;
        return;
    case 0x50: {
        op.ks_shift = uint8_t(3 - (data >> 6));
        int rate = data & 0x1F;
        // Rate 0 needs its own row: in the normal table, key-scale columns from 4 up would give it
        // a moving envelope.
        set_rate(op, &op.ar_row, &op.ar, rate ? fm.attack_table + 2 * rate : zero_rates(s), EnvAttack);
        ch.freq_dirty = 1;
        return;
    }
    case 0x60: {
        int rate = data & 0x1F;
        set_rate(op, &op.d1r_row, &op.d1r, rate ? fm.decay_table + 2 * rate : zero_rates(s), EnvDecay1);
        op.am_on = data >> 7;
        // The depth depends on this register and on the channel's ams, so the 0xB4 group
        // recomputes it as well.
        op.am_depth = op.am_on * ch.ams;
        return;
    }
    case 0x70: {
        int rate = data & 0x1F;
        set_rate(op, &op.d2r_row, &op.d2r, rate ? fm.decay_table + 2 * rate : zero_rates(s), EnvDecay2);
        return;
    }
    case 0x80:
        op.sustain_end = sustain_end_of(data >> 4);
        // The 4-bit release rate is widened to 2 x RR + 1, so it never selects the zero row; RR 15
        // starts at entry 62 and column 31 still lands on 93.
        set_rate(op, &op.rr_row, &op.rr, fm.decay_table + 4 * (data & 0xF) + 2, EnvRelease);
        return;
    case 0x90:   // SSG-EG: accepted, no effect
        return;
    case 0xA0:
        switch (reg & 0x0C) {
        case 0x0:
            // The low byte commits the frequency together with the latched high bits, so the 0xA4
            // group must be written before the 0xA0 group.
            set_frequency(fm, ch.freq_latch, data, &ch.freq_step, &ch.key_code);
            ch.freq_dirty = 1;
            return;
        case 0x4:
            ch.freq_latch = data & 0x3F;
            return;
        case 0x8:
            if (part != 0) return;
            set_frequency(fm, fm.ch3_freq_latch[index], data, &fm.ch3_freq_step[index], &fm.ch3_key_code[index]);
            // The index selects one of three operator frequencies here, not a channel; the one to
            // refresh is always channel 3, so ch is not used.
            s.fm_channels[2].freq_dirty = 1;
            return;
        default:
            if (part == 0) fm.ch3_freq_latch[index] = data & 0x3F;
            return;
        }
    default:   // 0xB0..0xB6
        if ((reg & 0x0C) == 0) {
            ch.algorithm = data & 7;
            int fb = (data >> 3) & 7;
            // FB 7 gives shift 2, the strongest feedback, and FB 1 gives shift 8; 0 is reserved
            // for none.
            ch.feedback_shift = uint8_t(fb ? 9 - fb : 0);
        } else {
            ch.pm_depth = pm_depth_table[data & 7];
            ch.ams = tremolo_db[(data >> 4) & 3];
            for (FmOperator& o : ch.op) o.am_depth = o.am_on * ch.ams;
            ch.pan = data >> 6;
        }
        // Both register groups end here, as one sets the algorithm and the other the pan.
        route_channel(s, ch);
        return;
    }
}

static void key_on(FmOperator& op)
{
    if (op.env_phase != EnvRelease) return;   // a sounding note must be released first
    op.phase = 0;
    op.env_phase = EnvAttack;
    op.env_counter = 0;
    op.env_end = env_attack_end;
    op.env_step = op.ar;
}

static void key_off(const SoundState& s, FmOperator& op)
{
    // A key write calls this for every operator whose bit is clear, including silent ones, so it
    // must leave a parked or already releasing envelope alone.
    if (op.env_phase == EnvRelease) return;
    // Released during the attack: continue from the level the attack reached.
    if (op.env_counter < env_attack_end) op.env_counter = (s.attenuation_table[op.env_counter >> 16] + 96) << 16;
    // A counter already on the decay scale is kept as it is. One from the attack was converted
    // first: an attenuation of 20 dB becomes (20 + 96) << 16 = 0x740000.
    op.env_phase = EnvRelease;
    op.env_end = env_floor;
    op.env_step = op.rr;
}

static void key_write(SoundState& s, uint8_t data)
{
    int index = data & 3;
    if (index == 3) return;
    // Bit 2 selects the second group of three: data 0xF5 keys on all four operators of
    // s.fm_channels[4].
    FmChannel& ch = s.fm_channels[index + ((data & 4) ? 3 : 0)];
    // The key bits run S1, S2, S3, S4 while ch.op is in register order, so bit 0x20 must reach
    // op[2].
    static constexpr int slot_bits[4][2] = {{0x10, op_s1}, {0x20, op_s2}, {0x40, op_s3}, {0x80, op_s4}};
    for (const auto& slot : slot_bits) {
        FmOperator& op = ch.op[slot[1]];
        if (data & slot[0]) {
            key_on(op);
        } else {
            key_off(s, op);
        }
    }
}

// Register 0x27 as the synthesizer sees it: bits 7-6 select channel 3's special mode.
static void mode_write(SoundState& s, uint8_t value)
{
    s.fm.mode = value;
}

void fm_core_write(int port, uint8_t value)
{
    SoundState& s = globals->sound;
    port &= 3;
    if ((port & 1) == 0) {
        s.fm_latch[port >> 1] = value;
        return;
    }
    if (port == 3) {
        channel_write(1, s.fm_latch[1], value);
        return;
    }
    uint8_t reg = s.fm_latch[0];
    if ((reg & 0xF0) != 0x20) {
        channel_write(0, reg, value);
        return;
    }
    switch (reg) {
    case 0x22:
        s.fm.lfo_step = (value & 8) ? s.fm.lfo_step_table[value & 7] : 0;
        return;
    case 0x27:
        mode_write(s, value);
        return;
    case 0x28:
        key_write(s, value);
        return;
    case 0x2A:
        // Centres the unsigned byte on 0x80 and scales it: 0x80 gives 0 and 0xFF gives 127 << 19.
        s.dac_sample = (int32_t(value) - 128) << 19;
        return;
    case 0x2B:
        s.dac_enable = value & 0x80;
        return;
    default:
        return;
    }
}

// The timers are a coarse model on the chip's register values: counted up
// from 0 in units of which a blanking line adds 64.
static void timer_write(SoundState& s, uint8_t reg, uint8_t value)
{
    FmTimer& a = s.timer_a;
    FmTimer& b = s.timer_b;
    switch (reg) {
    case 0x24:
        a.value = ((value << 2) | (a.value & 3)) & 0x3FF;
        // With value 1000 the period is 19000, which the counter passes on the 297th blanking line
        // (297 x 64 = 19008).
        a.period = a.value * 19;
        return;
    case 0x25:
        a.value = (a.value & 0x3FC) | (value & 3);
        a.period = a.value * 19;
        return;
    case 0x26:
        b.value = value;
        b.counter = b.period = value * 300;
        return;
    case 0x27:
        a.running = value & 1;
        // A write with the run bit set restarts the count from 0 even if the timer was already
        // running.
        if (a.running) a.counter = 0;
        b.running = (value >> 1) & 1;
        if (b.running) b.counter = 0;
        a.flag_enable = (value >> 2) & 1;
        b.flag_enable = (value >> 3) & 1;
        if (value & 0x10) s.fm_status &= uint8_t(~1);
        if (value & 0x20) s.fm_status &= uint8_t(~2);
        return;
    default:
        return;
    }
}

void fm_write(int port, uint8_t value)
{
    SoundState& s = globals->sound;
    port &= 3;
    if ((port & 1) == 0) s.fm_latch[port >> 1] = value;
    // The latch and timers are updated before the sound_enabled test, so status polling keeps
    // working with sound off.
    if (port == 1) timer_write(s, s.fm_latch[0], value);
    if (!s.sound_enabled) return;
    // Samples still owed are generated with the old register values first, so the write affects
    // only later ones.
    if (s.fm_done < s.fm_target) {
        fm_update(s.fm_target - s.fm_done);
        s.fm_done = s.fm_target;
    }
    fm_core_write(port, value);
}

uint8_t fm_read_status()
{
    return globals->sound.fm_status;
}

void fm_timers_tick()
{
    SoundState& s = globals->sound;
    FmTimer* timers[2] = {&s.timer_a, &s.timer_b};
    for (int i = 0; i < 2; i++) {
        FmTimer& t = *timers[i];
        if (!t.running) continue;
        t.counter += 64;
        // The comparison is strict, so a period of 0 fires on the first tick. The timer stops even
        // when its flag is disabled; only the status bit is withheld.
        if (t.counter > t.period) {
            t.counter = 0;
            t.running = 0;
            if (t.flag_enable == 1) s.fm_status |= uint8_t(1 << i);
        }
    }
}

void fm_reset()
{
    SoundState& s = globals->sound;
    mode_write(s, 0x30);
    // Clearing the mode before the register loop matters: with bit 7 still set, channel 3's level
    // writes would be ignored.
    s.fm.mode = 0;
    for (FmChannel& ch : s.fm_channels) {
        ch.freq_step = 0;
        ch.pan = 3;
        for (FmOperator& op : ch.op) park_envelope(op);
    }
    for (int reg = 0xB6; reg >= 0xB4; reg--) {
        channel_write(0, reg, 0xC0);
        channel_write(1, reg, 0xC0);
    }
    // Counting down clears the frequency latches at 0xA4 and 0xAC before the low bytes at 0xA0 and
    // 0xA8 commit them, so the frequencies come out as 0. Starting at 0xB2 preserves the pan just
    // set.
    for (int reg = 0xB2; reg >= 0x30; reg--) {
        channel_write(0, reg, 0);
        channel_write(1, reg, 0);
    }
    s.dac_enable = 0;
}
