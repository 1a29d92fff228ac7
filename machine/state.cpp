// Saving and restoring the machine: one walk per record over its fields, shared
// by the writer, the reader and the survey of checked fields, so that the three
// can never disagree about the order.
//
// The reader never writes into the machine while it reads: every record is read
// into a staged copy, each field checked as it comes, and only a payload that was
// whole and in range from its first byte to its last is copied over the machine.
#include "machine/state.h"
#include <bit>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include "machine/globals.h"

namespace {

constexpr uint32_t vram_words = 0x8000;
constexpr uint32_t ram_words = 0x8000;
constexpr uint32_t z80_ram_bytes = 0x2000;

template <class T>
uint64_t as_bits(T v)
{
    return uint64_t(std::make_unsigned_t<T>(v));
}

template <class T>
T from_bits(uint64_t u)
{
    return T(std::make_unsigned_t<T>(u));
}

template <class T>
int64_t as_number(T v)
{
    return int64_t(v);
}

// Whoever changes one of the records a state holds meets its state code here:
// the sizes below are those of the records as this file stores them (on a 64-bit
// host). A new field is either walked below or left out with the reason, and
// then its record's size is brought up to date here.
constexpr bool host_64 = sizeof(void*) == 8;
static_assert(!host_64 || sizeof(Z80State) == 44, "Z80State changed: follow it in z80_record");
static_assert(!host_64 || sizeof(Cpu68kState) == 344, "Cpu68kState changed: follow it in cpu_record");
static_assert(!host_64 || sizeof(Cpu68kTables) == 464, "Cpu68kTables changed: follow it in cpu_record");
static_assert(!host_64 || sizeof(VdpState) == 332, "VdpState changed: follow it in vdp_record or commit");
static_assert(!host_64 || sizeof(IoState) == 20, "IoState changed: follow it in io_record");
static_assert(!host_64 || sizeof(FmTimer) == 20, "FmTimer changed: follow it in timer_record");
static_assert(!host_64 || sizeof(FmOperator) == 96, "FmOperator changed: follow it in operator_record");
static_assert(!host_64 || sizeof(FmChannel) == 448, "FmChannel changed: follow it in channel_record");
static_assert(!host_64 || sizeof(FmState) == 1864, "FmState changed: follow it in fm_record");
static_assert(!host_64 || sizeof(PsgState) == 180, "PsgState changed: follow it in psg_record");
static_assert(!host_64 || sizeof(SoundState) == 6184, "SoundState changed: follow it in SoundStage and sound_record");
// The renderers' work buffers are caches, rebuilt after a load (see commit).
static_assert(!host_64 || sizeof(Globals) - sizeof(VdpWork) == 7496,
              "Globals changed: follow it in machine_record");

// ---- the three walkers ------------------------------------------------------------

struct Writer {
    static constexpr bool reading = false;
    std::vector<uint8_t>* out;
    std::vector<StatePiece>* pieces = nullptr;   // given: the memories are pointed at, not copied
    size_t run_start = 0;                       // where the fields not yet in a piece start in out

    // The fields since the last memory become a piece; where their bytes lie
    // is known only once out has stopped growing.
    void close_run()
    {
        if (out->size() > run_start) pieces->push_back(StatePiece{nullptr, out->size() - run_start});
        run_start = out->size();
    }
    bool as_piece(const uint8_t* b, size_t n)
    {
        if (!pieces) return false;
        close_run();
        pieces->push_back(StatePiece{b, n});
        return true;
    }

