// The settings file: what each line does to the defaults, and what a line that
// cannot be used says.
#include <SDL.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include "host/device/device.h"
#include "host/settings.h"

namespace fs = std::filesystem;

namespace {

// Gives each test an empty folder and a path for a settings file in it. The file itself is not
// created, so a test that writes nothing starts with a missing one.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("vorne-settings-" + std::to_string(getpid()));
        // A process that was killed leaves its folder behind, and its id can come round again, so
        // old files are cleared before the test as well as after it.
        fs::remove_all(folder);
        fs::create_directories(folder);
        path = (folder / "vorne.ini").string();
    }
    void TearDown() override { fs::remove_all(folder); }

    // Replaces the whole file. Binary mode keeps the text byte for byte, and the stream is closed
    // on return, so a read that follows sees everything.
    void write(const std::string& text)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }

    // Reads the file at path on top of fresh defaults, so whatever the file does not change
    // compares equal to settings_defaults(). Tests that reuse a warnings vector empty it first
    // when it holds something.
    Settings read(std::vector<std::string>* warnings)
    {
        Settings s = settings_defaults();
        settings_read(path, &s, warnings);
        return s;
    }

    fs::path folder;
    // Not fixed for the fixture: some tests point it to a file deeper in the folder, and write and
    // read follow it.
    std::string path;
};

// SDL matches key names whatever their case, so "x" and "X" give the same code. A name it does not
// know gives SDLK_UNKNOWN, which is 0, so a misspelt name in a test would show up as a 0 in the
// expected list.
int32_t key(const char* name)
{
    return int32_t(SDL_GetKeyFromName(name));
}

// Takes SDL's mapping names, such as "leftshoulder". An unknown one gives
// SDL_CONTROLLER_BUTTON_INVALID, which is -1.
int button(const char* name)
{
    return int(SDL_GameControllerGetButtonFromString(name));
}

// Keeps the order of the names. The lists are compared as vectors, so the settings must hold their
// keys in that order too.
std::vector<int32_t> keys(std::initializer_list<const char*> names)
{
    std::vector<int32_t> out;
    for (const char* n : names) out.push_back(key(n));
    return out;
}

TEST_F(SettingsFile, DefaultsAreTheHandheldKeysAndAControllerLayout)
{
    Settings d = settings_defaults();
    EXPECT_EQ(d.keys[action_up], keys({"Up"}));
    EXPECT_EQ(d.keys[action_a], keys({"Left Shift"}));
    EXPECT_EQ(d.keys[action_b], keys({"Return", "Keypad Enter"}));
    EXPECT_EQ(d.keys[action_c], keys({"Space"}));
    EXPECT_EQ(d.keys[action_start], keys({"Left Ctrl"}));
    EXPECT_EQ(d.keys[action_pause], keys({"P"}));
    // A on the left face button, B on the lower, C on the right.
    EXPECT_EQ(d.buttons[action_a], std::vector<int>{SDL_CONTROLLER_BUTTON_X});
    EXPECT_EQ(d.buttons[action_b], std::vector<int>{SDL_CONTROLLER_BUTTON_A});
    EXPECT_EQ(d.buttons[action_c], std::vector<int>{SDL_CONTROLLER_BUTTON_B});
    EXPECT_EQ(d.buttons[action_start], std::vector<int>{SDL_CONTROLLER_BUTTON_START});
    EXPECT_EQ(d.buttons[action_pause], std::vector<int>{SDL_CONTROLLER_BUTTON_BACK});
    EXPECT_EQ(d.buttons[action_left], std::vector<int>{SDL_CONTROLLER_BUTTON_DPAD_LEFT});
    // The desktop's keys: F6 goes down a slot, F7 up; the shoulders wind back
    // and forth, and no button saves or loads by accident.
    EXPECT_EQ(d.keys[action_save_state], keys({"F5"}));
    EXPECT_EQ(d.keys[action_load_state], keys({"F8"}));
    EXPECT_EQ(d.keys[action_next_slot], keys({"F7"}));
    EXPECT_EQ(d.keys[action_previous_slot], keys({"F6"}));
    EXPECT_EQ(d.keys[action_fast_forward], keys({"Tab"}));
    EXPECT_EQ(d.keys[action_rewind], keys({"Backspace"}));
    // Their lists must exist but be empty. The name in the message tells which of the four failed.
    for (int a : {action_save_state, action_load_state, action_next_slot, action_previous_slot})
        EXPECT_TRUE(d.buttons[a].empty()) << settings_actions[a].name;
    EXPECT_EQ(d.buttons[action_fast_forward], std::vector<int>{SDL_CONTROLLER_BUTTON_RIGHTSHOULDER});
    EXPECT_EQ(d.buttons[action_rewind], std::vector<int>{SDL_CONTROLLER_BUTTON_LEFTSHOULDER});
    EXPECT_EQ(d.scale, 0);
    EXPECT_FALSE(d.fullscreen);
    EXPECT_FALSE(d.smooth);
}

