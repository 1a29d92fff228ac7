// The two threads that share the rings, run against each other: the emulation
// side appends blocks as the generators do, the audio side calls sound_fill as
// the device does. Every fill is then checked against a single-threaded replay,
// so a lost position or a half-written block shows up as a wrong sample.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include "tests/sound/ring_model.h"
#include "tests/sound/sound_support.h"

namespace {

// Sample n carries 1 + n mod 8191 to the output through one ring (the carrier;
// 0 is the cleared ring), the other ring contributes 0. FM pairs also hide a
// pseudo-random offset that cancels only when left and right come from the same write.
constexpr int32_t seq_period = 8191;

int32_t seq_of(uint64_t n)
{
    return 1 + int32_t(n % seq_period);
}

int32_t hidden(uint64_t n)
{
    return int32_t(((n * 2654435761u) >> 13) & 0x1FFF);
}

// Chunk sizes fixed in advance, so the checker knows every block the writer makes.
std::vector<int32_t> chunk_plan(size_t count)
{
    std::vector<int32_t> sizes(count);
    uint32_t x = 12345;
    for (int32_t& s : sizes) {
        x = x * 1103515245u + 12345u;
        s = int32_t((x >> 16) % 300) + 1;
    }
    return sizes;
}

class RingThreadsTest : public SoundTest, public ::testing::WithParamInterface<bool> {
protected:
    bool fm_carries() const { return GetParam(); }

    // The block of samples starting at sample first, for each ring.
    void make_block(uint64_t first, int32_t n, std::vector<int16_t>& left, std::vector<int16_t>& right,
                    std::vector<int16_t>& psg) const
    {
        left.resize(size_t(n));
        right.resize(size_t(n));
        psg.resize(size_t(n));
        for (int32_t i = 0; i < n; i++) {
            uint64_t k = first + uint64_t(i);
            int32_t h = hidden(k);
            left[size_t(i)] = int16_t(2 * ((fm_carries() ? seq_of(k) : 0) + h));
            right[size_t(i)] = int16_t(-2 * h);
            psg[size_t(i)] = int16_t(fm_carries() ? 0 : 2 * seq_of(k));
        }
    }

    int32_t unread_most()
    {
        sound_rings_lock(snd());
        int32_t fm = (snd().fm_write_pos - snd().fm_read_pos) & sound_ring_mask;
        int32_t psg = (snd().psg_write_pos - snd().psg_read_pos) & sound_ring_mask;
        sound_rings_unlock(snd());
        return fm > psg ? fm : psg;
    }
};

TEST_P(RingThreadsTest, FillsRacingAppendsLoseNoPositionAndReadNoHalfBlock)
{
    const std::vector<int32_t> plan = chunk_plan(1 << 20);
    std::atomic<bool> stop{false};
    std::atomic<size_t> chunks_appended{0};
    std::atomic<uint64_t> fills{0};

    std::thread emulation([&] {
        std::vector<int16_t> left, right, psg;
        uint64_t next = 0;
        for (size_t c = 0; c < plan.size() && !stop.load(); c++) {
            // Never more than the ring holds, so no unread sample is overwritten;
            // at the stop the block is dropped rather than forced in over unread
            // samples, which a last fill of the reader would then see.
            while (unread_most() + plan[c] > 4095) {
                if (stop.load()) return;
                std::this_thread::yield();
            }
            make_block(next, plan[c], left, right, psg);
            fm_ring_append(snd(), left.data(), right.data(), plan[c]);
            psg_ring_append(snd(), psg.data(), plan[c]);
            next += uint64_t(plan[c]);
            chunks_appended.store(c + 1);
            // Now and then stall for three fills: the second and third are underruns.
            if (c % 40 == 39) {
                uint64_t from = fills.load();
                while (fills.load() < from + 3 && !stop.load()) std::this_thread::yield();
            }
        }
    });

    // The replay: the carrier ring's model after the chunks the writer had made.
    struct Replay {
        RingModel ring;
        size_t applied = 0;      // chunks replayed
        uint64_t replayed = 0;   // samples replayed
    };
    auto replay_chunk = [&plan](Replay& r) {
        for (int32_t i = 0; i < plan[r.applied]; i++) r.ring.append(int16_t(seq_of(r.replayed + uint64_t(i))), 0);
        r.replayed += uint64_t(plan[r.applied]);
        r.applied++;
    };
    // A stretch that wraps the ring more than once can overwrite the newest
    // samples entirely, so fills seeing different numbers of chunks may read the
    // same; every replay that explains all fills so far is kept.
    std::vector<Replay> replays(1);
    std::atomic<int> stretched_double{0}, stretched_triple{0}, plain{0};
    std::string failure;

    std::thread audio([&] {
        std::vector<int16_t> out(2048), expected(2048);
        while (!stop.load()) {
            sound_fill(0, machine, out.data(), 2048);
            fills.fetch_add(1);
            if (!failure.empty()) continue;
            // The fill saw some number of whole chunks beyond those replayed.
            // Once the ring holds a whole fill, further chunks cannot change what it read.
            std::vector<Replay> explained;
            int kind = 0;
            for (const Replay& from : replays) {
                for (Replay trial = from;; replay_chunk(trial)) {
                    int d = 2048 - trial.ring.available();
                    Replay after = trial;
                    after.ring.stretch(2048);
                    for (int i = 0; i < 2048; i++) {
                        expected[size_t(i)] = after.ring.first[size_t(after.ring.read)];
                        after.ring.read = RingModel::wrap(after.ring.read + 1);
                    }
                    bool known = false;
                    for (const Replay& e : explained) known = known || (e.applied == after.applied && e.ring.first == after.ring.first);
                    if (out == expected && !known) {
                        explained.push_back(after);
                        kind = d <= 0 ? 0 : d < 1024 ? 1 : 2;
                    }
                    if (d <= 0 || trial.applied == plan.size()) break;
                }
            }
            if (explained.empty()) {
                failure = "fill " + std::to_string(fills.load()) + " matches no sequence of whole appends";
            } else {
                (kind == 0 ? plain : kind == 1 ? stretched_double : stretched_triple)++;
                replays.swap(explained);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(150));
        }
    });

    // At least two seconds, and on a busy machine until every kind of fill has
    // been seen (or half a minute has passed, which the checks below then report).
    auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::steady_clock::now() - start; };
    while (elapsed() < std::chrono::seconds(2) ||
           ((plain == 0 || stretched_double == 0 || stretched_triple == 0) && elapsed() < std::chrono::seconds(30)))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop.store(true);
    emulation.join();
    audio.join();

    EXPECT_EQ(failure, "");
    // Both kinds of stretch and plain reads all happened while the writer ran.
    EXPECT_GT(plain.load(), 0);
    EXPECT_GT(stretched_double.load(), 0);
    EXPECT_GT(stretched_triple.load(), 0);
    // Every position the two threads moved adds up: replay the rest and compare.
    uint16_t read = fm_carries() ? snd().fm_read_pos : snd().psg_read_pos;
    uint16_t write = fm_carries() ? snd().fm_write_pos : snd().psg_write_pos;
    bool accounted = false;
    for (Replay& r : replays) {
        if (r.applied > chunks_appended.load()) continue;
        while (r.applied < chunks_appended.load()) replay_chunk(r);
        accounted = accounted || (r.ring.read == read && r.ring.write == write);
    }
    EXPECT_TRUE(accounted) << "read " << read << " write " << write;
}

INSTANTIATE_TEST_SUITE_P(EachRing, RingThreadsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Fm" : "Psg"; });

}   // namespace
