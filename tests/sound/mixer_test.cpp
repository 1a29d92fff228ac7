#include <algorithm>
#include "machine/scheduler.h"
#include "tests/sound/ring_model.h"
#include "tests/sound/sound_support.h"

namespace {

class MixerTest : public SoundTest {
protected:
    // Fills both real rings and the models with the same distinct values and
    // sets the same positions.
    void load(int fm_read, int fm_write, int psg_read, int psg_write)
    {
        for (int i = 0; i < 4096; i++) {
            int16_t l = int16_t(i * 7 - 9000), r = int16_t(5000 - i * 3), p = int16_t(i * 5);
            snd().fm_ring_left[i] = fm.first[size_t(i)] = l;
            snd().fm_ring_right[i] = fm.second[size_t(i)] = r;
            snd().psg_ring[i] = psg.first[size_t(i)] = p;
        }
        snd().fm_read_pos = uint16_t(fm.read = fm_read);
        snd().fm_write_pos = uint16_t(fm.write = fm_write);
        snd().psg_read_pos = uint16_t(psg.read = psg_read);
        snd().psg_write_pos = uint16_t(psg.write = psg_write);
    }

    std::vector<int16_t> fill(int frames)
    {
        std::vector<int16_t> out(size_t(frames), 12345);
        EXPECT_EQ(sound_fill(0, machine, out.data(), frames), 1);
        return out;
    }

    void expect_rings_match_models()
    {
        EXPECT_EQ(snd().fm_read_pos, fm.read);
        EXPECT_EQ(snd().fm_write_pos, fm.write);
        EXPECT_EQ(snd().psg_read_pos, psg.read);
        EXPECT_EQ(snd().psg_write_pos, psg.write);
        for (int i = 0; i < 4096; i++) {
            ASSERT_EQ(snd().fm_ring_left[i], fm.first[size_t(i)]) << "slot " << i;
            ASSERT_EQ(snd().fm_ring_right[i], fm.second[size_t(i)]) << "slot " << i;
            ASSERT_EQ(snd().psg_ring[i], psg.first[size_t(i)]) << "slot " << i;
        }
    }

