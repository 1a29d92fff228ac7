#pragma once
// Game controllers for the interactive backend (SDL's game controller API).
#include <SDL.h>
#include <vector>
#include "host/device/device.h"

// Opens the controller subsystem with these button bindings; false when SDL has none to give.
bool controllers_start(const std::vector<DevBinding>& buttons);
// Takes a controller event (plugged, unplugged, button, axis); false for any other event.
bool controllers_handle(const SDL_Event& event);
// Lets go of the controller and of every key it held.
void controllers_finish();
// The instance id of the controller that is pad 1, or -1 (tests ask).
SDL_JoystickID controllers_active();
