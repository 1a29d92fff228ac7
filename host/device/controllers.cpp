// Game controllers as pad 1: the first one connected plays, one plugged in later
// takes over when none is in use, and unplugging lets go of everything it held.
// They hold the same device keys the keyboard does, so the poll sees one pad.
#include "host/device/controllers.h"

namespace {

// About 30% of the stick's travel: a stick at rest never quite centres, and a
// pad direction should need a deliberate push.
constexpr int stick_dead_zone = 32767 * 3 / 10;

struct Controllers {
    bool started = false;
    std::vector<DevBinding> buttons;
    SDL_GameController* active = nullptr;
    SDL_JoystickID active_id = -1;
    bool held[dev_key_count] = {};   // device keys this controller holds now
};

Controllers pads;

// The keys the active controller holds now, from its buttons and its left stick,
// told to the key state where they changed.
void update_keys()
{
    bool now[dev_key_count] = {};
    if (SDL_GameController* c = pads.active) {
        for (const DevBinding& b : pads.buttons) {
            if (b.key_code > 0 && b.key_code < dev_key_count &&
                SDL_GameControllerGetButton(c, SDL_GameControllerButton(b.input)))
                now[b.key_code] = true;
        }
        int x = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
        int y = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY);
        if (x < -stick_dead_zone) now[dev_key_left] = true;
        if (x > stick_dead_zone) now[dev_key_right] = true;
        if (y < -stick_dead_zone) now[dev_key_up] = true;
        if (y > stick_dead_zone) now[dev_key_down] = true;
    }
    for (int code = 0; code < dev_key_count; code++) {
        if (now[code] == pads.held[code]) continue;
        pads.held[code] = now[code];
        dev_key_set_by(code, dev_key_source_controller, now[code]);
    }
}

void let_go()
{
    if (pads.active) SDL_GameControllerClose(pads.active);
    pads.active = nullptr;
    pads.active_id = -1;
    update_keys();
}

// The first usable controller other than the one that just left.
void take_one(SDL_JoystickID leaving)
{
    for (int i = 0; i < SDL_NumJoysticks() && !pads.active; i++) {
        if (!SDL_IsGameController(i) || SDL_JoystickGetDeviceInstanceID(i) == leaving) continue;
        pads.active = SDL_GameControllerOpen(i);
        if (pads.active) pads.active_id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pads.active));
    }
    update_keys();
}

}  // namespace

bool controllers_start(const std::vector<DevBinding>& buttons)
{
    pads = Controllers{};
    pads.buttons = buttons;
    // The program is paused whenever its window is in the background, so the
    // controller's events may as well keep the key state true meanwhile.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    pads.started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    // Controllers already plugged in arrive as added events too.
    return pads.started;
}

bool controllers_handle(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
        if (!pads.active) take_one(-1);
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (e.cdevice.which == pads.active_id) {
            let_go();
            take_one(e.cdevice.which);
        }
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (e.cbutton.which != pads.active_id) return true;
        if (e.type == SDL_CONTROLLERBUTTONDOWN) {
            DevWindow window = dev_first_window();
            for (const DevBinding& b : pads.buttons) {
                if (b.input == e.cbutton.button && b.command >= 0 && window)
                    dev_post_message(window, dev_msg_command, uintptr_t(b.command), 0);
            }
        }
        update_keys();
        return true;
    case SDL_CONTROLLERAXISMOTION:
        if (e.caxis.which == pads.active_id) update_keys();
        return true;
    case SDL_CONTROLLERDEVICEREMAPPED:
        if (e.cdevice.which == pads.active_id) update_keys();
        return true;
    default:
        return false;
    }
}

void controllers_finish()
{
    if (!pads.started) return;
    let_go();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    pads = Controllers{};
}

SDL_JoystickID controllers_active()
{
    return pads.active_id;
}