TEST_F(SettingsFile, EachLineAppliesOrSaysWhyNot)
{
    // One file and what must come of it. The expected warnings start at the line number because
    // the path in front of them differs from run to run.
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> warnings;       // ":LINE: reason" each
        std::function<void(const Settings&)> check;
    };
    // The check functions hold a reference to this, so it has to be declared before the table and
    // live as long.
    const Settings d = settings_defaults();
    const Case cases[] = {
        {"good lines of every kind",
         "# a comment\n; another\n\n[window]\nscale = 3\nfullscreen = yes\nsmooth = On\n"
         "[Keyboard]\nb = x, Right Ctrl ; inline comment\nstart = s\nPAUSE = F12\n"
         "[controller]\na = leftshoulder, y\npause = guide\n",
         {},
         [&](const Settings& s) {
             // Section names, setting names and yes/no values are written here in mixed case, and
             // must still be recognised.
             EXPECT_EQ(s.scale, 3);
             EXPECT_TRUE(s.fullscreen);
             EXPECT_TRUE(s.smooth);
             // The comment after the semicolon must be cut off before the key names are looked up,
             // or it would become part of "Right Ctrl".
             EXPECT_EQ(s.keys[action_b], keys({"X", "Right Ctrl"}));
             EXPECT_EQ(s.keys[action_start], keys({"S"}));
             EXPECT_EQ(s.keys[action_pause], keys({"F12"}));
             EXPECT_EQ(s.keys[action_up], d.keys[action_up]);   // not named: the default
             EXPECT_EQ(s.buttons[action_a], (std::vector<int>{button("leftshoulder"), button("y")}));
             EXPECT_EQ(s.buttons[action_pause], std::vector<int>{SDL_CONTROLLER_BUTTON_GUIDE});
         }},
        {"a key taken from another button's defaults",
         "[keyboard]\nc = Return\n",
         {},
         [&](const Settings& s) {
             // A line in the file beats another action's default: Return leaves B without a
             // warning, and B keeps the rest of its list. Two lines that claim the same key are a
             // different matter and do warn.
             EXPECT_EQ(s.keys[action_c], keys({"Return"}));
             EXPECT_EQ(s.keys[action_b], keys({"Keypad Enter"}));   // Return went to C
         }},
        {"an empty list unbinds",
         "[keyboard]\nstart =\n[controller]\npause =\n",
         {},
         [&](const Settings& s) {
             // A name with nothing after the equals sign counts as given, so the default must not
             // come back as it does for a name left out.
             EXPECT_TRUE(s.keys[action_start].empty());
             EXPECT_TRUE(s.buttons[action_pause].empty());
         }},
        {"unknown settings and sections",
         "[window]\nzoom = 2\nscale = 2\n[keyboard]\njump = Space\n[sound]\nvolume = 3\n[controller]\nturbo = a\n",
         {":2: unknown setting 'zoom' in [window]", ":5: unknown setting 'jump' in [keyboard]",
          ":6: unknown section [sound]", ":7: unknown section [sound]", ":9: unknown setting 'turbo' in [controller]"},
         [&](const Settings& s) { EXPECT_EQ(s.scale, 2); }},
        {"unknown key and button names leave the line out",
         "[keyboard]\na = Left Shift, Hyper Space\nc = Z\n[controller]\nb = north\n",
         {":2: unknown key name 'Hyper Space'", ":5: unknown controller button 'north'"},
         [&](const Settings& s) {
             // "Left Shift" on that line was good, but one unknown name drops the line as a whole,
             // so A keeps its default instead of a partial list.
             EXPECT_EQ(s.keys[action_a], d.keys[action_a]);
             EXPECT_EQ(s.keys[action_c], keys({"Z"}));
             EXPECT_EQ(s.buttons[action_b], d.buttons[action_b]);
         }},
        {"bad values",
         "[window]\nscale = 17\nscale = big\nfullscreen = maybe\nscale = -1\nscale = 4\nsmooth = 2\n",
         {":2: scale needs a whole number from 0", ":3: scale needs a whole number from 0",
          ":4: fullscreen needs yes or no, not 'maybe'", ":5: scale needs a whole number from 0",
          ":7: smooth needs yes or no, not '2'"},
         [&](const Settings& s) {
             EXPECT_EQ(s.scale, 4);
             EXPECT_FALSE(s.fullscreen);
             EXPECT_FALSE(s.smooth);
         }},
        {"duplicate bindings and settings",
         "[keyboard]\nb = Z\nc = z\na = X, X\nb = Y\n[controller]\na = x\nb = x\n[window]\nscale = 1\nscale = 2\n",
         {":3: 'z' is bound to b already on line 2", ":4: 'X' is named twice", ":5: b is set already on line 2",
          ":8: 'x' is bound to a already on line 7", ":11: scale is set already on line 10"},
         [&](const Settings& s) {
             EXPECT_EQ(s.keys[action_b], keys({"Z"}));
             EXPECT_EQ(s.keys[action_c], d.keys[action_c]);
             EXPECT_EQ(s.keys[action_a], d.keys[action_a]);
             EXPECT_EQ(s.buttons[action_a], std::vector<int>{SDL_CONTROLLER_BUTTON_X});
             EXPECT_EQ(s.buttons[action_b], d.buttons[action_b]);
             EXPECT_EQ(s.scale, 1);
         }},
        {"lines that are no settings",
         "scale = 2\n[window\n[window]\njust words\nfullscreen = on\n" + std::string(300, 'x') + " = 1\nscale = 5",
         {":1: 'scale' comes before any section", ":2: a section header needs its closing ']'",
          ":4: not a 'name = value' line", ":6: the line is longer than"},
         [&](const Settings& s) {
             EXPECT_TRUE(s.fullscreen);
             EXPECT_EQ(s.scale, 5);   // the last line has no newline and still counts
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(c.text);
        std::vector<std::string> warnings;
        Settings s = read(&warnings);
        // Stops this test when the counts differ, since the loop below uses one index for both
        // lists.
        ASSERT_EQ(warnings.size(), c.warnings.size()) << (warnings.empty() ? "" : warnings[0]);
        for (size_t i = 0; i < warnings.size(); i++) {
            // Searching backwards from position 0 can match at the very start alone, so this tests
            // for a prefix. The expected text may stop early: "scale needs a whole number from 0"
            // leaves the upper limit out.
            EXPECT_EQ(warnings[i].rfind(path + c.warnings[i], 0), 0u) << warnings[i];
            EXPECT_EQ(warnings[i].find('\n'), std::string::npos);
        }
        c.check(s);
    }
}

// The hot keys of the save slots, fast-forward and rewind move like the pad's:
// each case rebinds one and shows where its default key went.
TEST_F(SettingsFile, TheStateHotKeysRebindLikeThePad)
{
    // Names the one action a case is about, with both its keys and its buttons, so a line in one
    // section is also shown to leave the other section's binding alone.
    struct Case {
        const char* what;
        std::string text;
        int action;
        std::vector<int32_t> keys;
        std::vector<int> buttons;
        std::vector<std::string> warnings;   // ":LINE: reason" each
    };
    const Settings d = settings_defaults();
    // Short names for the two buttons used in the table. The left shoulder is rewind's default,
    // which must survive a bad button name.
    const int y = SDL_CONTROLLER_BUTTON_Y, lb = SDL_CONTROLLER_BUTTON_LEFTSHOULDER;
    const Case cases[] = {
        {"save on F9", "[keyboard]\nsave_state = F9\n", action_save_state, keys({"F9"}), {}, {}},
        {"load on two keys", "[keyboard]\nLoad_State = F10, l\n", action_load_state, keys({"F10", "L"}), {}, {}},
        {"the slots on the keypad", "[keyboard]\nnext_slot = Keypad +\n", action_next_slot, keys({"Keypad +"}), {}, {}},
        {"the slot before", "[keyboard]\nprevious_slot = Keypad -\n", action_previous_slot, keys({"Keypad -"}), {}, {}},
        {"fast-forward", "[keyboard]\nfast_forward = Right Alt\n", action_fast_forward, keys({"Right Alt"}),
         d.buttons[action_fast_forward], {}},
        {"rewind", "[keyboard]\nrewind = r\n", action_rewind, keys({"R"}), d.buttons[action_rewind], {}},
        {"save on a controller button", "[controller]\nsave_state = y\n", action_save_state, d.keys[action_save_state],
         {y}, {}},
        {"fast-forward without a button", "[controller]\nfast_forward =\n", action_fast_forward,
         d.keys[action_fast_forward], {}, {}},
        {"a bad key name leaves the default", "[keyboard]\nsave_state = F55\n", action_save_state,
         d.keys[action_save_state], {}, {":2: unknown key name 'F55'"}},
        {"a bad button name leaves the default", "[controller]\nrewind = lefttrigger\n", action_rewind,
         d.keys[action_rewind], {lb}, {":2: unknown controller button 'lefttrigger'"}},
        {"the window's own keys cannot be bound", "[keyboard]\nload_state = F11\nsave_state = Escape\n",
         action_load_state, d.keys[action_load_state], {},
         {":2: 'F11' toggles full screen and cannot be bound", ":3: 'Escape' quits and cannot be bound"}},
        {"a key on two lines stays with the first", "[keyboard]\nrewind = Z\nfast_forward = z\n", action_rewind,
         keys({"Z"}), d.buttons[action_rewind], {":3: 'z' is bound to rewind already on line 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(c.text);
        std::vector<std::string> warnings;
        Settings s = read(&warnings);
        EXPECT_EQ(s.keys[c.action], c.keys);
        // Compared for keyboard cases too: new keys for fast-forward must not cost it its shoulder
        // button.
        EXPECT_EQ(s.buttons[c.action], c.buttons);
        ASSERT_EQ(warnings.size(), c.warnings.size()) << (warnings.empty() ? "" : warnings[0]);
        for (size_t i = 0; i < warnings.size(); i++) {
            EXPECT_EQ(warnings[i].rfind(path + c.warnings[i], 0), 0u) << warnings[i];
            EXPECT_EQ(warnings[i].find('\n'), std::string::npos);
        }
        // The keys of every other action are as they were (a left-out line set none).
        for (int a = 0; a < action_count; a++) {
            if (a == c.action) continue;
            // This holds because no case takes a key that is another action's default. A new case
            // that did, such as one with Tab for saving, would fail here, which is why that one is
            // tested on its own below.
            EXPECT_EQ(s.keys[a], d.keys[a]) << settings_actions[a].name;
        }
    }

    // A default key named for another action leaves its own: save on Tab, and
    // fast-forward has none but its button; every one of them is still one
    // binding in the window's table, a held device key or a command.
    write("[keyboard]\nsave_state = Tab\n");
    std::vector<std::string> warnings;
    Settings s = read(&warnings);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(s.keys[action_save_state], keys({"Tab"}));
    // Tab was its one default key, so taking it leaves an empty list, not the old binding beside
    // the new.
    EXPECT_TRUE(s.keys[action_fast_forward].empty());
    DevSdlConfig config;
    // Turns the lists per action into the flat tables the window uses, where an entry pairs one
    // input with either a device key or a command.
    settings_bind(s, &config);
    // Collects each entry for a key instead of the first, so a key that was bound twice is seen by
    // the count.
    auto bound = [&](const char* name) {
        std::vector<DevBinding> found;
        for (const DevBinding& b : config.keys)
            if (b.input == key(name)) found.push_back(b);
        return found;
    };
    // Must hold before the entry is read: with an empty result, index 0 would be out of range.
    ASSERT_EQ(bound("Tab").size(), 1u);
    // A command sends no device key, hence the code 0. Its number is the action's index less
    // pad_action_count, so commands count from 0.
    EXPECT_EQ(bound("Tab")[0].key_code, 0);
    EXPECT_EQ(bound("Tab")[0].command, action_save_state - pad_action_count);
    // Naming Tab replaced the default list, so the old save key does nothing now.
    EXPECT_TRUE(bound("F5").empty());
    ASSERT_EQ(bound("Backspace").size(), 1u);
    // Rewind is not a command but a key held on the device, so it carries a key code, and -1
    // stands for no command.
    EXPECT_EQ(bound("Backspace")[0].key_code, dev_key_backspace);
    EXPECT_EQ(bound("Backspace")[0].command, -1);
    ASSERT_EQ(bound("F6").size(), 1u);
    EXPECT_EQ(bound("F6")[0].command, action_previous_slot - pad_action_count);
    int shoulders = 0;
    for (const DevBinding& b : config.buttons) {
        if (b.input != SDL_CONTROLLER_BUTTON_RIGHTSHOULDER) continue;
        shoulders++;
        // The button still sends the device's Tab although the Tab key on the keyboard now saves.
        // The device key belongs to the action and does not move with the host key.
        EXPECT_EQ(b.key_code, dev_key_tab);
        EXPECT_EQ(b.command, -1);
    }
    // Without this count the loop would also pass if the button had no entry at all.
    EXPECT_EQ(shoulders, 1);
}

TEST_F(SettingsFile, MissingOrUnreadableFilesMeanTheDefaults)
{
    const Settings d = settings_defaults();
    std::vector<std::string> warnings;
    Settings s = read(&warnings);   // no file at all: no word
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(s.keys[action_b], d.keys[action_b]);

    // Opening or reading a directory as a file fails with its own reason, and unlike a missing
    // file this is worth a warning.
    fs::create_directories(path);   // a folder where the file should be
    // The vector is still empty from the read before, so the one warning found comes from this
    // call.
    s = read(&warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], path + ": cannot read the settings (Is a directory); the defaults apply");
    // The directory has to go before write can create a file of that name.
    fs::remove(path);

    if (geteuid() != 0) {   // the superuser reads whatever the mode says
        write("[window]\nscale = 3\n");
        // Mode 0 keeps out the owner too. TearDown can still delete the file, because that depends
        // on the rights of the folder.
        chmod(path.c_str(), 0);
        warnings.clear();
        s = read(&warnings);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0], path + ": cannot read the settings (Permission denied); the defaults apply");
        // The file says 3, so 0 shows that nothing of it was applied.
        EXPECT_EQ(s.scale, 0);
    }
}

