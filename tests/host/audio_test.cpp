// The audio device: its thread, the three buffers, stream replacement and shut-down.
#include <chrono>
#include <functional>
#include <thread>
#include "host/audio.h"
#include "tests/support/framework.h"

namespace {

// A sound card the test plays by hand.
struct TestCard {
    int devices = 1;
    bool refuse = false;
    int opens = 0, closes = 0;
    DevWaveFormat format{};
};
TestCard card;

const DevWaveSink test_sink = {
    [] { return card.devices; },
    [](const DevWaveFormat* f) {
        if (card.refuse) return false;
        card.format = *f;
        card.opens++;
        return true;
    },
    [] { card.closes++; },
    false,
};
// The same card played on the test's own thread, as the headless backend plays.
const DevWaveSink inline_sink = {test_sink.device_count, test_sink.open, test_sink.close, true};

// Waits for something the audio thread does; the bound only stops a broken build from hanging.
bool eventually(const std::function<bool()>& done)
{
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct FillLog {
    std::atomic<int> calls{0};
    std::atomic<int32_t> frames{0};
    uint8_t byte = 0;        // size code 0 and 1: every byte
    int16_t start = 0;       // size code 2: a ramp from here
};

int ramp_fill(int16_t, void* context, int16_t* out, int32_t frames)
{
    auto* log = static_cast<FillLog*>(context);
    for (int32_t i = 0; i < frames; i++) out[i] = int16_t(log->start + i);
    log->frames = frames;
    log->calls++;
    return 0;
}

int byte_fill(int16_t, void* context, int16_t* out, int32_t frames)
{
    auto* log = static_cast<FillLog*>(context);
    std::memset(out, log->byte, size_t(frames));
    log->calls++;
    return 0;
}

class Audio : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        card = TestCard{};
        dev_set_wave_sink(&test_sink);
        baseline = app->mem_count;
    }
    void TearDown() override
    {
        dev_sync_hold_waits(false);
        audio_shutdown();
        EXPECT_EQ(dev_threads_running(), 0);
        EXPECT_EQ(app->mem_count, baseline);
        dev_set_wave_sink(nullptr);
        FrameworkTest::TearDown();
    }
    std::vector<uint8_t> pull(size_t bytes)
    {
        std::vector<uint8_t> out(bytes, 0x5A);
        EXPECT_EQ(dev_wave_out_pull(out.data(), bytes), bytes);
        return out;
    }
    uint16_t baseline = 0;
};

TEST_F(Audio, StartUpFeedsTheSilentEightBitStream)
{
    ASSERT_TRUE(audio_init());
    EXPECT_EQ(platform.audio_stream, 0);
    EXPECT_EQ(app->audio->shared->feeding, 1);
    EXPECT_EQ(card.format.bits_per_sample, 8);
    EXPECT_EQ(card.format.samples_per_sec, 22050u);
    EXPECT_EQ(card.format.channels, 1);
    ASSERT_TRUE(eventually([] { return dev_wave_out_queued_bytes() == 3 * 2048; }));
    for (uint8_t b : pull(3 * 2048)) ASSERT_EQ(b, 128);
}

TEST_F(Audio, GameStreamGivesBuffersOf2048SixteenBitSamples)
{
    ASSERT_TRUE(audio_init());
    FillLog log;
    log.start = -1000;
    ASSERT_EQ(audio_open_stream(2, 2, 0, ramp_fill, &log), 0);
    EXPECT_EQ(card.format.block_align, 2);
    EXPECT_EQ(card.format.avg_bytes_per_sec, 44100u);
    EXPECT_EQ(audio_bytes_per_buffer(app->audio), 4096);
    audio_start(0);
    ASSERT_TRUE(eventually([] { return dev_wave_out_queued_bytes() == 3 * 4096; }));
    EXPECT_EQ(log.frames, 2048);
    for (const DevWaveHeader& h : app->audio->headers) EXPECT_EQ(h.buffer_length, 4096u);
    std::vector<uint8_t> first = pull(4096);
    for (int i = 0; i < 2048; i++) ASSERT_EQ(int16_t(first[i * 2] | first[i * 2 + 1] << 8), -1000 + i) << i;
    // The played buffer comes back and is filled and queued again.
    ASSERT_TRUE(eventually([&] { return log.calls == 4 && dev_wave_out_queued_bytes() == 3 * 4096; }));
}

