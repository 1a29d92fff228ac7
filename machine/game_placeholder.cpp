// Stand-ins until the game module is built.
#include "machine/game.h"
#include "machine/globals.h"

int game_event(AppEvent*) { return 0; }
const char* game_product_name() { return "TOVA"; }
uint8_t* game_prefs_block() { return globals ? globals->preferences_block : nullptr; }
uint32_t game_prefs_size() { return 8; }
int game_keeps_surface() { return 1; }
