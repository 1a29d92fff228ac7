#pragma once
// Runs the real program headless on the embedded game, for the cart tests.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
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

