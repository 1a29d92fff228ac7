// The settings file: key and controller bindings, hot keys and window choices,
// read with inih over the defaults; every line that cannot be used says why.
#include <SDL.h>
#include <fcntl.h>
#include <ini.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include "host/device/device.h"
#include "host/settings.h"

// Turns the player's bindings and window choices into the table the window backend uses. The
// caller starts from settings_defaults, lets settings_read change the result in place, then hands
// it to settings_bind. While reading, inih pulls lines through read_line and passes each setting
// to handle_setting, and both share one Reading. Window values are stored at once, but bindings
// are gathered and merged by apply after the last line, because a key named late in the file can
// still take a default from an earlier action. The rows of this table and of held_key_codes are
// indexed by SettingsAction, so all three must keep the same order.
const SettingsActionInfo settings_actions[action_count] = {
    {"up", "Up", "dpup", "pad Up (the left stick moves too)"},
    {"down", "Down", "dpdown", "pad Down"},
    {"left", "Left", "dpleft", "pad Left"},
    {"right", "Right", "dpright", "pad Right"},
    {"a", "Left Shift", "x", "pad A"},
    {"b", "Return, Keypad Enter", "a", "pad B"},
    {"c", "Space", "b", "pad C"},
    {"start", "Left Ctrl", "start", "pad Start (releasing left Ctrl also quits, whatever it is bound to)"},
    {"pause", "P", "back", "pause and go on"},
    {"save_state", "F5", "", "save the game to the current slot"},
    {"load_state", "F8", "", "load the current slot"},
    {"next_slot", "F7", "", "choose the next slot (after 9 comes 0)"},
    {"previous_slot", "F6", "", "choose the slot before (before 0 comes 9)"},
    {"fast_forward", "Tab", "rightshoulder", "held: fast-forward, at most 8 times real time, the sound muted"},
    {"rewind", "Backspace", "leftshoulder", "held: rewind through the last 30 seconds of play"},
};

// The device key that an action holds down while it is held: the pad's buttons
// hold the handheld's keys, fast-forward and rewind the keys the tick reads. An
// action holding none is a command, posted when its key or button goes down.
static constexpr int held_key_codes[action_count] = {
    dev_key_up, dev_key_down, dev_key_left, dev_key_right,
    dev_key_left_shift, dev_key_return, dev_key_space, dev_key_left_control,
    0,                          // pause
    0, 0, 0, 0,                 // the save slots
    dev_key_tab, dev_key_backspace,
};

