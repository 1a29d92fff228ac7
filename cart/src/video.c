// The game's video layer: VDP set-up, the three kinds of DMA, name-table text,
// the pad, and the vertical-interrupt handler that uploads each prepared frame.
#include "hw.h"

Sprite sprite_buf[SPRITE_SLOTS];
uint16_t hscroll_buf[224 * 2];
uint16_t vscroll_a, vscroll_b;
uint16_t status_buf[64];
uint16_t palette_ram[64];
uint16_t gradient_ram[29];
volatile uint8_t upload_ready, status_dirty, palette_dirty;
volatile uint16_t frame_count;
const uint16_t* volatile hint_colour;

static const uint8_t vdp_registers[] = {
    0x14,                        // 0: horizontal interrupt on
    0x34,                        // 1: display off for now, vertical interrupt on, DMA on
    VRAM_PLANE_A >> 10,          // 2: plane A name table
    VRAM_WINDOW >> 10,           // 3: window name table
    VRAM_PLANE_B >> 13,          // 4: plane B name table
    VRAM_SPRITES >> 9,           // 5: sprite attribute table
    0x00,                        // 6
    0x00,                        // 7: backdrop = colour 0, changed down the screen by the HINT
    0x00, 0x00,                  // 8, 9
    7,                           // 10: horizontal interrupt every 8 lines
    0x03,                        // 11: one horizontal scroll value per line
    0x81,                        // 12: 320 pixels wide
    VRAM_HSCROLL >> 10,          // 13: horizontal scroll table
    0x00,                        // 14
    2,                           // 15: auto-increment one word
    0x01,                        // 16: planes 64 x 32 cells
    0x00,                        // 17
    0x02,                        // 18: window over the top two rows: the status bar
};

void vdp_init(void)
{
    for (unsigned i = 0; i < sizeof vdp_registers; i++) VDP_CTRL = 0x8000 | (i << 8) | vdp_registers[i];
    vdp_fill(0x0000, 0, 0);      // length 0 = all 64 KiB
    VDP_CTRL32 = VSRAM_WRITE(0);
    VDP_DATA = 0;
    VDP_DATA = 0;
    IO_CTRL1 = 0x40;             // TH is an output: it selects the pad's two halves
    IO_DATA1 = 0x40;
}

void vdp_display(int on)
{
    VDP_CTRL = on ? 0x8174 : 0x8134;
}

// DMA from 68000 memory (cartridge or work RAM) to VRAM, CRAM or VSRAM.
void vdp_dma(uint32_t command, const void* source, uint16_t words)
{
    uint32_t s = (uint32_t)source >> 1;
    VDP_CTRL = 0x9300 | (words & 0xFF);
    VDP_CTRL = 0x9400 | (words >> 8);
    VDP_CTRL = 0x9500 | (s & 0xFF);
    VDP_CTRL = 0x9600 | ((s >> 8) & 0xFF);
    VDP_CTRL = 0x9700 | ((s >> 16) & 0x7F);
    VDP_CTRL32 = command | DMA_FLAG;
}

// VRAM fill: the data word lands at the address, the fill byte runs on after it.
void vdp_fill(uint16_t address, uint16_t length, uint8_t value)
{
    VDP_CTRL = 0x8F01;
    VDP_CTRL = 0x9300 | (length & 0xFF);
    VDP_CTRL = 0x9400 | (length >> 8);
    VDP_CTRL = 0x9780;
    VDP_CTRL32 = VRAM_WRITE(address) | DMA_FLAG;
    VDP_DATA = (uint16_t)(value << 8 | value);
    VDP_CTRL = 0x8F02;
}

// VRAM copy of length bytes.
void vdp_copy(uint16_t to, uint16_t from, uint16_t length)
{
    VDP_CTRL = 0x8F01;
    VDP_CTRL = 0x9300 | (length & 0xFF);
    VDP_CTRL = 0x9400 | (length >> 8);
    VDP_CTRL = 0x9500 | (from & 0xFF);
    VDP_CTRL = 0x9600 | (from >> 8);
    VDP_CTRL = 0x97C0;
    VDP_CTRL32 = VDP_ADDR(0x00000040u, to) | DMA_FLAG;
    VDP_CTRL = 0x8F02;
}

