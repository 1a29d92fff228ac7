#pragma once
// Runs the real program headless on the embedded game, for the cart tests.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>
#include "host/picture.h"
#include "host/wav_file.h"

inline const std::string tests_dir = VORNE_CART_TESTS;

struct Picture {
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    const uint8_t* at(int x, int y) const { return &rgb[size_t(y * width + x) * 3]; }
};

// Named after the process as well: test runs of other build trees may share the
// temporary folder, and two programs writing one recording interleave them.
inline std::string temp_path(const std::string& name)
{
    return ::testing::TempDir() + "vorne_cart_" + std::to_string(getpid()) + "_" + name;
}

// Runs the program headless; true when it exited 0.
inline bool run_vorne(const std::string& arguments)
{
    std::string command = std::string("\"") + VORNE_EXE + "\" --headless " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

inline bool read_picture(const std::string& path, Picture* p)
{
    return picture_read_rgb(path.c_str(), &p->rgb, &p->width, &p->height);
}

// Screenshot of the script at a tick: the picture the program last presented.
inline Picture play_until(long ticks, const std::string& script, const std::string& name)
{
    Picture p;
    std::string shot = temp_path(name + ".png");
    std::remove(shot.c_str());
    EXPECT_TRUE(run_vorne("--ticks " + std::to_string(ticks) + " --input \"" + script + "\" --screenshot \"" +
                          shot + "\""));
    EXPECT_TRUE(read_picture(shot, &p)) << shot;
    return p;
}


// The handheld's script turned into the smooth schedule's: tick T is frame 4T,
// and a tap (press, release one tick later) holds the key for four frames.
inline std::string smooth_script(const std::string& text)
{
    std::istringstream lines(text);
    std::string line, out;
    while (std::getline(lines, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        long tick;
        std::string verb, rest;
        if (!(words >> tick >> verb)) continue;
        std::getline(words, rest);
        if (verb == "tap") {
            out += std::to_string(tick * 4) + " press" + rest + "\n";
            out += std::to_string(tick * 4 + 4) + " release" + rest + "\n";
        } else {
            out += std::to_string(tick * 4) + " " + verb + rest + "\n";
        }
    }
    return out;
}

// The smooth script of a handheld script file, written to a temporary file; its path.
inline std::string smooth_script_file(const std::string& handheld_path, const std::string& name)
{
    std::ifstream in(handheld_path);
    std::stringstream handheld;
    handheld << in.rdbuf();
    std::string path = temp_path(name);
    std::ofstream(path) << smooth_script(handheld.str());
    return path;
}

// A whole file's bytes; empty when it cannot be read.
inline std::string file_bytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// 16-bit samples stored low byte first, as a WAV file and SDL's disk device keep them.
inline std::vector<int16_t> le16_samples(const void* bytes, size_t size)
{
    const auto* b = static_cast<const uint8_t*>(bytes);
    std::vector<int16_t> v(size / 2);
    for (size_t i = 0; i < v.size(); i++) v[i] = int16_t(b[2 * i] | b[2 * i + 1] << 8);
    return v;
}

// The samples of a 16-bit mono recording; empty when it cannot be read or is
// of another form.
inline std::vector<int16_t> wav_samples(const std::string& path)
{
    WavData data;
    if (!wav_read(path.c_str(), &data) || data.bits != 16 || data.channels != 1) return {};
    return le16_samples(data.samples.data(), data.samples.size());
}
