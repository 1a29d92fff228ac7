// Slots, the state files they are kept in, and the rewind history: what lets a
// player stop in the middle of a game and take back a mistake.
#include "host/save_slots.h"
#include <sys/stat.h>
#include <zlib.h>
#include <cerrno>
#include <cstdio>
#include <algorithm>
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
    std::vector<uint8_t> packed;   // a key: its payload in raw deflate; else its difference from the state kept before
    uint32_t unpacked = 0;         // the bytes it inflates to
    uint32_t pad = 0;              // the pad of the step that followed
    bool key = false;
    bool kept = true;              // false: no state of its own, the steps from the one before are played again
};

struct History {
    std::deque<Entry> entries;
    int frames = 0;                 // frames per step
    int steps_per_state = 1;        // a state kept every this many steps
    size_t capacity = 0;            // steps in thirty seconds
    size_t bytes = 0;
    int since_key = 0;              // states kept since the newest key
    int since_state = 0;            // steps pushed since the newest state kept
    std::vector<uint8_t> base;      // the newest state kept, which the next difference is taken from
    std::vector<uint8_t> payload, work, scratch, fields;
    std::vector<StatePiece> pieces; // the state being kept, where it lies
    bool starved = false;           // memory ran out once: no history from then on
};
History history;

size_t entry_cost(const Entry& e)
{
    return e.packed.capacity() + sizeof(Entry);
}

// Raw deflate streams, kept from entry to entry: the history lives in memory
// only, so the streams' checksums and set-up on every step would buy nothing.
// A small hash table: only the keys are packed, and the table is cleared for
// each.
constexpr int deflate_memory_level = 4;
struct Streams {
    z_stream deflater{}, inflater{};
    bool deflating = false, inflating = false;
};
Streams streams;

void pack(const std::vector<uint8_t>& data, std::vector<uint8_t>* out)
{
    z_stream& z = streams.deflater;
    if (!streams.deflating) {
        streams.deflating =
            deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, deflate_memory_level, Z_DEFAULT_STRATEGY) == Z_OK;
    } else {
        deflateReset(&z);
    }
    if (!streams.deflating) {
        out->clear();   // an entry that cannot be unpacked: the rewind stops there
        return;
    }
    // Packed into room kept from entry to entry, then copied out at its own
    // size: no new room to clear and no second copy to shrink it.
    std::vector<uint8_t>& room = history.scratch;
    size_t bound = deflateBound(&z, uLong(data.size()));
    if (room.size() < bound) room.resize(bound);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = room.data();
    z.avail_out = uInt(room.size());
    // The bound leaves room for the whole stream, so one call finishes it.
    (void)deflate(&z, Z_FINISH);
    out->assign(room.data(), room.data() + z.total_out);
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

// A difference from the state kept before, of the 8-byte words that changed:
// the runs of 64-byte blocks with any change, each as its first block and its
// count (four bytes each, low byte first), then for each block a byte with a
// bit per changed word (the first word in the lowest bit) and those words
// XORed with the earlier ones; last, the few bytes past the last whole word,
// XORed the same way. Between two states most of the machine (the memories
// above all) stays as it was: the difference is small enough to keep as it is.
constexpr size_t diff_block_words = 8;

void put_u32(std::vector<uint8_t>* out, size_t at, size_t v)
{
    for (size_t i = 0; i < 4; i++) (*out)[at + i] = uint8_t(v >> (8 * i));
}

uint32_t get_u32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

uint64_t word_at(const uint8_t* p, size_t word)
{
    uint64_t v;
    std::memcpy(&v, p + word * 8, 8);
    return v;
}

// The state being kept, read where its pieces lie (the machine's memories
// above all): only the few stretches that straddle two pieces are gathered.
struct PieceReader {
    const std::vector<StatePiece>& pieces;
    size_t index = 0, start = 0;    // the piece last read from, and its offset in the payload
    uint8_t gathered[512];