// The smooth schedule's short buffers: a fill is asked for fewer frames, and
// only that much waits at the device.
TEST_F(Audio, SmallerBuffersAskTheFillForFewerFrames)
{
    audio_set_buffer_frames(256);
    bool made = audio_init();
    audio_set_buffer_frames(audio_buffer_frames);   // for the devices of the other tests
    ASSERT_TRUE(made);
    FillLog log;
    ASSERT_EQ(audio_open_stream(2, 2, 0, ramp_fill, &log), 0);
    EXPECT_EQ(audio_bytes_per_buffer(app->audio), 512);
    audio_start(0);
    ASSERT_TRUE(eventually([] { return dev_wave_out_queued_bytes() == 3 * 512; }));
    EXPECT_EQ(log.frames, 256);
    for (const DevWaveHeader& h : app->audio->headers) EXPECT_EQ(h.buffer_length, 512u);
}

TEST_F(Audio, OpeningAStreamWhileOneIsFedStopsTheOldOne)
{
    ASSERT_TRUE(audio_init());
    ASSERT_TRUE(eventually([] { return dev_wave_out_queued_bytes() > 0; }));
    FillLog log;
    ASSERT_EQ(audio_open_stream(2, 2, 0, ramp_fill, &log), 0);
    EXPECT_EQ(platform.audio_stream, -1);     // the start-up stream is gone
    EXPECT_EQ(card.closes, 1);                // its device was reset and closed
    EXPECT_EQ(card.opens, 2);
    EXPECT_EQ(app->audio->shared->feeding, 0);        // the new one waits for audio_start
    EXPECT_EQ(dev_wave_out_queued_bytes(), 0u);
    EXPECT_EQ(app->audio->shared->free_buffers, 3);
    EXPECT_EQ(log.calls, 0);
    audio_start(0);
    ASSERT_TRUE(eventually([] { return dev_wave_out_queued_bytes() == 3 * 4096; }));
}

TEST_F(Audio, NullCallbackGivesSilentBuffers)
{
    const struct {
        int size_code;
        int32_t bytes;
        uint8_t silence;
    } cases[] = {
        {2, 4096, 0x00},   // 16-bit zeros
        {1, 2048, 0x00},   // 8-bit, no flip
        {0, 2048, 0x80},   // signed 8-bit zeros become the device's unsigned mid level
    };
    ASSERT_TRUE(audio_init());
    for (const auto& c : cases) {
        ASSERT_EQ(audio_open_stream(2, c.size_code, 0, nullptr, nullptr), 0);
        audio_start(0);
        ASSERT_TRUE(eventually([&] { return dev_wave_out_queued_bytes() == size_t(3 * c.bytes); })) << c.size_code;
        for (uint8_t b : pull(size_t(c.bytes))) ASSERT_EQ(b, c.silence) << c.size_code;
    }
}

TEST_F(Audio, SignedBytesAreFlippedForTheDevice)
{
    ASSERT_TRUE(audio_init());
    FillLog log;
    log.byte = 0x05;
    ASSERT_EQ(audio_open_stream(3, 0, 1, byte_fill, &log), 0);   // 44100 Hz, 8-bit, stereo
    EXPECT_EQ(card.format.channels, 2);
    EXPECT_EQ(card.format.samples_per_sec, 44100u);
    EXPECT_EQ(audio_bytes_per_buffer(app->audio), 4096);
    audio_start(0);
    ASSERT_TRUE(eventually([] { return dev_wave_out_queued_bytes() == 3 * 4096; }));
    // The callback wrote 2048 bytes, the first half of the buffer; all of it is flipped.
    std::vector<uint8_t> bytes = pull(4096);
    EXPECT_EQ(bytes[0], 0x85);
    EXPECT_EQ(bytes[2047], 0x85);
}

