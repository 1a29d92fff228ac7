/*
 * Turns the command line into an Options and cuts cartridge images into the numbered blocks that
 * the device serves as resources. parse_options walks the arguments once and writes straight into
 * the caller's Options, so after a false return the struct may be half filled and only the error
 * text is of use. On the cartridge side, read_cart_file does the checking and reading without
 * touching the resources, and register_image does the cutting for file and built-in images alike.
 * use_cart_image clears the old blocks itself, while load_cart_file leaves that to its caller,
 * which has to do it first.
 */
#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>
#include "cart/embedded.h"
#include "host/device/device.h"
#include "host/options.h"
#include "machine/globals.h"

const char* options_version()
{
    // The literals join at compile time, so VORNE_VERSION has to be a quoted string, not a bare
    // number.
    return "vorne " VORNE_VERSION "\n";
}

const char* options_usage()
{
    // run prints this with fputs, not as a printf format, which is why %d and %05d can stand here
    // unescaped. The ranges and defaults are typed out by hand: a limit changed in parse_options
    // or in Options has to be changed here too.
    return "Usage: vorne [OPTIONS] [FILE]\n"
           "Plays the built-in cartridge game, or the cartridge image FILE.\n"
           "\n"
           "  --cart FILE           play this cartridge image (up to 512 KiB) instead;\n"
           "                        the same as naming FILE alone\n"
           "  --device-root DIR     folder that holds the device's files (data files under\n"
           "                        DIR/Common, DIR/Program/TOVA, DIR/SD Card/...);\n"
           "                        default $XDG_DATA_HOME/vorne or ~/.local/share/vorne\n"
           "  --screen WxH          size of the device screen, each from 64 to 2048 and of\n"
           "                        even width (default 320x240; the handheld's portrait\n"
           "                        screen is 240x320)\n"
           "  --no-display-memory   run without the game display library: every picture\n"
           "                        is copied into the window instead\n"
           "  --scale N             window size as a whole multiple of the screen, 1 to 16\n"
           "                        (default: the largest that fits); F11 toggles full\n"
           "                        screen\n"
           "  --smooth              the desktop's schedule: a tick is one console frame,\n"
           "                        60 a second, and every frame is shown, with the keys\n"
           "                        read before each and the sound out within 50 ms.\n"
           "                        Without it the handheld's schedule plays: a tick\n"
           "                        every 66 ms runs four frames and shows the first, as\n"
           "                        fast as the handheld could draw. The game is the same\n"
           "                        frame for frame in both\n"
           "  --headless            no window and no sound card; ticks run on a virtual\n"
           "                        clock as fast as the machine allows\n"
           "  --realtime            with --headless: tick at the real rate\n"
           "  --ticks N             with --headless: close the window after N ticks (with\n"
           "                        --smooth, N frames); without it the run goes on until\n"
           "                        SIGINT or SIGTERM\n"
           "  --input FILE          with --headless: play a script of keys and touches\n"
           "  --screenshot FILE     with --headless: write the last device screen as PNG;\n"
           "                        a name with %d (or %05d) takes one picture per tick\n"
           "                        (with --smooth, per frame)\n"
           "  --record-audio FILE   with --headless: write the sound output as WAV\n"
           "  --record-machine-audio FILE\n"
           "                        with --headless: write the machine's own sound as\n"
           "                        WAV: the chips' samples mixed, as they make them\n"
           "                        each frame, before the sound output's rings and\n"
           "                        resampling (16-bit mono, labelled 22050 Hz)\n"
           "  --load-state FILE     with --headless: start from this saved state, before\n"
           "                        the first tick\n"
           "  --save-state FILE     with --headless: save the machine's state after the\n"
           "                        last tick\n"
           "  --write-settings      write the default settings, with comments, to\n"
           "                        $XDG_CONFIG_HOME/vorne/vorne.ini (~/.config/...) and\n"
           "                        stop; a file that exists is left alone\n"
           "  --version             print the program's version\n"
           "  -h, --help            show this text\n"
           "\n"
           "Input script: one action per line, '#' starts a comment:\n"
           "  TICK press KEY        the key goes down\n"
           "  TICK release KEY      the key comes up (a release is what the game hears)\n"
           "  TICK tap KEY          press at TICK, release at TICK + 1\n"
           "  TICK touch X Y        the stylus touches the screen at X, Y\n"
           "  TICK lift             the stylus leaves the screen\n"
           "  TICK focus-out        the window loses the focus; focus-in: it gets it back\n"
           "  TICK close            the window's close button\n"
           "KEY is up, down, left, right, return (or enter), space, shift, control (or\n"
           "ctrl), tab, backspace, f5 to f8, a letter, a digit, or a device key code in\n"
           "decimal. An action at TICK happens once that many ticks have run (0: before\n"
           "the first one); with --smooth a tick is a frame, so tick 4T of a smooth run\n"
           "is tick T of the handheld's schedule. Held tab fast-forwards (eight steps a\n"
           "tick), held backspace rewinds (a step back a tick), f5 and f8 save and load\n"
           "the slot that f6 and f7 choose.\n";
}

