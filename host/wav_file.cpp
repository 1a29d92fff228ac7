/*
 * Streams PCM samples into a WAV file and reads one back into memory. wav_open writes a 44-byte
 * header that claims no samples, wav_write appends data and counts its bytes, and wav_close seeks
 * back to rewrite the header with the final count. A failed write is remembered in the WavFile and
 * only shows in wav_close's result.
 */
#include <cstring>
#include "host/wav_file.h"

static void put16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

static void put32(uint8_t* p, uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

static uint32_t get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
static uint32_t get32(const uint8_t* p) { return get16(p) | get16(p + 2) << 16; }

static void make_header(uint8_t header[44], uint32_t rate, int channels, int bits, uint32_t data_bytes)
{
    // Bytes per frame across the channels: 16-bit stereo gives 2 * 16 / 8 = 4, so a rate of 44100
    // makes 176400 bytes per second.
    uint32_t align = uint32_t(channels * bits / 8);
    std::memcpy(header, "RIFF", 4);
    // The RIFF length leaves out its own tag and length field: 44 - 8 = 36 header bytes, then the
    // data.
    put32(header + 4, 36 + data_bytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, 16);
    put16(header + 20, 1);
    put16(header + 22, uint32_t(channels));
    put32(header + 24, rate);
    put32(header + 28, rate * align);
    put16(header + 32, align);
    put16(header + 34, uint32_t(bits));
    std::memcpy(header + 36, "data", 4);
    put32(header + 40, data_bytes);
}

bool wav_open(WavFile* wav, const char* path, uint32_t rate, int channels, int bits)
{
    *wav = WavFile{nullptr, rate, channels, bits, 0, false};
    if (!path || (bits != 8 && bits != 16) || channels < 1 || channels > 2) return false;
    wav->file = std::fopen(path, "wb");
    if (!wav->file) return false;
    uint8_t header[44];
    make_header(header, rate, channels, bits, 0);
    wav->failed = std::fwrite(header, 1, 44, wav->file) != 44;
    return true;
}

void wav_write(WavFile* wav, const void* data, size_t bytes)
{
    if (!wav->file || bytes == 0) return;
    if (std::fwrite(data, 1, bytes, wav->file) != bytes) wav->failed = true;
    wav->data_bytes += uint32_t(bytes);
}

bool wav_close(WavFile* wav)
{
    if (!wav->file) return false;
    uint8_t header[44];
    make_header(header, wav->rate, wav->channels, wav->bits, wav->data_bytes);
    if (std::fseek(wav->file, 0, SEEK_SET) != 0 || std::fwrite(header, 1, 44, wav->file) != 44) wav->failed = true;
    // fclose stands first in the condition so the file is closed even after an earlier failure,
    // and an error while flushing counts too.
    bool ok = std::fclose(wav->file) == 0 && !wav->failed;
    wav->file = nullptr;
    return ok;
}

bool wav_read(const char* path, WavData* out)
{
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return false;
    bool have_format = false;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size = get32(&bytes[at + 4]);
        size_t body = at + 8;
        if (body + size > bytes.size()) return false;
        // The bit depth is read at body + 14, hence the minimum of 16 bytes; format 1 is plain
        // PCM.
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16) {
            if (get16(&bytes[body]) != 1) return false;
            out->channels = int(get16(&bytes[body + 2]));
            out->rate = get32(&bytes[body + 4]);
            out->bits = int(get16(&bytes[body + 14]));
            have_format = true;
        } else if (std::memcmp(&bytes[at], "data", 4) == 0 && have_format) {
            out->samples.assign(bytes.begin() + long(body), bytes.begin() + long(body + size));
            return true;
        }
        // Chunks are padded to an even length: one at 12 with size 5 has its body at 20, and the
        // next starts at 26.
        at = body + size + (size & 1);
    }
    return false;
}
