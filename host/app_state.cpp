/*
 * Defines the framework pointer the host code shares.
 */
#include "host/app.h"

// Must be set before audio_init, which writes through it.
AppState* app = nullptr;