    RingModel fm, psg;
};

TEST_F(MixerTest, InitRatesAndCounts)
{
    struct Case {
        int32_t rate;
        int ok;
        int32_t per_frame, per_line;
    };
    const Case cases[] = {
        {0, 0, 0, 0},        {7999, 0, 0, 0},     {44101, 0, 0, 0},    {-22050, 0, 0, 0},
        {8000, 1, 133, 129}, {22050, 1, 367, 358}, {44100, 1, 735, 718},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(restart(c.rate), c.ok) << c.rate;
        EXPECT_EQ(snd().sound_enabled, c.ok) << c.rate;
        EXPECT_EQ(snd().samples_per_frame, c.per_frame) << c.rate;
        EXPECT_EQ(snd().samples_per_line, c.per_line) << c.rate;
        EXPECT_EQ(snd().sample_rate, c.ok ? c.rate : 0) << c.rate;
        EXPECT_EQ(snd().fm_ring_left != nullptr, c.ok == 1) << c.rate;
        EXPECT_TRUE(dev_messages().empty()) << c.rate;   // a refused rate is silent
    }
}

TEST_F(MixerTest, InitReportsAMissingRing)
{
    for (int failing = 1; failing <= 3; failing++) {
        ASSERT_EQ(restart(22050), 1);
        uint16_t blocks = app->mem_count;
        dev_heap_fail_at(failing);
        EXPECT_EQ(sound_init(22050), 0);
        EXPECT_EQ(snd().sound_enabled, 0);
        ASSERT_EQ(dev_messages().size(), 1u);
        EXPECT_EQ(dev_messages()[0].text, "Failed to initialize sound buffers");
        EXPECT_EQ(dev_messages()[0].caption, "VORNE: DEBUG MESSAGE");
        int16_t* rings[3] = {snd().fm_ring_left, snd().fm_ring_right, snd().psg_ring};
        for (int i = 0; i < 3; i++) EXPECT_EQ(rings[i] == nullptr, i == failing - 1) << failing;
        EXPECT_EQ(app->mem_count, blocks + 2);
        sound_free();
        EXPECT_EQ(snd().fm_ring_left, nullptr);
        EXPECT_EQ(snd().fm_ring_right, nullptr);
        EXPECT_EQ(snd().psg_ring, nullptr);
        EXPECT_EQ(app->mem_count, blocks);
    }
}

TEST_F(MixerTest, FillWithEnoughSamplesOnlyReads)
{
    load(4000, 4000 + 2048 - 4096, 10, 3000);
    std::vector<int16_t> out = fill(2048);
    EXPECT_EQ(out, model_fill(fm, psg, 2048));
    EXPECT_EQ(snd().fm_write_pos, 4000 + 2048 - 4096);   // exactly enough: no stretch
    EXPECT_EQ(snd().fm_read_pos, snd().fm_write_pos);
    EXPECT_EQ(snd().psg_read_pos, 10 + 2048);
    expect_rings_match_models();
}

TEST_F(MixerTest, HundredAvailableOf612DoublesTheLast512)
{
    load(4000, 4, 4000, 4);   // 100 unread in both, across the wrap
    std::vector<int16_t> before_left(snd().fm_ring_left, snd().fm_ring_left + 4096);
    std::vector<int16_t> out = fill(612);
    EXPECT_EQ(snd().fm_write_pos, 516);   // 4 + 512
    EXPECT_EQ(snd().fm_read_pos, 516);
    // Source slot 3 (the latest) fills 515 and 514; source 4 - 512 = 3588 fills 3588 and 3589.
    EXPECT_EQ(snd().fm_ring_left[515], before_left[3]);
    EXPECT_EQ(snd().fm_ring_left[514], before_left[3]);
    EXPECT_EQ(snd().fm_ring_left[3589], before_left[3588]);
    EXPECT_EQ(snd().fm_ring_left[3588], before_left[3588]);
    EXPECT_EQ(snd().fm_ring_left[3587], before_left[3587]);   // below the stretched region
    EXPECT_EQ(out, model_fill(fm, psg, 612));
    expect_rings_match_models();
}

TEST_F(MixerTest, EmptyRingTriplesOverTheWholeRing)
{
    load(1000, 1000, 1000, 1000);
    std::vector<int16_t> before_psg(snd().psg_ring, snd().psg_ring + 4096);
    std::vector<int16_t> out = fill(2048);
    EXPECT_EQ(snd().psg_write_pos, 3048);
    EXPECT_EQ(snd().psg_read_pos, 3048);
    // 6144 slots from 2048 sources: the copy wraps past its own start, so every
    // slot of the ring now holds one of the 2048 latest samples (slots 999 down to 3048).
    std::vector<bool> latest(65536, false);
    for (int j = 0; j < 2048; j++) latest[uint16_t(before_psg[size_t((999 - j) & 4095)])] = true;
    for (int i = 0; i < 4096; i++) EXPECT_TRUE(latest[uint16_t(snd().psg_ring[i])]) << "slot " << i;
    EXPECT_EQ(out, model_fill(fm, psg, 2048));
    expect_rings_match_models();

    // Again at once: still nothing new, the same stretch from the new position.
    out = fill(2048);
    EXPECT_EQ(out, model_fill(fm, psg, 2048));
    expect_rings_match_models();
}

TEST_F(MixerTest, StretchAtTheBoundaryBetweenTwoAndThreeSlots)
{
    for (int avail : {2048 - 1023, 2048 - 1024, 2047}) {
        load(0, avail, 0, avail);
        std::vector<int16_t> out = fill(2048);
        EXPECT_EQ(out, model_fill(fm, psg, 2048)) << avail;
        expect_rings_match_models();
    }
}

// An append lands in order after the write position, wrapping; one longer
// than the ring leaves the ring holding the block's last 4096 samples, as a
// write of every sample in turn would, and writes nothing past the ring
// (AddressSanitizer watches its edges).
TEST_F(MixerTest, AppendsWrapAndALongOneKeepsItsLastRingsWorth)
{
    struct Case {
        int start, length;
    };
    const Case cases[] = {{0, 367}, {4000, 200}, {100, 4096}, {100, 4097}, {3000, 10000}, {4095, 3 * 4096 + 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " + " << c.length);
        std::vector<int16_t> left(size_t(c.length)), right(size_t(c.length)), psg(size_t(c.length));
        for (int i = 0; i < c.length; i++) {
            left[size_t(i)] = int16_t(i);
            right[size_t(i)] = int16_t(-i);
            psg[size_t(i)] = int16_t(i ^ 0x5555);
        }
        // What writing each sample in turn leaves behind.
        std::vector<int16_t> want_left(4096, 7777), want_right(4096, 7777), want_psg(4096, 7777);
        std::fill(snd().fm_ring_left, snd().fm_ring_left + 4096, int16_t(7777));
        std::fill(snd().fm_ring_right, snd().fm_ring_right + 4096, int16_t(7777));
        std::fill(snd().psg_ring, snd().psg_ring + 4096, int16_t(7777));
        for (int i = 0; i < c.length; i++) {
            size_t slot = size_t((c.start + i) & 4095);
            want_left[slot] = left[size_t(i)];
            want_right[slot] = right[size_t(i)];
            want_psg[slot] = psg[size_t(i)];
        }
        snd().fm_write_pos = snd().psg_write_pos = uint16_t(c.start);
        fm_ring_append(snd(), left.data(), right.data(), c.length);
        psg_ring_append(snd(), psg.data(), c.length);
        EXPECT_EQ(snd().fm_write_pos, (c.start + c.length) & 4095);
        EXPECT_EQ(snd().psg_write_pos, (c.start + c.length) & 4095);
        EXPECT_EQ(std::vector<int16_t>(snd().fm_ring_left, snd().fm_ring_left + 4096), want_left);
        EXPECT_EQ(std::vector<int16_t>(snd().fm_ring_right, snd().fm_ring_right + 4096), want_right);
        EXPECT_EQ(std::vector<int16_t>(snd().psg_ring, snd().psg_ring + 4096), want_psg);
    }
}

TEST_F(MixerTest, OvertakenRingsKeepTheirNewestSamplesInOrder)
{
    // The reader stopped at 1000 while the generators wrote on in blocks; each
    // sample is its own number, so what is read back shows its order.
    struct Case {
        int written, block;
    };
    const Case cases[] = {{4095, 256}, {4096, 256}, {5000, 256}, {9000, 367}, {4200, 4200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.written << " in blocks of " << c.block);
        snd().fm_read_pos = snd().fm_write_pos = snd().psg_read_pos = snd().psg_write_pos = 1000;
        for (int done = 0; done < c.written;) {
            int n = std::min(c.block, c.written - done);
            std::vector<int16_t> block(static_cast<size_t>(n));
            for (int i = 0; i < n; i++) block[size_t(i)] = int16_t(done + i);
            fm_ring_append(snd(), block.data(), block.data(), n);
            psg_ring_append(snd(), block.data(), n);
            done += n;
        }
        // Full: 4095 unread, the newest, oldest first.
        int kept = std::min(c.written, 4095);
        EXPECT_EQ((snd().fm_write_pos - snd().fm_read_pos) & 4095, kept);
        EXPECT_EQ((snd().psg_write_pos - snd().psg_read_pos) & 4095, kept);
        std::vector<int16_t> out(4096);
        ASSERT_EQ(sound_drain(snd(), out.data(), 4096), kept);
        for (int i = 0; i < kept; i++) {
            int16_t v = int16_t(c.written - kept + i);
            ASSERT_EQ(out[size_t(i)], mono_mix(v, v, v)) << i;
        }
    }
}

TEST_F(MixerTest, DrainTakesOnlyWhatBothRingsHold)
{
    load(4000, 4000 + 300 - 4096, 10, 10 + 120);   // FM 300 ahead, the PSG 120
    std::vector<int16_t> out(512, 12345);
    // The 120 both hold, mixed as sound_fill mixes them; the write positions stay.
    ASSERT_EQ(sound_drain(snd(), out.data(), 512), 120);
    std::vector<int16_t> want = model_fill(fm, psg, 120);
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 120), want);
    EXPECT_EQ(out[120], 12345);
    expect_rings_match_models();
    // A limit below what is there, then nothing left to mix.
    for (int i = 0; i < 50; i++) psg.append(int16_t(i * 11), 0);
    std::copy(psg.first.begin(), psg.first.end(), snd().psg_ring);
    snd().psg_write_pos = uint16_t(psg.write);
    ASSERT_EQ(sound_drain(snd(), out.data(), 30), 30);
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 30), model_fill(fm, psg, 30));
    ASSERT_EQ(sound_drain(snd(), out.data(), 512), 20);
    EXPECT_EQ(sound_drain(snd(), out.data(), 512), 0);
    sound_free();
    EXPECT_EQ(sound_drain(snd(), out.data(), 512), 0);
}

