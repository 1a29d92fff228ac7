#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include "host/options.h"
#include "tests/support/framework.h"

namespace fs = std::filesystem;

namespace {

class CartFileTest : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        folder = fs::temp_directory_path() / ("vorne-cart-" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        fs::remove_all(folder);
        FrameworkTest::TearDown();
    }
    std::string file_of(const std::string& name, size_t length)
    {
        fs::path path = folder / name;
        std::ofstream out(path, std::ios::binary);
        for (size_t i = 0; i < length; i++) out.put(char(i / cart_block_size + 1));
        return path.string();
    }
    fs::path folder;
};

TEST_F(CartFileTest, BadImagesAreRefusedWithTheirReason)
{
    struct Case {
        std::string path;
        const char* reason;
    };
    fs::create_directories(folder / "folder.bin");
    const Case cases[] = {
        {(folder / "missing.bin").string(), "No such file"},
        {(folder / "folder.bin").string(), "not a file"},
        {file_of("empty.bin", 0), "empty"},
        {file_of("big.bin", 600 * 1024), "larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_FALSE(load_cart_file(c.path, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        const uint8_t* data;
        size_t size;
        EXPECT_FALSE(dev_resource_find(1000, &data, &size));
    }
}

TEST_F(CartFileTest, ImageBecomesConsecutiveBlocks)
{
    std::string error;
    ASSERT_TRUE(load_cart_file(file_of("small.bin", 100 * 1024), &error)) << error;
    const uint8_t* data;
    size_t size;
    for (int id = 1000; id <= 1006; id++) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(dev_resource_find(id, &data, &size));
        EXPECT_EQ(size, id == 1006 ? 4096u : 16384u);   // 100 KiB = 6 blocks and 4 KiB
        EXPECT_EQ(data[0], id - 999);
    }
    EXPECT_FALSE(dev_resource_find(1007, &data, &size));
}

TEST(Options, UnknownOptionsAndMissingValuesAreErrors)
{
    struct Case {
        std::vector<std::string> args;
        bool ok;
    };
    const Case cases[] = {
        {{"vorne"}, true},
        {{"vorne", "--cart", "x.bin"}, true},
        {{"vorne", "--help"}, true},
        {{"vorne", "--cart"}, false},
        {{"vorne", "--bogus"}, false},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv;
        for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
        Options options;
        std::string error;
        EXPECT_EQ(parse_options(int(argv.size()), argv.data(), &options, &error), c.ok) << c.args.back();
        EXPECT_EQ(error.empty(), c.ok);
    }
}

// The program itself stops before anything starts, with one line and a failure status.
TEST_F(CartFileTest, ProgramRefusesABadCartridgeWithOneLine)
{
    fs::create_directories(folder / "folder.bin");
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {(folder / "missing.bin").string(), "No such file"},
        {(folder / "folder.bin").string(), "not a file"},
        {file_of("empty.bin", 0), "is empty"},
        {file_of("big.bin", 600 * 1024), "larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string command = std::string(VORNE_BINARY) + " --headless --cart '" + c.path + "' 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[256];
        while (std::fgets(buffer, sizeof(buffer), pipe)) output += buffer;
        int status = pclose(pipe);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_NE(WEXITSTATUS(status), 0);
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
        EXPECT_NE(output.find(c.reason), std::string::npos) << output;
    }
}

}  // namespace