    template <class T>
    void raw(T& v)
    {
        uint64_t u = as_bits(v);
        for (size_t i = 0; i < sizeof(T); i++) out->push_back(uint8_t(u >> (8 * i)));
    }
    template <class T>
    void range(T& v, int64_t, int64_t, const char*) { raw(v); }
    template <class T>
    void member(T& v, std::initializer_list<int64_t>, const char*) { raw(v); }
    template <class T>
    void member(T& v, const int64_t*, size_t, const char*) { raw(v); }
    template <class T>
    void mask(T& v, uint64_t, const char*) { raw(v); }
    void words(uint16_t* w, uint32_t n)
    {
        // Host words are already in the file's order on a little-endian host:
        // appended as they are, with no room cleared first (the rewind history
        // writes the memories on every step it keeps).
        if constexpr (std::endian::native == std::endian::little) {
            const auto* b = reinterpret_cast<const uint8_t*>(w);
            if (!as_piece(b, size_t(n) * 2)) out->insert(out->end(), b, b + size_t(n) * 2);
            return;
        }
        size_t at = out->size();
        out->resize(at + size_t(n) * 2);
        uint8_t* p = out->data() + at;
        for (uint32_t i = 0; i < n; i++) {
            p[2 * i] = uint8_t(w[i]);
            p[2 * i + 1] = uint8_t(w[i] >> 8);
        }
    }
    void bytes(uint8_t* b, uint32_t n)
    {
        if (!as_piece(b, n)) out->insert(out->end(), b, b + n);
    }
};

struct Reader {
    static constexpr bool reading = true;
    const uint8_t* p;
    size_t size;
    size_t at = 0;
    bool ok = true;

    bool take(size_t n)
    {
        if (size - at < n) {
            ok = false;
            at = size;
            return false;
        }
        at += n;
        return true;
    }
    template <class T>
    void raw(T& v)
    {
        size_t from = at;
        if (!take(sizeof(T))) {
            v = T(0);
            return;
        }
        uint64_t u = 0;
        for (size_t i = 0; i < sizeof(T); i++) u |= uint64_t(p[from + i]) << (8 * i);
        v = from_bits<T>(u);
    }
    template <class T>
    void range(T& v, int64_t low, int64_t high, const char*)
    {
        raw(v);
        if (as_number(v) < low || as_number(v) > high) ok = false;
    }
    template <class T>
    void member(T& v, const int64_t* set, size_t n, const char*)
    {
        raw(v);
        for (size_t i = 0; i < n; i++)
            if (as_number(v) == set[i]) return;
        ok = false;
    }
    template <class T>
    void member(T& v, std::initializer_list<int64_t> set, const char* name) { member(v, set.begin(), set.size(), name); }
    template <class T>
    void mask(T& v, uint64_t allowed, const char*)
    {
        raw(v);
        if (as_bits(v) & ~allowed) ok = false;
    }
    void words(uint16_t* w, uint32_t n)
    {
        size_t from = at;
        if (!take(size_t(n) * 2)) return;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(w, p + from, size_t(n) * 2);
            return;
        }
        for (uint32_t i = 0; i < n; i++) w[i] = uint16_t(p[from + 2 * i] | p[from + 2 * i + 1] << 8);
    }
    void bytes(uint8_t* b, uint32_t n)
    {
        size_t from = at;
        if (take(n)) std::memcpy(b, p + from, n);
    }
};

// Walks like the writer and notes, for each checked field, where it sits and the
// values just outside what the reader accepts.
struct Surveyor : Writer {
    std::vector<StateCheckedField>* fields;

