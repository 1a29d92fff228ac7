// Stand-ins until the sound chips are built: the machine runs silent.
#include "sound/sound.h"

void fm_reset() {}
void fm_write(int, uint8_t) {}
uint8_t fm_read_status() { return 0; }
void fm_timers_tick() {}
void fm_update(int32_t) {}
void psg_write(uint8_t) {}
void psg_update(int32_t) {}
int sound_init(int32_t) { return 0; }
void sound_free() {}
int sound_fill(int16_t, void*, int16_t* out, int32_t frames)
{
    for (int32_t i = 0; i < frames; i++) out[i] = 0;
    return 1;
}
