// The program under faults from outside: no display, no sound card, a device
// root that is missing or closed, a configuration folder it may not write,
// and SIGINT or SIGTERM while it plays. It ends in order each time (the quit
// event, then the preferences saved) or says in one line why it cannot start.
#include <gtest/gtest.h>
#include <sys/file.h>
#include "host/device/device.h"
#include "host/memory.h"
#include "host/picture.h"
#include "host/wav_file.h"
#include "tests/reliability/program.h"

namespace fs = std::filesystem;

namespace {

// A virtual X display for the interactive backend, found free by the server itself.
struct VirtualDisplay {
    pid_t pid = -1;
    int ready_pipe = -1;
    std::string name;

    // The server picks a free number and names it on the pipe once it
    // accepts clients. Servers started at the same moment may try the same
    // number, so the tests that run side by side start theirs one at a time.
    bool start()
    {
        int lock = open("/tmp/vorne-test-xvfb.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lock < 0 || flock(lock, LOCK_EX) != 0) return false;
        int fds[2];
        bool ok = pipe(fds) == 0;
        if (ok) {
            pid = fork();
            if (pid == 0) {
                close(fds[0]);
                int null = open("/dev/null", O_RDWR);
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
                std::string fd = std::to_string(fds[1]);
                execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0",
                       "800x600x24", static_cast<char*>(nullptr));
                _exit(127);
            }
            close(fds[1]);
            // The number, then a newline; the pipe stays open while the
            // server runs, since a server that cannot finish that line quits.
            std::string digits;
            char c;
            while (read(fds[0], &c, 1) == 1 && c != '\n') digits += c;
            ready_pipe = fds[0];
            ok = !digits.empty();
            if (ok) name = ":" + std::to_string(std::atoi(digits.c_str()));
        }
        close(lock);   // and with it the lock
        return ok;
    }

    void stop()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (ready_pipe >= 0) close(ready_pipe);
        ready_pipe = -1;
        pid = -1;
    }
};

class ProgramFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* d : {"config", "runtime", "data", "home"}) {
            fs::create_directories(scratch.path / d);
            fs::permissions(scratch.path / d, fs::perms(0755));
        }
        // The program may run without root, and the build's folder may be closed
        // to other users: it runs from a copy in our open folder.
        fs::create_directories(scratch.path / "bin");
        fs::permissions(scratch.path / "bin", fs::perms(0755));
        fs::copy_file(VORNE_BINARY, binary());
        fs::permissions(binary(), fs::perms(0755));
        // Its folders are then that user's.
        if (geteuid() == 0) {
            for (const char* d : {"config", "runtime", "data", "home"})
                if (chown((scratch.path / d).c_str(), unprivileged::nobody_user, unprivileged::nobody_group) != 0)
                    FAIL() << "cannot hand " << d << " to the unprivileged user";
        }
    }

    void TearDown() override
    {
        display.stop();
        program::kill_child(&child);
    }

    // Our own folders, and no display unless one is asked for.
    // The interactive backend's display and desktop-bus libraries keep a few
    // blocks to the end, and some are unloaded before the leak check could
    // name them; leaks are checked in the headless runs and the unit tests.
    std::map<std::string, std::string> environment(const std::string& display_name = "") const
    {
        std::string asan = "abort_on_error=1";
        if (!display_name.empty()) asan += ":detect_leaks=0";
        return {{"ASAN_OPTIONS", asan},
                {"XDG_CONFIG_HOME", (scratch.path / "config").string()},
                {"XDG_RUNTIME_DIR", (scratch.path / "runtime").string()},
                {"XDG_DATA_HOME", (scratch.path / "data").string()},
                {"HOME", (scratch.path / "home").string()},
                {"DISPLAY", display_name},
                {"WAYLAND_DISPLAY", ""},
                {"SDL_VIDEODRIVER", ""},
                {"SDL_AUDIODRIVER", "dummy"}};
    }

    std::string binary() const { return (scratch.path / "bin/vorne").string(); }
    fs::path key_folder() const { return scratch.path / "config/vorne/registry/Software/Kestrine/TOVA/Preferences"; }
    fs::path value_file() const { return key_folder() / "DATA"; }

    std::string errors() const { return program::read_file(child.stderr_path); }

    // The stored value: four type bytes then the block.
    std::string stored() const { return program::read_file(value_file().string()); }

    static std::string value_record(const uint8_t block[8])
    {
        std::string r("\x03\x00\x00\x00", 4);
        r.append(reinterpret_cast<const char*>(block), 8);
        return r;
    }

    void run(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& env,
             bool without_root = false)
    {
        child = program::start(arguments, env, (scratch.path / "stderr.txt").string(), without_root, binary());
        ASSERT_GT(child.pid, 0);
    }

    // Plays interactively until the preferences have been loaded (the key
    // exists), then sends the signal; the program must end on its own.
    void signal_while_playing(int signal, std::map<std::string, std::string> env)
    {
        if (display.pid <= 0) {
            ASSERT_TRUE(display.start()) << "Xvfb could not start";
        }
        for (auto& [name, value] : environment(display.name))
            if (!env.count(name)) env[name] = value;
        run({}, env);
        ASSERT_TRUE(program::wait_until(&child, 120, [&] { return fs::exists(key_folder()); }))
            << "the program did not start: " << errors();
        // Let a few ticks run so that the message loop is in its stride.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_EQ(kill(child.pid, signal), 0);
        ASSERT_TRUE(program::wait(&child, 60)) << "the program did not end after the signal";
        EXPECT_TRUE(program::exited_with(child, 0)) << "status " << child.status << ": " << errors();
    }

    static constexpr uint8_t started_block[8] = {0, 0, 0, 0, 1, 0, 0, 0};

    unprivileged::Folder scratch;
    VirtualDisplay display;
    program::Child child;
};