    template <class T>
    void note(const char* name, int64_t bad)
    {
        constexpr int64_t lowest = std::is_signed_v<T> ? int64_t(std::numeric_limits<T>::min()) : 0;
        constexpr int64_t highest = int64_t(std::numeric_limits<T>::max());
        if (bad < lowest || bad > highest) return;
        fields->push_back({name, out->size(), uint32_t(sizeof(T)), uint32_t(as_bits(T(bad)))});
    }
    template <class T>
    void range(T& v, int64_t low, int64_t high, const char* name)
    {
        note<T>(name, low - 1);
        note<T>(name, high + 1);
        raw(v);
    }
    template <class T>
    void member(T& v, const int64_t* set, size_t n, const char* name)
    {
        int64_t bad = 0;
        for (size_t i = 0; i < n; i++) {
            // The sets are short: start again whenever the candidate is taken.
            if (set[i] == bad) {
                bad++;
                i = size_t(-1);
            }
        }
        note<T>(name, bad);
        raw(v);
    }
    template <class T>
    void member(T& v, std::initializer_list<int64_t> set, const char* name) { member(v, set.begin(), set.size(), name); }
    template <class T>
    void mask(T& v, uint64_t allowed, const char* name)
    {
        uint64_t outside = ~allowed & (sizeof(T) == 8 ? ~0ull : (1ull << (8 * sizeof(T))) - 1);
        if (outside) note<T>(name, int64_t(as_number(from_bits<T>(as_bits(v) | (outside & -outside)))));
        raw(v);
    }
};

// ---- what the reader stages ---------------------------------------------------------------

// The sound records a state holds. The sample rings and their positions stay
// with the host: the audio thread owns them, and what they still hold plays out
// before the restored machine's first samples.
struct SoundStage {
    int32_t sample_rate;
    int32_t fm_target, fm_done, psg_target, psg_done;
    FmTimer timer_a, timer_b;
    FmState fm;
    FmChannel fm_channels[6];
    uint8_t fm_latch[2];
    int32_t dac_enable, dac_sample;
    int32_t phase_in[4], mix_acc[4];
    int32_t lfo_am, lfo_pm;
    uint8_t fm_status;
    PsgState psg;
};

struct Stage {
    Z80State z80;
    Cpu68kState cpu;
    uint32_t pc;                 // the 68000 address pc stands for
    int32_t exception_cycles;
    uint32_t pad_state;
    SoundStage sound;
    VdpState vdp;
    IoState io;
};

// The memories a reader stages: 136 KiB, taken from the heap (or the load is refused).
struct StagedMemories {
    uint16_t vram[vram_words];
    uint16_t ram[ram_words];
    uint8_t z80_ram[z80_ram_bytes];
};

// ---- the records ---------------------------------------------------------------------------

template <class Io>
void z80_record(Io& io, Z80State& z)
{
    uint16_t* pairs[] = {&z.BC, &z.DE, &z.HL, &z.IX, &z.IY, &z.BC2, &z.DE2, &z.HL2, &z.SP, &z.PC};
    for (uint16_t* pair : pairs) io.raw(*pair);
    io.raw(z.A);
    io.raw(z.F);
    io.raw(z.A2);
    io.raw(z.F2);
    io.range(z.IFF1, 0, 1, "z80.IFF1");
    io.range(z.IFF2, 0, 1, "z80.IFF2");
    io.range(z.IM, 0, 2, "z80.IM");
    io.raw(z.I);
    io.raw(z.R);
    io.raw(z.daa_ref);
    io.range(z.z80_irq_line, 0, 1, "z80.irq_line");
    io.mask(z.z80_bank, 0xFF8000, "z80.bank");
    io.range(z.z80_bus_requested, 0, 1, "z80.bus_requested");
    io.range(z.z80_running, 0, 1, "z80.running");
    io.range(z.z80_bus_status, 0, 1, "z80.bus_status");
    // A state is taken between frames, never inside a Z80 run.
    io.range(z.z80_in_run, 0, 0, "z80.in_run");
    io.range(z.z80_reset_held, 0, 0, "z80.reset_held");
}

template <class Io>
void cpu_record(Io& io, Cpu68kState& c, uint32_t& pc, int32_t& exception_cycles)
{
    for (uint32_t& r : c.dar) io.raw(r);
    io.raw(c.sp_save[0]);
    io.raw(c.sp_save[1]);
    io.mask(pc, 0xFFFFFE, "m68k.pc");
    io.member(c.flag_t, {0, 0x8000}, "m68k.flag_t");
    io.member(c.flag_s, {0, 4}, "m68k.flag_s");
    // The condition words are kept whole: each is tested by one bit, and a state
    // restores them exactly as they were.
    io.raw(c.flag_x);
    io.raw(c.flag_n);
    io.raw(c.flag_not_z);
    io.raw(c.flag_v);
    io.raw(c.flag_c);
    io.mask(c.int_mask, 0x700, "m68k.int_mask");
    io.mask(c.int_level, 0x700, "m68k.int_level");
    // Only ever lowered from 0; the HV counter's horizontal part is formed from it.
    io.range(exception_cycles, -(int64_t(1) << 30), 0, "m68k.exception_cycles");
}

