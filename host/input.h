#pragma once
// The handheld's keys and stylus: polled once per tick for the pad, and turned
// into events when a key is released or the stylus moves or touches.
#include <cstdint>

struct AppEvent;

// Host key bits, as poll_keys returns them and key_mask suppresses their events.
constexpr uint32_t host_key_up = 0x02;
constexpr uint32_t host_key_down = 0x04;
constexpr uint32_t host_key_left = 0x08;
constexpr uint32_t host_key_right = 0x10;
constexpr uint32_t host_key_return = 0x20;
constexpr uint32_t host_key_space = 0x40;
constexpr uint32_t host_key_shift = 0x80;
constexpr uint32_t host_key_control = 0x100;

uint32_t poll_keys();                                          // keys down now or pressed since the last poll
void read_stylus(int16_t* x, int16_t* y, uint8_t* down);       // the touch in window pixels; any place may be null
bool stylus_event(AppEvent* event);                            // fills a stylus event worth dispatching
bool key_event(uint16_t code, AppEvent* event);                // fills a key event for a released key
