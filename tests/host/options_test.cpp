/*
 * Checks how the command line is parsed, how a cartridge image is loaded, and what the built
 * program prints and returns. The in-process tests call load_cart_file and parse_options directly,
 * then look at the device's resources or the Options they filled. The other tests start the binary
 * through run_program and compare its output and exit status. Tests that need files share the
 * CartFileTest fixture, which makes a folder before a test and removes it afterwards, so nothing
 * carries over to the next one.
 */
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include "host/options.h"
#include "tests/support/framework.h"

namespace fs = std::filesystem;

namespace {

// Gives a test the framework's own set-up plus a scratch folder. The base is set up first and torn
// down last, so the folder's life lies within the framework's.
class CartFileTest : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        // The process id keeps test processes that run side by side out of each other's files.
        // Tests within one process get the same name again, so they rely on TearDown having
        // emptied it.
        folder = fs::temp_directory_path() / ("vorne-cart-" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        fs::remove_all(folder);
        FrameworkTest::TearDown();
    }
    // Writes a file whose bytes tell which block they belong to, counted from 1, and returns its
    // path. A length of 0 still creates the file, just with nothing in it. The stream closes when
    // the function ends, so the caller can open the file at once.
    std::string file_of(const std::string& name, size_t length)
    {
        fs::path path = folder / name;
        std::ofstream out(path, std::ios::binary);
        // With blocks of 16384 bytes, bytes 0 to 16383 hold 1 and byte 16384 is the first to hold
        // 2.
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
    // A directory with an image's name: the path exists, so it has to be refused for another
    // reason than the missing file.
    fs::create_directories(folder / "folder.bin");
    const Case cases[] = {
        {(folder / "missing.bin").string(), "No such file"},
        {(folder / "folder.bin").string(), "not a file"},
        {file_of("empty.bin", 0), "empty"},
        {file_of("big.bin", 600 * 1024), "larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Fresh for each case, so a message left from the case before cannot satisfy the checks.
        std::string error;
        EXPECT_FALSE(load_cart_file(c.path, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        const uint8_t* data;
        size_t size;
        // 1000 is the id of an image's first block, so finding nothing there shows that a refused
        // image registered no part of itself. The two out values are not read here.
        EXPECT_FALSE(dev_resource_find(1000, &data, &size));
    }
}

TEST_F(CartFileTest, ImageBecomesConsecutiveBlocks)
{
    std::string error;
    ASSERT_TRUE(load_cart_file(file_of("small.bin", 100 * 1024), &error)) << error;
    const uint8_t* data;
    size_t size;
    // 102400 bytes are 6 × 16384 + 4096, so ids 1000 to 1005 hold full blocks and 1006 the short
    // rest, which is not padded to a full block.
    for (int id = 1000; id <= 1006; id++) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(dev_resource_find(id, &data, &size));
        EXPECT_EQ(size, id == 1006 ? 4096u : 16384u);   // 100 KiB = 6 blocks and 4 KiB
        // file_of numbers blocks from 1 and ids start at 1000, so block 1003 must begin with 4. A
        // block cut at a wrong offset or stored under a neighbour's id shows up here.
        EXPECT_EQ(data[0], id - 999);
    }
    // The short block is the last: no empty one follows it.
    EXPECT_FALSE(dev_resource_find(1007, &data, &size));
}

TEST(Options, UnknownOptionsAndMissingValuesAreErrors)
{
    struct Case {
        // Holds the program's name first, as argv does, so a parser that starts at index 1 sees
        // the options.
        std::vector<std::string> args;
        bool ok;
        std::string cart = "";   // the image the run plays when ok
    };
    const Case cases[] = {
        {{"vorne"}, true},
        {{"vorne", "--cart", "x.bin"}, true, "x.bin"},
        {{"vorne", "--help"}, true},
        // --version answers whatever else the line holds, as --help does.
        {{"vorne", "--version"}, true},
        {{"vorne", "--version", "--ticks", "3"}, true},
        {{"vorne", "--version", "--ticks"}, false},
        {{"vorne", "--cart"}, false},
        {{"vorne", "--bogus"}, false},
        // An image named alone is played as with --cart; only one of them at a time.
        {{"vorne", "game.bin"}, true, "game.bin"},
        {{"vorne", "--headless", "game.bin", "--ticks", "3"}, true, "game.bin"},
        {{"vorne", "a.bin", "b.bin"}, false},
        {{"vorne", "a.bin", "--cart", "b.bin"}, false},
        {{"vorne", "--cart", "b.bin", "a.bin"}, false},
        {{"vorne", "--cart", "a.bin", "--cart", "b.bin"}, false},
        {{"vorne", ""}, false},
        // An empty value would otherwise pass for an option not given at all.
        {{"vorne", "--cart", ""}, false},
        {{"vorne", "--headless", "--screenshot", ""}, false},
        {{"vorne", "--headless", "--record-audio", ""}, false},
        {{"vorne", "--headless", "--record-machine-audio"}, false},
        {{"vorne", "--headless", "--input", ""}, false},
        {{"vorne", "--headless", "--load-state", ""}, false},
        {{"vorne", "--headless", "--save-state"}, false},
        {{"vorne", "--load-state", "a.state"}, false},   // headless only
        {{"vorne", "--headless", "--load-state", "a.state", "--save-state", "b.state"}, true},
        {{"vorne", "--device-root", ""}, false},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv;
        // The pointers borrow the strings in c.args, which outlive the call. The cast is needed
        // because parse_options takes argv in main's form, without const.
        for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
        Options options;
        std::string error;
        EXPECT_EQ(parse_options(int(argv.size()), argv.data(), &options, &error), c.ok) << c.args.back();
        // A refusal must come with a message, and an accepted line must leave none.
        EXPECT_EQ(error.empty(), c.ok);
        // What a refused line leaves in the options is not part of the contract, so the path is
        // compared after success alone.
        if (c.ok) {
            EXPECT_EQ(options.cart_path, c.cart) << c.args.back();
        }
    }
}

TEST(Options, SmoothChoosesTheScheduleWithOrWithoutAWindow)
{
    for (bool headless : {false, true}) {
        std::vector<std::string> args = {"vorne", "--smooth"};
        // The headless round also gets a tick count, so the line is like a real run without a
        // window.
        if (headless) args.insert(args.end(), {"--headless", "--ticks", "8"});
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        Options options;
        std::string error;
        ASSERT_TRUE(parse_options(int(argv.size()), argv.data(), &options, &error)) << error;
        EXPECT_TRUE(options.smooth);
        EXPECT_EQ(options.headless, headless);
    }
    // Not parsed at all, so this checks the member's own initial value.
    Options plain;
    EXPECT_FALSE(plain.smooth);   // the handheld's schedule stays the default
    EXPECT_NE(std::string(options_usage()).find("--smooth"), std::string::npos);
}

struct ProgramResult {
    int status = -1;   // the exit status, -1 when it did not exit
    std::string output;
};

// Runs the built program through the shell and collects what it prints. The arguments are pasted
// into the command unchanged, so callers have to quote paths themselves. If the pipe cannot be
// opened, the result keeps status -1 and no output.
ProgramResult run_program(const std::string& arguments)
{
    ProgramResult result;
    // Error messages are merged into the one stream that popen reads, so the tests see them
    // whichever stream the program uses.
    std::string command = std::string(VORNE_BINARY) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), pipe)) result.output += buffer;
    // pclose waits for the command to end and returns a wait status, not an exit code: an exit
    // with 1 has to be unpacked by WEXITSTATUS, which holds a meaning only when WIFEXITED is true.
    int status = pclose(pipe);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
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
        // The image is named once with the option and once alone, since both ways must refuse it
        // alike.
        for (const char* how : {"--cart ", ""}) {
            // The single quotes keep the path one word for the shell.
            ProgramResult run = run_program(std::string("--headless ") + how + "'" + c.path + "'");
            // Above 0 rules out success as well as the -1 of a run that gave no exit status.
            EXPECT_GT(run.status, 0) << how;
            // Counting newlines catches a second message as well as a missing line end.
            EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
            EXPECT_NE(run.output.find(c.reason), std::string::npos) << run.output;
        }
    }
}

