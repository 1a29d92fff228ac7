// Slots, the state files they are kept in, and the rewind history: what lets a
// player stop in the middle of a game and take back a mistake.
#include "host/save_slots.h"
#include <sys/stat.h>
#include <zlib.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <new>
#include <vector>
#include "host/device/device.h"
#include "host/state_file.h"
#include "machine/state.h"

namespace {

int current_slot = 0;

bool make_folder(const std::string& folder, std::string* why)
{
    // Every missing folder on the way is made, as mkdir -p would.
    for (size_t at = 1; at <= folder.size(); at++) {
        if (at != folder.size() && folder[at] != '/') continue;
        std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            *why = std::strerror(errno);
            return false;
        }
    }
    struct stat info;
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *why = std::strerror(ENOTDIR);
        return false;
    }
    return true;
}

}

int slot_current()
{
    return current_slot;
}

void slot_choose(int step)
{
    current_slot = ((current_slot + step) % slot_count + slot_count) % slot_count;
}

void slot_set(int slot)
{
    if (slot >= 0 && slot < slot_count) current_slot = slot;
}

std::string slot_folder()
{
    return dev_default_root() + "/states";
}

std::string slot_path(int slot)
{
    uint8_t digest[32];
    cart_image_sha256(digest);
    char name[32];
    std::snprintf(name, sizeof(name), "%02x%02x%02x%02x%02x%02x%02x%02x-%d.state", digest[0], digest[1], digest[2],
                  digest[3], digest[4], digest[5], digest[6], digest[7], slot);
    return slot_folder() + "/" + name;
}

std::string slot_save()
{
    int slot = current_slot;
    std::string why, error;
    if (!make_folder(slot_folder(), &why)) {
        std::fprintf(stderr, "vorne: cannot make the folder %s: %s\n", slot_folder().c_str(), why.c_str());
        return "Slot " + std::to_string(slot) + " not saved: " + why;
    }
    // The state goes to a temporary file in the same folder, renamed over the
    // old one: a save cut short leaves the slot as it was.
    if (!state_save_file(slot_path(slot), &error)) {
        std::fprintf(stderr, "vorne: %s\n", error.c_str());
        size_t reason = error.rfind(": ");
        return "Slot " + std::to_string(slot) + " not saved" + (reason == std::string::npos ? "" : error.substr(reason));
    }
    return "Saved to slot " + std::to_string(slot);
}

std::string slot_load()
{
    int slot = current_slot;
    std::string path = slot_path(slot), error;
    struct stat info;
    if (stat(path.c_str(), &info) != 0 && errno == ENOENT) return "Slot " + std::to_string(slot) + " is empty";
    StateLoad result = state_load_file(path, &error);
    if (result == StateLoad::loaded) return "Loaded slot " + std::to_string(slot);
    std::fprintf(stderr, "vorne: %s\n", error.c_str());
    return "Slot " + std::to_string(slot) + ": " + state_load_message(result);
}

// ---- Rewind history --------------------------------------------------------------------

namespace {

struct Entry {
    std::vector<uint8_t> packed;   // raw deflate: the payload, or its XOR with the key before it
    uint32_t pad = 0;              // the pad of the step that followed
    bool key = false;
};

struct History {
    std::deque<Entry> entries;
    int frames = 0;                 // frames per step
    size_t capacity = 0;            // steps in thirty seconds
    size_t bytes = 0;
    int since_key = 0;              // entries pushed since the newest key
    std::vector<uint8_t> key;       // the newest key's payload, for the differences
    std::vector<uint8_t> payload, work;
    bool starved = false;           // memory ran out once: no history from then on
};
History history;

size_t entry_cost(const Entry& e)
{
    return e.packed.capacity() + sizeof(Entry);
}

// Raw deflate streams, kept from entry to entry: the history lives in memory
// only, so the streams' checksums and set-up on every step would buy nothing.
struct Streams {
    z_stream deflater{}, inflater{};
    bool deflating = false, inflating = false;
};
Streams streams;

void pack(const std::vector<uint8_t>& data, std::vector<uint8_t>* out)
{
    z_stream& z = streams.deflater;
    if (!streams.deflating) streams.deflating = deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    else deflateReset(&z);
    if (!streams.deflating) {
        out->clear();   // an entry that cannot be unpacked: the rewind stops there
        return;
    }
    out->resize(deflateBound(&z, uLong(data.size())));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out->data();
    z.avail_out = uInt(out->size());
    // The bound leaves room for the whole stream, so one call finishes it.
    (void)deflate(&z, Z_FINISH);
    out->resize(z.total_out);
    out->shrink_to_fit();
}

bool unpack(const std::vector<uint8_t>& packed, std::vector<uint8_t>* out, size_t size)
{
    z_stream& z = streams.inflater;
    if (!streams.inflating) streams.inflating = inflateInit2(&z, -15) == Z_OK;
    else inflateReset(&z);
    if (!streams.inflating) return false;
    out->resize(size);
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = uInt(packed.size());
    z.next_out = out->data();
    z.avail_out = uInt(size);
    return inflate(&z, Z_FINISH) == Z_STREAM_END && z.total_out == size;
}

// out = a XOR b, eight bytes at a time.
void exclusive_or(uint8_t* out, const uint8_t* a, const uint8_t* b, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        x ^= y;
        std::memcpy(out + i, &x, 8);
    }
    for (; i < n; i++) out[i] = uint8_t(a[i] ^ b[i]);
}

