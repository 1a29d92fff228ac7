// The headless backend: a virtual clock, scripted input, and the screen and
// sound written to files, for tests, tools and automation.
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <thread>
#include "host/device/device.h"
#include "host/picture.h"
#include "host/wav_file.h"

struct HeadlessState {
    DevHeadlessConfig config;
    size_t next_action;
    long ticks_done;
    long pictured;                  // the last tick a per-tick picture was taken of
    std::string unwritten;          // the first per-tick picture that could not be written
    bool close_posted;
    bool virtual_clock;             // between start and finish, without realtime
    std::chrono::steady_clock::time_point started;
    DevWaveFormat format;
    uint64_t sample_remainder;      // ns x rate not yet played, in 1/1e9 samples
    WavFile wav;
    bool recording;
    std::vector<uint8_t> pulled;
    std::vector<int16_t> converted;
};

static HeadlessState state;

// SIGINT and SIGTERM close the window as the last tick does, so that a run
// without an end of its own still leaves its recording, screenshot and
// preferences whole. A second signal, once the first is being handled, ends
// the program at once.
static volatile std::sig_atomic_t stop_requested = 0;
static struct sigaction previous_int, previous_term;

static void request_stop(int)
{
    stop_requested = 1;
}

// ---- Script ----------------------------------------------------------------------

int dev_key_code_by_name(const std::string& name)
{
    static const struct {
        const char* name;
        int code;
    } named[] = {
        {"up", dev_key_up},       {"down", dev_key_down},   {"left", dev_key_left},
        {"right", dev_key_right}, {"return", dev_key_return}, {"enter", dev_key_return},
        {"space", dev_key_space}, {"shift", dev_key_left_shift}, {"control", dev_key_left_control},
        {"ctrl", dev_key_left_control}, {"tab", dev_key_tab}, {"backspace", dev_key_backspace},
        {"f5", dev_key_f5},       {"f6", dev_key_f6},       {"f7", dev_key_f7},
        {"f8", dev_key_f8},
    };
    for (const auto& n : named)
        if (name == n.name) return n.code;
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return name[0] - 'a' + 'A';
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') return name[0];
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return name[0];
    if (name.size() >= 2 && name.size() <= 3 && name.find_first_not_of("0123456789") == std::string::npos) {
        int code = std::stoi(name);
        if (code >= 1 && code < dev_key_count) return code;
    }
    return 0;
}

static bool whole_number(const std::string& text, long high, long* out)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *out = std::stol(text);
    return *out <= high;
}

bool dev_script_parse(const std::string& text, std::vector<DevScriptAction>* actions, std::string* error)
{
    actions->clear();
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        number++;
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        auto fail = [&](const std::string& why) {
            *error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        long tick = 0;
        if (!whole_number(w[0], 100000000, &tick)) return fail("a line starts with its tick, not '" + w[0] + "'");
        if (w.size() < 2) return fail("an action follows the tick");
        const std::string& verb = w[1];
        DevScriptAction action{DevScriptAction::press, tick, 0, 0, 0};
        size_t expected = 2;
        if (verb == "press" || verb == "release" || verb == "tap") {
            expected = 3;
            if (w.size() < 3) return fail(verb + " needs a key");
            action.key = dev_key_code_by_name(w[2]);
            if (!action.key) return fail("unknown key '" + w[2] + "'");
            action.kind = verb == "release" ? DevScriptAction::release : DevScriptAction::press;
        } else if (verb == "touch") {
            expected = 4;
            long x = 0, y = 0;
            if (w.size() < 4 || !whole_number(w[2], 4095, &x) || !whole_number(w[3], 4095, &y))
                return fail("touch needs X and Y in pixels");
            action.kind = DevScriptAction::touch;
            action.x = int(x);
            action.y = int(y);
        } else if (verb == "lift") {
            action.kind = DevScriptAction::lift;
        } else if (verb == "focus-out") {
            action.kind = DevScriptAction::focus_out;
        } else if (verb == "focus-in") {
            action.kind = DevScriptAction::focus_in;
        } else if (verb == "close") {
            action.kind = DevScriptAction::close;
        } else {
            return fail("unknown action '" + verb + "'");
        }
        if (w.size() != expected) return fail("too many words for " + verb);
        actions->push_back(action);
        if (verb == "tap") actions->push_back(DevScriptAction{DevScriptAction::release, tick + 1, action.key, 0, 0});
    }
    // Lines need not be in order of ticks; actions of one tick keep their order.
    std::stable_sort(actions->begin(), actions->end(),
                     [](const DevScriptAction& a, const DevScriptAction& b) { return a.tick < b.tick; });
    return true;
}

