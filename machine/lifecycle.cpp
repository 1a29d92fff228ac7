/*
 * Builds the machine record, powers the machine on and takes it down again. game_init allocates
 * and zeroes the record, sets up palette and surface and starts the ticks; game_start then adds
 * the memories and the cartridge image, and has screen_setup initialize and reset the machine
 * before the audio stream opens. game_shutdown closes the stream and frees the blocks, but the
 * record itself stays until game_release. The later steps reach the record through globals, so
 * game_init has to succeed first.
 */
#include <cstring>
#include "host/app.h"
#include "host/audio.h"
#include "host/display.h"
#include "host/memory.h"
#include "host/resampler.h"
#include "host/resources.h"
#include "machine/game.h"
#include "machine/globals.h"
#include "sound/sound.h"

Globals* globals = nullptr;

// The host palette matches the VDP's RRRGGGBB pixels.
void build_host_palette(uint8_t palette[768])
{
    static constexpr uint8_t level8[8] = {0, 36, 73, 110, 146, 183, 219, 255};
    static constexpr uint8_t level4[4] = {0, 85, 170, 255};
    // Pixel 0xE3 is 111 000 11 in bits: red level8[7] = 255, green level8[0] = 0, blue level4[3] =
    // 255.
    for (int i = 0; i < 256; i++) {
        palette[i * 3 + 0] = level8[(i >> 5) & 7];
        palette[i * 3 + 1] = level8[(i >> 2) & 7];
        palette[i * 3 + 2] = level4[i & 3];
    }
}

// On failure the message is shown and *block is left null, so a caller only has to return false;
// blocks taken earlier stay allocated for globals_free.
static bool allocate_block(void** block, uint32_t size, const char* failure)
{
    *block = mem_alloc_large(size);
    if (*block) return true;
    show_error_message(failure, 1);
    return false;
}

bool globals_init()
{
    Globals* g = globals;
    if (!allocate_block(reinterpret_cast<void**>(&g->m68k_cycles), 65536, "Failed to initialize: m68k_cycles")) return false;
    if (!allocate_block(reinterpret_cast<void**>(&g->jump_table), 65536 * sizeof(M68kHandler),
                        "Failed to initialize: jump_table")) return false;
    if (!allocate_block(reinterpret_cast<void**>(&g->Vram), 65536, "Failed to initialize: Vram")) return false;
    if (!allocate_block(reinterpret_cast<void**>(&g->cpu.m68kRam), 65536, "Failed to initialize: 68kRam")) return false;
    if (!allocate_block(reinterpret_cast<void**>(&g->z80Ram), 8192, "Failed to initialize: z80Ram")) return false;
    init_shift_masks();
    return true;
}

// The allocator ignores pointers it does not hold, so a partly failed
// globals_init is undone by the same calls.
void globals_free()
{
    Globals* g = globals;
    mem_free(g->z80Ram);
    mem_free(g->cpu.m68kRam);
    mem_free(g->Vram);
    mem_free(g->m68k_cycles);
    mem_free(g->jump_table);
    mem_free(g->cpu.cart_rom);
}

void swap_byte_pairs(uint8_t* buffer, int32_t length)
{
    // The bound leaves the last byte of an odd length where it is: 12 34 56 becomes 34 12 56. A
    // second pass undoes the first.
    for (int32_t i = 0; i + 1 < length; i += 2) {
        uint8_t t = buffer[i];
        buffer[i] = buffer[i + 1];
        buffer[i + 1] = t;
    }
}

bool game_init()
{
    auto* g = static_cast<Globals*>(mem_alloc_large(sizeof(Globals)));
    if (!g) {
        show_error_message("Failed to initialize: Globals", 1);
        return false;
    }
    globals = g;
    app->game_context = g;
    // Zeroing leaves the block pointers null, so if globals_init stops halfway, globals_free meets
    // null for the blocks never taken.
    std::memset(g, 0, sizeof(Globals));

    uint8_t palette[768];
    build_host_palette(palette);
    GfxSetPalette(palette);

    GfxGetBitmapInfo(GfxGetTarget(), &g->framebuffer, &g->surface_width, &g->surface_height);
    g->surface_bpp = 8;
    GfxClearScreen();
    GfxPresentScreen();

    app->key_mask = 0;
    mem_table_grow(512);
    // Comes last because a tick works on the record through globals.
    game_start_ticks();
    return true;
}