TEST_F(SettingsFile, TheWrittenDefaultsReadBackAsTheDefaultsAndAreNeverOverwritten)
{
    // The "new" folder is not made by the fixture, so settings_write_defaults has to create it.
    path = (folder / "new" / "vorne.ini").string();   // its folder is made too
    std::string error;
    ASSERT_TRUE(settings_write_defaults(path, &error)) << error;
    std::vector<std::string> warnings;
    Settings s = read(&warnings);
    // The message is built when the check fails, and then there is at least one warning, so index
    // 0 is valid.
    EXPECT_TRUE(warnings.empty()) << warnings[0];
    const Settings d = settings_defaults();
    for (int a = 0; a < action_count; a++) {
        // Written and read again, the lists must come back in the same order, which also shows
        // that no default is bound to two actions in one table.
        EXPECT_EQ(s.keys[a], d.keys[a]) << settings_actions[a].name;
        EXPECT_EQ(s.buttons[a], d.buttons[a]) << settings_actions[a].name;
    }
    // Every setting is there to be changed, with its name.
    std::ifstream in(path);
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const SettingsActionInfo& info : settings_actions)
        EXPECT_NE(text.find("\n" + std::string(info.name) + " = "), std::string::npos) << info.name;
    // The newline in front ties the name to the start of a line, so a setting that stands in a
    // comment does not count.
    EXPECT_NE(text.find("\nscale = 0\n"), std::string::npos);
    EXPECT_NE(text.find("\nfullscreen = no\n"), std::string::npos);
    EXPECT_NE(text.find("\nsmooth = no\n"), std::string::npos);

    // Differs from the defaults on purpose: had the file been written over, the text read back
    // below would show it.
    write("[window]\nscale = 2\n");
    EXPECT_FALSE(settings_write_defaults(path, &error));
    EXPECT_EQ(error, "the settings file " + path + " exists already; it is left as it is");
    std::ifstream again(path);
    std::string kept((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "[window]\nscale = 2\n");
}

