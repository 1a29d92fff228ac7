#pragma once
// Pausing by a key: the game stops as it does when the window loses the focus,
// and the word PAUSED stands over the picture until the key comes again.

void pause_toggle();        // pauses, or goes on
bool pause_holds();         // paused by the key (focus changes leave it so)