static void load_cartridge(Globals* g)
{
    if (g->cart_size < cart_block_size) return;
    auto* image = reinterpret_cast<uint8_t*>(g->cpu.cart_rom);
    // One resource for each 16 KiB block: the default 0x80000 bytes make 32 blocks, ids 1000 to
    // 1031. A missing block is skipped without moving the others, since the offset comes from i.
    for (int32_t i = 0; i < g->cart_size / cart_block_size; i++) {
        uint16_t id = uint16_t(cart_first_block + i);
        uint16_t length = 0;
        uint8_t* block = load_resource_block(id, &length);
        if (!block) continue;
        // Never read past the end of the block the loader handed over.
        if (length > cart_block_size) length = cart_block_size;
        std::memcpy(image + i * cart_block_size, block, length);
        free_resource(block);
    }
}

bool game_start()
{
    Globals* g = globals;
    if (!globals_init()) {
        show_error_message("FAILED: globals_init", 1);
        return false;
    }
    g->cart_size = cart_default_size;
    g->cpu.cart_rom = static_cast<uint16_t*>(mem_alloc_large(uint32_t(g->cart_size)));
    if (!g->cpu.cart_rom) {
        show_error_message("Failed to initialize: cart_rom", 1);
        return false;
    }
    load_cartridge(g);
    // Has to follow load_cartridge, because machine_init, called from here, swaps the image's
    // bytes in place.
    screen_setup();
    g->paused = 0;
    g->audio_stream = -1;
    // Tested only after screen_setup, since machine_init clears the whole sound record before it
    // calls sound_init.
    if (g->sound.sound_enabled) {
        // The rings are drained at a rate that follows their fill (see host/resampler.h).
        g->audio_stream = audio_open_stream(2, 2, 0, resampler_fill, g);
        if (g->audio_stream != -1) audio_start(g->audio_stream);
    }
    return true;
}

void screen_setup()
{
    Globals* g = globals;
    g->screen_width = g->surface_width;
    g->screen_height = g->surface_height;
    g->screen_bpp = g->surface_bpp;
    g->bytes_per_pixel = g->screen_bpp / 8;
    g->pitch = g->bytes_per_pixel * g->screen_width;
    g->active_width = 256;
    g->active_height = 224;
    // Centres a picture of 320 by 224, whatever active_width holds: a 320 by 240 surface gives
    // offsets 0 and 8.
    g->x_offset = (g->screen_width - 320) / 2;
    g->y_offset = (g->screen_height - 224) / 2;
    machine_init();
    machine_reset();
}

bool machine_init()
{
    Globals* g = globals;
    std::memset(&g->sound, 0, sizeof(g->sound));
    // Puts the image into host word order, which io.cpp counts on when it reads the region byte.
    // Run once per loaded image: a second swap would turn it back.
    swap_byte_pairs(reinterpret_cast<uint8_t*>(g->cpu.cart_rom), g->cart_size);
    m68k_reset();
    (void)sound_init(22050);
    return true;
}

void machine_reset()
{
    Globals* g = globals;
    std::memset(g->cpu.m68kRam, 0, 4);
    std::memset(g->z80Ram, 0, 4);
    g->z80.z80_bus_requested = 0;
    g->z80.z80_running = 0;
    // Agrees with bus_status in io.cpp: running 0 and requested 0 give (0 & 0) ^ 1 = 1. The Z80
    // gets no time until the 68000 releases its reset.
    g->z80.z80_bus_status = 1;
    g->z80.z80_bank = 0;
    z80_reset();
    io_reset();
    m68k_reset();
    vdp_reset();
    if (g->sound.sound_enabled) {
        fm_reset();
        std::memset(g->sound.fm_ring_left, 0, 8192);
        std::memset(g->sound.fm_ring_right, 0, 8192);
        std::memset(g->sound.psg_ring, 0, 8192);
    }
}

void machine_shutdown()
{
    sound_free();
}

void game_shutdown()
{
    Globals* g = globals;
    // The stream is closed before anything is freed, because its fill callback was handed this
    // record and draws on the sound data.
    if (g->audio_stream != -1) {
        audio_stop(g->audio_stream);
        audio_close_stream(g->audio_stream);
    }
    machine_shutdown();
    globals_free();
}

void game_release()
{
    mem_free(globals);
    globals = nullptr;
    if (app) app->game_context = nullptr;
}