// The oldest key and the differences that lean on it go together, once the
// rest still spans the thirty seconds (or the memory would run over).
void drop_oldest()
{
    for (;;) {
        auto& e = history.entries;
        size_t group = 1;
        while (group < e.size() && !e[group].key) group++;
        if (group >= e.size()) return;   // the newest group stays whole
        bool too_long = e.size() - group >= history.capacity;
        bool too_big = history.bytes > rewind_memory_limit;
        if (!too_long && !too_big) return;
        for (size_t i = 0; i < group; i++) {
            history.bytes -= entry_cost(e.front());
            e.pop_front();
        }
    }
}

// The payload of entry index: its key, and its difference when it is not one.
bool payload_of(size_t index, std::vector<uint8_t>* out)
{
    auto& e = history.entries;
    size_t k = index;
    while (k > 0 && !e[k].key) k--;
    size_t size = history.key.size();
    if (!e[k].key || !unpack(e[k].packed, out, size)) return false;
    if (k == index) return true;
    if (!unpack(e[index].packed, &history.work, size)) return false;
    exclusive_or(out->data(), out->data(), history.work.data(), size);
    return true;
}

}

size_t rewind_steps_for(int frames)
{
    return size_t(rewind_seconds * 60.0 / (frames > 0 ? frames : 1) + 0.5);
}

void rewind_clear()
{
    history.entries.clear();
    history.bytes = 0;
    history.since_key = 0;
    history.key.clear();
}

static void push(int frames)
{
    // Steps of another length (a schedule chosen anew) start a history of their own.
    if (history.frames != frames) {
        rewind_clear();
        history.frames = frames;
        history.capacity = rewind_steps_for(frames);
    }
    std::vector<uint8_t>& p = history.payload;
    state_write(&p);
    Entry e;
    if (history.key.size() != p.size() || history.since_key + 1 >= rewind_key_every || history.entries.empty()) {
        e.key = true;
        history.key = p;
        history.since_key = 0;
        pack(p, &e.packed);
    } else {
        // Between two steps most of the machine (the memories above all) stays
        // as it was, so the difference is mostly zeros and packs small.
        history.work.resize(p.size());
        exclusive_or(history.work.data(), p.data(), history.key.data(), p.size());
        history.since_key++;
        pack(history.work, &e.packed);
    }
    history.bytes += entry_cost(e);
    history.entries.push_back(std::move(e));
    drop_oldest();
}

// The history is a help, not the game: when memory runs out for it, it is
// given up (and its memory with it) and the game plays on without one.
static void starve()
{
    rewind_clear();
    history = History{};
    history.starved = true;
    if (streams.deflating) deflateEnd(&streams.deflater);
    if (streams.inflating) inflateEnd(&streams.inflater);
    streams = Streams{};
}

void rewind_push(int frames)
{
    if (history.starved) return;
    try {
        push(frames);
    } catch (const std::bad_alloc&) {
        starve();
    }
}

bool rewind_starved()
{
    return history.starved;
}

void rewind_note_pad(uint32_t pad)
{
    if (!history.entries.empty()) history.entries.back().pad = pad;
}

bool rewind_back(uint32_t* pad)
{
    auto& e = history.entries;
    if (e.size() < 2) return false;
    std::vector<uint8_t>& p = history.payload;
    try {
        if (!payload_of(e.size() - 2, &p) || !state_read(p.data(), p.size())) return false;
    } catch (const std::bad_alloc&) {
        starve();
        return false;
    }
    bool key_gone = e.back().key;
    history.bytes -= entry_cost(e.back());
    e.pop_back();
    *pad = e.back().pad;
    size_t k = e.size() - 1;
    while (k > 0 && !e[k].key) k--;
    history.since_key = int(e.size() - 1 - k);
    // With the newest key gone, later differences lean on the one still kept.
    if (key_gone && !unpack(e[k].packed, &history.key, p.size())) rewind_clear();
    return true;
}

size_t rewind_entries()
{
    return history.entries.size();
}

size_t rewind_capacity()
{
    return history.capacity;
}

size_t rewind_bytes()
{
    return history.bytes;
}