static void perform(const DevScriptAction& action, DevWindow window)
{
    intptr_t position = intptr_t(uint32_t(action.x & 0xFFFF) | uint32_t(action.y & 0xFFFF) << 16);
    switch (action.kind) {
    case DevScriptAction::press:
        dev_key_set(action.key, true);
        dev_post_message(window, dev_msg_key_down, uintptr_t(action.key), 0);
        break;
    case DevScriptAction::release:
        dev_key_set(action.key, false);
        dev_post_message(window, dev_msg_key_up, uintptr_t(action.key), 0);
        break;
    case DevScriptAction::touch:
        dev_pointer_set(action.x, action.y);
        dev_key_set(dev_key_stylus, true);
        dev_post_message(window, dev_msg_left_down, 1, position);
        break;
    case DevScriptAction::lift:
        dev_key_set(dev_key_stylus, false);
        dev_post_message(window, dev_msg_left_up, 0, 0);
        break;
    case DevScriptAction::focus_out:
        dev_set_focus(0);
        break;
    case DevScriptAction::focus_in:
        dev_set_focus(window);
        break;
    case DevScriptAction::close:
        dev_post_message(window, dev_msg_close, 0, 0);
        break;
    }
}

// ---- Sound ----------------------------------------------------------------------------

static int headless_device_count()
{
    return 1;
}

static bool headless_open(const DevWaveFormat* format)
{
    state.format = *format;
    state.sample_remainder = 0;
    // The recording takes the rate and channels of the first stream, in 16 bits.
    if (!state.config.audio_path.empty() && !state.recording) {
        state.recording = wav_open(&state.wav, state.config.audio_path.c_str(), format->samples_per_sec,
                                   format->channels, 16);
    }
    return true;
}

static void headless_close() {}

// The recording is pulled on the program's own thread, between ticks.
static const DevWaveSink headless_sink = {headless_device_count, headless_open, headless_close, true};

static void record(const uint8_t* bytes, size_t frames, const DevWaveFormat& f)
{
    if (!state.recording) return;
    int out_channels = state.wav.channels;
    state.converted.resize(frames * size_t(out_channels));
    for (size_t i = 0; i < frames; i++) {
        int32_t sample[2] = {0, 0};
        for (int c = 0; c < f.channels; c++) {
            size_t at = i * f.block_align + size_t(c) * (f.bits_per_sample / 8);
            sample[c] = f.bits_per_sample == 8 ? (int32_t(bytes[at]) - 128) * 256 : int16_t(bytes[at] | bytes[at + 1] << 8);
        }
        if (f.channels == 1) sample[1] = sample[0];
        if (out_channels == 1) {
            state.converted[i] = int16_t(f.channels == 2 ? (sample[0] + sample[1]) / 2 : sample[0]);
        } else {
            state.converted[i * 2] = int16_t(sample[0]);
            state.converted[i * 2 + 1] = int16_t(sample[1]);
        }
    }
    wav_write(&state.wav, state.converted.data(), state.converted.size() * 2);
}

// Sample frames of a stretch of device time at a rate, the fractions carried
// over, so that the device takes exactly rate frames in every second.
static size_t frames_of(uint64_t nanoseconds, uint32_t rate)
{
    unsigned __int128 total = (unsigned __int128)nanoseconds * rate + state.sample_remainder;
    state.sample_remainder = uint64_t(total % 1000000000u);
    return size_t(total / 1000000000u);
}

// Plays the sound of a stretch of device time. The device plays on the
// program's own thread, which refills each buffer inside the pull that
// returns it, so nothing is waited for: the run is bound by the processor
// alone, and what is recorded follows the machine's time, never how the
// threads happened to run.
static void play(uint64_t nanoseconds)
{
    if (!dev_wave_out_is_open()) {
        if (state.recording) {
            size_t frames = frames_of(nanoseconds, state.wav.rate);
            std::vector<uint8_t> silence(frames * 2 * size_t(state.wav.channels), 0);
            DevWaveFormat f{1, uint16_t(state.wav.channels), state.wav.rate, 0, uint16_t(2 * state.wav.channels), 16, 0};
            record(silence.data(), frames, f);
        }
        return;
    }
    const DevWaveFormat f = state.format;
    size_t frames = frames_of(nanoseconds, f.samples_per_sec);
    size_t bytes = frames * f.block_align;
    state.pulled.assign(bytes, f.bits_per_sample == 8 ? 128 : 0);
    (void)dev_wave_out_pull(state.pulled.data(), bytes);
    record(state.pulled.data(), frames, f);
}

// ---- Pictures ----------------------------------------------------------------------------

// A screenshot name with one number field ("%d", "%05d") takes a picture per
// tick; any other '%' is refused by dev_headless_start.
static bool per_tick_pattern(const std::string& path)
{
    size_t at = path.find('%');
    if (at == std::string::npos) return false;
    size_t i = at + 1;
    while (i < path.size() && i < at + 4 && path[i] >= '0' && path[i] <= '9') i++;
    return i < path.size() && path[i] == 'd' && path.find('%', i) == std::string::npos;
}

// A file that the run writes can be made in its folder: checked before the
// run, so that a long run does not end in finding that it was all for nothing.
bool dev_can_write(const std::string& path, const char* what, std::string* error)
{
    struct stat info;
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const char* reason = nullptr;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) reason = std::strerror(EISDIR);
    else if (stat(folder.c_str(), &info) != 0) reason = std::strerror(errno);
    else if (!S_ISDIR(info.st_mode)) reason = std::strerror(ENOTDIR);
    else if (access(folder.c_str(), W_OK) != 0) reason = std::strerror(errno);
    if (!reason) return true;
    *error = std::string("cannot write the ") + what + " " + path + ": " + reason;
    return false;
}

