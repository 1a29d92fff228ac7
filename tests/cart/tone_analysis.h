#pragma once
// Measures a recording of one steady tone: where it starts, the length of
// every period (rising edge to rising edge), the pitch over the whole run, the
// silent gaps, and the largest step between two neighbouring samples.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

struct ToneFigures {
    double onset_seconds = -1;      // the first sample clearly away from silence
    size_t periods = 0;
    double median_period = 0;       // in samples
    double worst_deviation = 0;     // the period farthest from the median, in samples
    size_t periods_off = 0;         // periods more than 1.5 samples from the median
    double mean_hz = 0;             // periods over the time they span
    size_t gaps = 0;                // stretches longer than four median periods without a rising edge
    double longest_gap_ms = 0;
    int largest_step = 0;           // the largest difference between neighbouring samples
};

// onset_level: how far from the first sample's value counts as sound.
// skip_seconds: time after the onset left out of the period figures.
inline ToneFigures measure_tone(const std::vector<int16_t>& v, double rate, int onset_level, double skip_seconds)
{
    ToneFigures f;
    size_t onset = 0;
    while (onset < v.size() && std::abs(int(v[onset]) - int(v[0])) < onset_level) onset++;
    if (onset == v.size()) return f;
    f.onset_seconds = double(onset) / rate;
    size_t from = onset + size_t(skip_seconds * rate);
    if (from >= v.size()) return f;

    // The crossing level is halfway between the extremes; a rising edge counts
    // once the signal has been below the lower band since the last one, so the
    // ripple of a band-limited square wave is not taken for edges.
    int lo = 32767, hi = -32768;
    for (size_t i = from; i < v.size(); i++) {
        lo = std::min(lo, int(v[i]));
        hi = std::max(hi, int(v[i]));
    }
    double mid = (lo + hi) / 2.0, band = (hi - lo) / 4.0;
    std::vector<double> edges;
    bool armed = false;
    for (size_t i = from + 1; i < v.size(); i++) {
        if (v[i] < mid - band) armed = true;
        if (armed && v[i - 1] < mid && v[i] >= mid) {
            // Where the line between the two samples meets the level.
            edges.push_back(double(i - 1) + (mid - v[i - 1]) / double(v[i] - v[i - 1]));
            armed = false;
        }
    }
    for (size_t i = onset + 1; i < v.size(); i++)
        f.largest_step = std::max(f.largest_step, std::abs(int(v[i]) - int(v[i - 1])));
    if (edges.size() < 3) return f;

    std::vector<double> lengths;
    for (size_t i = 1; i < edges.size(); i++) lengths.push_back(edges[i] - edges[i - 1]);
    std::vector<double> sorted = lengths;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    f.median_period = sorted[sorted.size() / 2];
    f.periods = lengths.size();
    for (double p : lengths) {
        double off = std::fabs(p - f.median_period);
        f.worst_deviation = std::max(f.worst_deviation, off);
        if (off > 1.5) f.periods_off++;
        if (p > 4 * f.median_period) {
            f.gaps++;
            f.longest_gap_ms = std::max(f.longest_gap_ms, p / rate * 1000);
        }
    }
    f.mean_hz = double(lengths.size()) / ((edges.back() - edges.front()) / rate);
    return f;
}

// The samples from `from` to `to` seconds of a recording at rate.
inline std::vector<int16_t> seconds_of(const std::vector<int16_t>& v, double rate, double from, double to)
{
    size_t first = std::min(v.size(), size_t(from * rate)), end = std::min(v.size(), size_t(to * rate));
    return std::vector<int16_t>(v.begin() + long(first), v.begin() + long(std::max(first, end)));
}

// The largest step between neighbouring samples from `from` to `to` seconds.
inline int largest_step_in(const std::vector<int16_t>& v, double rate, double from, double to)
{
    return measure_tone(seconds_of(v, rate, from, to), rate, 200, 0).largest_step;
}

// The loudest sample from `from` to `to` seconds.
inline int loudest_in(const std::vector<int16_t>& v, double rate, double from, double to)
{
    int loudest = 0;
    for (int16_t x : seconds_of(v, rate, from, to)) loudest = std::max(loudest, std::abs(int(x)));
    return loudest;
}

// A tone's own largest step, from two steady stretches around what is tested.
// A band-limited square's edges fall anywhere between two samples, so the steps
// of its own edges vary by a few parts in a thousand.
inline int own_largest_step(const std::vector<int16_t>& v, double rate, double before_from, double before_to,
                            double after_from, double after_to)
{
    return int(std::max(largest_step_in(v, rate, before_from, before_to), largest_step_in(v, rate, after_from, after_to)) *
               1.005);
}
