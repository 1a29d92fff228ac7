/*
 * Checks the WAV writer against the bytes it leaves on disk, decoded here by hand, so an error
 * shared by writer and reader cannot cancel out. The file is then read back through wav_read. The
 * same path is reopened for an empty recording, and a second test covers opens that must fail.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>
#include "host/wav_file.h"

namespace {

// A file that cannot be opened gives an empty vector, which the callers' size assertions catch
// before any byte is indexed.
std::vector<uint8_t> read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Indexing is unchecked, so at + 3 must lie inside b. Bytes 22 56 00 00 give 0x5622, which is
// 22050.
uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

uint16_t le16(const std::vector<uint8_t>& b, size_t at)
{
    return uint16_t(b[at] | b[at + 1] << 8);
}

TEST(WavFile, Writes16BitMonoPcm)
{
    std::filesystem::path path = std::filesystem::temp_directory_path() / "vorne_wav_file_test.wav";
    std::vector<int16_t> samples(5000);
    // The size_t arithmetic wraps for small i, and the cast keeps the low 16 bits: i = 0 gives
    // -30000, i = 4999 gives 23891.
    for (size_t i = 0; i < samples.size(); i++) samples[i] = int16_t(i * 37 - 30000);
    samples[1] = -32768;
    samples[2] = 32767;
    WavFile wav;
    ASSERT_TRUE(wav_open(&wav, path.c_str(), 22050, 1, 16));
    wav_write(&wav, samples.data(), 2 * 3000);   // in two pieces, as a recording arrives
    wav_write(&wav, samples.data() + 3000, 2 * (samples.size() - 3000));
    ASSERT_TRUE(wav_close(&wav));
    std::vector<uint8_t> b = read_file(path);
    ASSERT_EQ(b.size(), 44 + 2 * samples.size());
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 10044 - 8 = 10036.
    EXPECT_EQ(le32(b, 4), 36 + 2 * samples.size());
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(b, 16), 16u);
    EXPECT_EQ(le16(b, 20), 1);        // PCM
    EXPECT_EQ(le16(b, 22), 1);        // mono
    EXPECT_EQ(le32(b, 24), 22050u);
    EXPECT_EQ(le32(b, 28), 44100u);   // bytes per second
    EXPECT_EQ(le16(b, 32), 2);
    EXPECT_EQ(le16(b, 34), 16);
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(le32(b, 40), 2 * samples.size());
    for (size_t i = 0; i < samples.size(); i++) ASSERT_EQ(int16_t(le16(b, 44 + 2 * i)), samples[i]) << i;
    WavData back;
    ASSERT_TRUE(wav_read(path.c_str(), &back));
    EXPECT_EQ(back.rate, 22050u);
    EXPECT_EQ(back.channels, 1);
    EXPECT_EQ(back.bits, 16);
    // The count is in bytes: 10000 for 5000 samples.
    EXPECT_EQ(back.samples.size(), 2 * samples.size());

    // An empty recording is a valid file too, and a rewrite replaces the old one.
    ASSERT_TRUE(wav_open(&wav, path.c_str(), 8000, 1, 16));
    ASSERT_TRUE(wav_close(&wav));
    b = read_file(path);
    ASSERT_EQ(b.size(), 44u);
    EXPECT_EQ(le32(b, 40), 0u);
    EXPECT_EQ(le32(b, 24), 8000u);
    std::filesystem::remove(path);
}

TEST(WavFile, RefusesWhatItCannotWrite)
{
    WavFile wav;
    EXPECT_FALSE(wav_open(&wav, "/nonexistent-folder/x.wav", 22050, 1, 16));
    EXPECT_FALSE(wav_close(&wav));
    EXPECT_FALSE(wav_open(&wav, nullptr, 22050, 1, 16));
}

}   // namespace
