#pragma once
// The machine record and its life cycle: creation, power-on, shut-down.
#include <cstdint>
#include "m68k/cpu.h"
#include "machine/io.h"
#include "sound/sound.h"
#include "vdp/vdp.h"
#include "z80/z80.h"

struct Globals {
    uint8_t preferences_block[8];   // byte 4: started
    uint8_t* framebuffer;           // the framework's drawing surface
    int16_t surface_width, surface_height;
    uint8_t surface_bpp;
    uint8_t paused;
    int16_t audio_stream;           // -1 when no stream is open
    Z80State z80;
    Cpu68kState cpu;                // ends with cart_rom and m68kRam
    uint16_t* Vram;                 // 64 KiB, host word order
    uint8_t* z80Ram;                // 8 KiB
    int32_t cart_size;
    int32_t screen_width, screen_height, screen_bpp, bytes_per_pixel, pitch;
    int32_t x_offset, y_offset;     // where the console picture sits in the surface
    int32_t active_width, active_height;
    uint32_t pad_state;             // Up 1, Down 2, Right 4, Left 8, A 0x10, B 0x20, C 0x40, Start 0x80
    SoundState sound;
    VdpWork vdp_work;
    VdpState vdp;
    IoState io;
    Cpu68kTables cpu_tables;
    uint8_t* m68k_cycles;           // 65536 cycle counts
    M68kHandler* jump_table;        // 65536 handlers
};

// The one machine, reached by every machine component; null until game_init.
extern Globals* globals;

constexpr int32_t cart_default_size = 0x80000;
constexpr int cart_first_block = 1000;
constexpr int32_t cart_block_size = 0x4000;

bool globals_init();
void globals_free();
void swap_byte_pairs(uint8_t* buffer, int32_t length);
void build_host_palette(uint8_t palette[768]);
bool game_init();
bool game_start();
void screen_setup();
bool machine_init();
void machine_reset();
void machine_shutdown();
void game_shutdown();
void game_release();