// Takes decimal digits alone, so a sign, a space or a hex prefix is refused. *out is written only
// on success; a caller's default survives a failure.
static bool parse_number(const std::string& text, long low, long high, long* out)
{
    // Nine digits reach at most 999999999, which fits even a 32-bit long, so the loop below needs
    // no overflow check. Leading zeros count towards the nine.
    if (text.empty() || text.size() > 9) return false;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        // "320" builds up as 3, then 32, then 320.
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) return false;
    *out = value;
    return true;
}

// Stops at the first error. An option given again overwrites its earlier value, except the
// cartridge, which may be named once. --help and --version do not end the walk, so a bad argument
// after them is still reported instead of the help.
bool parse_options(int argc, char** argv, Options* options, std::string* error)
{
    // Set by each option that means something only in a headless run, and judged after the loop,
    // so that --headless may come before or after them.
    bool wants_headless = false;
    bool cart_by_name = false;   // FILE alone, not --cart FILE
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        std::string text;
        // Steps i past the value it takes, so the loop does not read that value as an argument of
        // its own. The value is taken as it stands, even when it begins with a dash.
        auto value = [&](std::string* out) {
            // An empty value would quietly mean "not given".
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                *error = "option " + arg + " needs a value";
                return false;
            }
            *out = argv[++i];
            return true;
        };
        // Fails in two ways, each with its own message: a missing value keeps the text set by
        // value, while a malformed or out-of-range one gets the text with the limits.
        auto number = [&](long low, long high, long* out) {
            if (!value(&text)) return false;
            if (parse_number(text, low, high, out)) return true;
            *error = "option " + arg + " needs a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not '" + text + "'";
            return false;
        };
        long n = 0;
        if (arg == "--help" || arg == "-h") {
            options->help = true;
        } else if (arg == "--write-settings") {
            options->write_settings = true;
        } else if (arg == "--version") {
            options->version = true;
        } else if (arg == "--cart") {
            // A non-empty path doubles as the "already given" mark. That holds because neither
            // value nor the lone-name branch lets an empty path in.
            if (!options->cart_path.empty()) {
                *error = cart_by_name ? "a cartridge named both alone and with --cart" : "--cart given twice";
                return false;
            }
            if (!value(&options->cart_path)) return false;
        } else if (arg == "--device-root") {
            if (!value(&options->device_root)) return false;
        } else if (arg == "--screen") {
            if (!value(&text)) return false;
            // Splits at the first x: "320x240" gives "320" and "240", while "320x240x2" leaves
            // "240x2", which parse_number refuses for its x. With no x at all, the test below
            // stops before it cuts the text.
            size_t x = text.find('x');
            long w = 0, h = 0;
            if (x == std::string::npos || !parse_number(text.substr(0, x), 64, 2048, &w) ||
                !parse_number(text.substr(x + 1), 64, 2048, &h)) {
                *error = "option --screen needs WIDTHxHEIGHT, each from 64 to 2048, not '" + text + "'";
                return false;
            }
            // The handheld's screens are all of even width: the screen image's
            // rows are rounded up to four bytes, and only then are they exactly
            // the two bytes per pixel that the conversion and the copy step by.
            if (w % 2 != 0) {
                *error = "option --screen needs an even WIDTH, not '" + text + "'";
                return false;
            }
            options->screen_width = int(w);
            options->screen_height = int(h);
        } else if (arg == "--no-display-memory") {
            options->display_memory = false;
        } else if (arg == "--scale") {
            if (!number(1, 16, &n)) return false;
            options->scale = int(n);
        } else if (arg == "--smooth") {
            options->smooth = true;
        } else if (arg == "--headless") {
            options->headless = true;
        } else if (arg == "--realtime") {
            options->realtime = true;
            wants_headless = true;
        } else if (arg == "--ticks") {
            // Zero is a real request, distinct from the default -1: run treats any count from 0 up
            // as a run that closes by itself. The upper limit has nine digits, the longest
            // parse_number accepts.
            if (!number(0, 100000000, &n)) return false;
            options->ticks = n;
            wants_headless = true;
        } else if (arg == "--input") {
            if (!value(&options->input_path)) return false;
            wants_headless = true;
        } else if (arg == "--screenshot") {
            if (!value(&options->screenshot_path)) return false;
            wants_headless = true;
        } else if (arg == "--record-audio") {
            if (!value(&options->audio_path)) return false;
            wants_headless = true;
        } else if (arg == "--record-machine-audio") {
            if (!value(&options->machine_audio_path)) return false;
            wants_headless = true;
        } else if (arg == "--load-state") {
            if (!value(&options->load_state_path)) return false;
            wants_headless = true;
        } else if (arg == "--save-state") {
            if (!value(&options->save_state_path)) return false;
            wants_headless = true;
        } else if (!arg.empty() && arg[0] != '-') {
            // One image may be named alone, as a file manager or a shell passes it.
            if (!options->cart_path.empty()) {
                *error = cart_by_name ? "unexpected argument '" + arg + "': one cartridge at a time (try --help)"
                                      : "a cartridge named both alone and with --cart";
                return false;
            }
            // Only a name without a leading dash gets here; a lone "-" ends as an unknown option.
            options->cart_path = arg;
            cart_by_name = true;
        } else if (arg.empty()) {
            *error = "unexpected empty argument (try --help)";
            return false;
        } else {
            *error = "unknown option " + arg + " (try --help)";
            return false;
        }
    }
    // Help and version are let through because run answers them and stops before it looks at
    // headless. --write-settings has no such exemption.
    if (wants_headless && !options->headless && !options->help && !options->version) {
        *error = "--realtime, --ticks, --input, --screenshot, --record-audio, --record-machine-audio, "
                 "--load-state and --save-state need --headless";
        return false;
    }
    return true;
}

