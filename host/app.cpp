// The program's entry, its one full-screen window and the message loop.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>
#include "host/app.h"
#include "host/audio.h"
#include "host/device/device.h"
#include "host/display.h"
#include "host/drop.h"
#include "host/events.h"
#include "host/hot_keys.h"
#include "host/input.h"
#include "host/memory.h"
#include "host/pause.h"
#include "host/prefs.h"
#include "host/state_file.h"
#include "host/settings.h"
#include "host/title.h"
#include "machine/game.h"
#include "machine/globals.h"

static AppState app_record;

static constexpr uint32_t full_screen_flags =
    dev_shell_hide_task_bar | dev_shell_hide_sip_button | dev_shell_hide_start_icon;   // 0x2A
static constexpr int16_t focus_lost_code = 12;
// The most frames a tick message of the steady clock runs: one handheld tick.
static constexpr int steady_catch_up_ticks = 4;

// The host's own containers and threads throw when memory or threads run
// out; the machine allocates nothing once it runs. Runs step and tells
// whether it ended normally; if not, failure_reason says why.
static char failure_reason[128];

template <class Step>
static bool ran_cleanly(Step step)
{
    try {
        step();
        return true;
    } catch (const std::bad_alloc&) {
        std::snprintf(failure_reason, sizeof(failure_reason), "out of memory");
    } catch (const std::system_error& e) {
        std::snprintf(failure_reason, sizeof(failure_reason), "%s", e.what());
    }
    return false;
}

int app_main(void* instance, int show_mode)
{
    app = &app_record;
    std::memset(static_cast<void*>(app), 0, sizeof(AppState));
    if (!host_display_init()) {
        report_start_up_failure("platform record");
        return 0;
    }
    bool window = false;
    if (!ran_cleanly([&] { window = app_create_window(instance, show_mode); })) report_start_up_failure(failure_reason);
    if (window) {
        bool services = false;
        if (!ran_cleanly([&] { services = framework_init(); })) report_start_up_failure(failure_reason);
        if (services) {
            if (game_init()) {
                // The store fails quietly, as when its folder cannot be written.
                (void)ran_cleanly(prefs_load);
                app_message_loop();
                (void)ran_cleanly(prefs_save);
            }
        }
        // Harmless without a machine, so it runs whichever way start-up went.
        game_release();
        framework_shutdown();
    }
    host_display_free();
    return 0;
}

// The framework's only messages are those of a failure (they have been
// shown already); the exit status says so to a script as well. A dropped file
// that could not be played is no failure of the run.
int app_exit_status()
{
    return dev_messages_shown() - drop_refusals() == 0 ? 0 : 1;
}

bool host_display_init()
{
    auto* hd = static_cast<HostDisplay*>(dev_heap_alloc(sizeof(HostDisplay)));
    if (!hd) return false;
    std::memset(static_cast<void*>(hd), 0, sizeof(HostDisplay));
    hd->audio_stream = -1;
    app->host_display = hd;
    app->display_width = uint16_t(dev_screen_metric(0));
    app->display_height = uint16_t(dev_screen_metric(1));
    app->display_depth = 16;
    app->stylus_enabled = app->display_width > 176 ? 1 : 0;

    hd->gx_library = dev_load_library("gx.dll");
    if (hd->gx_library) {
        auto entry = [hd](int i) { return dev_library_symbol(hd->gx_library, dev_gx_export_names[i]); };
        hd->GXOpenDisplay = reinterpret_cast<GxOpenDisplayFn>(entry(0));
        hd->GXCloseDisplay = reinterpret_cast<GxCloseDisplayFn>(entry(1));
        hd->GXBeginDraw = reinterpret_cast<GxBeginDrawFn>(entry(2));
        hd->GXSuspend = reinterpret_cast<GxSuspendFn>(entry(3));
        hd->GXResume = reinterpret_cast<GxResumeFn>(entry(4));
        hd->GXEndDraw = reinterpret_cast<GxEndDrawFn>(entry(5));
    }
    return true;
}