// Files the headless run reads or writes: a place it cannot write to is found
// before the run, not after it; a picture per tick that cannot be written
// fails the run like the single screenshot does.
TEST_F(CartFileTest, ProgramReportsFilesItCannotReadOrWriteWithOneLine)
{
    const std::string dir = folder.string();
    // A directory takes the name the second picture needs, so ticks 1 and 3 can write theirs and
    // tick 2 cannot.
    fs::create_directories(folder / "shot2.png");   // the second tick's picture cannot be made
    // Serves two cases: as a step within a path it gives "Not a directory", and as a state its 10
    // bytes are refused as damaged.
    file_of("plain", 10);
    struct Case {
        std::string arguments;
        int status;
        std::string line;
    } cases[] = {
        {"--input '" + dir + "/none.txt'", 1,
         "vorne: cannot read the input script " + dir + "/none.txt: No such file or directory"},
        {"--input '" + dir + "'", 1, "vorne: cannot read the input script " + dir + ": Is a directory"},
        {"--screenshot '" + dir + "/none/s.png'", 1,
         "vorne: cannot write the screenshot " + dir + "/none/s.png: No such file or directory"},
        {"--screenshot '" + dir + "'", 1, "vorne: cannot write the screenshot " + dir + ": Is a directory"},
        {"--screenshot '" + dir + "/plain/s%d.png'", 1,
         "vorne: cannot write the screenshot " + dir + "/plain/s%d.png: Not a directory"},
        {"--record-audio '" + dir + "/none/a.wav'", 1,
         "vorne: cannot write the recording " + dir + "/none/a.wav: No such file or directory"},
        {"--record-machine-audio '" + dir + "'", 1, "vorne: cannot write the machine recording " + dir + ": Is a directory"},
        {"--screenshot '" + dir + "/shot%d.png'", 1, "vorne: cannot write the screenshot " + dir + "/shot2.png"},
        {"--load-state '" + dir + "/none.state'", 1,
         "vorne: cannot read the state " + dir + "/none.state: No such file or directory"},
        {"--save-state '" + dir + "/none/s.state'", 1,
         "vorne: cannot write the state " + dir + "/none/s.state: No such file or directory"},
        {"--save-state '" + dir + "'", 1, "vorne: cannot write the state " + dir + ": Is a directory"},
        {"--load-state '" + dir + "'", 1, "vorne: cannot read the state " + dir + ": Is a directory"},
        {"--load-state '" + dir + "/plain'", 1, "vorne: " + dir + "/plain: the state file is damaged"},
        {"--screenshot '" + dir + "/s%s.png'", 1,
         "vorne: the screenshot name " + dir + "/s%s.png may hold one %d (or %05d) and no other '%'"},
        {"--screenshot '" + dir + "/s%d%d.png'", 1,
         "vorne: the screenshot name " + dir + "/s%d%d.png may hold one %d (or %05d) and no other '%'"},
        {"--screenshot '" + dir + "/s%03d.png'", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Three ticks make pictures 1 to 3 when the name holds a number, which the checks after
        // the loop rely on.
        ProgramResult run = run_program("--headless --ticks 3 " + c.arguments);
        EXPECT_EQ(run.status, c.status);
        // The whole output is compared, so an extra line fails as much as a wrong one. An empty
        // line in the table means the run must print nothing.
        EXPECT_EQ(run.output, c.line.empty() ? "" : c.line + "\n");
    }
    // Left by the last case: %03d pads tick 3 to three digits.
    EXPECT_TRUE(fs::exists(folder / "s003.png"));
    EXPECT_TRUE(fs::exists(folder / "shot1.png"));   // the pictures after a failed one are still taken
    EXPECT_TRUE(fs::exists(folder / "shot3.png"));
}

}  // namespace