// Block ids count up from cart_first_block and the last block may be short: with 16 KiB blocks,
// 40000 bytes become 16384, 16384 and 7232 under three consecutive ids. When a block is refused,
// the ones before it stay registered. A size of zero registers nothing and still returns true.
static bool register_image(const uint8_t* data, size_t size)
{
    for (size_t offset = 0, id = cart_first_block; offset < size; offset += cart_block_size, id++) {
        // The loop condition keeps offset below size, so the unsigned subtraction cannot wrap.
        size_t length = size - offset < size_t(cart_block_size) ? size - offset : size_t(cart_block_size);
        if (!dev_resource_set(int(id), data + offset, length)) return false;
    }
    return true;
}

// The image is left alone until the file has passed the checks and been opened. After a failed
// read it holds incomplete data, so use it only on true.
bool read_cart_file(const std::string& path, std::vector<uint8_t>* image, std::string* error)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        *error = "cannot open cartridge " + path + ": " + std::strerror(errno);
        return false;
    }
    // Tested before fopen, since opening a named pipe for reading would wait for a writer. stat
    // follows links, so a link to a plain file passes.
    if (!S_ISREG(info.st_mode)) {
        *error = "cartridge " + path + " is not a file";
        return false;
    }
    // register_image would count zero bytes as a success and leave no cartridge at all.
    if (info.st_size == 0) {
        *error = "cartridge " + path + " is empty";
        return false;
    }
    // Checked before the buffer is sized, so a huge file costs no memory. The message spells the
    // limit out in digits, which must stay in step with cart_default_size.
    if (info.st_size > cart_default_size) {
        *error = "cartridge " + path + " is " + std::to_string(info.st_size) +
                 " bytes, larger than the 524288 bytes of a cartridge";
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = "cannot read cartridge " + path + ": " + std::strerror(errno);
        return false;
    }
    image->assign(size_t(info.st_size), 0);
    size_t got = std::fread(image->data(), 1, image->size(), file);
    // Asked before fclose, after which the stream may not be used.
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    // A file that shrank since stat ends early without a stream error, so the count is compared as
    // well.
    if (failed || got != image->size()) {
        *error = "cannot read cartridge " + path + ": read " + std::to_string(got) + " of " +
                 std::to_string(image->size()) + " bytes";
        return false;
    }
    return true;
}

bool use_cart_image(const std::vector<uint8_t>& image)
{
    // Without this, a shorter image would keep the tail of a longer one: 32 KiB after 512 KiB
    // would replace 2 blocks and leave 30 old ones. The old cartridge is therefore gone even when
    // the new one fails to register.
    dev_resources_clear();
    return register_image(image.data(), image.size());
}

// A file that fails its checks leaves the resources as they were. Blocks already present are not
// cleared here; run calls dev_resources_clear just before.
bool load_cart_file(const std::string& path, std::string* error)
{
    std::vector<uint8_t> image;
    if (!read_cart_file(path, &image, error)) return false;
    if (!register_image(image.data(), image.size())) {
        *error = "out of memory for cartridge " + path;
        return false;
    }
    return true;
}

bool register_embedded_cart()
{
    const uint8_t* data;
    size_t size;
    // With no built-in image the left side is already true, so this succeeds with nothing
    // registered and the unset data and size are never read.
    return !embedded_cart_image(&data, &size) || register_image(data, size);
}