    // length bytes at from, valid until the next call; at most 512 bytes.
    const uint8_t* at(size_t from, size_t length)
    {
        while (from < start) start -= pieces[--index].size;
        while (from >= start + pieces[index].size) start += pieces[index++].size;
        if (from + length <= start + pieces[index].size) return pieces[index].data + (from - start);
        size_t done = 0;
        for (size_t i = index, s = start; done < length; s += pieces[i++].size) {
            size_t skip = from + done - s, take = std::min(pieces[i].size - skip, length - done);
            std::memcpy(gathered + done, pieces[i].data + skip, take);
            done += take;
        }
        return gathered;
    }
};

// The changed words of a block as bits; most blocks are unchanged, and that
// is told by one pass over them.
unsigned changed_words(const uint8_t* now, const uint8_t* before, size_t words)
{
    uint64_t any = 0;
    for (size_t w = 0; w < words; w++) any |= word_at(now, w) ^ word_at(before, w);
    if (any == 0) return 0;
    unsigned mask = 0;
    for (size_t w = 0; w < words; w++)
        if (word_at(now, w) != word_at(before, w)) mask |= 1u << w;
    return mask;
}

// The difference of the state in pieces (size bytes) from the one kept before.
void difference(PieceReader& now, size_t n, const std::vector<uint8_t>& before, std::vector<uint8_t>* out)
{
    out->clear();
    const uint8_t* b = before.data();
    size_t words = n / 8, blocks = (words + diff_block_words - 1) / diff_block_words;
    constexpr size_t block_bytes = diff_block_words * 8;
    constexpr size_t chunk_blocks = 8;   // told apart in one comparison, the memories' quiet stretches
    size_t head = 0, first = 0;
    bool in_run = false;
    auto end_run = [&](size_t block) {
        if (!in_run) return;
        put_u32(out, head, first);
        put_u32(out, head + 4, block - first);
        in_run = false;
    };
    for (size_t block = 0; block < blocks;) {
        size_t from = block * block_bytes, span = chunk_blocks * block_bytes;
        if (block % chunk_blocks == 0 && from + span <= words * 8 && std::memcmp(now.at(from, span), b + from, span) == 0) {
            end_run(block);
            block += chunk_blocks;
            continue;
        }
        size_t count = std::min(diff_block_words, words - block * diff_block_words);
        const uint8_t* a = now.at(from, count * 8);
        unsigned mask = changed_words(a, b + from, count);
        if (mask == 0) {
            end_run(block++);
            continue;
        }
        if (!in_run) {
            head = out->size();
            first = block;
            in_run = true;
            out->resize(head + 8);
        }
        out->push_back(uint8_t(mask));
        for (size_t i = 0; i < count; i++) {
            if (!(mask >> i & 1)) continue;
            uint64_t x = word_at(a, i) ^ word_at(b + from, i);
            size_t at = out->size();
            out->resize(at + 8);
            std::memcpy(out->data() + at, &x, 8);
        }
        block++;
    }
    end_run(blocks);
    for (size_t i = words * 8; i < n; i++) out->push_back(uint8_t(now.at(i, 1)[0] ^ b[i]));
}

// Undoes difference on a copy of the earlier state; false on runs that do not fit it.
bool apply_difference(const std::vector<uint8_t>& runs, std::vector<uint8_t>* payload)
{
    size_t n = payload->size(), words = n / 8, tail = n - words * 8;
    if (runs.size() < tail) return false;
    size_t end = runs.size() - tail, at = 0;
    uint8_t* p = payload->data();
    while (at < end) {
        if (end - at < 8) return false;
        size_t first = get_u32(&runs[at]), count = get_u32(&runs[at + 4]);
        at += 8;
        if (count == 0 || first * diff_block_words >= words) return false;
        for (size_t block = first; block < first + count; block++) {
            if (at >= end) return false;
            unsigned mask = runs[at++];
            for (size_t i = 0; i < diff_block_words; i++) {
                if (!(mask >> i & 1)) continue;
                size_t w = block * diff_block_words + i;
                if (w >= words || end - at < 8) return false;
                uint64_t x = word_at(runs.data() + at, 0) ^ word_at(p, w);
                std::memcpy(p + w * 8, &x, 8);
                at += 8;
            }
        }
    }
    for (size_t i = 0; i < tail; i++) p[words * 8 + i] ^= runs[end + i];
    return true;
}