TEST_F(MixerTest, MonoMixHalvesEachSourceAndSaturates)
{
    struct Case {
        int16_t left, right, psg, out;
    };
    const Case cases[] = {
        {32767, 32767, 32767, 32767},   // 16383 x 3 = 49149
        {-32768, -32768, 0, -32768},
        {-32768, -32768, 32767, -16385},
        {0, 0, 0, 0},
        {1000, -1000, 0, 0},
        {3, 3, 3, 3},
        {-3, -3, 0, -4},                // arithmetic shifts round down
        {100, 200, 300, 300},
    };
    for (const Case& c : cases) {
        snd().fm_ring_left[snd().fm_write_pos] = c.left;
        snd().fm_ring_right[snd().fm_write_pos] = c.right;
        snd().psg_ring[snd().psg_write_pos] = c.psg;
        snd().fm_write_pos = uint16_t((snd().fm_write_pos + 1) & sound_ring_mask);
        snd().psg_write_pos = uint16_t((snd().psg_write_pos + 1) & sound_ring_mask);
        EXPECT_EQ(fill(1)[0], c.out) << c.left << " " << c.right << " " << c.psg;
    }
}

TEST_F(MixerTest, FillWithoutRingsIsSilent)
{
    sound_free();
    std::vector<int16_t> out = fill(64);
    for (int16_t x : out) EXPECT_EQ(x, 0);
}

