// Save slots through the program's own command line: F5 to F8 in the input
// script, the slot files under $XDG_DATA_HOME/vorne/states, and the machine
// compared, through its state file, with --save-state and --load-state.
#include <dirent.h>
#include <sys/stat.h>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <iterator>
#include "tests/cart/cart_run.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> folder_names(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Each test has a data folder of its own, named by $XDG_DATA_HOME for the runs.
class CartSlots : public ::testing::Test {
protected:
    void SetUp() override
    {
        data_home = temp_path("data_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::system(("rm -rf \"" + data_home + "\"").c_str());
        mkdir(data_home.c_str(), 0700);
        setenv("XDG_DATA_HOME", data_home.c_str(), 1);
        states = data_home + "/vorne/states";
    }
    void TearDown() override
    {
        unsetenv("XDG_DATA_HOME");
        std::system(("rm -rf \"" + data_home + "\"").c_str());
    }
    // Runs a script; the machine after the last tick as a state file. What
    // the program says on standard error goes to errors.txt.
    Bytes run(long ticks, const std::string& script, const std::string& more = "")
    {
        std::string input = data_home + "/input.txt", state = data_home + "/end.state";
        std::ofstream(input) << script;
        std::remove(state.c_str());
        std::string command = std::string("\"") + VORNE_EXE + "\" --headless --ticks " + std::to_string(ticks) +
                              " --input \"" + input + "\" --save-state \"" + state + "\" " + more + " >/dev/null 2>\"" +
                              data_home + "/errors.txt\"";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        Bytes bytes = file_bytes(state);
        std::remove(state.c_str());
        return bytes;
    }
    // The slot's file name: the first eight bytes of the image's SHA-256, as
    // the state file's header holds it (bytes 12 on), in hex, and the slot.
    std::string slot_name(const Bytes& state, int slot)
    {
        std::string name;
        char hex[3];
        for (int i = 12; i < 20; i++) {
            std::snprintf(hex, sizeof(hex), "%02x", state[size_t(i)]);
            name += hex;
        }
        return name + "-" + std::to_string(slot) + ".state";
    }
    std::string data_home, states;
};

const std::string some_play = "20 tap space\n24 press down\n34 release down\n34 press right\n64 release right\n";

// F5 between ticks 100 and 101 keeps the machine of tick 100, whole, in slot 0's
// file; nothing else is left in the folder (the temporary file was renamed).
TEST_F(CartSlots, F5SavesTheMachineOfThatTickInTheCurrentSlot)
{
    Bytes straight = run(100, some_play);
    run(110, some_play + "100 press f5\n101 release f5\n");
    ASSERT_GT(straight.size(), 52u);
    std::string name = slot_name(straight, 0);
    EXPECT_EQ(folder_names(states), std::vector<std::string>{name});
    EXPECT_TRUE(file_bytes(states + "/" + name) == straight);
}

// F8 puts the slot's machine in place of the running one: ten ticks of another
// game, then F8, then fifty ticks, end as fifty ticks from --load-state.
TEST_F(CartSlots, F8LoadsTheCurrentSlotInPlaceOfTheRunningGame)
{
    Bytes saved = run(110, some_play + "100 press f5\n101 release f5\n");
    std::string slot_file = states + "/" + slot_name(saved, 0);
    ASSERT_FALSE(file_bytes(slot_file).empty());
    Bytes loaded = run(60, "2 tap space\n5 press left\n10 press f8\n11 release f8\n");
    Bytes from_file = run(50, "0 press left\n", "--load-state \"" + slot_file + "\"");
    ASSERT_GT(loaded.size(), 52u);
    EXPECT_TRUE(loaded == from_file);
}

// F6 and F7 step through the slots 0 to 9, round at both ends; F5 saves to the
// one they reached.
TEST_F(CartSlots, F6AndF7ChooseTheSlotRoundFrom9To0)
{
    struct Case {
        const char* keys;   // one key a tick from tick 1
        int slot;
    };
    const Case cases[] = {
        {"f7 f7", 2},
        {"f6", 9},
        {"f6 f6 f7", 9},
        {"f7 f7 f7 f7 f7 f7 f7 f7 f7 f7 f7", 1},
    };
    for (const Case& c : cases) {
        std::system(("rm -rf \"" + states + "\"").c_str());
        std::string script;
        int tick = 1;
        std::istringstream keys(c.keys);
        for (std::string key; keys >> key; tick += 2) script += std::to_string(tick) + " tap " + key + "\n";
        script += std::to_string(tick) + " tap f5\n";
        Bytes end = run(tick + 2, script);
        ASSERT_GT(end.size(), 52u);
        EXPECT_EQ(folder_names(states), std::vector<std::string>{slot_name(end, c.slot)}) << c.keys;
    }
}

// A load that cannot be made leaves the game exactly as it was: an empty slot,
// and a slot whose file is damaged (said on standard error as well).
TEST_F(CartSlots, AFailedLoadLeavesTheGameAsItWas)
{
    Bytes straight = run(40, some_play);
    ASSERT_GT(straight.size(), 52u);
    Bytes empty = run(40, some_play + "30 tap f8\n");
    EXPECT_TRUE(empty == straight) << "loading an empty slot changed the game";

    mkdir((data_home + "/vorne").c_str(), 0700);
    mkdir(states.c_str(), 0700);
    std::string slot_file = states + "/" + slot_name(straight, 0);
    Bytes damaged = straight;
    damaged[damaged.size() / 2] ^= 0x10;
    std::ofstream(slot_file, std::ios::binary).write(reinterpret_cast<const char*>(damaged.data()), damaged.size());
    Bytes refused = run(40, some_play + "30 tap f8\n");
    EXPECT_TRUE(refused == straight) << "a damaged slot changed the game";
    std::ifstream in(data_home + "/errors.txt");
    std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find(slot_file + ": the state file is damaged"), std::string::npos) << said;
}

}