// Runs a command through the shell and returns its output and error stream together. The status
// becomes -1 when the command did not exit by itself. If the pipe cannot be opened, *status is
// left as the caller set it.
std::string run(const std::string& command, int* status)
{
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return output;
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), pipe)) output += buffer;
    int result = pclose(pipe);
    *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return output;
}

// The program writes its defaults once, and names a bad line of its settings
// before anything else, on the way to a window it cannot open here.
TEST_F(SettingsFile, TheProgramWritesAndReadsTheFile)
{
    // Must match where the program looks: the folder given as XDG_CONFIG_HOME, then
    // vorne/vorne.ini. The program makes the inner folder on its first run.
    path = (folder / "vorne" / "vorne.ini").string();
    // Keeps the run away from the user's own settings, and takes away the variables that would
    // lead SDL to a display, so the last run cannot open a window even on a desktop. The space at
    // the end separates the command that follows.
    std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_CONFIG_HOME='" + folder.string() + "' ";
    int status = -1;
    std::string out = run(env + VORNE_BINARY " --write-settings", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "vorne: wrote the default settings to " + path + "\n");
    EXPECT_TRUE(fs::exists(path));
    // The same command again: the file now exists, so it has to fail and not write a second time.
    out = run(env + VORNE_BINARY " --write-settings", &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "vorne: the settings file " + path + " exists already; it is left as it is\n");

    write("[window]\nscale = 99\n");
    out = run(env + VORNE_BINARY, &status);
    // This comes from the display that cannot be opened. A bad settings line is a warning and does
    // not stop the program, as the later message shows.
    EXPECT_EQ(status, 1);
    // Found at position 0, so the warning is the first thing printed.
    EXPECT_EQ(out.rfind("vorne: " + path + ":2: scale needs a whole number from 0", 0), 0u) << out;
    // The newline in front proves that this message starts a line of its own after the warning.
    EXPECT_NE(out.find("\nvorne: cannot open the display"), std::string::npos) << out;
}

}  // namespace
