/*
 * Runs the frame scheduler against a recorder in place of the processors, the video chip and the
 * sound chips, and checks which calls it makes, in what order and with what machine state. The
 * fixture owns a zeroed machine record and points the recorder at it; frame() runs one frame, and
 * of() picks the calls of one kind out of the log. The recorder's state is static and outlives a
 * test, so SetUp resets it, and a test that counts calls over several frames has to clear the log
 * between them.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>
#include "machine/scheduler.h"

namespace {

// Everything the frame asks of the devices, in order.
struct Call {
    enum Kind { m68k_run, m68k_irq, z80_run, z80_irq, render, fm_tick, fm_gen, psg_gen } kind;
    // The argument of the call: a budget, an interrupt level, a line or a sample count, depending
    // on kind, and 0 where there is none.
    int value;
    int line;          // v_counter when the call was made
    int fm_target;
    uint16_t status;   // vdp_status then
    uint8_t irq_line;  // z80_irq_line then
};

// The scheduler takes its devices as a type and not as an object, so everything here is static.
// The log also keeps a few machine fields as they were at the call, because they have changed by
// the end of the frame.
struct Recorder {
    static inline std::vector<Call> calls;
    static inline Globals* g = nullptr;
    static void add(Call::Kind kind, int value)
    {
        calls.push_back({kind, value, g->vdp.v_counter, g->sound.fm_target, g->vdp.vdp_status, g->z80.z80_irq_line});
    }
    // A sound write during this line generates what is due first, as the chips do.
    static inline int catch_up_line = -1;
    static void m68k_execute(int32_t budget)
    {
        add(Call::m68k_run, budget);
        // The 16-unit slot runs while the counter still shows 223 and would otherwise repeat the
        // catch-up of that line. With catch_up_line at -1 no line matches.
        if (g->vdp.v_counter == catch_up_line && budget != 16) {
            // Moves the done counters without logging a generator call, so the calls in the log
            // are the scheduler's own.
            g->sound.fm_done = g->sound.fm_target;
            g->sound.psg_done = g->sound.psg_target;
        }
    }
    static void m68k_set_irq(int level) { add(Call::m68k_irq, level); }
    static void z80_execute(int32_t budget, Globals*) { add(Call::z80_run, budget); }
    static void z80_interrupt() { add(Call::z80_irq, 0); }
    static void vdp_render_line(int line) { add(Call::render, line); }
    static void fm_timers_tick() { add(Call::fm_tick, 0); }
    static void fm_update(int32_t count) { add(Call::fm_gen, count); }
    static void psg_update(int32_t count) { add(Call::psg_gen, count); }
};

class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&machine, 0, sizeof(machine));
        // Must be set before a frame runs, since add() reads the machine through this pointer.
        Recorder::g = &machine;
        Recorder::calls.clear();
        Recorder::catch_up_line = -1;
        machine.sound.sound_enabled = 1;
        machine.sound.sample_rate = 22050;
        // 367 samples are 22050 / 60 rounded down. The step per line is in 1/256 sample: 367 * 256
        // / 262 is 358.6, cut to 358. All 262 lines together give only 366 whole samples, so the
        // frame end has to make up the rest.
        machine.sound.samples_per_frame = 367;
        machine.sound.samples_per_line = 358;
    }

    void frame(uint32_t draw = 1) { run_frame<Recorder>(&machine, draw); }

    std::vector<Call> of(Call::Kind kind) const
    {
        std::vector<Call> out;
        for (const Call& c : Recorder::calls)
            if (c.kind == kind) out.push_back(c);
        return out;
    }

    // Declared before the reference below, because members are initialised in this order and the
    // reference binds to what this one points at.
    std::unique_ptr<Globals> owned = std::make_unique<Globals>();
    Globals& machine = *owned;
};

TEST_F(SchedulerTest, RunsTheFixedBudgetsOverAllLines)
{
    frame();
    std::vector<Call> runs = of(Call::m68k_run);
    ASSERT_EQ(runs.size(), 263u);   // 262 lines plus the slot before the vertical interrupt
    int total = 0;
    for (const Call& c : runs) total += c.value;
    EXPECT_EQ(total, 262 * 487 + 16);
    EXPECT_EQ(runs[224].value, 16);
    EXPECT_EQ(of(Call::render).size(), 224u);
    EXPECT_EQ(of(Call::fm_tick).size(), 38u);   // blanking lines only
    EXPECT_EQ(machine.vdp.v_counter, 224);
    EXPECT_EQ(machine.vdp.vdp_status & 0x88, 0x88);
    EXPECT_EQ(machine.vdp.vint_pending, 1u);
}

TEST_F(SchedulerTest, OnlyTheLowByteOfDrawCounts)
{
    // 0x100 has bits set but a low byte of 0, so nothing is drawn. The log needs no clearing
    // before the second frame, as this one added no render calls.
    frame(0x100);
    EXPECT_TRUE(of(Call::render).empty());
    frame(0x101);
    EXPECT_EQ(of(Call::render).size(), 224u);
}

TEST_F(SchedulerTest, Z80RunsOnlyWhenFreeAndGetsTheFrameInterrupt)
{
    struct Case {
        uint8_t running, requested;
        size_t runs, interrupts;
    };
    // Only running with the bus not requested lets the Z80 go; in the other three states it gets
    // neither time nor the interrupt.
    const Case cases[] = {{1, 0, 262, 1}, {0, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.running) << int(c.requested));
        Recorder::calls.clear();
        machine.z80.z80_running = c.running;
        machine.z80.z80_bus_requested = c.requested;
        frame();
        EXPECT_EQ(of(Call::z80_run).size(), c.runs);
        for (const Call& r : of(Call::z80_run)) EXPECT_EQ(r.value, 80);
        EXPECT_EQ(of(Call::z80_irq).size(), c.interrupts);
        // The line is raised for the interrupt and must be low again by the end of the frame, also
        // where the Z80 was held.
        EXPECT_EQ(machine.z80.z80_irq_line, 0);
    }
}

TEST_F(SchedulerTest, HorizontalInterruptCountsDownVisibleLines)
{
    struct Case {
        uint8_t reload;
        size_t requests;
        int first_line;
    };
    const Case cases[] = {{0, 224, 0}, {1, 112, 1}, {223, 1, 223}, {255, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.reload));
        Recorder::calls.clear();
        machine.vdp.vdp_reg[0] = 0x10;
        machine.vdp.vdp_reg[10] = c.reload;
        frame();
        std::vector<Call> irqs;
        for (const Call& i : of(Call::m68k_irq))
            if (i.value == 4) irqs.push_back(i);
        EXPECT_EQ(irqs.size(), c.requests);
        if (!irqs.empty()) {
            EXPECT_EQ(irqs[0].line, c.first_line);
        }
        for (const Call& i : irqs) EXPECT_LT(i.line, 224);   // never in blanking
    }
}

TEST_F(SchedulerTest, PendingFlagsAreSetEvenWhenInterruptsAreOff)
{
    // A reload of 0 makes the counter run out on every visible line, while both enable bits are
    // still clear.
    machine.vdp.vdp_reg[10] = 0;
    frame();
    EXPECT_TRUE(of(Call::m68k_irq).empty());
    EXPECT_EQ(machine.vdp.hint_pending, 1u);
    EXPECT_EQ(machine.vdp.vint_pending, 1u);

    Recorder::calls.clear();
    // Enables the vertical interrupt alone. The horizontal one stays off, so exactly one request,
    // at level 6, may appear.
    machine.vdp.vdp_reg[1] = 0x20;
    frame();
    std::vector<Call> irqs = of(Call::m68k_irq);
    ASSERT_EQ(irqs.size(), 1u);
    EXPECT_EQ(irqs[0].value, 6);
    // The vertical interrupt comes after the 16-unit slot that sees the blanking flag.
    auto it = std::find_if(Recorder::calls.begin(), Recorder::calls.end(),
                           [](const Call& c) { return c.kind == Call::m68k_irq; });
    ASSERT_NE(it, Recorder::calls.begin());
    EXPECT_EQ((it - 1)->kind, Call::m68k_run);
    EXPECT_EQ((it - 1)->value, 16);
}

TEST_F(SchedulerTest, SoundTargetsFollowTheLinesAndTheFrameEndCatchesUp)
{
    frame();
    std::vector<Call> runs = of(Call::m68k_run);
    EXPECT_EQ(runs[0].fm_target, 0);
    EXPECT_EQ(runs[223].fm_target, 311);   // 223 * 358 >> 8
    EXPECT_EQ(runs[262].fm_target, 364);   // line 261
    std::vector<Call> fm = of(Call::fm_gen), psg = of(Call::psg_gen);
    ASSERT_EQ(fm.size(), 1u);
    ASSERT_EQ(psg.size(), 1u);
    EXPECT_EQ(fm[0].value, 367);           // nothing generated mid-frame by the recorder
    EXPECT_EQ(psg[0].value, 367);
    EXPECT_EQ(machine.sound.fm_done, 367);
    EXPECT_EQ(machine.sound.psg_done, 367);
}

TEST_F(SchedulerTest, FrameEndGeneratesOnlyWhatIsStillDue)
{
    Recorder::catch_up_line = 100;   // a write on line 100 generated 100 * 358 >> 8 = 139 samples
    frame();
    std::vector<Call> fm = of(Call::fm_gen), psg = of(Call::psg_gen);
    ASSERT_EQ(fm.size(), 1u);
    ASSERT_EQ(psg.size(), 1u);
    // The frame end must ask for 228 samples; asking for 367 would produce the first 139 twice.
    EXPECT_EQ(fm[0].value, 367 - 139);
    EXPECT_EQ(psg[0].value, 367 - 139);
    EXPECT_EQ(machine.sound.fm_done, 367);

    // The next frame starts counting from zero again.
    Recorder::calls.clear();
    Recorder::catch_up_line = -1;
    frame();
    EXPECT_EQ(of(Call::fm_gen)[0].value, 367);
}

// Bit 3 of the status drops at frame start and rises with bit 7 at line 224; the
// 68000 sees the flag for 16 units, then the vertical interrupt is requested and
// the Z80 is offered its own, all before the counter moves to 224.
TEST_F(SchedulerTest, VerticalBlankingOrderAndStatusBits)
{
    machine.vdp.vdp_reg[1] = 0x20;
    // A reload other than 0, so that the counter's value after the frame tells a fresh reload from
    // one that was counted down.
    machine.vdp.vdp_reg[10] = 7;
    machine.vdp.vdp_status = 0x0089;   // blanking and interrupt flags of the last frame, bit 0 of its own
    machine.z80.z80_running = 1;
    frame();
    const std::vector<Call>& c = Recorder::calls;
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c[0].kind, Call::m68k_run);
    EXPECT_EQ(c[0].status, 0x0081);   // only bit 3 cleared
    // The budget of 16 identifies the slot, as whole lines run with 487.
    auto slot = std::find_if(c.begin(), c.end(), [](const Call& k) { return k.kind == Call::m68k_run && k.value == 16; });
    ASSERT_NE(slot, c.end());
    EXPECT_EQ(slot->line, 223);
    EXPECT_EQ(slot->status, 0x0089);
    ASSERT_LT(slot + 2, c.end());
    EXPECT_EQ(slot[1].kind, Call::m68k_irq);
    EXPECT_EQ(slot[1].value, 6);
    EXPECT_EQ(slot[2].kind, Call::z80_irq);
    EXPECT_EQ(slot[2].irq_line, 1);
    EXPECT_EQ(slot[2].line, 223);
    ASSERT_LT(slot + 3, c.end());
    EXPECT_EQ(slot[3].kind, Call::m68k_run);   // line 224
    EXPECT_EQ(slot[3].line, 224);
    EXPECT_EQ(slot[3].status & 0x88, 0x88);
    EXPECT_EQ(machine.vdp.hint_counter, 7);   // reloaded at line 224 and not counted in blanking
    // The frame ends with the status it began with: bits 3 and 7 are set again and bit 0 was never
    // touched.
    EXPECT_EQ(machine.vdp.vdp_status, 0x0089);
}

TEST_F(SchedulerTest, WithoutSoundTargetsMoveButNothingIsGenerated)
{
    machine.sound.sound_enabled = 0;
    frame();
    EXPECT_TRUE(of(Call::fm_gen).empty());
    EXPECT_TRUE(of(Call::psg_gen).empty());
    EXPECT_EQ(machine.sound.fm_target, 364);
}

TEST_F(SchedulerTest, OddFrameBitTogglesOnlyInDoubleResolutionInterlace)
{
    struct Case {
        uint8_t reg12;
        bool toggles;
    };
    // Bits 1 and 2 must both be set. 0x87 has them along with others and still toggles, while
    // either bit alone does not.
    const Case cases[] = {{0x06, true}, {0x87, true}, {0x02, false}, {0x04, false}, {0x00, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.reg12));
        machine.vdp.vdp_reg[12] = c.reg12;
        // Starting from a clear bit 4, a toggling mode sets it in the first frame and clears it in
        // the second; the other modes leave it at 0 both times.
        machine.vdp.vdp_status = 0;
        frame();
        uint16_t first = machine.vdp.vdp_status & 0x10;
        frame();
        uint16_t second = machine.vdp.vdp_status & 0x10;
        EXPECT_EQ(first != 0, c.toggles);
        EXPECT_EQ(second, 0);
    }
}

}  // namespace
