// The audio thread ends within its bound at shut-down, whatever it was doing:
// idle, feeding a device that never takes its buffers, or filling from the
// sound rings while a device plays them and the emulation writes them. A thread
// that had to be given up would still be running after audio_shutdown.
#include <dirent.h>
#include <atomic>
#include <chrono>
#include <thread>
#include "host/audio.h"
#include "sound/fm.h"
#include "sound/psg.h"
#include "sound/sound.h"
#include "tests/support/framework.h"

namespace {

int threads_now()
{
    int n = 0;
    DIR* d = opendir("/proc/self/task");
    if (!d) return -1;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') n++;
    closedir(d);
    return n;
}

int sink_devices = 1;
int sink_count() { return sink_devices; }
bool sink_open(const DevWaveFormat*) { return true; }
void sink_close() {}
const DevWaveSink test_sink = {sink_count, sink_open, sink_close, false};

enum class Activity { idle, silence_unplayed, game_stream_playing, no_device };

class AudioThreadBound : public FrameworkTest, public ::testing::WithParamInterface<Activity> {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        mem_table_grow(512);
        std::memset(&machine, 0, sizeof(machine));
        globals = &machine;
        dev_set_wave_sink(&test_sink);
    }

    void TearDown() override
    {
        dev_set_wave_sink(nullptr);
        sink_devices = 1;
        FrameworkTest::TearDown();
    }

    template <class Ready>
    static bool within(int seconds, Ready ready)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!ready()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    Globals machine;
};

TEST_P(AudioThreadBound, ShutDownEndsTheThread)
{
    Activity activity = GetParam();
    if (activity == Activity::no_device) sink_devices = 0;
    int before = threads_now();
    ASSERT_TRUE(audio_init());
    ASSERT_EQ(threads_now(), before + 1);

    std::atomic<bool> playing{true};
    std::thread device;
    switch (activity) {
    case Activity::idle:
        audio_stop(0);
        break;
    case Activity::silence_unplayed:
        // Three buffers queued and never returned: the thread waits for one.
        ASSERT_TRUE(within(30, [] { return dev_wave_out_queued_bytes() >= 3 * 2048; }));
        break;
    case Activity::game_stream_playing: {
        ASSERT_EQ(sound_init(22050), 1);
        ASSERT_EQ(audio_open_stream(2, 2, 0, sound_fill, &machine), 0);
        audio_start(0);
        device = std::thread([&] {
            uint8_t chunk[1024];
            while (playing) {
                if (dev_wave_out_pull(chunk, sizeof(chunk)) == 0) std::this_thread::yield();
            }
        });
        // The emulation's side: both chips write their rings meanwhile.
        for (int frame = 0; frame < 20; frame++) {
            machine.sound.fm_done = machine.sound.psg_done = 0;
            fm_update(machine.sound.samples_per_frame);
            psg_update(machine.sound.samples_per_frame);
        }
        break;
    }
    case Activity::no_device:
        break;
    }
    audio_shutdown();
    // A joined thread can stay listed by the kernel for a moment after the join
    // returns, so the count is given a short while to settle.
    int expected = activity == Activity::game_stream_playing ? before + 1 : before;
    EXPECT_TRUE(within(1, [&] { return threads_now() == expected; })) << threads_now() << " threads, not " << expected;
    playing = false;
    if (device.joinable()) device.join();
    EXPECT_TRUE(within(1, [&] { return threads_now() == before; })) << threads_now() << " threads, not " << before;
    EXPECT_EQ(app->audio, nullptr);
    sound_free();
}

INSTANTIATE_TEST_SUITE_P(Activities, AudioThreadBound,
                         ::testing::Values(Activity::idle, Activity::silence_unplayed, Activity::game_stream_playing,
                                           Activity::no_device));

}