template <class Io>
void vdp_record(Io& io, VdpState& v)
{
    io.raw(v.vdp_address);
    io.raw(v.vdp_address_latch);
    io.raw(v.vdp_status);
    for (uint16_t& c : v.cram) io.range(c, 0, 0xFF, "vdp.cram");
    for (uint16_t& s : v.vsram) io.raw(s);
    for (int r = 0; r < 32; r++) {
        // Register 7 picks the backdrop among the 64 colours.
        if (r == 7) io.range(v.vdp_reg[r], 0, 0x3F, "vdp.reg7");
        else io.raw(v.vdp_reg[r]);
    }
    io.mask(v.vdp_code, 0x3F, "vdp.code");
    io.range(v.vdp_pending, 0, 1, "vdp.pending");
    io.range(v.hint_pending, 0, 1, "vdp.hint_pending");
    io.range(v.vint_pending, 0, 1, "vdp.vint_pending");
    io.range(v.hint_counter, -1, 255, "vdp.hint_counter");
    io.range(v.fill_pending, 0, 1, "vdp.fill_pending");
    io.range(v.v_counter, 0, 261, "vdp.v_counter");
}

template <class Io>
void io_record(Io& io, IoState& s, uint32_t& pad_state)
{
    io.member(s.th_state, {0, 0x40}, "io.th_state");
    for (uint8_t& r : s.io_reg) io.raw(r);
    io.range(pad_state, 0, 0xFF, "io.pad_state");
}

template <class Io>
void timer_record(Io& io, FmTimer& t, int32_t value_bits, int32_t units_per_value)
{
    io.range(t.running, 0, 1, "fm.timer_running");
    io.range(t.flag_enable, 0, 1, "fm.timer_flag_enable");
    io.range(t.value, 0, (1 << value_bits) - 1, "fm.timer_value");
    io.range(t.period, int64_t(t.value) * units_per_value, int64_t(t.value) * units_per_value, "fm.timer_period");
    io.range(t.counter, 0, int64_t(t.period) + 64, "fm.timer_counter");
}

// A rate row of an operator is a stretch of one of the rate tables, stored as its
// offset there: 1 for the stretch of zeros, 0 for none (a machine without sound
// never built the tables).
template <class Io>
void rate_row(Io& io, const int32_t*& row, const int32_t* table, const SoundState& live, const char* name)
{
    const int32_t* zeros = live.power_table + 32;
    uint8_t code = 0;
    if (!Io::reading) {
        if (row == zeros) code = 1;
        else if (row) code = uint8_t(row - table);
    }
    io.range(code, live.sample_rate ? 1 : 0, 62, name);
    if (Io::reading) row = code == 0 ? nullptr : code == 1 ? zeros : table + code;
}