void vdp_put(uint16_t address, uint16_t entry)
{
    VDP_CTRL32 = VRAM_WRITE(address);
    VDP_DATA = entry;
}

// Text in a name table (plane A or window): one cell per character.
void vdp_text(uint16_t base, int x, int y, const char* text, uint16_t attributes, uint16_t font)
{
    VDP_CTRL32 = VRAM_WRITE(base + y * PLANE_ROW + x * 2);
    for (; *text; text++) {
        uint8_t c = (uint8_t)*text;
        if (c >= 'a' && c <= 'z') c -= 32;
        if (c < 32 || c > 95) c = 32;
        VDP_DATA = attributes | (font + c - 32);
    }
}

// Title letters, 2 x 2 cells each, on plane A.
void vdp_big_text(int x, int y, const char* text)
{
    for (; *text; text++, x += 2) {
        if (*text < 'A' || *text > 'Z') continue;
        uint16_t t = TILE_BIG + (*text - 'A') * 4;
        uint16_t a = VRAM_PLANE_A + y * PLANE_ROW + x * 2;
        VDP_CTRL32 = VRAM_WRITE(a);
        VDP_DATA = NT_PAL(1) | t;
        VDP_DATA = NT_PAL(1) | (t + 1);
        VDP_CTRL32 = VRAM_WRITE(a + PLANE_ROW);
        VDP_DATA = NT_PAL(1) | (t + 2);
        VDP_DATA = NT_PAL(1) | (t + 3);
    }
}

void vdp_clear_rows(uint16_t base, int row, int rows)
{
    VDP_CTRL32 = VRAM_WRITE(base + row * PLANE_ROW);
    for (int i = 0; i < rows * 64; i++) VDP_DATA = 0;
}

// Spins until the vertical interrupt counts the next frame. The processor
// cannot sleep, and every instruction costs the same time here, so the loop
// spends it on the cheapest ones and looks at the counter now and then.
void wait_frame(void)
{
    __asm__ volatile("lea frame_count,%%a0\n\t"
                     "move.w (%%a0),%%d0\n"
                     "1:\t.rept 14\n\t"
                     "nop\n\t"
                     ".endr\n\t"
                     "cmp.w (%%a0),%%d0\n\t"
                     "beq.s 1b"
                     :
                     :
                     : "a0", "d0", "cc", "memory");
}

// Port 1 with TH high gives Up, Down, Left, Right, B, C; with TH low A and Start.
uint8_t pad_read(void)
{
    IO_DATA1 = 0x40;
    __asm__ volatile("nop");
    uint8_t high = IO_DATA1;
    IO_DATA1 = 0x00;
    __asm__ volatile("nop");
    uint8_t low = IO_DATA1;
    IO_DATA1 = 0x40;
    return (uint8_t)((~high & 0x3F) | ((~low & 0x30) << 2));
}

// Vertical interrupt: the frame clock. Everything that the main loop prepared
// for the frame goes to the VDP here, by DMA from work RAM, while the screen is
// blank; then the sky gradient restarts from its top colour.
void vint_handler(void)
{
    frame_count++;
    if (upload_ready) {
        vdp_dma(VRAM_WRITE(VRAM_SPRITES), sprite_buf, sizeof sprite_buf / 2);
        vdp_dma(VRAM_WRITE(VRAM_HSCROLL), hscroll_buf, sizeof hscroll_buf / 2);
        VDP_CTRL32 = VSRAM_WRITE(0);
        VDP_DATA = vscroll_a;
        VDP_DATA = vscroll_b;
        if (status_dirty) {
            vdp_dma(VRAM_WRITE(VRAM_WINDOW), status_buf, 40);
            status_dirty = 0;
        }
        upload_ready = 0;
    }
    if (palette_dirty) {
        vdp_dma(CRAM_WRITE(0), palette_ram, 64);
        palette_dirty = 0;
    }
    VDP_CTRL32 = CRAM_WRITE(0);
    VDP_DATA = gradient_ram[0];
    hint_colour = &gradient_ram[1];
}
