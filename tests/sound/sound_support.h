#pragma once
// A machine record with only the sound block set up, as the machine's start-up
// and power-on leave it: sound_init at a rate, then the rings cleared.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "host/app.h"
#include "host/device/device.h"
#include "host/memory.h"
#include "machine/globals.h"
#include "sound/sound.h"

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override { start(22050); }

    void TearDown() override { stop(); }

    // Returns sound_init's result; the rings are cleared when it succeeded.
    int start(int32_t rate)
    {
        std::memset(&state, 0, sizeof(state));
        std::memset(&platform, 0, sizeof(platform));
        app = &state;
        EXPECT_TRUE(mem_table_init());
        app->host_display = &platform;
        dev_messages_clear();
        dev_heap_fail_at(0);
        machine = new Globals();
        globals = machine;
        int ok = sound_init(rate);
        if (ok) {
            std::memset(snd().fm_ring_left, 0, sound_ring_bytes);
            std::memset(snd().fm_ring_right, 0, sound_ring_bytes);
            std::memset(snd().psg_ring, 0, sound_ring_bytes);
        }
        return ok;
    }

    void stop()
    {
        if (!machine) return;
        sound_free();
        mem_free_all();
        delete machine;
        machine = nullptr;
        globals = nullptr;
        app = nullptr;
        dev_heap_fail_at(0);
        dev_messages_clear();
    }

    int restart(int32_t rate)
    {
        stop();
        return start(rate);
    }

    SoundState& snd() { return machine->sound; }

    // One register write to a part of the FM (0 = part I, 1 = part II), through the bus.
    void fm_reg(int part, uint8_t reg, uint8_t value)
    {
        fm_write(part * 2, reg);
        fm_write(part * 2 + 1, value);
    }

    // Generates n samples of a chip and returns them as the ring received them.
    std::vector<int16_t> fm_left(int32_t n) { return take(n, fm_update, &snd().fm_write_pos, snd().fm_ring_left); }
    std::vector<int16_t> psg_samples(int32_t n) { return take(n, psg_update, &snd().psg_write_pos, snd().psg_ring); }

    AppState state;
    HostDisplay platform;
    Globals* machine = nullptr;

private:
    // In pieces well below the ring's size, so nothing is overwritten before it is copied.
    static std::vector<int16_t> take(int32_t n, void (*generate)(int32_t), const uint16_t* write_pos, const int16_t* ring)
    {
        std::vector<int16_t> out;
        out.reserve(size_t(n));
        while (n > 0) {
            int32_t piece = n < 1024 ? n : 1024;
            uint16_t from = *write_pos;
            generate(piece);
            for (int32_t i = 0; i < piece; i++) out.push_back(ring[(from + i) & sound_ring_mask]);
            n -= piece;
        }
        return out;
    }
};
