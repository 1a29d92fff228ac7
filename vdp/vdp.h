#pragma once
// The video display processor: ports, registers, memories and the line renderer.
#include <cstdint>

// One sprite selected for the line being drawn.
struct SpriteCacheEntry {
    int16_t y;          // top line of the sprite
    int16_t x;          // line-buffer entry of its left edge (screen x + 8)
    uint16_t pattern;   // attribute word 2: priority, palette, flips, first tile
    uint8_t height;     // cells, 1 to 4
    uint8_t width;      // cells, 1 to 4
};

// The sprite chain as the walk finds it from sprite 0, decoded once and kept while
// the table stays as it was: the order and the fields of the entries do not depend
// on the line, only the crossing test and the per-line limits do.
struct SpriteChain {
    uint16_t source[512];           // table words 0 to 4 x compared - 1 at decoding
    SpriteCacheEntry entries[80];   // the chain, in order, up to the 80-entry limit
    // The chain positions of the entries that cross line L, in chain order:
    // members[line_start[L]] up to members[line_start[L + 1]], lines 0 to 223.
    uint16_t line_start[225];
    uint8_t members[80 * 32];
    int32_t length;                 // entries in the chain
    int32_t compared;               // table entries 0 to compared - 1 held in source
    uint8_t interlace;              // I2 at decoding: the position field moves with it
    uint8_t valid;                  // 0 until the first decoding
};

// A VRAM tile row as last drawn: its pixel values spread one to a byte, leftmost
// first, and a mask of the opaque ones (vdp/tiles.h), made from the row's 4 bytes
// kept beside them in VdpWork::kept_bits. All zero is consistent.
struct KeptRow {
    uint64_t values;
    uint64_t opaque;    // 0xFF in the bytes of the pixels that are not 0
};

// The renderers' work buffers, kept in Globals just before VdpState.
struct VdpWork {
    SpriteCacheEntry sprite_cache[20];
    uint8_t line_buffer[336];   // screen pixel x at entry 8 + x
    // The sprites of both priorities that the chain walk selected for the current
    // line, in chain order. The width limit keeps them below 40.
    SpriteCacheEntry line_sprites[40];
    int32_t line_sprite_count;
    // The line being composed, entry for entry as line_buffer, in colour entries
    // with the priority of the layer that drew them (vdp/tiles.h).
    uint8_t layers[336];
    // Two adjacent layer bytes, read as one 16-bit word, to their two pixel bytes as
    // one word: composing a line ends with one look-up per two pixels. Brought up to
    // date with CRAM and the backdrop entry by the lines that find them changed.
    uint16_t colour_pairs[0x7F80];
    uint16_t pairs_cram[64];      // CRAM as the table last saw it
    uint16_t pairs_lows[0x80];    // the pixel byte of each layer byte in the table; [0] the backdrop's
    uint8_t pairs_valid;          // 0 until the table is first made
    // Where the host has 32-byte vector steps the planes are drawn four cells at a
    // time and the line ends in shuffles instead of the pair table, through a
    // 64-byte table: the pixel byte of each colour entry, each 16 of them told as
    // their difference from the 16 before. portable_only keeps to the portable
    // code on such a host too (the tests hold both ways to the same lines).
    uint8_t portable_only;
    uint8_t steps_valid;          // 0 until the step table is first made
    uint16_t steps_cram[64];      // CRAM as the step table last saw it
    uint16_t steps_backdrop;      // and the backdrop's pixel byte
    uint8_t pixel_steps[64];
    SpriteChain sprite_chain;
    uint32_t kept_bits[0x4000];     // one for each 4-byte row of VRAM, as it lies there
    KeptRow kept_rows[0x4000];      // and what was made from it
};

struct VdpState {
    uint16_t vdp_address;
    uint16_t vdp_address_latch;
    uint16_t vdp_status;
    uint16_t cram[64];        // RRRGGGBB in the low byte
    uint16_t vsram[64];
    uint8_t vdp_reg[32];
    uint8_t vdp_code;
    uint8_t vdp_pending;
    uint8_t plane_row_shift;
    uint8_t plane_row_mask;
    uint16_t plane_a_base;
    uint16_t plane_b_base;
    uint16_t window_base;
    uint16_t sprite_base;
    uint16_t hscroll_base;
    uint16_t sprite_base_mask;
    uint16_t plane_v_mask;
    uint32_t hint_pending;
    uint32_t vint_pending;
    int32_t hint_counter;
    uint32_t fill_pending;
    int32_t v_counter;
};

// Ports and registers (vdp/ports.cpp).
void vdp_write_control(uint16_t word);      // control port: register write or command word
uint16_t vdp_read_status();                 // status word, cancels a half-written command
void vdp_write_data(uint16_t word);         // data port write to the code register's target
uint16_t vdp_read_data();                   // data port read from the code register's source
void vdp_register_write(int reg, uint8_t value);
void interrupt_acknowledge(int level);      // the 68000 has taken an interrupt of this level
bool vdp_reset();                           // power-on state
uint8_t cram_to_pixel(uint16_t word);       // CRAM word to the host pixel byte RRRGGGBB
uint16_t pixel_to_cram(uint8_t pixel);      // and back, lowest blue bit 0

// DMA (vdp/dma.cpp); every transfer completes inside the call.
void vdp_dma_from_68k();                    // 68000 memory to the code register's target
void vdp_dma_copy();                        // VRAM to VRAM, byte by byte
void vdp_dma_fill(uint8_t fill);            // the armed fill, run by the data write
uint16_t dma_read16(uint32_t address);      // a DMA source word from 68000 space

// Renderers (vdp/planes.cpp, vdp/sprites.cpp, vdp/line.cpp). A composed line is drawn
// into the layer buffer one layer at a time, both priorities at once:
void draw_line_plane_b(int line, uint8_t* layers);   // the first layer, over the backdrop
void draw_line_plane_a(int line, uint8_t* layers);   // plane A over plane B
void draw_line_window(int line, uint8_t* layers);    // or the window in its place
void select_line_sprites(int line);                  // walk the sprite chain once for the line
void draw_line_sprites(int line, uint8_t* layers);   // the line's sprites over the planes
void vdp_render_line(int line);                      // compose a visible line, copy it out
// One pass of one priority on its own into a buffer of pixel bytes (plane 0 = A,
// 1 = B); render_sprites after select_line_sprites. Opaque pixels only are written.
void render_plane(int plane, int priority, uint8_t* buffer, int line);
void render_window(int priority, uint8_t* buffer, int line);
void render_sprites(int priority, uint8_t* buffer, int line);
