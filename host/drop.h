#pragma once
// Playing an image dropped on the window.
#include <string>

// Checks the file and restarts the machine on it; an image that cannot be used
// is shown in a message box and the running game goes on as it was.
void play_dropped_file(const std::string& path);
// Dropped files refused so far, each with its message.
long drop_refusals();
