#pragma once
// The preferences store: the game's small block, kept in the registry across runs.

// The key under the current user, "Software\Kestrine\<product>\Preferences".
void prefs_key_name(char* out, int size);
void prefs_load();     // after game_init, before the message loop
void prefs_save();     // after the message loop