template <class Io>
void operator_record(Io& io, FmOperator& op, const SoundState& live)
{
    io.range(op.detune_row, 0, 7, "fm.detune_row");
    io.range(op.total_level, 0, 96, "fm.total_level");
    rate_row(io, op.ar_row, live.fm.attack_table, live, "fm.ar_row");
    rate_row(io, op.d1r_row, live.fm.decay_table, live, "fm.d1r_row");
    rate_row(io, op.d2r_row, live.fm.decay_table, live, "fm.d2r_row");
    rate_row(io, op.rr_row, live.fm.decay_table, live, "fm.rr_row");
    io.range(op.sustain_end, 0, env_floor, "fm.sustain_end");
    io.range(op.mul2, 0, 30, "fm.mul2");
    io.range(op.ks_shift, 0, 3, "fm.ks_shift");
    io.range(op.ks_index, 0, 31, "fm.ks_index");
    io.range(op.am_on, 0, 1, "fm.am_on");
    io.range(op.am_depth, 0, 12, "fm.am_depth");
    io.raw(op.phase);
    io.raw(op.phase_step);
    int32_t phase = op.env_phase;
    io.range(phase, EnvAttack, EnvRelease, "fm.env_phase");
    op.env_phase = EnvPhase(phase);
    // The counter indexes the attenuation scale; it stays below its end.
    io.range(op.env_counter, 0, env_floor, "fm.env_counter");
    io.range(op.env_end, 0, env_parked_end, "fm.env_end");
    int32_t* steps[] = {&op.env_step, &op.ar, &op.d1r, &op.d2r, &op.rr};
    for (int32_t* step : steps) io.range(*step, 0, env_parked_end, "fm.env_step");
}

// An operator's output at its loudest: the power table's top entry.
constexpr int64_t fm_output_peak = int64_t(16383) << 12;

// The step of frequency number 2047 in block 7: the multiplier and detune work
// on it in 32-bit arithmetic.
int64_t highest_freq_step(const SoundState& live)
{
    return ((2047 * int64_t(live.fm.step_ratio)) >> 1) << 7;
}

template <class Io>
void channel_record(Io& io, FmChannel& ch, const SoundState& live)
{
    for (FmOperator& op : ch.op) operator_record(io, op, live);
    io.range(ch.pan, 0, 3, "fm.pan");
    io.range(ch.algorithm, 0, 7, "fm.algorithm");
    io.range(ch.feedback_shift, 0, 9, "fm.feedback_shift");
    // S1's outputs, added together before the feedback shift.
    for (int32_t& out : ch.fb_prev) io.range(out, -fm_output_peak, fm_output_peak, "fm.fb_prev");
    io.range(ch.pm_depth, 0, 1024, "fm.pm_depth");
    io.range(ch.ams, 0, 12, "fm.ams");
    io.range(ch.freq_step, 0, highest_freq_step(live), "fm.freq_step");
    io.mask(ch.freq_latch, 0x3F, "fm.freq_latch");
    io.range(ch.key_code, 0, 31, "fm.key_code");
    io.range(ch.freq_dirty, 0, 1, "fm.freq_dirty");
}

template <class Io>
void fm_record(Io& io, SoundStage& s, const SoundState& live)
{
    timer_record(io, s.timer_a, 10, 19);
    timer_record(io, s.timer_b, 8, 300);
    io.range(s.fm.mode, 0, 0xFF, "fm.mode");
    for (int i = 0; i < 3; i++) {
        io.range(s.fm.ch3_freq_step[i], 0, highest_freq_step(live), "fm.ch3_freq_step");
        io.mask(s.fm.ch3_freq_latch[i], 0x3F, "fm.ch3_freq_latch");
        io.range(s.fm.ch3_key_code[i], 0, 31, "fm.ch3_key_code");
    }
    io.raw(s.fm.lfo_counter);
    int64_t lfo_steps[9] = {0};
    for (int i = 0; i < 8; i++) lfo_steps[i + 1] = live.fm.lfo_step_table[i];
    io.member(s.fm.lfo_step, lfo_steps, 9, "fm.lfo_step");
    for (FmChannel& ch : s.fm_channels) channel_record(io, ch, live);
    io.raw(s.fm_latch[0]);
    io.raw(s.fm_latch[1]);
    io.member(s.dac_enable, {0, 0x80}, "fm.dac_enable");
    io.range(s.dac_sample, -(int64_t(128) << 19), int64_t(127) << 19, "fm.dac_sample");
    for (int32_t& v : s.phase_in) io.raw(v);
    for (int32_t& v : s.mix_acc) io.raw(v);
    io.range(s.lfo_am, 0, 0x10000, "fm.lfo_am");
    io.range(s.lfo_pm, -0x8000, 0x8000, "fm.lfo_pm");
    io.raw(s.fm_status);
}

