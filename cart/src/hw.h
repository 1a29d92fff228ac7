// The console's ports as the game sees them, and the small shared pieces of
// the game's own video and sound layer.
#pragma once
#include <stdint.h>

#define VDP_DATA (*(volatile uint16_t*)0xC00000)
#define VDP_CTRL (*(volatile uint16_t*)0xC00004)
#define VDP_CTRL32 (*(volatile uint32_t*)0xC00004)
#define IO_DATA1 (*(volatile uint8_t*)0xA10003)
#define IO_CTRL1 (*(volatile uint8_t*)0xA10009)
#define Z80_BUSREQ (*(volatile uint16_t*)0xA11100)
#define Z80_BUSREQ8 (*(volatile uint8_t*)0xA11100)
#define Z80_RESET (*(volatile uint16_t*)0xA11200)
#define Z80_RAM ((volatile uint8_t*)0xA00000)

// Control-port commands: the access code goes in bits 31-30 and 7-4, the
// address in bits 29-16 (A13-A0) and 1-0 (A15-A14).
#define VDP_ADDR(code, a) ((uint32_t)(code) | ((uint32_t)((a) & 0x3FFF) << 16) | ((uint32_t)(a) >> 14))
#define VRAM_WRITE(a) VDP_ADDR(0x40000000u, a)
#define CRAM_WRITE(a) VDP_ADDR(0xC0000000u, a)
#define VSRAM_WRITE(a) VDP_ADDR(0x40000010u, a)
#define DMA_FLAG 0x80u

#define RGB(r, g, b) (uint16_t)(((b) << 9) | ((g) << 5) | ((r) << 1))

// Video memory layout (320-pixel mode, 64 x 32 planes).
#define VRAM_PLANE_A 0xC000
#define VRAM_WINDOW 0xB000
#define VRAM_PLANE_B 0xE000
#define VRAM_SPRITES 0xD800
#define VRAM_HSCROLL 0xDC00
#define PLANE_ROW 128 // bytes per name-table row

// Tile numbers.
enum {
    TILE_BLANK = 0,
    TILE_BAR = 1,
    TILE_BAR_EDGE = 2,
    TILE_GROUND = 16,   // grass, tufts, dirt
    TILE_SKY = 32,      // mountains, hills, stars
    TILE_CLOUD = 64,    // 4 x 2 cells
    TILE_FONT = 96,     // ASCII 32..95, transparent background
    TILE_FONT_BAR = 160, // the same on the status bar's colour
    TILE_BIG = 224,     // A..Z at twice the size, 4 tiles each
    TILE_SPRITES = 384,
};

// Name-table entry bits.
#define NT_PRIO 0x8000
#define NT_PAL(p) ((p) << 13)
#define NT_VFLIP 0x1000
#define NT_HFLIP 0x0800

// Pad bits as the game keeps them.
enum {
    PAD_UP = 0x01,
    PAD_DOWN = 0x02,
    PAD_LEFT = 0x04,
    PAD_RIGHT = 0x08,
    PAD_B = 0x10,
    PAD_C = 0x20,
    PAD_A = 0x40,
    PAD_START = 0x80,
};

static inline void ints_off(void) { __asm__ volatile("move.w #0x2700,%%sr" ::: "memory"); }
static inline void ints_on(void) { __asm__ volatile("move.w #0x2000,%%sr" ::: "memory"); }

// video.c
void vdp_init(void);
void vdp_display(int on);
void vdp_dma(uint32_t command, const void* source, uint16_t words);
void vdp_fill(uint16_t address, uint16_t length, uint8_t value);
void vdp_copy(uint16_t to, uint16_t from, uint16_t length);
void vdp_put(uint16_t address, uint16_t entry);
void vdp_text(uint16_t base, int x, int y, const char* text, uint16_t attributes, uint16_t font);
void vdp_big_text(int x, int y, const char* text);
void vdp_clear_rows(uint16_t base, int row, int rows);
void wait_frame(void);
uint8_t pad_read(void);

// art.c
extern const uint16_t palette_rom[64];
extern const uint16_t sky_gradient[29];
void art_load(void);
void draw_backgrounds(void);

// sound.c
void sound_init(void);
void sound_music(uint8_t song);
void sound_effect(uint8_t effect);
void sound_service(void);
enum { SONG_TITLE = 1, SONG_GAME = 2, SONG_OVER = 3, MUSIC_PAUSE = 0x7E, MUSIC_RESUME = 0x7D, MUSIC_STOP = 0x7F };
enum { SFX_SHARD = 1, SFX_BOLT = 2, SFX_HIT = 3, SFX_NOVA = 4, SFX_PAUSE = 6, SFX_LOST = 7 };

// The frame that the vertical interrupt uploads (video.c).
#define SPRITE_SLOTS 40
typedef struct {
    uint16_t y, size_link, attr, x;
} Sprite;
extern Sprite sprite_buf[SPRITE_SLOTS];
extern uint16_t hscroll_buf[224 * 2];
extern uint16_t vscroll_a, vscroll_b;
extern uint16_t status_buf[64];
extern uint16_t palette_ram[64];
extern uint16_t gradient_ram[29];
extern volatile uint8_t upload_ready, status_dirty, palette_dirty;
extern volatile uint16_t frame_count;
extern const uint16_t* volatile hint_colour;
