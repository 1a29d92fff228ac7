#pragma once
// One whole machine for the fuzz target and the soak: a cartridge image given as
// the program's resources, the framework record, a drawing surface with guard
// bands on both sides, and the game module's tick (pad in, four frames, the
// first drawn) with the audio thread's drain in between. After every frame the
// machine's invariants are checked.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "machine/game.h"
#include "machine/globals.h"
#include "machine/scheduler.h"
#include "sound/sound.h"
#include "tests/support/framework_record.h"

namespace machine_run {

constexpr int guard_bytes = 256;
constexpr uint8_t guard_fill = 0xA5;
constexpr int32_t ring_slots = 4096;
constexpr uint32_t max_image = uint32_t(cart_default_size);

// Surfaces the display may hand over: the usual device screens, a rotated one
// and ones too small for the picture, whose runs have to be clipped.
struct SurfaceSize {
    int16_t width, height;
};
constexpr SurfaceSize surface_sizes[] = {{320, 240}, {240, 320}, {320, 224}, {256, 224}, {176, 208}, {48, 32}};
constexpr int surface_size_count = int(sizeof(surface_sizes) / sizeof(surface_sizes[0]));

struct Run {
    AppState state;
    HostDisplay platform;
    uint8_t* surface_block;      // guard, width x height pixels, guard
    int32_t surface_bytes;
    // What start-up handed out; nothing may move these afterwards.
    uint16_t* cart_rom;
    uint16_t* ram;
    uint16_t* vram;
    uint8_t* z80_ram;
    M68kHandler* jump_table;
    int16_t* rings[3];
    long frames;                 // frames run since start
    const char* fault;           // the first broken invariant, or null
};

inline Run* current = nullptr;

// Makes image (size bytes, big-endian, up to 512 KiB) the program's blocks
// 1000 onward, creates the machine on a surface of the given size and powers
// it on through the start event's path.
inline bool open(Run* run, const uint8_t* image, uint32_t size, SurfaceSize surface)
{
    run->frames = 0;
    run->fault = nullptr;
    current = run;
    // Blocks come filled with one byte, so that a run depends on its input alone.
    if (!framework_open(&run->state, &run->platform, 0)) return false;

    if (size > max_image) size = max_image;
    for (uint32_t offset = 0, id = cart_first_block; offset < size; offset += cart_block_size, id++) {
        uint32_t length = size - offset < uint32_t(cart_block_size) ? size - offset : uint32_t(cart_block_size);
        dev_resource_set(int(id), image + offset, length);
    }

    Globals* g = framework_new_globals();
    if (!g) return false;
    app->game_context = g;

    run->surface_bytes = int32_t(surface.width) * surface.height;
    run->surface_block = static_cast<uint8_t*>(mem_alloc_large(uint32_t(run->surface_bytes + 2 * guard_bytes)));
    if (!run->surface_block) return false;
    std::memset(run->surface_block, guard_fill, size_t(run->surface_bytes + 2 * guard_bytes));
    g->framebuffer = run->surface_block + guard_bytes;
    g->surface_width = surface.width;
    g->surface_height = surface.height;
    g->surface_bpp = 8;

    if (!game_start()) return false;
    g->preferences_block[prefs_started] = 1;
    run->cart_rom = g->cpu.cart_rom;
    run->ram = g->cpu.m68kRam;
    run->vram = g->Vram;
    run->z80_ram = g->z80Ram;
    run->jump_table = g->jump_table;
    run->rings[0] = g->sound.fm_ring_left;
    run->rings[1] = g->sound.fm_ring_right;
    run->rings[2] = g->sound.psg_ring;
    return true;
}

// The one machine that a target keeps for all its inputs, opened with no image
// on the first call, which *first tells apart; a machine that does not start
// ends the search.
inline Run* kept(bool* first = nullptr)
{
    static Run run;
    static bool started = false;
    if (first) *first = !started;
    if (!started) {
        if (!open(&run, nullptr, 0, surface_sizes[0])) {
            std::fprintf(stderr, "machine did not start\n");
            std::abort();
        }
        started = true;
    }
    return &run;
}

// Gives the running machine a new drawing surface, placed as screen_setup places
// the picture on it (for the targets that keep one machine for many inputs).
inline bool use_surface(Run* run, SurfaceSize surface)
{
    Globals* g = globals;
    mem_free(run->surface_block);
    run->surface_bytes = int32_t(surface.width) * surface.height;
    run->surface_block = static_cast<uint8_t*>(mem_alloc_large(uint32_t(run->surface_bytes + 2 * guard_bytes)));
    if (!run->surface_block) return false;
    std::memset(run->surface_block, guard_fill, size_t(run->surface_bytes + 2 * guard_bytes));
    g->framebuffer = run->surface_block + guard_bytes;
    g->surface_width = g->screen_width = surface.width;
    g->surface_height = g->screen_height = surface.height;
    g->pitch = g->bytes_per_pixel * g->screen_width;
    g->x_offset = (g->screen_width - 320) / 2;
    g->y_offset = (g->screen_height - 224) / 2;
    return true;
}

inline void close(Run* run)
{
    if (globals) {
        game_shutdown();
        game_release();
    }
    mem_free(run->surface_block);
    run->surface_block = nullptr;
    framework_close();
    current = nullptr;
}

// The program counter lies in the cartridge image or the work RAM. Between
// instructions it may stand at or past its block's end (by stepping or by a
// forward branch of at most 32 KiB); the loop then runs the next instruction
// from a copy, so such a pointer is never dereferenced.
inline bool pc_in_its_memory(const Globals* g)
{
    const Cpu68kState& c = g->cpu;
    intptr_t words;
    if (c.pc_base == c.m68kRam)
        words = 0x10000 / 2;
    else if (c.pc_base == c.cart_rom)
        words = g->cart_size / 2;
    else
        return false;
    intptr_t at = c.pc - c.pc_base;
    return at >= 0 && at < words + 0x8000 / 2 + 5 && c.pc_end >= c.pc_base && c.pc_end - c.pc_base <= words;
}

inline bool rings_inside(const SoundState& s)
{
    return s.fm_read_pos < ring_slots && s.fm_write_pos < ring_slots && s.psg_read_pos < ring_slots &&
           s.psg_write_pos < ring_slots;
}

// The guard bands on both sides of the surface still hold their fill.
inline bool surface_intact(const Run* run)
{
    const uint8_t* after = run->surface_block + guard_bytes + run->surface_bytes;
    for (int i = 0; i < guard_bytes; i++)
        if (run->surface_block[i] != guard_fill || after[i] != guard_fill) return false;
    return globals->framebuffer == run->surface_block + guard_bytes;
}

inline const char* check(const Run* run)
{
    const Globals* g = globals;
    if (g->vdp.v_counter != frame_visible_lines) return "v_counter is not 224 at the end of the frame";
    if (!(g->vdp.vdp_status & 0x0008)) return "vertical-blank status bit clear at the end of the frame";
    if (!pc_in_its_memory(g)) return "68000 program counter outside the cartridge image and the work RAM";
    if (g->z80.z80_bank & ~uint32_t(0xFF8000)) return "Z80 bank window not on a 32 KiB boundary";
    const SoundState& s = g->sound;
    if (!rings_inside(s)) return "sound ring position outside the ring";
    if (g->cpu.cart_rom != run->cart_rom || g->cpu.m68kRam != run->ram || g->Vram != run->vram ||
        g->z80Ram != run->z80_ram || g->jump_table != run->jump_table)
        return "a memory block pointer changed";
    if (s.fm_ring_left != run->rings[0] || s.fm_ring_right != run->rings[1] || s.psg_ring != run->rings[2])
        return "a sound ring pointer changed";
    if (!surface_intact(run)) return "a write landed outside the surface";
    return nullptr;
}

struct Hooks {
    static uint32_t poll_keys() { return 0; }
    static void read_stylus(int16_t* x, int16_t* y, uint8_t* down)
    {
        *x = 0;
        *y = 0;
        *down = 0;
    }
    static void emu_run_frame(uint32_t draw)
    {
        ::emu_run_frame(draw);
        current->frames++;
        if (!current->fault) current->fault = check(current);
    }
    static void present() {}
};

// Pad bits (Up 1, Down 2, Right 4, Left 8, A 0x10, B 0x20, C 0x40, Start 0x80)
// as the host keys that the game module maps onto them.
inline uint32_t keys_for_pad(uint8_t pad)
{
    return host_keys_for_pad(pad);
}

// One tick as the game module runs it, then the audio thread's request for
// drain frames (0: none), which the rings answer through sound_fill.
inline const char* tick(Run* run, uint8_t pad, int32_t drain)
{
    step_game<Hooks>(globals, keys_for_pad(pad));
    if (run->fault) return run->fault;
    if (drain > 0 && globals->sound.sound_enabled) {
        static int16_t out[8192];
        if (drain > 8192) drain = 8192;
        sound_fill(0, globals, out, drain);
        if (!rings_inside(globals->sound)) run->fault = "sound ring position outside the ring after a fill";
    }
    return run->fault;
}

}
