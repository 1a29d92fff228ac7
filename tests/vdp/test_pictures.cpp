// The surface's pictures: 8-bit pixels through the game's palette, to PNG and back.
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>
#include <unistd.h>
#include "host/picture.h"

static std::string temp_path(const char* name)
{
    // The process in the name keeps concurrent runs of other build trees apart.
    return std::string(::testing::TempDir()) + std::to_string(getpid()) + "_" + name;
}

TEST(SurfacePictures, EveryPixelValueSurvivesTheRoundTrip)
{
    // 16 x 16 pixels holding every byte, stored with a pitch wider than the row.
    const int pitch = 20;
    std::vector<uint8_t> pixels(size_t(pitch) * 16, 0x77);
    for (int i = 0; i < 256; i++) pixels[size_t(i / 16) * pitch + size_t(i % 16)] = static_cast<uint8_t>(i);
    std::string path = temp_path("vorne_round_trip.png");
    ASSERT_TRUE(picture_write(path.c_str(), pixels.data(), 16, 16, pitch));
    std::vector<uint8_t> back(256, 0);
    ASSERT_TRUE(picture_read(path.c_str(), back.data(), 16, 16));
    for (int i = 0; i < 256; i++) EXPECT_EQ(back[size_t(i)], i);
    std::remove(path.c_str());
}

TEST(SurfacePictures, ReadRefusesWrongSizeMissingFileAndForeignColours)
{
    std::vector<uint8_t> pixels(8 * 4, 0xE0);
    std::string path = temp_path("vorne_size.png");
    ASSERT_TRUE(picture_write(path.c_str(), pixels.data(), 8, 4, 8));
    std::vector<uint8_t> back(64, 0);
    EXPECT_FALSE(picture_read(path.c_str(), back.data(), 4, 8));
    EXPECT_TRUE(picture_read(path.c_str(), back.data(), 8, 4));
    EXPECT_EQ(back[0], 0xE0);
    std::remove(path.c_str());
    EXPECT_FALSE(picture_read(path.c_str(), back.data(), 8, 4));

    // An RGB picture whose grey (128, 128, 128) is not one of the palette's colours.
    std::vector<uint16_t> grey(4, static_cast<uint16_t>((16 << 11) | (32 << 5) | 16));
    std::string rgb_path = temp_path("vorne_grey.png");
    ASSERT_TRUE(picture_write_rgb565(rgb_path.c_str(), grey.data(), 2, 2));
    EXPECT_FALSE(picture_read(rgb_path.c_str(), back.data(), 2, 2));
    std::remove(rgb_path.c_str());
}

TEST(SurfacePictures, WriteRefusesBadArguments)
{
    uint8_t pixel = 0;
    std::string path = temp_path("vorne_bad.png");
    EXPECT_FALSE(picture_write(path.c_str(), &pixel, 0, 1, 1));
    EXPECT_FALSE(picture_write(path.c_str(), &pixel, 2, 1, 1));   // pitch below the width
    EXPECT_FALSE(picture_write(nullptr, &pixel, 1, 1, 1));
    EXPECT_FALSE(picture_write("/nonexistent-folder/x.png", &pixel, 1, 1, 1));
}