void host_display_free()
{
    HostDisplay* hd = app->host_display;
    if (!hd) return;
    // A window left by a failed start-up goes too; forgotten first, so that its
    // destruction posts no quit message for a loop that never ran.
    if (hd->window) {
        DevWindow window = hd->window;
        hd->window = 0;
        dev_destroy_window(window);
    }
    if (hd->gx_library) dev_free_library(hd->gx_library);
    hd->gx_library = nullptr;
    hd->GXOpenDisplay = nullptr;
    hd->GXCloseDisplay = nullptr;
    hd->GXBeginDraw = nullptr;
    hd->GXSuspend = nullptr;
    hd->GXResume = nullptr;
    hd->GXEndDraw = nullptr;
    dev_heap_free(hd);
    app->host_display = nullptr;
}

bool app_create_window(void* instance, int show_mode)
{
    char class_name[100], title[100];
    dev_load_string(2, class_name, sizeof(class_name));
    dev_load_string(1, title, sizeof(title));

    DevWindow running = dev_find_window(class_name, title);
    if (running) {
        dev_shell_full_screen(running, full_screen_flags);
        dev_set_foreground(running | 1);
        return false;
    }
    // A class left registered by an earlier run in this process is reused.
    (void)dev_register_class(class_name, app_window_proc, dev_class_redraw, instance);
    DevWindow window = dev_create_window(class_name, title, dev_style_visible, 0, 0, dev_screen_metric(0),
                                         dev_screen_metric(1), instance);
    if (!window) {
        report_start_up_failure("window");
        return false;
    }
    dev_shell_full_screen(window, full_screen_flags);
    dev_update_window(window);
    dev_show_window(window, show_mode);
    dev_set_focus(window);

    HostDisplay* hd = app->host_display;
    hd->instance = instance;
    hd->window = window;
    hd->window_context = dev_window_context(window);
    hd->activate_info.size = sizeof(DevActivateInfo);
    hd->active = 1;
    return true;
}

static void activate()
{
    HostDisplay* hd = app->host_display;
    dev_shell_full_screen(hd->window, full_screen_flags);
    dev_set_focus(hd->window);
    hd->active = 1;
    if (hd->GXResume) (void)hd->GXResume();
    // The focus coming back does not end a pause the player asked for.
    if (!pause_holds()) audio_start(0);
}

// A hot key's command (the settings' actions after the pad's buttons).
static void app_command(int command)
{
    switch (command + pad_action_count) {
    case action_pause:
        pause_toggle();
        break;
    default:
        if (command >= 0 && command < action_count - pad_action_count)
            (void)hot_keys_command(SettingsAction(command + pad_action_count));
        break;
    }
}

static void deactivate()
{
    HostDisplay* hd = app->host_display;
    if (dev_get_focus() == hd->window) dev_set_focus(0);
    if (hd->GXSuspend) (void)hd->GXSuspend();
    AppEvent event{};
    event.type = event_key;
    event.key = focus_lost_code;
    dispatch_event(&event);
    hd->active = 0;
    audio_stop(0);
}

