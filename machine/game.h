#pragma once
// The game module: the framework's events in, the machine's frames out.
#include <cstdint>

struct AppEvent;

int game_event(AppEvent* event);       // nonzero when the event was taken
const char* game_product_name();       // "TOVA": data-file folder and registry key
uint8_t* game_prefs_block();
uint32_t game_prefs_size();
int game_keeps_surface();
