#pragma once
// The FM synthesizer.
#include <cstdint>

struct FmState {
    int32_t placeholder;
};

void fm_reset();
void fm_write(int port, uint8_t value);   // port 0..3: address/data of part I and II
uint8_t fm_read_status();
void fm_timers_tick();                    // once per blanking line
void fm_update(int32_t count);            // generate count more samples