TEST_F(ProgramFaults, NoDisplayGivesOneLineThatSuggestsHeadless)
{
    run({}, environment());
    ASSERT_TRUE(program::wait(&child, 60));
    ASSERT_TRUE(WIFEXITED(child.status));
    EXPECT_NE(WEXITSTATUS(child.status), 0);
    std::string text = errors();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("--headless"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(value_file()));   // nothing started, nothing saved
}

TEST_F(ProgramFaults, SigintAndSigtermEndInOrderWithThePreferencesSaved)
{
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        std::error_code e;
        fs::remove_all(scratch.path / "config/vorne", e);
        signal_while_playing(signal, {});
        EXPECT_EQ(stored(), value_record(started_block));
    }
}

TEST_F(ProgramFaults, WithoutASoundCardThePlayIsSilentAndEndsInOrder)
{
    // An audio driver that does not exist: the sound card cannot be opened.
    signal_while_playing(SIGTERM, {{"SDL_AUDIODRIVER", "no-such-driver"}});
    EXPECT_EQ(stored(), value_record(started_block));
    EXPECT_EQ(errors().find("VORNE: DEBUG MESSAGE"), std::string::npos) << errors();
}

TEST_F(ProgramFaults, AMissingOrClosedDeviceRootIsNoObstacle)
{
    fs::path closed = scratch.path / "closed", read_only = scratch.path / "read-only";
    fs::create_directories(closed / "Common");
    fs::create_directories(read_only / "Common");
    fs::permissions(closed, fs::perms::none);
    fs::permissions(read_only / "Common", fs::perms(0555));
    fs::permissions(read_only, fs::perms(0555));
    for (fs::path root : {scratch.path / "no such folder", closed, read_only}) {
        SCOPED_TRACE(root.string());
        std::error_code e;
        fs::remove_all(scratch.path / "config/vorne", e);
        run({"--headless", "--ticks", "8", "--device-root", root.string()}, environment(), true);
        ASSERT_TRUE(program::wait(&child, 120));
        EXPECT_TRUE(program::exited_with(child, 0)) << errors();
        EXPECT_EQ(stored(), value_record(started_block));
    }
}

// A headless run without --ticks ends only by a signal: it says so when it
// starts, and the signal closes the window as a last tick would, so the
// recording (whose header is written last), the screenshot and the
// preferences are all whole.
TEST_F(ProgramFaults, AHeadlessRunWithoutAnEndStopsInOrderOnASignal)
{
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        std::error_code e;
        fs::remove_all(scratch.path / "config/vorne", e);
        std::string wav = (scratch.path / "data/run.wav").string(), png = (scratch.path / "data/run.png").string();
        fs::remove(wav, e);
        fs::remove(png, e);
        run({"--headless", "--record-audio", wav, "--screenshot", png}, environment(), true);
        // Under way: the preferences loaded and some sound already on its way to the file.
        ASSERT_TRUE(program::wait_until(&child, 120, [&] {
            std::error_code size_error;
            return fs::exists(key_folder()) && fs::file_size(wav, size_error) > 8192 && !size_error;
        })) << "the program did not start: " << errors();
        ASSERT_EQ(kill(child.pid, signal), 0);
        ASSERT_TRUE(program::wait(&child, 60)) << "the program did not end after the signal";
        EXPECT_TRUE(program::exited_with(child, 0)) << "status " << child.status << ": " << errors();
        EXPECT_EQ(errors(), "vorne: headless without --ticks: runs until Ctrl+C or SIGTERM ends it\n");
        EXPECT_EQ(stored(), value_record(started_block));
        WavData sound;
        ASSERT_TRUE(wav_read(wav.c_str(), &sound));
        EXPECT_GT(sound.samples.size(), 0u);
        EXPECT_EQ(sound.samples.size() + 44, fs::file_size(wav));   // the header counts every sample
        std::vector<uint8_t> picture;
        int32_t w = 0, h = 0;
        EXPECT_TRUE(picture_read_rgb(png.c_str(), &picture, &w, &h));
    }
}

