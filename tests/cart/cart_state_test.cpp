// Saved states through the program's own command line: a run cut in two by
// --save-state and --load-state, in two processes, ends as the whole run does,
// and the machine's own sound after the cut is the whole run's.
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include "host/device/device.h"
#include "tests/cart/cart_run.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string read_text(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The part of a script from tick `from` on, as a script of its own: keys, a
// touch and the focus that are held at `from` are taken up at its tick 0.
std::string rest_of_script(const std::string& script, long from)
{
    std::vector<DevScriptAction> actions;
    std::string error;
    EXPECT_TRUE(dev_script_parse(script, &actions, &error)) << error;
    std::map<int, bool> held;
    bool touching = false, focused = true;
    int touch_x = 0, touch_y = 0;
    std::ostringstream rest;
    for (const DevScriptAction& a : actions) {
        if (a.tick < from) {
            if (a.kind == DevScriptAction::press || a.kind == DevScriptAction::release)
                held[a.key] = a.kind == DevScriptAction::press;
            if (a.kind == DevScriptAction::touch) touching = true, touch_x = a.x, touch_y = a.y;
            if (a.kind == DevScriptAction::lift) touching = false;
            if (a.kind == DevScriptAction::focus_out || a.kind == DevScriptAction::focus_in)
                focused = a.kind == DevScriptAction::focus_in;
        }
    }
    for (const auto& [key, down] : held)
        if (down) rest << "0 press " << key << "\n";
    if (touching) rest << "0 touch " << touch_x << " " << touch_y << "\n";
    if (!focused) rest << "0 focus-out\n";
    static const char* verbs[] = {"press", "release", "touch", "lift", "focus-out", "focus-in", "close"};
    for (const DevScriptAction& a : actions) {
        if (a.tick < from) continue;
        rest << a.tick - from << " " << verbs[a.kind];
        if (a.kind == DevScriptAction::press || a.kind == DevScriptAction::release) rest << " " << a.key;
        if (a.kind == DevScriptAction::touch) rest << " " << a.x << " " << a.y;
        rest << "\n";
    }
    return rest.str();
}

TEST(CartState, ARunSavedAtTick300AndLoadedInANewProcessEndsAsTheWholeRun)
{
    const std::string script = tests_dir + "/play.txt";
    std::string rest = temp_path("rest.txt");
    std::ofstream(rest) << rest_of_script(read_text(script), 300);
    std::string whole_png = temp_path("whole.png"), whole_state = temp_path("whole.state");
    std::string whole_wav = temp_path("whole.wav"), half_state = temp_path("half.state");
    std::string resumed_png = temp_path("resumed.png"), resumed_state = temp_path("resumed.state");
    std::string resumed_wav = temp_path("resumed.wav");

    ASSERT_TRUE(run_vorne("--ticks 600 --input \"" + script + "\" --screenshot \"" + whole_png + "\" --save-state \"" +
                          whole_state + "\" --record-machine-audio \"" + whole_wav + "\""));
    ASSERT_TRUE(run_vorne("--ticks 300 --input \"" + script + "\" --save-state \"" + half_state + "\""));
    ASSERT_TRUE(run_vorne("--ticks 300 --input \"" + rest + "\" --load-state \"" + half_state + "\" --screenshot \"" +
                          resumed_png + "\" --save-state \"" + resumed_state + "\" --record-machine-audio \"" +
                          resumed_wav + "\""));

    Picture whole, resumed;
    ASSERT_TRUE(read_picture(whole_png, &whole));
    ASSERT_TRUE(read_picture(resumed_png, &resumed));
    EXPECT_TRUE(whole.rgb == resumed.rgb) << "the last pictures differ";
    // The states after the last tick hold every record, the sound chips' too.
    Bytes a = file_bytes(whole_state), b = file_bytes(resumed_state);
    ASSERT_GT(a.size(), 52u);
    EXPECT_TRUE(a == b) << "the machines differ after tick 600";
    EXPECT_FALSE(a == file_bytes(half_state));

    // The machine's own sound from tick 300 on, sample for sample: 300 ticks of
    // four frames of 367 samples, 440400 samples, in each half of the whole run.
    constexpr size_t half = 300 * 4 * 367;
    std::vector<int16_t> whole_sound = wav_samples(whole_wav), resumed_sound = wav_samples(resumed_wav);
    ASSERT_EQ(whole_sound.size(), 2 * half);
    ASSERT_EQ(resumed_sound.size(), half);
    size_t first_difference = half;
    for (size_t i = 0; i < half && first_difference == half; i++)
        if (whole_sound[half + i] != resumed_sound[i]) first_difference = i;
    EXPECT_EQ(first_difference, half) << "the sound differs from sample " << first_difference << " after tick 300";
    // And it is sound worth comparing: the game plays in every tick of the
    // second half but in its own pause (ticks 500 to 560 of the script).
    size_t ticks_with_sound = 0;
    for (size_t t = 0; t < 300; t++) {
        auto begin = resumed_sound.begin() + long(t * 4 * 367), end = begin + 4 * 367;
        bool changes = std::adjacent_find(begin, end, std::not_equal_to<>()) != end;
        if (t < 200 || t >= 260) ticks_with_sound += changes;
    }
    EXPECT_EQ(ticks_with_sound, 240u);
    for (const std::string& f : {rest, whole_png, whole_state, whole_wav, half_state, resumed_png, resumed_state, resumed_wav})
        std::remove(f.c_str());
}

// A state that does not load is named on standard error, the run plays on from
// power-on, and the exit status says that something went wrong.
TEST(CartState, AStateThatDoesNotLoadIsReportedAndTheGameGoesOn)
{
    std::string state = temp_path("cut.state"), shot = temp_path("cut.png"), errors = temp_path("cut.txt");
    ASSERT_TRUE(run_vorne("--ticks 20 --save-state \"" + state + "\""));
    Bytes whole = file_bytes(state);
    std::ofstream(state, std::ios::binary).write(reinterpret_cast<const char*>(whole.data()), 200);
    std::string command = std::string("\"") + VORNE_EXE + "\" --headless --ticks 20 --load-state \"" + state +
                          "\" --screenshot \"" + shot + "\" >/dev/null 2>\"" + errors + "\"";
    int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(read_text(errors), "vorne: " + state + ": the state file is damaged\n");
    Picture p;
    EXPECT_TRUE(read_picture(shot, &p));
    for (const std::string& f : {state, shot, errors}) std::remove(f.c_str());
}

}
