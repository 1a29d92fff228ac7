#pragma once
// The PSG: three square-wave tones and one noise channel.
#include <cstdint>

struct PsgState {
    int32_t placeholder;
};

void psg_write(uint8_t data);
void psg_update(int32_t count);           // generate count more samples