TEST_F(Audio, StoppingLetsTheQueuedBuffersPlayAndQueuesNoMore)
{
    ASSERT_TRUE(audio_init());
    ASSERT_TRUE(eventually([] { return dev_wave_out_queued_bytes() == 3 * 2048; }));
    // Once audio_stop is back no fill can begin, so what is queued now is all there is.
    audio_stop(0);
    EXPECT_TRUE(dev_wave_out_is_open());
    EXPECT_EQ(dev_wave_out_queued_bytes(), 3u * 2048);
    for (uint8_t b : pull(3 * 2048)) ASSERT_EQ(b, 128);
    EXPECT_EQ(dev_wave_out_queued_bytes(), 0u);
    audio_start(0);
    ASSERT_TRUE(eventually([] { return dev_wave_out_queued_bytes() == 3 * 2048; }));
}

TEST_F(Audio, StoppingFadesOutTheEndOfWhatIsQueued)
{
    ASSERT_TRUE(audio_init());
    FillLog log;
    log.start = 10000;   // a ramp from 10000 to 12047 in every buffer
    ASSERT_EQ(audio_open_stream(2, 2, 0, ramp_fill, &log), 0);
    audio_start(0);
    ASSERT_TRUE(eventually([] { return dev_wave_out_queued_bytes() == 3 * 4096; }));
    std::vector<uint8_t> first = pull(1000);   // the device is part way into the first buffer
    audio_stop(0);
    std::vector<uint8_t> rest = pull(3 * 4096 - 1000);
    auto sample = [&](size_t i) { return int16_t(rest[i * 2] | rest[i * 2 + 1] << 8); };
    size_t frames = rest.size() / 2, fade = 22050 / 100;
    // Untouched up to the last 10 ms, which fall to silence in even steps.
    for (size_t i = 0; i + fade < frames; i++) ASSERT_EQ(sample(i), 10000 + int((i + 500) % 2048)) << i;
    for (size_t k = 0; k < fade; k++) {
        size_t i = frames - fade + k;
        double gain = double(fade - 1 - k) / double(fade);
        ASSERT_NEAR(sample(i), (10000 + int((i + 500) % 2048)) * gain, 1.0) << k;
    }
    EXPECT_EQ(sample(frames - 1), 0);
}

