// State files: the header that tells a state of this program, this format and
// this cartridge from anything else, and the compressed fields behind it.
//
// Layout (docs/state-format.md): magic, format version, SHA-256 of the image,
// payload length, CRC-32 of everything before the CRC and of the compressed
// payload, then the payload as one zlib stream. Numbers are little-endian.
#include "host/state_file.h"
#include <nettle/sha2.h>
#include <unistd.h>
#include <zlib.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include "machine/globals.h"
#include "machine/state.h"

namespace {

constexpr uint8_t state_magic[8] = {'V', 'O', 'R', 'N', 'E', 'S', 'A', 'V'};
constexpr size_t version_at = 8, digest_at = 12, length_at = 44, crc_at = 48;
// Far above any machine's payload: a length beyond it is damage, not a big state.
constexpr uint32_t longest_payload = 4u << 20;

void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

uint32_t get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t file_crc(const uint8_t* file, size_t size)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, file, uInt(crc_at));
    crc = crc32_z(crc, file + state_header_bytes, size - state_header_bytes);
    return uint32_t(crc);
}

// The image is hashed once: it is read-only while the machine runs. The digest
// is kept with the image's place, size and a quick 64-bit fingerprint of its
// words (a tenth of the hash's work, and of a CRC's), so that another image
// loaded into the same place later is noticed.
struct ImageDigest {
    const void* image = nullptr;
    int32_t size = -1;
    uint64_t fingerprint = 0;
    uint8_t digest[32] = {};
};
ImageDigest cached;

uint64_t fingerprint_of(const uint8_t* bytes, size_t size)
{
    uint64_t h = 0xCBF29CE484222325ull ^ size;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        h = (h ^ word) * 0x100000001B3ull;
    }
    for (; i < size; i++) h = (h ^ bytes[i]) * 0x100000001B3ull;
    return h;
}

}

const char* state_load_message(StateLoad result)
{
    switch (result) {
    case StateLoad::loaded: return "state loaded";
    case StateLoad::damaged: return "the state file is damaged";
    case StateLoad::other_cartridge: return "this state belongs to another cartridge";
    case StateLoad::newer_version: return "this state was made by a newer version of Vorne";
    case StateLoad::unreadable: return "the state file cannot be read";
    }
    return "the state file is damaged";
}

void cart_image_sha256(uint8_t digest[32])
{
    const Globals* g = globals;
    const auto* image = reinterpret_cast<const uint8_t*>(g->cpu.cart_rom);
    int32_t size = image ? g->cart_size : 0;
    uint64_t fingerprint = image ? fingerprint_of(image, size_t(size)) : 0;
    if (cached.image != image || cached.size != size || cached.fingerprint != fingerprint) {
        // The machine holds the image with each byte pair swapped; the file's order is hashed.
        std::vector<uint8_t> bytes(image, image + size);
        swap_byte_pairs(bytes.data(), size);
        sha256_ctx context;
        sha256_init(&context);
        sha256_update(&context, bytes.size(), bytes.data());
        sha256_digest(&context, SHA256_DIGEST_SIZE, cached.digest);
        cached.image = image;
        cached.size = size;
        cached.fingerprint = fingerprint;
    }
    std::memcpy(digest, cached.digest, 32);
}

void state_encode(std::vector<uint8_t>* file)
{
    std::vector<uint8_t> payload;
    state_write(&payload);
    uLongf packed = compressBound(uLong(payload.size()));
    // Compressed into a buffer that is not cleared first: it is mostly left unused.
    auto buffer = std::make_unique_for_overwrite<uint8_t[]>(packed);
    // The one failure compress2 could report here is a short buffer, and the bound rules it out.
    (void)compress2(buffer.get(), &packed, payload.data(), uLong(payload.size()), Z_BEST_SPEED);
    file->resize(state_header_bytes);
    file->insert(file->end(), buffer.get(), buffer.get() + packed);
    uint8_t* h = file->data();
    std::memcpy(h, state_magic, sizeof(state_magic));
    put32(h + version_at, state_format_version);
    cart_image_sha256(h + digest_at);
    put32(h + length_at, uint32_t(payload.size()));
    put32(h + crc_at, file_crc(h, file->size()));
}

