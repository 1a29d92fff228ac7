#pragma once
// The player's saved games: ten slots of state files per cartridge, and the
// rewind history of the last thirty seconds of play.
#include <cstddef>
#include <cstdint>
#include <string>

constexpr int slot_count = 10;

// The slot F5 saves to and F8 loads from; 0 at start-up.
int slot_current();
// Moves the current slot by step (-1, +1), round from 9 to 0 and back.
void slot_choose(int step);
void slot_set(int slot);
// $XDG_DATA_HOME/vorne/states (or ~/.local/share/vorne/states).
std::string slot_folder();
// The slot's file: the first 16 hexadecimal digits of the image's SHA-256 and the slot.
std::string slot_path(int slot);
// Saves or loads the current slot; the result is the line shown to the player.
// A load that fails for any reason leaves the game as it was.
std::string slot_save();
std::string slot_load();

// ---- Rewind history ----------------------------------------------------------------
// The machine before each step of play, newest last, kept compressed: every
// rewind_key_every-th state whole, the others as their difference from the
// state kept before them.
// Steps shorter than rewind_frames_per_state frames (the smooth schedule's
// single frames) keep a state only every so many steps; the steps between
// keep their pad, and are played again from the state before them.
constexpr double rewind_seconds = 30.0;
constexpr int rewind_key_every = 64;
constexpr int rewind_frames_per_state = 4;
constexpr size_t rewind_memory_limit = size_t(64) << 20;

// Steps in thirty seconds of play when each runs this many frames (60 a second).
size_t rewind_steps_for(int frames);
void rewind_clear();
// Keeps the machine as it is now, before a step of this many frames (the
// schedule's frames per tick); the step's pad follows.
void rewind_push(int frames);
// The pad the step just run played with (the history replays it).
void rewind_note_pad(uint32_t pad);
// Goes back one step: forgets the newest entry and puts the machine back to the
// one before it, which stays in the history, with its step's pad in pad. The
// steps between the nearest state kept and that entry are run again through
// replay, each with its pad. False (and nothing changed) when the history
// holds fewer than two entries.
bool rewind_back(uint32_t* pad, void (*replay)(uint32_t pad));
// True once memory ran out for the history: it is given up for the rest of the run.
bool rewind_starved();
size_t rewind_entries();
size_t rewind_capacity();     // entries in thirty seconds of play
size_t rewind_bytes();        // what the history holds in memory