TEST_F(Audio, ADevicePlayingOnTheProgramsThreadGetsItsBuffersBackFilledAtOnce)
{
    dev_set_wave_sink(&inline_sink);
    ASSERT_TRUE(audio_init());
    FillLog log;
    ASSERT_EQ(audio_open_stream(2, 2, 0, ramp_fill, &log), 0);
    audio_start(0);
    // Filled in audio_start itself, not later by the thread.
    EXPECT_EQ(log.calls, 3);
    EXPECT_EQ(dev_wave_out_queued_bytes(), 3u * 4096);
    // A pull longer than the queue plays on into the buffers filled inside it.
    std::vector<uint8_t> out = pull(5 * 4096);
    EXPECT_EQ(log.calls, 8);
    EXPECT_EQ(dev_wave_out_queued_bytes(), 3u * 4096);
    EXPECT_EQ(dev_wave_out_owed(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(log.calls, 8);   // the audio thread keeps out of it
    audio_stop(0);
    EXPECT_EQ(pull(3 * 4096).size(), 3u * 4096);
    EXPECT_EQ(log.calls, 8);   // stopped: what is queued plays, nothing more is filled
    EXPECT_EQ(dev_wave_out_pull(out.data(), 16), 0u);
}

TEST_F(Audio, OtherStreamNumbersAreIgnored)
{
    ASSERT_TRUE(audio_init());
    audio_stop(0);
    audio_start(1);
    EXPECT_EQ(app->audio->shared->feeding, 0);
    audio_close_stream(5);
    EXPECT_TRUE(dev_wave_out_is_open());
    audio_stop(7);
    audio_start(0);
    audio_stop(3);
    EXPECT_EQ(app->audio->shared->feeding, 1);
}

TEST_F(Audio, WithoutASoundCardNoStreamOpens)
{
    for (bool refuse : {false, true}) {
        card.devices = refuse ? 2 : 0;
        card.refuse = refuse;
        ASSERT_TRUE(audio_init());
        EXPECT_EQ(platform.audio_stream, -1);
        EXPECT_EQ(audio_open_stream(2, 2, 0, ramp_fill, nullptr), -1);
        audio_shutdown();
    }
}

TEST_F(Audio, ShutDownEndsTheThreadAndFreesEverything)
{
    ASSERT_TRUE(audio_init());
    EXPECT_EQ(dev_threads_running(), 1);
    ASSERT_TRUE(eventually([] { return dev_wave_out_queued_bytes() > 0; }));
    audio_shutdown();
    EXPECT_EQ(dev_threads_running(), 0);   // it saw the death event within the bound
    EXPECT_EQ(app->audio, nullptr);
    EXPECT_EQ(platform.audio_thread, nullptr);
    EXPECT_FALSE(dev_wave_out_is_open());
}

TEST_F(Audio, AThreadGivenUpAtTheBoundEndsLaterWithoutTheFreedRecord)
{
    for (bool feeding : {true, false}) {
        SCOPED_TRACE(feeding);
        ASSERT_TRUE(audio_init());
        if (feeding) {
            ASSERT_TRUE(eventually([] { return dev_wave_out_queued_bytes() == 3 * 2048; }));
        } else {
            audio_stop(0);
        }
        // The thread stops in its next wait on the death event and misses the bound.
        dev_sync_hold_waits(true);
        ASSERT_TRUE(eventually([] { return dev_sync_waits_held() == 1; }));
        audio_shutdown();
        EXPECT_EQ(dev_threads_running(), 1);   // given up, still there
        EXPECT_EQ(app->audio, nullptr);
        EXPECT_EQ(platform.audio_thread, nullptr);
        EXPECT_EQ(app->mem_count, baseline);   // the record and its buffers went back
        // Woken, it finds the event signalled and ends; a touch of the freed
        // record or of a closed event is a use after free.
        dev_sync_hold_waits(false);
        EXPECT_TRUE(eventually([] { return dev_threads_running() == 0; }));
    }
}

TEST_F(Audio, StartUpFailuresReleaseWhatWasMade)
{
    // The record and the three buffers come from the tracked allocator.
    for (int nth = 1; nth <= 4; nth++) {
        dev_heap_fail_at(nth);
        EXPECT_FALSE(audio_init()) << nth;
        dev_heap_fail_at(0);
        EXPECT_EQ(app->audio, nullptr);
        EXPECT_EQ(app->mem_count, baseline) << nth;
        EXPECT_EQ(dev_threads_running(), 0);
    }
    // A thread or an event the library cannot make, a lock that is refused:
    // each is named, and nothing made before it is left.
    const struct {
        bool thread, event, lock;
        const char* named;
    } cases[] = {
        {true, false, false, "audio thread"},
        {false, true, false, "audio event"},
        {false, false, true, "audio lock"},
    };
    for (const auto& c : cases) {
        (void)take_start_up_failure();
        dev_sync_fail_next(c.thread, c.event, c.lock);
        EXPECT_FALSE(audio_init()) << c.named;
        EXPECT_STREQ(take_start_up_failure(), c.named);
        EXPECT_EQ(app->audio, nullptr);
        EXPECT_EQ(platform.audio_thread, nullptr);
        EXPECT_EQ(app->mem_count, baseline);
        EXPECT_EQ(dev_threads_running(), 0);
    }
}

TEST_F(Audio, WithoutThePlatformRecordThereIsNoThread)
{
    app->host_display = nullptr;
    ASSERT_TRUE(audio_init());
    EXPECT_EQ(dev_threads_running(), 0);
    EXPECT_NE(app->audio, nullptr);
    audio_shutdown();
    app->host_display = &platform;
}

}  // namespace