// Text of nothing but blanks gives an empty string, which name_list and check_unused_line rely on
// to skip empty items and blank lines. Blanks inside the text stay, so "Left Shift" survives.
static std::string trimmed(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Changes ASCII letters only and ignores the locale, so the bytes of UTF-8 text pass through
// untouched.
static std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// Key names hold spaces ("Left Shift"), so several are parted by commas.
static std::vector<std::string> name_list(const std::string& value)
{
    std::vector<std::string> names;
    size_t start = 0;
    for (;;) {
        size_t comma = value.find(',', start);
        // Empty items are dropped: "P,, F5 " gives "P" and "F5", and an empty value gives an empty
        // list. binding_setting takes that empty list as a wish for no keys at all.
        std::string name = trimmed(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!name.empty()) names.push_back(name);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return names;
}

// Gives SDLK_UNKNOWN for a name SDL doesn't know; binding_setting tests for it.
static int32_t key_by_name(const std::string& name)
{
    return int32_t(SDL_GetKeyFromName(name.c_str()));
}

// Gives SDL_CONTROLLER_BUTTON_INVALID for an unknown name, the counterpart of SDLK_UNKNOWN for
// keys.
static int button_by_name(const std::string& name)
{
    return int(SDL_GameControllerGetButtonFromString(name.c_str()));
}

// The table's names go through the same parser as the file's, but the result is not checked here.
// A new row must therefore use names SDL knows, parted by commas.
Settings settings_defaults()
{
    Settings s;
    for (int a = 0; a < action_count; a++) {
        for (const std::string& name : name_list(settings_actions[a].keys)) s.keys[a].push_back(key_by_name(name));
        for (const std::string& name : name_list(settings_actions[a].buttons))
            s.buttons[a].push_back(button_by_name(name));
    }
    return s;
}

std::string settings_path()
{
    return dev_config_folder() + "/vorne.ini";
}

namespace {

// One binding the file made, with the line that made it.
struct Bound {
    // An SDL key code or a controller button, depending on which of Reading's two lists holds the
    // entry; the two are not comparable.
    int32_t input;
    int action;
    int line;
};

// The state of one pass over the file, handed to inih both as its stream and as its user pointer.
// The file, the warnings and the settings belong to settings_read and its caller; nothing here
// frees them.
struct Reading {
    std::string path;
    FILE* file = nullptr;
    int line = 0;                   // the line inih works on
    std::string text;               // its text
    bool used = false;              // the handler saw it
    bool too_long = false;
    std::vector<std::string>* warnings = nullptr;
    // What the file says, applied over the defaults at the end.
    bool set_keys[action_count] = {}, set_buttons[action_count] = {};
    std::vector<Bound> keys, buttons;
    // The line that set each value, or 0 while none has; lines count from 1, so 0 is free to mean
    // that.
    int scale_line = 0, fullscreen_line = 0, smooth_line = 0;
    // As above, for each action. A line number here with no matching Bound means the file gave an
    // empty list, and apply then leaves the action with no inputs.
    int key_lines[action_count] = {}, button_lines[action_count] = {};
    Settings* settings = nullptr;

    void warn(const std::string& why)
    {
        warnings->push_back(path + ":" + std::to_string(line) + ": " + why);
    }
};

// A line that inih passed over without a setting is a line it could not read,
// unless it was blank, a comment or a section header.
void check_unused_line(Reading* r)
{
    if (r->line == 0 || r->used) return;
    // Comes before the look at the text, since inih was given a blank in place of this line. The
    // limit in the message leaves room for the newline and the terminating zero: in a buffer of
    // 200 bytes, 198 characters fit.
    if (r->too_long) {
        r->warn("the line is longer than " + std::to_string(INI_MAX_LINE - 2) + " characters");
        return;
    }
    std::string t = trimmed(r->text);
    if (r->line == 1 && t.rfind("\xEF\xBB\xBF", 0) == 0) t = trimmed(t.substr(3));   // inih skips the mark too
    if (t.empty() || t[0] == '#' || t[0] == ';') return;
    if (t[0] == '[') {
        size_t close = t.find(']');
        // What follows the bracket is not looked at. An unknown section is reported here at its
        // header, and handle_setting reports each setting under it again.
        if (close != std::string::npos) {
            std::string name = lower(t.substr(1, close - 1));
            if (name != "window" && name != "keyboard" && name != "controller")
                r->warn("unknown section [" + name + "] (there are [window], [keyboard] and [controller])");
            return;
        }
        r->warn("a section header needs its closing ']'");
        return;
    }
    r->warn("not a 'name = value' line");
}

// inih's line source: whole lines, counted, so that each warning can name its line.
char* read_line(char* out, int size, void* stream)
{
    auto* r = static_cast<Reading*>(stream);
    // The verdict on a line has to wait until inih asks for the next one, because only then is it
    // known whether the handler was called. The call that meets the end of the file checks the
    // last line this way, so this must run before the text and flags are reset.
    check_unused_line(r);
    r->text.clear();
    r->used = false;
    r->too_long = false;
    int c;
    while ((c = std::fgetc(r->file)) != EOF) {
        r->text += char(c);
        if (c == '\n') break;
    }
    // Only a read that got no byte at all ends the file; a last line without a newline is still
    // handed over and counted.
    if (r->text.empty()) return nullptr;
    r->line++;
    // inih would take the rest of an overlong line for a line of its own.
    if (int(r->text.size()) >= size) {
        // inih gets an empty line instead, so no part of the long one is parsed and the line count
        // stays in step.
        r->too_long = true;
        std::strcpy(out, "\n");
        return out;
    }
    // The extra byte is the terminating zero; it fits because the text was just found shorter than
    // the buffer.
    std::memcpy(out, r->text.c_str(), r->text.size() + 1);
    return out;
}

// Case does not matter. On any other word the result is false and out is left alone, so the caller
// can warn and keep the earlier value.
bool parse_flag(const std::string& value, bool* out)
{
    static const char* const yes[] = {"yes", "true", "on", "1"};
    static const char* const no[] = {"no", "false", "off", "0"};
    for (const char* y : yes)
        if (strcasecmp(value.c_str(), y) == 0) return *out = true, true;
    for (const char* n : no)
        if (strcasecmp(value.c_str(), n) == 0) return *out = false, true;
    return false;
}

int action_by_name(const std::string& name)
{
    for (int a = 0; a < action_count; a++)
        if (name == settings_actions[a].name) return a;
    return -1;
}

void window_setting(Reading* r, const std::string& name, const std::string& value)
{
    // Points at the line record of the named setting, which serves both as the test for a known
    // name and as the place to note success.
    int* seen = name == "scale" ? &r->scale_line : name == "fullscreen" ? &r->fullscreen_line
              : name == "smooth" ? &r->smooth_line : nullptr;
    if (!seen) {
        r->warn("unknown setting '" + name + "' in [window] (there are scale, fullscreen and smooth)");
        return;
    }
    if (*seen) {
        r->warn(name + " is set already on line " + std::to_string(*seen));
        return;
    }
    if (name == "scale") {
        // Digits and length are checked before the conversion, so std::stoi can neither throw nor
        // overflow. Signs, fractions and three-digit numbers become -1 and fail the range test
        // below.
        bool number = !value.empty() && value.size() <= 2 && value.find_first_not_of("0123456789") == std::string::npos;
        int scale = number ? std::stoi(value) : -1;
        if (scale < 0 || scale > 16) {
            r->warn("scale needs a whole number from 0 (the largest that fits) to 16, not '" + value + "'");
            return;
        }
        r->settings->scale = scale;
    } else {
        bool flag = false;
        if (!parse_flag(value, &flag)) {
            r->warn(name + " needs yes or no, not '" + value + "'");
            return;
        }
        (name == "fullscreen" ? r->settings->fullscreen : r->settings->smooth) = flag;
    }
    *seen = r->line;
}

// A [keyboard] or [controller] line: the names it gives, all of them known and
// none bound on another line, or the line is left out whole.
void binding_setting(Reading* r, bool keyboard, const std::string& name, const std::string& value)
{
    const char* section = keyboard ? "[keyboard]" : "[controller]";
    int action = action_by_name(name);
    if (action < 0) {
        std::string known;
        for (const SettingsActionInfo& info : settings_actions) known += std::string(known.empty() ? "" : ", ") + info.name;
        r->warn("unknown setting '" + name + "' in " + section + " (there are " + known + ")");
        return;
    }
    int* lines = keyboard ? r->key_lines : r->button_lines;
    // Only an accepted line is recorded, so after a line with an unknown key name a second try at
    // the same action still counts.
    if (lines[action]) {
        r->warn(name + " is set already on line " + std::to_string(lines[action]));
        return;
    }
    std::vector<Bound>& bound = keyboard ? r->keys : r->buttons;
    // Collected apart from the shared list, so that a bad third name also undoes the first two:
    // each return below leaves the Reading's bindings unchanged.
    std::vector<Bound> mine;
    for (const std::string& item : name_list(value)) {
        int32_t input = keyboard ? key_by_name(item) : button_by_name(item);
        if (keyboard ? input == SDLK_UNKNOWN : input == SDL_CONTROLLER_BUTTON_INVALID) {
            r->warn(std::string("unknown ") + (keyboard ? "key name '" : "controller button '") + item + "'" +
                    (keyboard ? " (SDL's key names: A, Return, Left Shift, Keypad 8, F5, ...)"
                              : " (SDL's button names: a, b, x, y, back, start, dpup, leftshoulder, ...)"));
            return;
        }
        // The window takes these two before any binding sees them.
        if (keyboard && (input == SDLK_ESCAPE || input == SDLK_F11)) {
            r->warn("'" + item + "' " + (input == SDLK_ESCAPE ? "quits" : "toggles full screen") +
                    " and cannot be bound");
            return;
        }
        // Compares with the file's own bindings only. A clash with a default is no error; the
        // default gives way in apply.
        for (const Bound& b : bound) {
            if (b.input != input) continue;
            r->warn("'" + item + "' is bound to " + settings_actions[b.action].name + " already on line " +
                    std::to_string(b.line));
            return;
        }
        for (const Bound& b : mine) {
            if (b.input != input) continue;
            r->warn("'" + item + "' is named twice");
            return;
        }
        mine.push_back(Bound{input, action, r->line});
    }
    bound.insert(bound.end(), mine.begin(), mine.end());
    // Set for an empty list too, which is how "pause =" unbinds the action instead of keeping its
    // default.
    lines[action] = r->line;
}

int handle_setting(void* user, const char* section, const char* name, const char* value)
{
    auto* r = static_cast<Reading*>(user);
    // Set before anything can be refused, so a line warned about here doesn't get a second warning
    // from check_unused_line.
    r->used = true;
    std::string s = lower(section), n = lower(name), v = trimmed(value);
    if (s == "window") window_setting(r, n, v);
    else if (s == "keyboard") binding_setting(r, true, n, v);
    else if (s == "controller") binding_setting(r, false, n, v);
    else if (s.empty()) r->warn("'" + n + "' comes before any section ([window], [keyboard] or [controller])");
    else r->warn("unknown section [" + s + "] (there are [window], [keyboard] and [controller])");
    // inih takes zero as an error; refused settings have had their warning already, so the answer
    // is the same for them.
    return 1;
}

// An action the file sets has exactly the file's inputs; the others keep their
// defaults, less any input the file gave to something else.
template <class Input>
void apply(std::vector<Input> (&table)[action_count], const int (&lines)[action_count], const std::vector<Bound>& bound)
{
    // Clearing and erasing come first, the file's inputs after. If the file says only "b = Left
    // Shift", B loses Return and Keypad Enter, A loses its default Left Shift and ends with no
    // key, and then B receives Left Shift.
    for (int a = 0; a < action_count; a++) {
        if (lines[a]) {
            table[a].clear();
            continue;
        }
        std::erase_if(table[a], [&](Input input) {
            for (const Bound& b : bound)
                if (b.input == int32_t(input)) return true;
            return false;
        });
    }
    for (const Bound& b : bound) table[b.action].push_back(Input(b.input));
}

}  // namespace

void settings_read(const std::string& path, Settings* settings, std::vector<std::string>* warnings)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        // A file that doesn't exist is the normal first run and gets no warning.
        if (errno != ENOENT) warnings->push_back(path + ": cannot read the settings (" + std::strerror(errno) +
                                                 "); the defaults apply");
        return;
    }
    struct stat info;
    // Opening a directory for reading can succeed, with only the reads failing, so it is caught
    // here and reported like a file that would not open.
    if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(file);
        warnings->push_back(path + ": cannot read the settings (" + std::strerror(EISDIR) + "); the defaults apply");
        return;
    }
    Reading r;
    r.path = path;
    r.file = file;
    r.warnings = warnings;
    r.settings = settings;
    // The result is not needed: unusable lines have been reported by the reader and the handler.
    ini_parse_stream(read_line, &r, handle_setting, &r);
    // Has to be asked before the file is closed. After a read error the settings gathered so far
    // still apply, with one warning more.
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) warnings->push_back(path + ": the settings could not be read to the end");
    apply(settings->keys, r.key_lines, r.keys);
    apply(settings->buttons, r.button_lines, r.buttons);
}

