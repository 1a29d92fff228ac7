// No half-written preferences: a child saves two blocks in turn, over and over,
// and is killed (SIGKILL) at a random moment; the block loaded afterwards is
// always one of the two, never a mixture, a short value or nothing.
#include <signal.h>
#include <random>
#include "host/prefs.h"
#include "tests/reliability/unprivileged.h"
#include "tests/support/framework.h"

namespace fs = std::filesystem;

namespace {

constexpr uint8_t old_block[8] = {0x01, 0x02, 0x03, 0x04, 0x01, 0x06, 0x07, 0x08};
constexpr uint8_t new_block[8] = {0xF1, 0xF2, 0xF3, 0xF4, 0x01, 0xF6, 0xF7, 0xF8};

class PreferencesUnderKill : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        std::memset(&machine, 0, sizeof(machine));
        globals = &machine;
        // Flushing each save is part of what is tested, so the folder is on disk.
        dev_set_registry_root((scratch.path / "registry").string());
    }

    void TearDown() override
    {
        dev_set_registry_root("");
        FrameworkTest::TearDown();
    }

    // Saves the two blocks in turn until killed; tells the parent once the first save is done.
    [[noreturn]] void save_forever(int ready)
    {
        for (long n = 0;; n++) {
            std::memcpy(machine.preferences_block, n % 2 ? new_block : old_block, 8);
            prefs_save();
            if (n == 0 && write(ready, "r", 1) != 1) _exit(3);
        }
    }

    Globals machine;
    unprivileged::Folder scratch;
};

TEST_F(PreferencesUnderKill, TheValueLoadedIsAlwaysTheOldOrTheNewBlock)
{
    std::mt19937 random(20261218);
    std::uniform_int_distribution<int> delay_us(0, 4000);
    int old_seen = 0, new_seen = 0;
    for (int round = 0; round < 150; round++) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            save_forever(fds[1]);
        }
        close(fds[1]);
        char ready = 0;
        ASSERT_EQ(read(fds[0], &ready, 1), 1);
        close(fds[0]);
        usleep(useconds_t(delay_us(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));

        std::memset(machine.preferences_block, 0xEE, 8);
        prefs_load();
        bool is_old = std::memcmp(machine.preferences_block, old_block, 8) == 0;
        bool is_new = std::memcmp(machine.preferences_block, new_block, 8) == 0;
        ASSERT_TRUE(is_old || is_new) << "round " << round;
        old_seen += is_old;
        new_seen += is_new;
    }
    // The kills fell both between and during saves of either block.
    EXPECT_GT(old_seen, 0);
    EXPECT_GT(new_seen, 0);
}

}