static bool write_screen(const std::string& path)
{
    return picture_write_rgb565(path.c_str(), dev_screen_pixels(), dev_screen_metric(0), dev_screen_metric(1));
}

static void picture_of_tick()
{
    if (!per_tick_pattern(state.config.screenshot_path)) return;
    char name[4096];
    std::snprintf(name, sizeof(name), state.config.screenshot_path.c_str(), int(state.ticks_done));
    if (!write_screen(name) && state.unwritten.empty()) state.unwritten = name;
}

// ---- Pump -------------------------------------------------------------------------------

static bool headless_pump(bool wait)
{
    if (!wait) return true;
    // Every tick's work is done once the queue runs dry.
    if (state.ticks_done > state.pictured) {
        state.pictured = state.ticks_done;
        picture_of_tick();
    }
    DevWindow window = dev_first_window();
    bool last_tick_done = state.config.ticks >= 0 && state.ticks_done >= state.config.ticks;
    if ((last_tick_done || stop_requested) && !state.close_posted && window) {
        state.close_posted = true;
        dev_post_message(window, dev_msg_close, 0, 0);
        return true;
    }
    bool acted = false;
    while (state.next_action < state.config.script.size() &&
           state.config.script[state.next_action].tick <= state.ticks_done) {
        perform(state.config.script[state.next_action++], window);
        acted = true;
    }
    if (acted && dev_message_count() > 0) return true;

    uint64_t due = 0;
    if (!dev_timer_next_due_ns(&due)) return dev_message_count() > 0;
    if (state.config.realtime) std::this_thread::sleep_until(state.started + std::chrono::nanoseconds(due));
    play(due - dev_clock_now_ns());
    dev_clock_advance_ns(due);
    state.ticks_done++;
    return true;
}

bool dev_headless_start(const DevHeadlessConfig& config, std::string* error)
{
    const std::string& shot = config.screenshot_path;
    if (shot.find('%') != std::string::npos && !per_tick_pattern(shot)) {
        *error = "the screenshot name " + shot + " may hold one %d (or %05d) and no other '%'";
        return false;
    }
    if (!shot.empty() && !dev_can_write(shot, "screenshot", error)) return false;
    if (!config.audio_path.empty() && !dev_can_write(config.audio_path, "recording", error)) return false;
    state.config = config;
    state.unwritten.clear();
    state.next_action = 0;
    state.ticks_done = 0;
    state.pictured = 0;
    state.close_posted = false;
    state.started = std::chrono::steady_clock::now();
    state.recording = false;
    state.sample_remainder = 0;
    // A tick's sound (66 ms of 16-bit stereo at 44100 Hz is under 12 KB) is
    // pulled into room taken now, so that a run which is short of memory
    // still ends without asking for more on its way out.
    state.pulled.reserve(16384);
    stop_requested = 0;
    struct sigaction action {};
    action.sa_handler = request_stop;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    // A signal that our starter set to be ignored (as a shell does for its
    // background jobs) stays ignored.
    sigaction(SIGINT, &action, &previous_int);
    if (previous_int.sa_handler == SIG_IGN) sigaction(SIGINT, &previous_int, nullptr);
    sigaction(SIGTERM, &action, &previous_term);
    if (previous_term.sa_handler == SIG_IGN) sigaction(SIGTERM, &previous_term, nullptr);
    state.virtual_clock = !config.realtime;
    dev_set_pump(headless_pump);
    dev_set_wave_sink(&headless_sink);
    return true;
}

bool dev_headless_finish(std::string* error)
{
    bool ok = true;
    if (!state.config.screenshot_path.empty() && !per_tick_pattern(state.config.screenshot_path) &&
        !write_screen(state.config.screenshot_path)) {
        *error = "cannot write the screenshot " + state.config.screenshot_path;
        ok = false;
    }
    if (!state.unwritten.empty()) {
        *error = "cannot write the screenshot " + state.unwritten;
        ok = false;
    }
    if (!state.config.audio_path.empty()) {
        if (!state.recording) {
            // No stream ever opened: the recording is an empty one of the program's format.
            state.recording = wav_open(&state.wav, state.config.audio_path.c_str(), 22050, 1, 16);
        }
        if (!state.recording || !wav_close(&state.wav)) {
            if (ok) *error = "cannot write the recording " + state.config.audio_path;
            ok = false;
        }
        state.recording = false;
    }
    state.virtual_clock = false;
    dev_set_pump(nullptr);
    dev_set_wave_sink(nullptr);
    sigaction(SIGINT, &previous_int, nullptr);
    sigaction(SIGTERM, &previous_term, nullptr);
    return ok;
}

long dev_headless_ticks()
{
    return state.ticks_done;
}

bool dev_headless_virtual_clock()
{
    return state.virtual_clock;
}