// The inverse of name_list with key_by_name: the names are joined by commas, so the written file
// can be read back.
static std::string key_names(const std::vector<int32_t>& keys)
{
    std::string text;
    for (int32_t key : keys) text += (text.empty() ? "" : ", ") + std::string(SDL_GetKeyName(SDL_Keycode(key)));
    return text;
}

static std::string button_names(const std::vector<int>& buttons)
{
    std::string text;
    for (int button : buttons) {
        // SDL gives null for a button it has no name for, and a std::string must not be built from
        // null.
        const char* name = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(button));
        text += (text.empty() ? "" : ", ") + std::string(name ? name : "");
    }
    return text;
}

// "name = value", or "name =" for an empty list (no space left at the end).
static std::string setting_line(const char* name, const std::string& value)
{
    return std::string(name) + (value.empty() ? " =" : " = " + value) + "\n";
}

static std::string defaults_text()
{
    // The values written come from the same defaults the program runs with, so a changed default
    // shows up in a newly written file without an edit here.
    Settings d = settings_defaults();
    std::string t;
    t += "# Vorne's settings. Lines starting with # are comments; a line that cannot be\n"
         "# used is named on standard error and left out, the rest still counts.\n"
         "# Options on the command line win over this file; --headless runs ignore it.\n"
         "\n"
         "[window]\n"
         "# The window's size as a whole multiple of the screen, 1 to 16; 0 picks the\n"
         "# largest that fits the desktop.\n"
         "scale = " + std::to_string(d.scale) + "\n"
         "# Start full screen (yes or no); F11 toggles it while playing.\n"
         "fullscreen = " + (d.fullscreen ? "yes" : "no") + "\n"
         "# The smooth schedule, as --smooth (yes or no): one console frame per tick,\n"
         "# 60 a second, every frame shown; no: the handheld's four frames a tick.\n"
         "smooth = " + (d.smooth ? "yes" : "no") + "\n"
         "\n"
         "[keyboard]\n"
         "# The keys that press each pad button and hot key, by SDL's key names, parted\n"
         "# by commas (A, Return, Left Shift, Right Ctrl, Keypad 8, F5, ...). One set\n"
         "# here has exactly these keys (none when the list is empty); a key named here\n"
         "# leaves the defaults of the others. Escape (quit) and F11 (full screen)\n"
         "# cannot be bound; releasing left Ctrl quits whatever it is bound to.\n";
    for (int a = 0; a < action_count; a++)
        t += "# " + std::string(settings_actions[a].what) + "\n" + setting_line(settings_actions[a].name, key_names(d.keys[a]));
    t += "\n"
         "[controller]\n"
         "# The buttons of a game controller, by SDL's names: a (lower face button),\n"
         "# b (right), x (left), y (upper), back, guide, start, leftstick, rightstick,\n"
         "# leftshoulder, rightshoulder, dpup, dpdown, dpleft, dpright. The left stick\n"
         "# always moves the pad as well.\n";
    // Without the descriptions, which the [keyboard] part has already given for the same actions.
    for (int a = 0; a < action_count; a++)
        t += setting_line(settings_actions[a].name, button_names(d.buttons[a]));
    return t;
}

