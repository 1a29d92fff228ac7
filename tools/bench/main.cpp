/*
 * Turns the first command-line word into one benchmark run. main looks the word up in a table,
 * checks the remaining arguments against that row's options, and only then calls the row's
 * function, whose result becomes the exit status. bench_count and bench_report are shared helpers:
 * the first reads the repeat count, the second prints the closing result line. The check has to
 * come before the run, because bench_count converts its text without testing it.
 */
#include <cstdlib>
#include <cstring>
#include "tools/bench/bench.h"

// Expects the arguments after the subcommand. The loop stops one short of argc so that argv[i + 1]
// exists, and the first --count wins if it is repeated.
int64_t bench_count(int argc, char** argv, int64_t fallback)
{
    for (int i = 0; i + 1 < argc; i++) {
        if (std::strcmp(argv[i], "--count") == 0) return std::strtoll(argv[i + 1], nullptr, 10);
    }
    return fallback;
}

void bench_report(const char* name, int64_t count, const char* units, double seconds)
{
    // An interval measured as zero reports a rate of 0 instead of dividing by it.
    double rate = seconds > 0 ? double(count) / seconds : 0.0;
    std::printf("%s: %lld %s in %.3f s, %.0f %s/s\n", name, static_cast<long long>(count), units, seconds, rate,
                units);
}

struct Subcommand {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* extra;   // the one option besides --count, or null
    bool extra_number;   // whether that option takes a number (else a file name)
    const char* flag;    // an option without a value, or null
};

// main matches names against this table, but the usage text below is written by hand, so a new row
// needs its lines there too.
static constexpr Subcommand subcommands[] = {
    {"m68k", bench_m68k, nullptr, false, nullptr},   {"z80", bench_z80, nullptr, false, nullptr},
    {"vdp", bench_vdp, "--picture", false, nullptr}, {"fm", bench_fm, nullptr, false, nullptr},
    {"psg", bench_psg, nullptr, false, nullptr},     {"system", bench_system, nullptr, false, "--smooth"},
    {"soak", bench_soak, "--first", true, nullptr},  {"state", bench_state, nullptr, false, nullptr},
    {"headless", bench_headless, "--ticks", true, "--smooth"},
};

static const char usage[] =
    "usage: vorne-bench SUBCOMMAND [--count N] [OPTION VALUE]\n"
    "  m68k    N 68000 instructions (default 50000000)\n"
    "  z80     N Z80 instructions (default 20000000)\n"
    "  vdp     N rendered frames (default 2000); --picture FILE keeps the last as PNG\n"
    "  fm      N FM samples (default 2000000)\n"
    "  psg     N PSG samples (default 20000000)\n"
    "  system  N console frames of the whole program, headless (default 3600); with\n"
    "          --smooth in the smooth schedule, every frame drawn\n"
    "  soak    N random cartridge images of 600 frames each (default 20), numbered\n"
    "          from K (--first K, default 0), with the machine checked every frame\n"
    "  state   N saves and N loads of a whole state file (default 200)\n"
    "  headless  the program's headless path for --ticks N ticks (default 1500), in\n"
    "          the smooth schedule with --smooth: times real time by processor time\n"
    "          and by the wall clock\n"
    "Each prints last a line NAME: N UNITS in S s, R UNITS/s.\n";

static bool whole_number(const char* text)
{
    size_t length = std::strlen(text);
    // Digits only, so signs, blanks and empty text fail. Fifteen digits at most stay below 10^15,
    // which strtoll converts without overflow.
    return length > 0 && length <= 15 && std::strspn(text, "0123456789") == length;
}

// The arguments after the subcommand are option and value pairs, checked here
// once so that no subcommand runs on a value it misread.
static bool arguments_make_sense(const Subcommand& command, int argc, char** argv)
{
    for (int i = 0; i < argc; i += 2) {
        const char* option = argv[i];
        if (command.flag && std::strcmp(option, command.flag) == 0) {
            // Cancels half of the loop's step of 2: a flag at index 0 makes i -1, and the next
            // pass starts at 1.
            i--;   // no value follows
            continue;
        }
        bool count = std::strcmp(option, "--count") == 0;
        // The null test must come first, since strcmp may not be given a null pointer.
        bool extra = command.extra && std::strcmp(option, command.extra) == 0;
        if (!count && !extra) {
            std::fprintf(stderr, "vorne-bench %s: unknown option '%s' (try --help)\n", command.name, option);
            return false;
        }
        // An empty string counts as a missing value.
        if (i + 1 >= argc || !argv[i + 1][0]) {
            std::fprintf(stderr, "vorne-bench %s: option %s needs a value\n", command.name, option);
            return false;
        }
        const char* value = argv[i + 1];
        if (count && (!whole_number(value) || std::strtoll(value, nullptr, 10) == 0)) {
            std::fprintf(stderr, "vorne-bench %s: option --count needs a whole number above 0, not '%s'\n",
                         command.name, value);
            return false;
        }
        // Unlike --count, zero passes here, so --first 0 is accepted.
        if (extra && command.extra_number && !whole_number(value)) {
            std::fprintf(stderr, "vorne-bench %s: option %s needs a whole number, not '%s'\n", command.name,
                         option, value);
            return false;
        }
    }
    return true;
}

int main(int argc, char** argv)
{
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc >= 2) {
        for (const Subcommand& command : subcommands) {
            if (std::strcmp(argv[1], command.name) != 0) continue;
            // Skips the program name and subcommand, so options start at index 0. Bad arguments
            // end with status 2 before any benchmark work starts.
            if (!arguments_make_sense(command, argc - 2, argv + 2)) return 2;
            return command.run(argc - 2, argv + 2);
        }
        std::fprintf(stderr, "vorne-bench: unknown subcommand '%s'\n", argv[1]);
    }
    // Reached with no subcommand or an unknown one: usage goes to stderr with status 2, while
    // requested help goes to stdout with 0.
    std::fputs(usage, stderr);
    return 2;
}
