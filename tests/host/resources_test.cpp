/*
 * Checks how a numbered resource block is found, sized, loaded and freed. The fixture points the
 * device root and the process's working folder at a temporary tree; put() lays data files in it,
 * and load() takes a block through resource_size, load_resource_block and free_resource and
 * reports what came back. A block set as a program resource is preferred, then the working folder,
 * then the places under the device root. Competing copies differ in their first byte, so a result
 * tells which one was used. The working folder belongs to the whole process, so it is restored
 * before the tree is deleted.
 */
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include "host/resources.h"
#include "tests/support/framework.h"

namespace fs = std::filesystem;

namespace {

// A device root and a working folder of our own, so the data-file places can be
// filled one by one.
class ResourcesTest : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        base = fs::temp_directory_path() / ("vorne-res-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base);
        fs::create_directories(base / "root");
        fs::create_directories(base / "work");
        old_cwd = fs::current_path();
        fs::current_path(base / "work");
        dev_set_root((base / "root").string());
    }

    void TearDown() override
    {
        fs::current_path(old_cwd);
        fs::remove_all(base);
        FrameworkTest::TearDown();
    }

    // Writes a file at a device path ("./..." or "/...") holding length bytes of value.
    void put(const std::string& device_path, size_t length, uint8_t value)
    {
        // "/Common/x" goes to base/root/Common/x and "./x" to base/work/./x. The leading slash is
        // cut because joining an absolute path would drop base.
        fs::path host = device_path[0] == '/' ? base / "root" / device_path.substr(1) : base / "work" / device_path;
        fs::create_directories(host.parent_path());
        std::ofstream out(host, std::ios::binary);
        std::string bytes(length, char(value));
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }

    // Loads block n and returns (size reported, first byte, bytes in the buffer).
    struct Loaded {
        uint16_t size;
        int first;
        uint16_t length;
    };
    Loaded load(uint16_t n)
    {
        // -1 is no byte value, so it can stand for a load that gave no buffer.
        Loaded result{resource_size(n), -1, 0};
        uint8_t* buffer = load_resource_block(n, &result.length);
        if (buffer) result.first = buffer[0];
        free_resource(buffer);
        return result;
    }

    fs::path base, old_cwd;
};

TEST_F(ResourcesTest, ProgramResourceWinsOverTheWorkingFolderFile)
{
    const uint8_t block[16] = {0x42};
    dev_resource_set(1000, block, sizeof(block));
    // The file name carries the block number as four hex digits: 1000 is 03e8.
    put("./xxxx03e8.bin", 32, 0x11);
    Loaded got = load(1000);
    EXPECT_EQ(got.size, 16);
    EXPECT_EQ(got.first, 0x42);
    EXPECT_EQ(got.length, 16);
}

TEST_F(ResourcesTest, WithoutThePlatformRecordOnlyFilesCount)
{
    const uint8_t block[16] = {0x42};
    dev_resource_set(1000, block, sizeof(block));
    put("./xxxx03e8.bin", 32, 0x11);
    app->host_display = nullptr;
    Loaded got = load(1000);
    EXPECT_EQ(got.size, 32);
    EXPECT_EQ(got.first, 0x11);
}

TEST_F(ResourcesTest, PlacesAreSearchedInOrder)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, uint8_t>> files;   // each 10 bytes
        int expected_first;
    };
    const Case cases[] = {
        {"working folder first", {{"./xxxx03e9.bin", 1}, {"/Common/xxxx03e9.bin", 2}}, 1},
        {"common", {{"/Common/xxxx03e9.bin", 2}, {"/SD Card/Common/xxxx03e9.bin", 3}}, 2},
        {"sd card only when common cannot open", {{"/SD Card/Common/xxxx03e9.bin", 3}}, 3},
        {"program folder", {{"/Program/TOVA/xxxx03e9.bin", 4}, {"/SD Card/Program/TOVA/xxxx03e9.bin", 5}}, 4},
        {"sd card program folder", {{"/SD Card/Program/TOVA/xxxx03e9.bin", 5}}, 5},
        {"nothing anywhere", {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // put() adds files and removes none, so a copy left by the case before could win the
        // search in this one.
        fs::remove_all(base / "root");
        fs::remove_all(base / "work" / "xxxx03e9.bin");
        for (const auto& [path, value] : c.files) put(path, 10, value);
        Loaded got = load(1001);
        EXPECT_EQ(got.first, c.expected_first);
        EXPECT_EQ(got.size, c.expected_first < 0 ? 0 : 10);
    }
}

TEST_F(ResourcesTest, EmptyFileIsSkippedForTheNextPlace)
{
    put("./xxxx03e8.bin", 0, 0);
    put("/Common/xxxx03e8.bin", 20, 0x22);
    Loaded got = load(1000);
    EXPECT_EQ(got.size, 20);
    EXPECT_EQ(got.first, 0x22);
}

TEST_F(ResourcesTest, EmptyCommonFileDoesNotFallBackToItsSdCardSibling)
{
    // The sibling is used only when the first place cannot be opened at all.
    put("/Common/xxxx03e8.bin", 0, 0);
    put("/SD Card/Common/xxxx03e8.bin", 20, 0x33);
    // The empty file did open, so the copy holding 0x33 is not reached and the load gives no
    // buffer.
    EXPECT_EQ(load(1000).first, -1);
}

TEST_F(ResourcesTest, SizesAreSixteenBitAndLargeBlocksReportZero)
{
    put("./xxxx03e8.bin", 70000, 0x44);
    Loaded got = load(1000);
    EXPECT_EQ(got.size, 0);          // over 64000
    EXPECT_EQ(got.length, 4464);     // 70000 modulo 65536
    EXPECT_EQ(got.first, 0x44);
    // The heap was asked for the cut length, not for 70000, so the buffer has room for 4464 bytes
    // only.
    EXPECT_EQ(dev_heap_last_request(), 4464u);

    put("./xxxx03e9.bin", 64000, 0x55);
    EXPECT_EQ(load(1001).size, 64000);
    put("./xxxx03ea.bin", 64001, 0x55);
    // 64000 is the largest size reported as it is; one byte more already gives 0.
    EXPECT_EQ(load(1002).size, 0);
}

TEST_F(ResourcesTest, FoldersAndEscapingPathsAreNotData)
{
    fs::create_directories(base / "work" / "xxxx03e8.bin");
    put("/Common/xxxx03e8.bin", 12, 0x66);
    EXPECT_EQ(load(1000).first, 0x66);   // the folder in place 1 counts as missing
    EXPECT_EQ(dev_fopen("/../outside.bin", "rb"), nullptr);
    EXPECT_EQ(dev_host_path("/Common/../../x"), "");
    // Two dots inside a name are no step upward, so this path is kept and placed under the root.
    EXPECT_EQ(dev_host_path("/Common/a..b"), (base / "root").string() + "/Common/a..b");
}

TEST_F(ResourcesTest, FreeResourceIgnoresNull)
{
    free_resource(nullptr);
    EXPECT_EQ(app->mem_count, 0);
}

}  // namespace