bool settings_write_defaults(const std::string& path, std::string* error)
{
    // Its folders first, each made when missing (a failure shows in the open).
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        (void)mkdir(path.substr(0, slash).c_str(), 0755);
    // Never over a file of the user's: it may hold choices the defaults would lose.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = errno == EEXIST ? "the settings file " + path + " exists already; it is left as it is"
                                 : "cannot write the settings file " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string text = defaults_text();
    // A short write counts as a failure too.
    bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
    int saved = errno;
    // close stands first so that the descriptor is released even when the write failed; its own
    // failure also makes the result false.
    ok = close(fd) == 0 && ok;
    if (!ok) {
        *error = "cannot write the settings file " + path + ": " + std::strerror(saved ? saved : EIO);
        // O_EXCL ensures that this call created the file, so no earlier file of the user's is
        // removed. A partial file left behind would make the next attempt stop with "exists
        // already".
        unlink(path.c_str());
    }
    return ok;
}

// Replaces the backend's tables, one entry for each input, so an action with two keys gets two
// entries and one without inputs gets none.
void settings_bind(const Settings& settings, DevSdlConfig* config)
{
    config->scale = settings.scale;
    config->fullscreen = settings.fullscreen;
    config->keys.clear();
    config->buttons.clear();
    for (int a = 0; a < action_count; a++) {
        int code = held_key_codes[a];
        // An action either holds a device key, with command -1, or has code 0 and a command number
        // counted from the first action after the pad's. Pause is action 8 and there are 8 pad
        // actions, so it becomes command 0, and save_state becomes 1. Reordering the enum
        // therefore renumbers the commands.
        int command = code ? -1 : a - pad_action_count;
        for (int32_t key : settings.keys[a]) config->keys.push_back(DevBinding{key, code, command});
        for (int button : settings.buttons[a]) config->buttons.push_back(DevBinding{button, code, command});
    }
}
