#pragma once
// A plain reference for one ring pair as sound_fill treats it: positions,
// the underrun stretch slot by slot, and reading. Tests compare the real rings
// and the device's output against it.
#include <cstddef>
#include <cstdint>
#include <vector>

struct RingModel {
    std::vector<int16_t> first = std::vector<int16_t>(4096, 0);
    std::vector<int16_t> second = std::vector<int16_t>(4096, 0);   // unused for the PSG
    int read = 0, write = 0;

    static int wrap(int p) { return ((p % 4096) + 4096) % 4096; }
    int available() const { return wrap(write - read); }

    void append(int16_t a, int16_t b)
    {
        first[std::size_t(write)] = a;
        second[std::size_t(write)] = b;
        write = wrap(write + 1);
    }

    // d = frames - available: the d latest samples, each into 2 slots (3 from
    // d = 1024 on), filled downwards from the new write position.
    int stretch(int frames)
    {
        int d = frames - available();
        if (d <= 0) return 0;
        int slots = d < 1024 ? 2 : 3;
        int new_write = wrap(write + d);
        for (int i = 0; i < d; i++) {
            int source = wrap(write - 1 - i);
            int16_t a = first[std::size_t(source)], b = second[std::size_t(source)];
            for (int k = 0; k < slots; k++) {
                int target = wrap(new_write - 1 - slots * i - k);
                first[std::size_t(target)] = a;
                second[std::size_t(target)] = b;
            }
        }
        write = new_write;
        return d;
    }
};

// sound_fill's output for one sample: half of each source, saturated.
inline int16_t mono_mix(int16_t psg, int16_t left, int16_t right)
{
    int v = (psg >> 1) + (right >> 1) + (left >> 1);
    return int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// One fill of frames samples from the two models.
inline std::vector<int16_t> model_fill(RingModel& fm, RingModel& psg, int frames)
{
    fm.stretch(frames);
    psg.stretch(frames);
    std::vector<int16_t> out(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; i++) {
        out[std::size_t(i)] = mono_mix(psg.first[std::size_t(psg.read)], fm.first[std::size_t(fm.read)], fm.second[std::size_t(fm.read)]);
        psg.read = RingModel::wrap(psg.read + 1);
        fm.read = RingModel::wrap(fm.read + 1);
    }
    return out;
}
