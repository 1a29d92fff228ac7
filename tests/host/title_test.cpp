// The window's title from the cartridge header's names.
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include "host/app.h"
#include "host/device/device.h"
#include "host/events.h"
#include "host/title.h"

namespace fs = std::filesystem;

namespace {

// A header block with the two names, each padded with spaces to its 48 bytes
// unless it is longer (then it runs on, as a careless header's would).
std::vector<uint8_t> header(const std::string& domestic, const std::string& overseas)
{
    std::vector<uint8_t> image(0x200, ' ');
    std::memcpy(image.data() + header_domestic_name, domestic.data(), std::min<size_t>(domestic.size(), 48));
    std::memcpy(image.data() + header_overseas_name, overseas.data(), std::min<size_t>(overseas.size(), 48));
    return image;
}

TEST(CartridgeTitle, NamesFromTheHeader)
{
    struct Case {
        const char* what;
        std::string domestic, overseas;
        std::string title;
    };
    const Case cases[] = {
        {"normal", "TOVA STARFALL", "TOVA STARFALL", "VORNE - TOVA STARFALL"},
        {"overseas wins", "HOSHI FURU", "STAR FALL", "VORNE - STAR FALL"},
        {"spaces folded and trimmed", "", "   SKY    HIGH  2  ", "VORNE - SKY HIGH 2"},
        {"all spaces overseas: domestic", "HOSHI", std::string(48, ' '), "VORNE - HOSHI"},
        {"empty overseas: domestic", "HOSHI", std::string(48, '\0'), "VORNE - HOSHI"},
        {"no letter overseas: domestic", "HOSHI", "1234 - !!", "VORNE - HOSHI"},
        {"both all spaces", std::string(48, ' '), std::string(48, ' '), "VORNE"},
        {"both empty", std::string(48, '\0'), std::string(48, '\0'), "VORNE"},
        // Bytes above 0x7E and control codes are no ASCII letters; they part words.
        {"non-ASCII dropped", "", "CAF\xC9\x01" "BAR\x7F\xFF", "VORNE - CAF BAR"},
        {"non-ASCII only: domestic", "\x82\xA0\x82\xA2 HOSHI", "\xE3\x81\x82\xE3\x81\x84", "VORNE - HOSHI"},
        {"non-ASCII only in both", "\x82\xA0\x82\xA2", "\xE3\x81\x82\t\n", "VORNE"},
        // Only the name's own 48 bytes count, not the serial that follows.
        {"48 bytes at most", "", std::string(47, 'A') + "BC", "VORNE - " + std::string(47, 'A') + "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> image = header(c.domestic, c.overseas);
        image[0x180] = 'G';
        EXPECT_EQ(cartridge_title(image.data(), image.size(), 0), c.title);
        // The machine's copy has the bytes of each word swapped.
        std::vector<uint8_t> swapped = image;
        for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
        EXPECT_EQ(cartridge_title(swapped.data(), swapped.size(), 1), c.title);
    }
}

TEST(CartridgeTitle, AShortImageOrNoneIsJustTheProgram)
{
    std::vector<uint8_t> image = header("HOSHI", "STAR");
    EXPECT_EQ(cartridge_title(image.data(), 0x150, 0), "VORNE - HOSHI");   // ends before the overseas name
    EXPECT_EQ(cartridge_title(image.data(), 0x100, 0), "VORNE");
    EXPECT_EQ(cartridge_title(nullptr, 0, 0), "VORNE");
}

std::string caption_at_first_tick;

// The running program puts the title of the image it plays on its window, and
// keeps the window's own title, which the single-instance search looks for.
TEST(CartridgeTitle, TheRunningWindowShowsIt)
{
    fs::path root = fs::temp_directory_path() / ("vorne-title-" + std::to_string(getpid()));
    dev_set_registry_root(root.string());
    dev_windows_clear();
    dev_queue_clear();
    dev_timers_clear();
    dev_messages_clear();
    dev_resources_clear();
    std::vector<uint8_t> block = header("HOSHI", "  STAR   FALL ");
    dev_resource_set(1000, block.data(), block.size());
    caption_at_first_tick.clear();
    set_event_observer([](const AppEvent* e) {
        if (e->type != event_tick || !caption_at_first_tick.empty()) return;
        DevWindow window = app->host_display->window;
        caption_at_first_tick = dev_window_caption(window);
        EXPECT_EQ(dev_find_window("APPL", "VORNE"), window);
    });
    DevHeadlessConfig config;
    config.ticks = 2;
    std::string error;
    ASSERT_TRUE(dev_headless_start(config, &error));
    app_main(nullptr, dev_show_normal);
    ASSERT_TRUE(dev_headless_finish(&error)) << error;
    set_event_observer(nullptr);
    dev_resources_clear();
    dev_set_registry_root("");
    fs::remove_all(root);
    EXPECT_EQ(caption_at_first_tick, "VORNE - STAR FALL");
}

}  // namespace