TEST_F(ProgramFaults, AReadOnlyConfigurationFolderKeepsTheValueStoredBefore)
{
    // A value from an earlier run, then every folder and the value read-only.
    const uint8_t before[8] = {0x11, 0x22, 0x33, 0x44, 0x00, 0x66, 0x77, 0x88};
    fs::create_directories(key_folder());
    std::ofstream(value_file(), std::ios::binary) << value_record(before);
    for (fs::path p = value_file(); p != scratch.path; p = p.parent_path())
        fs::permissions(p, fs::is_directory(p) ? fs::perms(0555) : fs::perms(0444));

    run({"--headless", "--ticks", "8"}, environment(), true);
    ASSERT_TRUE(program::wait(&child, 120));
    EXPECT_TRUE(program::exited_with(child, 0)) << errors();
    EXPECT_EQ(errors(), "");   // the save fails quietly
    EXPECT_EQ(stored(), value_record(before));
    // Nothing was left beside the value either.
    EXPECT_EQ(std::distance(fs::directory_iterator(key_folder()), fs::directory_iterator()), 1);
}

// Without a runtime folder the lock and the socket go to a folder in the
// shared temporary folder, which another user may have made first. The
// program uses it only when it is a real folder of this user's that no one
// else may enter; otherwise it says so in one line and plays on without the
// one-copy rule, leaving whatever stands there untouched.
TEST_F(ProgramFaults, ASharedInstanceFolderThatIsNotPrivateIsRefusedAndThePlayGoesOn)
{
    fs::path temporary = scratch.path / "tmp", elsewhere = scratch.path / "elsewhere";
    fs::path folder = temporary / ("vorne-" + std::to_string(getuid()));
    const struct {
        const char* name;
        bool (*arrange)(const fs::path& folder, const fs::path& elsewhere);
        const char* reason;   // empty: the folder is fine and holds the lock afterwards
    } cases[] = {
        {"missing", [](const fs::path&, const fs::path&) { return true; }, ""},
        {"private", [](const fs::path& f, const fs::path&) { return mkdir(f.c_str(), 0700) == 0; }, ""},
        {"open to all",
         [](const fs::path& f, const fs::path&) { return mkdir(f.c_str(), 0700) == 0 && chmod(f.c_str(), 0777) == 0; },
         "(mode 0777, open to others)"},
        {"another user's",
         [](const fs::path& f, const fs::path&) {
             return geteuid() == 0 && mkdir(f.c_str(), 0700) == 0 &&
                    chown(f.c_str(), unprivileged::nobody_user, unprivileged::nobody_group) == 0;
         },
         "(another user's)"},
        {"a link to a private folder",
         [](const fs::path& f, const fs::path& e) { return mkdir(e.c_str(), 0700) == 0 && symlink(e.c_str(), f.c_str()) == 0; },
         "(a symbolic link)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code e;
        fs::remove_all(temporary, e);
        fs::remove_all(elsewhere, e);
        fs::remove_all(scratch.path / "config/vorne", e);
        fs::create_directories(temporary);
        if (!c.arrange(folder, elsewhere)) {
            ASSERT_NE(geteuid(), 0u) << "could not make the folder";
            continue;   // another user's folder needs root to make
        }
        signal_while_playing(SIGTERM, {{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", temporary.string()}});
        EXPECT_EQ(stored(), value_record(started_block));
        std::string text = errors();
        if (*c.reason) {
            EXPECT_EQ(text, "vorne: " + folder.string() + " is not a private folder " + c.reason +
                                ", so this copy runs without checking for another\n");
            EXPECT_FALSE(fs::exists(folder / "vorne.lock"));
            EXPECT_FALSE(fs::exists(elsewhere / "vorne.lock"));   // the link was not followed
        } else {
            EXPECT_EQ(text, "");
            EXPECT_TRUE(fs::is_regular_file(folder / "vorne.lock"));
            struct stat info;
            ASSERT_EQ(lstat(folder.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0700u);
        }
    }
}

}
