// The cartridge built from cart/: its header, its vectors, its music bank, and
// its way into the program as resources 1000 to 1031.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include "cart/embedded.h"
#include "host/device/device.h"
#include "host/options.h"

namespace {

struct Image {
    const uint8_t* data = nullptr;
    size_t size = 0;
    uint32_t long_at(size_t a) const
    {
        return uint32_t(data[a]) << 24 | uint32_t(data[a + 1]) << 16 | uint32_t(data[a + 2]) << 8 | data[a + 3];
    }
    uint16_t z80_word(size_t a) const { return uint16_t(data[a] | data[a + 1] << 8); }
};

Image image()
{
    Image i;
    EXPECT_TRUE(embedded_cart_image(&i.data, &i.size));
    return i;
}

constexpr uint32_t code_start = 0x200, music_bank = 0x40000;

TEST(CartImage, IsOneFullCartridge)
{
    Image i = image();
    ASSERT_NE(i.data, nullptr);
    EXPECT_EQ(i.size, 0x80000u);
}

TEST(CartImage, ResetAndInterruptVectorsPointIntoTheCode)
{
    Image i = image();
    uint32_t sp = i.long_at(0), pc = i.long_at(4);
    EXPECT_GE(sp, 0xFF0000u); // the stack lives in work RAM
    EXPECT_LE(sp, 0x1000000u);
    EXPECT_EQ(pc, code_start); // start-up code right after the header
    struct Vector {
        const char* name;
        uint32_t offset;
    };
    const Vector used[] = {{"vector 15", 0x3C}, {"level 4", 0x70}, {"level 6", 0x78}};
    for (const Vector& v : used) {
        uint32_t target = i.long_at(v.offset);
        EXPECT_GE(target, code_start) << v.name;
        EXPECT_LT(target, music_bank) << v.name;
        EXPECT_EQ(target & 1, 0u) << v.name;
    }
    // the horizontal and vertical interrupts have handlers of their own
    EXPECT_NE(i.long_at(0x70), i.long_at(0x78));
    EXPECT_NE(i.long_at(0x70), i.long_at(0x3C));
    EXPECT_NE(i.long_at(0x78), i.long_at(0x3C));
}

TEST(CartImage, HeaderCarriesOurTitleAndARegion)
{
    Image i = image();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(i.data) + 0x120, 13), "TOVA STARFALL");
    uint8_t region = i.data[0x1F0];
    EXPECT_TRUE(region >= 'A' && region <= 'Z') << int(region);
}

TEST(CartImage, CarriesTheSoundDriverAndItsMusicBank)
{
    Image i = image();
    // the driver's first instructions: DI, IM 1, LD SP,0x1E00
    const uint8_t driver_start[] = {0xF3, 0xED, 0x56, 0x31, 0x00, 0x1E};
    const uint8_t* end = i.data + music_bank;
    EXPECT_NE(std::search(i.data, end, std::begin(driver_start), std::end(driver_start)), end);
    // the bank header: three songs, the effect table and three patches, all
    // addresses inside the window at 0x8000..0xFFFF
    for (int k = 0; k < 7; k++) {
        uint16_t address = i.z80_word(music_bank + 2 * k);
        EXPECT_GE(address, 0x8000) << k;
        EXPECT_LT(address, 0x8000 + 0x1000) << k;
    }
    // the title song opens with the lead alone on A4 (note 57) for 24 frames
    uint16_t song = i.z80_word(music_bank + 0);
    uint16_t lead = i.z80_word(music_bank + (song - 0x8000));
    EXPECT_EQ(i.data[music_bank + (lead - 0x8000)], 57);
    EXPECT_EQ(i.data[music_bank + (lead - 0x8000) + 1], 24);
}

TEST(CartImage, BecomesResourcesOneThousandToOneThousandThirtyOne)
{
    Image i = image();
    dev_resources_clear();
    register_embedded_cart();
    for (int k = 0; k < 32; k++) {
        const uint8_t* block = nullptr;
        size_t length = 0;
        ASSERT_TRUE(dev_resource_find(1000 + k, &block, &length)) << k;
        EXPECT_EQ(length, 0x4000u) << k;
        EXPECT_EQ(std::memcmp(block, i.data + k * 0x4000, 0x4000), 0) << k;
    }
    const uint8_t* block;
    size_t length;
    EXPECT_FALSE(dev_resource_find(1032, &block, &length));
    dev_resources_clear();
}

} // namespace