template <class Io>
void psg_record(Io& io, PsgState& p, const SoundState& live)
{
    for (int r = 0; r < 8; r++) io.range(p.psg_reg[r], 0, (r & 1) || r == 6 ? 15 : 0x3FF, "psg.reg");
    io.range(p.latched_reg, 0, 7, "psg.latched_reg");
    int64_t volumes[16];
    for (int i = 0; i < 16; i++) volumes[i] = live.psg.volume_table[i];
    for (int32_t& a : p.amplitude) io.member(a, volumes, 16, "psg.amplitude");
    io.range(p.noise_lfsr, 0, 0x3FFFF, "psg.noise_lfsr");
    io.member(p.noise_feedback, {0, 0x8000, 0x12000}, "psg.noise_feedback");
    // A channel counts down in steps of one sample and adds its half period back
    // until it is above zero again: a period of zero would never get there.
    int64_t shortest = live.psg.tone_step ? 1 : 0;
    int64_t longest = 2048 * int64_t(live.psg.tone_step);
    for (int32_t& h : p.half_period) io.range(h, shortest, longest, "psg.half_period");
    for (int32_t& c : p.countdown) io.range(c, shortest, longest, "psg.countdown");
    for (int32_t& f : p.flip) io.range(f, 0, 1, "psg.flip");
}

template <class Io>
void sound_record(Io& io, SoundStage& s, const SoundState& live)
{
    // The tables are built for the rate; a state of another rate would not fit them.
    io.range(s.sample_rate, live.sample_rate, live.sample_rate, "sound.sample_rate");
    int32_t* positions[] = {&s.fm_target, &s.fm_done, &s.psg_target, &s.psg_done};
    for (int32_t* p : positions) io.range(*p, 0, live.samples_per_frame, "sound.position");
    fm_record(io, s, live);
    psg_record(io, s.psg, live);
}

// The whole payload, in the order of the machine record.
template <class Io>
void machine_record(Io& io, Stage& st, uint16_t* vram, uint16_t* ram, uint8_t* z80_ram)
{
    const SoundState& live = globals->sound;
    z80_record(io, st.z80);
    cpu_record(io, st.cpu, st.pc, st.exception_cycles);
    io.words(ram, ram_words);
    io.words(vram, vram_words);
    io.bytes(z80_ram, z80_ram_bytes);
    sound_record(io, st.sound, live);
    vdp_record(io, st.vdp);
    io_record(io, st.io, st.pad_state);
}

// The stored sound fields, either way: the staged record has the live one's names.
template <class To, class From>
void copy_sound(To& to, const From& from)
{
    to.fm_target = from.fm_target;
    to.fm_done = from.fm_done;
    to.psg_target = from.psg_target;
    to.psg_done = from.psg_done;
    to.timer_a = from.timer_a;
    to.timer_b = from.timer_b;
    to.fm = from.fm;
    for (int c = 0; c < 6; c++) to.fm_channels[c] = from.fm_channels[c];
    std::memcpy(to.fm_latch, from.fm_latch, sizeof(to.fm_latch));
    to.dac_enable = from.dac_enable;
    to.dac_sample = from.dac_sample;
    std::memcpy(to.phase_in, from.phase_in, sizeof(to.phase_in));
    std::memcpy(to.mix_acc, from.mix_acc, sizeof(to.mix_acc));
    to.lfo_am = from.lfo_am;
    to.lfo_pm = from.lfo_pm;
    to.fm_status = from.fm_status;
    to.psg = from.psg;
}