// The frame scheduler's real order with both processors standing in: on one
// line the 68000 changes both chips, which first catches them up.
struct SoundOnlyHooks {
    static inline int line = 0;
    static inline int write_line = -1;
    static inline int32_t psg_done_at_write = -1, fm_done_at_write = -1;
    static void m68k_execute(int32_t budget)
    {
        if (budget == m68k_line_budget && line++ == write_line) {
            psg_write(0x90);   // tone 0 audible from here
            fm_write(0, 0x2B);
            fm_write(1, 0x80);   // DAC on
            psg_done_at_write = globals->sound.psg_done;
            fm_done_at_write = globals->sound.fm_done;
        }
    }
    static void m68k_set_irq(int) {}
    static void z80_execute(int32_t, Globals*) {}
    static void z80_interrupt() {}
    static void vdp_render_line(int) {}
    static void fm_timers_tick() { ::fm_timers_tick(); }
    static void fm_update(int32_t count) { ::fm_update(count); }
    static void psg_update(int32_t count) { ::psg_update(count); }
};

TEST_F(MixerTest, EveryFrameYields367SamplesPerChip)
{
    psg_write(0x81);
    psg_write(0x00);   // tone 0 = 1: a steady level once audible
    fm_reg(0, 0x2A, 0xFF);
    SoundOnlyHooks::line = 0;
    SoundOnlyHooks::write_line = 100;
    run_frame<SoundOnlyHooks>(machine, 0);
    EXPECT_EQ(snd().fm_write_pos, 367);
    EXPECT_EQ(snd().psg_write_pos, 367);
    EXPECT_EQ(snd().fm_done, 367);
    EXPECT_EQ(snd().psg_done, 367);
    // Line 100 starts at sample (100 x 358) >> 8 = 139: the output changes there.
    EXPECT_EQ(SoundOnlyHooks::psg_done_at_write, 139);
    EXPECT_EQ(SoundOnlyHooks::fm_done_at_write, 139);
    for (int i = 0; i < 139; i++) {
        ASSERT_EQ(snd().psg_ring[i], 0) << i;
        ASSERT_EQ(snd().fm_ring_left[i], 0) << i;
    }
    for (int i = 140; i < 367; i++) {
        ASSERT_GT(snd().psg_ring[i], 4000) << i;
        ASSERT_EQ(snd().fm_ring_left[i], (127 << 19) >> 13) << i;
    }

    SoundOnlyHooks::write_line = -1;
    for (int f = 1; f < 60; f++) run_frame<SoundOnlyHooks>(machine, 0);
    EXPECT_EQ(snd().fm_write_pos, 22020 % 4096);   // 30 short of a second of output
    EXPECT_EQ(snd().psg_write_pos, 22020 % 4096);
}

TEST_F(MixerTest, WithoutSoundAFrameGeneratesNothing)
{
    snd().sound_enabled = 0;
    SoundOnlyHooks::line = 0;
    SoundOnlyHooks::write_line = 5;
    run_frame<SoundOnlyHooks>(machine, 0);
    EXPECT_EQ(snd().fm_write_pos, 0);
    EXPECT_EQ(snd().psg_write_pos, 0);
    EXPECT_EQ(snd().fm_target, (261 * 358) >> 8);   // targets still move per line
    EXPECT_EQ(snd().dac_enable, 0);                 // the FM core ignored the write
    EXPECT_EQ(snd().psg.amplitude[0], 10913);       // the PSG did not
}

}   // namespace