// The oldest key and the entries that lean on it go together, once the rest
// still spans the thirty seconds (or the memory would run over).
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

// The payload of a kept entry: its key, and the differences after it up to the entry.
bool payload_of(size_t index, std::vector<uint8_t>* out)
{
    auto& e = history.entries;
    size_t k = index;
    while (k > 0 && !e[k].key) k--;
    if (!e[k].key || !unpack(e[k].packed, out, e[k].unpacked)) return false;
    for (size_t i = k + 1; i <= index; i++)
        if (e[i].kept && !apply_difference(e[i].packed, out)) return false;
    return true;
}

// The counts that the next push goes by, from the entries as they are now.
void recount()
{
    auto& e = history.entries;
    history.since_key = history.since_state = 0;
    size_t i = e.size();
    for (; i > 0 && !e[i - 1].kept; i--) history.since_state++;
    for (; i > 0 && !e[i - 1].key; i--)
        if (e[i - 1].kept) history.since_key++;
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
    history.since_state = 0;
    history.base.clear();
}

static void push(int frames)
{
    // Steps of another length (a schedule chosen anew) start a history of their own.
    if (history.frames != frames) {
        rewind_clear();
        history.frames = frames;
        history.steps_per_state = frames > 0 && frames < rewind_frames_per_state ? rewind_frames_per_state / frames : 1;
        history.capacity = rewind_steps_for(frames);
    }
    Entry e;
    if (!history.entries.empty() && history.since_state + 1 < history.steps_per_state) {
        // Short steps keep a state only now and then: going back to one of
        // the others plays the steps from the state before it again.
        e.kept = false;
        history.since_state++;
    } else {
        // The state is read where it lies, not copied out first: a difference
        // compares the machine's memories with the state before as they are,
        // and brings that state up to date in the words that changed.
        state_pieces(&history.fields, &history.pieces);
        size_t size = 0;
        for (const StatePiece& piece : history.pieces) size += piece.size;
        history.since_state = 0;
        std::vector<uint8_t>& base = history.base;
        if (base.size() != size || history.since_key + 1 >= rewind_key_every || history.entries.empty()) {
            e.key = true;
            history.since_key = 0;
            base.resize(size);
            size_t at = 0;
            for (const StatePiece& piece : history.pieces) {
                std::memcpy(base.data() + at, piece.data, piece.size);
                at += piece.size;
            }
            e.unpacked = uint32_t(size);
            pack(base, &e.packed);
        } else {
            PieceReader now{history.pieces, 0, 0, {}};
            difference(now, size, base, &history.work);
            (void)apply_difference(history.work, &base);   // made just now from base: it fits
            history.since_key++;
            e.unpacked = uint32_t(history.work.size());
            e.packed.assign(history.work.begin(), history.work.end());
        }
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

bool rewind_back(uint32_t* pad, void (*replay)(uint32_t pad))
{
    auto& e = history.entries;
    if (e.size() < 2) return false;
    size_t target = e.size() - 2, from = target;
    while (from > 0 && !e[from].kept) from--;
    std::vector<uint8_t>& p = history.payload;
    try {
        if (!payload_of(from, &p) || !state_read(p.data(), p.size())) return false;
    } catch (const std::bad_alloc&) {
        starve();
        return false;
    }
    for (size_t i = from; i < target; i++) replay(e[i].pad);
    history.bytes -= entry_cost(e.back());
    e.pop_back();
    *pad = e.back().pad;
    recount();
    // The state just put back is the newest one kept now: the next difference leans on it.
    history.base = p;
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
