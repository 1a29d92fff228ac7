// The Z80 control registers linked alone with a Z80 and an FM synthesizer that
// record their calls, so the slice run on a bus release and the resets can be seen.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include "machine/globals.h"
#include "machine/io.h"

Globals* globals = nullptr;

namespace {
std::string calls;
}

void z80_execute(int32_t budget, Globals* g)
{
    calls += (g == globals ? "run(" : "run-elsewhere(") + std::to_string(budget) + ") ";
}
void z80_reset() { calls += "z80_reset "; }
void fm_reset() { calls += "fm_reset "; }

namespace {

class Z80Control : public ::testing::Test {
protected:
    void SetUp() override
    {
        globals = record.get();
        // As power-on leaves it: held in reset, bus not requested, area closed.
        record->z80.z80_bus_status = 1;
        calls.clear();
    }
    void TearDown() override { globals = nullptr; }

    std::unique_ptr<Globals> record = std::make_unique<Globals>();
};

TEST_F(Z80Control, ReleasingTheBusRunsTheZ80ForEight)
{
    z80_reset_write(1);
    EXPECT_EQ(calls, "");
    z80_busreq_write(1);
    EXPECT_EQ(record->z80.z80_bus_status, 0);
    EXPECT_EQ(calls, "");   // the 68000 holds the bus: nothing runs
    z80_busreq_write(0);
    EXPECT_EQ(record->z80.z80_bus_status, 1);
    EXPECT_EQ(calls, "run(8) ");
    z80_busreq_write(0);    // already released: another slice
    EXPECT_EQ(calls, "run(8) run(8) ");
}

TEST_F(Z80Control, NoSliceWhileHeldInReset)
{
    z80_busreq_write(1);
    z80_busreq_write(0);
    EXPECT_EQ(calls, "");
    EXPECT_EQ(record->z80.z80_bus_status, 1);
}

TEST_F(Z80Control, ResetResetsTheFmOnlyWithSound)
{
    struct Case {
        int32_t sound_enabled;
        int bit;
        const char* expected;
    };
    const Case cases[] = {
        {1, 0, "fm_reset z80_reset "},
        {0, 0, "z80_reset "},
        {1, 1, ""},
        {1, 2, "fm_reset z80_reset "},   // only bit 0 counts
    };
    for (const Case& c : cases) {
        calls.clear();
        record->sound.sound_enabled = c.sound_enabled;
        record->z80.z80_running = 0;
        z80_reset_write(c.bit);
        EXPECT_EQ(calls, c.expected) << "sound " << c.sound_enabled << " bit " << c.bit;
    }
    // Every write of 0 resets again, also while the Z80 is already in reset.
    calls.clear();
    z80_reset_write(0);
    z80_reset_write(0);
    EXPECT_EQ(calls, "fm_reset z80_reset fm_reset z80_reset ");
}

} // namespace