// The records of the running machine, ready for a walk.
void capture(Stage& st)
{
    const Globals* g = globals;
    st.z80 = g->z80;
    st.cpu = g->cpu;
    st.pc = pc_address(g, g->cpu.pc);
    st.exception_cycles = g->cpu_tables.exception_cycles;
    st.pad_state = g->pad_state;
    st.sound.sample_rate = g->sound.sample_rate;
    copy_sound(st.sound, g->sound);
    st.vdp = g->vdp;
    st.io = g->io;
}

void commit_sound(SoundState& live, const SoundStage& s)
{
    copy_sound(live, s);
    live.fm.channels = live.fm_channels;
    // Where each operator's output goes follows from the algorithm and the pan.
    for (FmChannel& ch : live.fm_channels) {
        for (int k = 0; k < 4; k++) {
            int target = fm_routing[ch.algorithm][k];
            ch.out_target[k] = target == fm_route_out ? &live.mix_acc[ch.pan] : &live.phase_in[target];
        }
    }
}

void commit(const Stage& st, const StagedMemories& m)
{
    Globals* g = globals;
    g->z80 = st.z80;
    // The staged record still holds this machine's memory pointers; pc and the
    // block it runs in are found again from its address.
    g->cpu = st.cpu;
    jump_to_address(g, st.pc);
    g->cpu_tables.exception_cycles = st.exception_cycles;
    std::memcpy(g->cpu.m68kRam, m.ram, sizeof(m.ram));
    std::memcpy(g->Vram, m.vram, sizeof(m.vram));
    std::memcpy(g->z80Ram, m.z80_ram, sizeof(m.z80_ram));
    g->pad_state = st.pad_state;
    commit_sound(g->sound, st.sound);
    g->vdp = st.vdp;
    // The table bases, masks and picture width follow from the registers; the
    // writes repeat what the registers' own writes worked out, without the
    // interrupt side of registers 0 and 1.
    for (int reg : {12, 2, 3, 4, 5, 13, 16}) vdp_register_write(reg, g->vdp.vdp_reg[reg]);
    g->io = st.io;
    // The sprite chain's decoding belongs to the VRAM it was made from.
    g->vdp_work.sprite_chain.valid = 0;
}

}

// The records are staged on the stack (about 10 KiB); nothing else is allocated
// but the payload the caller hands over.
void state_write(std::vector<uint8_t>* payload)
{
    Globals* g = globals;
    Stage st;
    capture(st);
    payload->clear();
    // The memories are most of it: one allocation for the whole payload.
    payload->reserve(0x24000);
    Writer w{payload};
    machine_record(w, st, g->Vram, g->cpu.m68kRam, g->z80Ram);
}

void state_pieces(std::vector<uint8_t>* fields, std::vector<StatePiece>* pieces)
{
    Globals* g = globals;
    Stage st;
    capture(st);
    fields->clear();
    pieces->clear();
    Writer w{fields, pieces};
    machine_record(w, st, g->Vram, g->cpu.m68kRam, g->z80Ram);
    w.close_run();
    size_t at = 0;
    for (StatePiece& piece : *pieces) {
        if (piece.data) continue;
        piece.data = fields->data() + at;
        at += piece.size;
    }
}

bool state_read(const uint8_t* payload, size_t size)
{
    std::unique_ptr<StagedMemories> m(new (std::nothrow) StagedMemories);
    if (!m) return false;
    Stage st;
    capture(st);
    Reader r{payload, size};
    machine_record(r, st, m->vram, m->ram, m->z80_ram);
    if (!r.ok || r.at != size) return false;
    commit(st, *m);
    return true;
}

std::vector<StateCheckedField> state_checked_fields()
{
    Globals* g = globals;
    Stage st;
    capture(st);
    std::vector<uint8_t> payload;
    std::vector<StateCheckedField> fields;
    Surveyor s;
    s.out = &payload;
    s.fields = &fields;
    machine_record(s, st, g->Vram, g->cpu.m68kRam, g->z80Ram);
    return fields;
}