intptr_t app_window_proc(DevWindow window, uint32_t message, uintptr_t first, intptr_t second)
{
    HostDisplay* hd = app ? app->host_display : nullptr;
    if (!hd || !window || window != hd->window) return dev_default_window_proc(window, message, first, second);
    AppEvent event{};
    switch (message) {
    case dev_msg_create:
        return 0;
    case dev_msg_destroy:
        dev_post_quit(0);
        hd->window = 0;
        return 0;
    case dev_msg_size:
        // The drawing surface stays the screen's size whatever the window does.
        (void)game_keeps_surface();
        return 0;
    case dev_msg_activate:
        if ((first & 0xFFFF) == dev_activate_active) activate();
        else if ((first & 0xFFFF) == dev_activate_inactive) deactivate();
        return 0;
    case dev_msg_set_focus:
        activate();
        return 0;
    case dev_msg_kill_focus:
        deactivate();
        return 0;
    case dev_msg_paint:
        dev_begin_paint(window);
        GfxRepaint();
        dev_end_paint(window);
        return 0;
    case dev_msg_close:
        event.type = event_quit;
        queue_event(event);
        return 0;
    case dev_msg_setting_change:
        dev_shell_setting_change(window, message, first, second, &hd->activate_info);
        return 0;
    case dev_msg_key_down:
        if (hot_keys_key_down(int(first & 0xFFFF))) return 0;
        break;
    case dev_msg_key_up:
        if (key_event(uint16_t(first), &event) && dispatch_event(&event)) return 0;
        break;
    case dev_msg_timer: {
        if (!hd->active || pause_holds()) break;
        // Ticks that piled up while the last one ran become this one tick.
        // On the steady clock a tick is a frame and a sixtieth of a second
        // of sound: up to a handheld tick's worth of those that piled up are
        // run now, one after another, so that a busy computer that kept the
        // thread waiting a few frames does not leave the sound short of
        // them. A longer wait is a stall, and the game slows rather than
        // jumps ahead.
        int piled = 0;
        while (dev_peek_message(nullptr, window, dev_msg_timer, dev_msg_timer, true)) piled++;
        int ticks = app->timer_steady ? std::min(1 + piled, steady_catch_up_ticks) : 1;
        for (int i = 0; i < ticks; i++) {
            event = AppEvent{};
            event.type = event_tick;
            hot_keys_tick(&event);
        }
        return 0;
    }
    case dev_msg_mouse_move:
    case dev_msg_left_down:
        if (stylus_event(&event) && dispatch_event(&event)) return 0;
        break;
    case dev_msg_command:
        app_command(int(first));
        return 0;
    case dev_msg_drop_files: {
        std::string path;
        if (dev_take_dropped_file(&path)) play_dropped_file(path);
        return 0;
    }
    case dev_msg_hot_key:
        dev_post_message(window, dev_msg_key_down, uintptr_t((uint32_t(second) >> 16) & 0xFFFF), 0);
        return 0;
    default:
        break;
    }
    return dev_default_window_proc(window, message, first, second);
}

static void dispatch_queued_events()
{
    while (events_pending()) {
        AppEvent event;
        take_event(&event);
        // The machine is still whole when its quit is seen.
        if (event.type == event_quit) state_run_end();
        dispatch_event(&event);
        if (event.type == event_quit && app->host_display->window) {
            dev_destroy_window(app->host_display->window);
        }
    }
}

static void run_messages()
{
    DevMsg message;
    while (dev_get_message(&message)) {
        dev_translate_message(&message);
        dev_dispatch_message(&message);
        dispatch_queued_events();
    }
}

// A failure during play ends it the way a quit does: the game module stops
// the machine, the window goes, the loop takes what is left and app_main
// saves the preferences; the message says why.
static void stop_after_failure()
{
    char text[160];
    std::snprintf(text, sizeof(text), "Failed to go on: %s", failure_reason);
    show_error_message(text, 1);
    AppEvent quit{};
    quit.type = event_quit;
    queue_event(quit);
    dispatch_queued_events();
}

void app_message_loop()
{
    bool stopped = !ran_cleanly([] {
        AppEvent start{};
        start.type = event_start;
        dispatch_event(&start);
        show_cartridge_title();
        state_run_begin();
    });
    if (stopped && !ran_cleanly(stop_after_failure)) return;
    while (!ran_cleanly(run_messages)) {
        // Failing again on the way out: just leave.
        if (stopped || !ran_cleanly(stop_after_failure)) return;
        stopped = true;
    }
}

bool framework_init()
{
    // Every service is started, even after one failed, so that the shut-down
    // meets each of them in a known state.
    (void)take_start_up_failure();
    bool ok = mem_table_init();
    ok = DisplayOpen() && ok;
    app->key_mask = 0;
    ok = audio_init() && ok;
    ok = event_queue_init() && ok;
    ok = GfxInitialize() && ok;
    // None of the services has a message of its own; the first to fail is
    // named, as the machine names the block it could not get.
    const char* failed = take_start_up_failure();
    if (!ok) report_start_up_failure(failed ? failed : "framework");
    return ok;
}

void framework_shutdown()
{
    GfxShutdown();
    event_queue_free();
    audio_shutdown();
    DisplayClose();
    mem_free_all();
}
