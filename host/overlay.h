#pragma once
// Text over the picture: a few words in a dark box, for what the desktop's keys
// do (a slot saved, a load refused) and for the pause.
#include <string>

struct Bitmap;

enum class OverlayPlace { middle, bottom };

// Draws text into the surface in a dark box, centred across and at the place
// given; it wraps at spaces to fit the width. Letters are shown in capitals.
void overlay_draw(Bitmap* surface, const std::string& text, OverlayPlace place);

constexpr int overlay_message_ms = 1000;

// Shows text at the bottom of the picture for about a second of the device's
// clock: at once, and again over each picture until it runs out.
void overlay_message(const std::string& text);
// After a tick's picture: shows the message over it while it lasts. The game's
// surface is left as the game drew it; only the screen shows the text.
void overlay_refresh();
// The message being shown, empty when none is (tests ask).
std::string overlay_current();
void overlay_clear();
