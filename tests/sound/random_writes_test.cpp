// Random register traffic at every rate: the generators must stay within their
// ranges and never trip the sanitizers (tables indexed past their ends, shifts
// or sums out of range).
#include "tests/sound/sound_support.h"

namespace {

class RandomWritesTest : public SoundTest {
protected:
    uint32_t next()
    {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    }
    uint32_t seed = 2024;
};

TEST_F(RandomWritesTest, GeneratorsStayInRange)
{
    for (int32_t rate : {8000, 22050, 44100}) {
        ASSERT_EQ(restart(rate), 1);
        for (int round = 0; round < 400; round++) {
            for (int w = 0; w < 40; w++) {
                uint32_t r = next();
                psg_write(uint8_t(r));
                fm_write(int(r >> 8) & 3, uint8_t(r >> 10));
            }
            // Keep some voices up so that most rounds are heard.
            fm_write(0, 0x28);
            fm_write(1, uint8_t(0xF0 | (next() % 7)));
            psg_write(uint8_t(0x90 | (next() & 0x70) | (next() & 3)));
            int32_t n = int32_t(next() % 200);
            uint16_t from = snd().psg_write_pos;
            psg_update(n);
            fm_update(n);
            // Each channel is high for at most the whole sample, so no sample
            // exceeds the sum of the amplitudes.
            int32_t loudest = 0;
            for (int k = 0; k < 4; k++) loudest += snd().psg.amplitude[k];
            for (int32_t i = 0; i < n; i++) {
                int16_t p = snd().psg_ring[(from + i) & sound_ring_mask];
                ASSERT_GE(p, 0) << "rate " << rate << " round " << round;
                ASSERT_LE(p, loudest) << "rate " << rate << " round " << round;
            }
            for (const FmChannel& ch : snd().fm_channels) {
                for (const FmOperator& op : ch.op) {
                    ASSERT_GE(op.env_counter, 0);
                    ASSERT_LE(op.env_counter, 0xBFFFFF);
                }
            }
            for (int k = 0; k < 4; k++) ASSERT_GT(snd().psg.countdown[k], 0);
        }
    }
}

}   // namespace
