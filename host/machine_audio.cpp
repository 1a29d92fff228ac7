// The machine's own sound, taken where the chips put it into the rings.
#include "host/machine_audio.h"
#include <algorithm>
#include <vector>
#include "host/wav_file.h"
#include "sound/sound.h"

namespace {

// The chips catch up at their own register writes, so within a frame one runs
// ahead of the other by up to a frame; both end every frame on the same count.
// What one has made and the other not yet waits here, and is mixed as soon as
// both have it.
constexpr size_t pending_most = 4096;

struct MachineRecording {
    WavFile wav;
    bool started = false;
    bool open = false;
    std::string path;
    std::vector<int16_t> fm_left, fm_right, psg, mixed;
};

MachineRecording rec;

void write_mixed(size_t n)
{
    rec.mixed.resize(n);
    for (size_t i = 0; i < n; i++) rec.mixed[i] = sound_mix(rec.psg[i], rec.fm_left[i], rec.fm_right[i]);
    wav_write(&rec.wav, rec.mixed.data(), n * 2);
    rec.fm_left.erase(rec.fm_left.begin(), rec.fm_left.begin() + long(n));
    rec.fm_right.erase(rec.fm_right.begin(), rec.fm_right.begin() + long(n));
    rec.psg.erase(rec.psg.begin(), rec.psg.begin() + long(n));
}

// Whatever one chip holds beyond the other's goes out against the other's
// silence: at the end, or if one ever ran more than pending_most ahead.
void write_lead()
{
    size_t n = std::max(rec.psg.size(), rec.fm_left.size());
    rec.psg.resize(n, 0);
    rec.fm_left.resize(n, 0);
    rec.fm_right.resize(n, 0);
    write_mixed(n);
}

void take(SoundChip chip, const int16_t* left, const int16_t* right, int32_t n)
{
    if (!rec.open || n <= 0) return;
    size_t held = chip == SoundChip::fm ? rec.fm_left.size() : rec.psg.size();
    if (held + size_t(n) > pending_most) write_lead();
    if (chip == SoundChip::fm) {
        rec.fm_left.insert(rec.fm_left.end(), left, left + n);
        rec.fm_right.insert(rec.fm_right.end(), right, right + n);
    } else {
        rec.psg.insert(rec.psg.end(), left, left + n);
    }
    size_t both = std::min(rec.fm_left.size(), rec.psg.size());
    if (both > 0) write_mixed(both);
}

}  // namespace

void machine_audio_start(const std::string& path)
{
    rec.started = true;
    rec.path = path;
    // The room is taken now, so that a run short of memory later does not ask for more here.
    for (std::vector<int16_t>* v : {&rec.fm_left, &rec.fm_right, &rec.psg, &rec.mixed}) {
        v->clear();
        v->reserve(2 * pending_most);
    }
    rec.open = wav_open(&rec.wav, path.c_str(), machine_audio_rate, 1, 16);
    if (rec.open) sound_set_tap(take);
}

bool machine_audio_finish(std::string* error)
{
    if (!rec.started) return true;
    rec.started = false;
    sound_set_tap(nullptr);
    bool written = rec.open;
    if (rec.open) {
        write_lead();
        rec.open = false;
        written = wav_close(&rec.wav);
    }
    if (!written) {
        *error = "cannot write the machine recording " + rec.path;
        return false;
    }
    return true;
}