StateLoad state_decode(const uint8_t* file, size_t size)
{
    if (size < state_header_bytes || std::memcmp(file, state_magic, sizeof(state_magic)) != 0) return StateLoad::damaged;
    if (get32(file + crc_at) != file_crc(file, size)) return StateLoad::damaged;
    uint32_t version = get32(file + version_at);
    if (version > state_format_version) return StateLoad::newer_version;
    if (version != state_format_version) return StateLoad::damaged;
    uint8_t digest[32];
    cart_image_sha256(digest);
    if (std::memcmp(digest, file + digest_at, 32) != 0) return StateLoad::other_cartridge;
    uint32_t length = get32(file + length_at);
    if (length > longest_payload) return StateLoad::damaged;
    std::vector<uint8_t> payload(length);
    uLongf got = length;
    uLong packed = uLong(size - state_header_bytes);
    int result = uncompress2(payload.data(), &got, file + state_header_bytes, &packed);
    if (result != Z_OK || got != length || packed != size - state_header_bytes) return StateLoad::damaged;
    return state_read(payload.data(), payload.size()) ? StateLoad::loaded : StateLoad::damaged;
}

bool state_save_file(const std::string& path, std::string* error)
{
    std::vector<uint8_t> bytes;
    state_encode(&bytes);
    std::string temporary = path + ".tmp" + std::to_string(getpid());
    errno = 0;
    FILE* f = std::fopen(temporary.c_str(), "wb");
    bool ok = f != nullptr;
    if (f) {
        ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        ok = std::fflush(f) == 0 && ok;
        ok = fsync(fileno(f)) == 0 && ok;
        ok = std::fclose(f) == 0 && ok;
    }
    if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        int reason = errno ? errno : EIO;
        std::remove(temporary.c_str());
        *error = "cannot write the state " + path + ": " + std::strerror(reason);
    }
    return ok;
}

StateLoad state_load_file(const std::string& path, std::string* error)
{
    errno = 0;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = "cannot read the state " + path + ": " + std::strerror(errno ? errno : EIO);
        return StateLoad::unreadable;
    }
    std::vector<uint8_t> bytes;
    errno = 0;
    uint8_t chunk[65536];
    size_t got;
    // A state is well under a megabyte; reading stops past what any could be.
    while ((got = std::fread(chunk, 1, sizeof(chunk), f)) > 0 && bytes.size() <= longest_payload)
        bytes.insert(bytes.end(), chunk, chunk + got);
    int reason = std::ferror(f) ? (errno ? errno : EIO) : 0;
    std::fclose(f);
    if (reason) {
        *error = "cannot read the state " + path + ": " + std::strerror(reason);
        return StateLoad::unreadable;
    }
    StateLoad result = state_decode(bytes.data(), bytes.size());
    if (result != StateLoad::loaded) *error = path + ": " + state_load_message(result);
    return result;
}

namespace {

struct RunFiles {
    std::string load_path, save_path;
    bool saved = false;
    bool ok = true;
};
RunFiles run;

bool machine_started()
{
    const Globals* g = globals;
    return g && g->cpu.cart_rom && g->cpu.m68kRam && g->Vram && g->z80Ram && g->cpu_tables.table_built;
}

void report(const std::string& line)
{
    std::fprintf(stderr, "vorne: %s\n", line.c_str());
    run.ok = false;
}

}

void state_run_files(const std::string& load_path, const std::string& save_path)
{
    run = RunFiles{load_path, save_path};
}

void state_run_begin()
{
    if (run.load_path.empty() || !machine_started()) return;
    std::string error;
    if (state_load_file(run.load_path, &error) != StateLoad::loaded) report(error);
}

void state_run_end()
{
    if (run.save_path.empty() || run.saved) return;
    run.saved = true;
    if (!machine_started()) {
        report("no state saved to " + run.save_path + ": the game did not start");
        return;
    }
    std::string error;
    if (!state_save_file(run.save_path, &error)) report(error);
}

bool state_run_ok()
{
    return run.ok;
}
