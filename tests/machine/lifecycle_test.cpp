/*
 * Takes the machine through start, reset and shut-down and checks what is left in the shared
 * globals record, in the message list and in the count of live allocations. LifecycleTest makes
 * the record itself and calls game_start directly, while GameInitTest brings up display and event
 * queue and lets game_init make the record. Failures are provoked by telling the test heap which
 * coming allocation to refuse, and cartridge contents by registering numbered resources before the
 * start. A started machine has to be shut down before its record is zeroed for another case, or
 * the block pointers in it would be lost. The plain tests at the end check record layout, byte
 * swapping and palette without a machine.
 */
#include <algorithm>
#include <cstddef>
#include <iterator>
#include "machine/game.h"
#include "machine/scheduler.h"
#include "tests/support/framework.h"

namespace {

// Stands in for game_init: the record exists and its surface fields are filled in by hand, so a
// test can call game_start at once or zero the record and set other sizes first.
class LifecycleTest : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        ASSERT_NE(framework_new_globals(), nullptr);
        globals->surface_width = 320;
        globals->surface_height = 240;
        globals->surface_bpp = 8;
    }

    void TearDown() override
    {
        // Runs while the framework is still up. After the test in which game_init fails, it is
        // called with globals already null.
        game_release();
        FrameworkTest::TearDown();
    }

    // Blocks 1000 onward whose bytes tell block and offset apart.
    static std::vector<uint8_t> block_bytes(int id, size_t length)
    {
        std::vector<uint8_t> bytes(length);
        // The multiples of 7 give neighbouring blocks different bytes, and i >> 8 keeps the
        // pattern from repeating every 256 bytes. Block 1000 starts with 88 and 101, and its byte
        // 256 is 89, not 88 again.
        for (size_t i = 0; i < length; i++) bytes[i] = uint8_t((id * 7 + i * 13 + (i >> 8)) & 0xFF);
        return bytes;
    }

    // A length below cart_block_size makes a short block, which the test of incomplete cartridges
    // relies on.
    static void provide_block(int id, size_t length = cart_block_size)
    {
        std::vector<uint8_t> bytes = block_bytes(id, length);
        dev_resource_set(id, bytes.data(), bytes.size());
    }

    // The image is held as 16-bit words. This byte view shows them in host order, so on a
    // little-endian host the byte of console address a is found at a ^ 1.
    const uint8_t* image() const { return reinterpret_cast<const uint8_t*>(globals->cpu.cart_rom); }
};

TEST_F(LifecycleTest, EachCoreBlockFailureReportsItsOwnMessageThenGlobalsInit)
{
    struct Case {
        int failing_allocation;
        const char* message;
    };
    // The number is the block's place among the allocations of game_start, so the table fixes the
    // order of allocation as well as the messages.
    const Case cases[] = {
        {1, "Failed to initialize: m68k_cycles"}, {2, "Failed to initialize: jump_table"},
        {3, "Failed to initialize: Vram"},        {4, "Failed to initialize: 68kRam"},
        {5, "Failed to initialize: z80Ram"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // No pointer is lost here, because globals_free gave back the blocks of the case before.
        std::memset(globals, 0, sizeof(Globals));
        dev_messages_clear();
        uint16_t live_before = app->mem_count;
        dev_heap_fail_at(c.failing_allocation);
        EXPECT_FALSE(game_start());
        // The failing block is named first, then the step that gave up because of it. The exact
        // comparison also rules out messages about later blocks.
        std::vector<std::string> expected = {c.message, "FAILED: globals_init"};
        EXPECT_EQ(message_texts(), expected);
        ASSERT_FALSE(dev_messages().empty());
        EXPECT_EQ(dev_messages()[0].caption, "VORNE: DEBUG MESSAGE");
        // Start must stop at the first refusal: with allocation 3 failing, two blocks were granted
        // and the count is up by two, not by four.
        EXPECT_EQ(app->mem_count, live_before + c.failing_allocation - 1);
        globals_free();   // frees exactly the blocks that were granted
        EXPECT_EQ(app->mem_count, live_before);
    }
}

TEST_F(LifecycleTest, CartridgeAllocationFailureIsReported)
{
    dev_heap_fail_at(6);   // the five core blocks succeed, the image does not
    EXPECT_FALSE(game_start());
    EXPECT_EQ(message_texts(), std::vector<std::string>{"Failed to initialize: cart_rom"});
    // The five core blocks are still held after this failed start, so the full shut-down has to
    // cope with a machine that has no image.
    game_shutdown();
}

// Without its sample rings the machine starts silent: no stream is opened, the
// frames still run, and the shut-down frees the rings that were granted.
TEST_F(LifecycleTest, SoundFailureStartsASilentMachine)
{
    uint16_t live_before = app->mem_count;
    dev_heap_fail_at(8);   // the core blocks, the image and the opcode list succeed, the first ring does not
    ASSERT_TRUE(game_start());
    EXPECT_EQ(message_texts(), std::vector<std::string>{"Failed to initialize sound buffers"});
    EXPECT_EQ(globals->sound.sound_enabled, 0);
    EXPECT_EQ(globals->audio_stream, -1);
    for (int i = 0; i < 3; i++) emu_run_frame(i == 0);
    // A complete frame leaves the counter at 224, so this value shows that the frames ran to their
    // end without sound.
    EXPECT_EQ(globals->vdp.v_counter, 224);
    game_shutdown();
    EXPECT_EQ(app->mem_count, live_before);
}

TEST_F(LifecycleTest, GlobalsAllocationFailureStopsGameInit)
{
    // SetUp has already made a record. It is freed and the pointer cleared so that the refused
    // allocation is the one game_init makes for the record, and so that TearDown meets no stale
    // pointer.
    mem_free(globals);
    globals = nullptr;
    dev_heap_fail_at(1);
    EXPECT_FALSE(game_init());
    EXPECT_EQ(message_texts(), std::vector<std::string>{"Failed to initialize: Globals"});
    EXPECT_EQ(globals, nullptr);
}

TEST_F(LifecycleTest, CartridgeBlocksAreCopiedInOrderAndSwappedOnce)
{
    for (int id = 1000; id < 1032; id++) provide_block(id);
    ASSERT_TRUE(game_start());
    EXPECT_TRUE(dev_messages().empty());
    // First, second, a middle and the last block: a block put in the wrong place would show, since
    // their patterns differ.
    for (int i : {0, 1, 17, 31}) {
        SCOPED_TRACE(i);
        std::vector<uint8_t> expected = block_bytes(1000 + i, cart_block_size);
        // The byte offset of the block is halved because cart_rom counts in 16-bit words. For
        // block 1000 the first word must be 88 * 256 + 101 = 22629; swapping the bytes twice would
        // give 101 * 256 + 88 instead.
        const uint16_t* words = globals->cpu.cart_rom + i * cart_block_size / 2;
        // The 68000 word at an even address is big-endian in the block.
        EXPECT_EQ(words[0], expected[0] * 256 + expected[1]);
        EXPECT_EQ(words[0x1FFF], expected[0x3FFE] * 256 + expected[0x3FFF]);
        // A single byte lives at its address XOR 1.
        EXPECT_EQ(image()[i * cart_block_size + (0x123 ^ 1)], expected[0x123]);
    }
    game_shutdown();
}

TEST_F(LifecycleTest, MissingBlockIsLeftAloneAndShortBlockCopiesOnlyItsBytes)
{
    for (int id = 1000; id < 1032; id++) {
        // Block 1005 gets no resource at all, and block 1002 only 100 bytes. Neither may produce a
        // message.
        if (id == 1005) continue;
        provide_block(id, id == 1002 ? 100 : cart_block_size);
    }
    dev_heap_fill_new_blocks(0xA5);   // the image starts as a known pattern
    ASSERT_TRUE(game_start());
    // Ends the filling once the image exists, so that later allocations are not given the pattern.
    dev_heap_fill_new_blocks(-1);
    EXPECT_TRUE(dev_messages().empty());

    const uint8_t* missing = image() + 5 * cart_block_size;
    for (int i = 0; i < cart_block_size; i++) ASSERT_EQ(missing[i], 0xA5) << i;

    std::vector<uint8_t> expected = block_bytes(1002, 100);
    const uint8_t* shortened = image() + 2 * cart_block_size;
    // The swap exchanges bytes within pairs, so source byte 0 is at 1 and byte 1 at 0. As 100 is
    // even, no pair crosses the end of the copied part, and the untouched rest can be compared
    // from 100 onward without the XOR.
    for (int i = 0; i < 100; i++) ASSERT_EQ(shortened[i ^ 1], expected[i]) << i;
    for (int i = 100; i < cart_block_size; i++) ASSERT_EQ(shortened[i], 0xA5) << i;
    game_shutdown();
}

TEST_F(LifecycleTest, ScreenGeometryCentresThePicture)
{
    struct Case {
        int16_t width, height;
        int32_t x_offset, y_offset;
    };
    // The offsets are (width - 320) / 2 and (height - 224) / 2, rounded toward zero: 641 gives 321
    // / 2 = 160. The horizontal one is reckoned from 320 although active_width is 256 after a
    // start, which is why 240 gives -40 and not -8.
    const Case cases[] = {
        {240, 320, -40, 48},   // the handheld's portrait screen: the picture is wider
        {320, 240, 0, 8},
        {641, 480, 160, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        std::memset(globals, 0, sizeof(Globals));
        globals->surface_width = c.width;
        globals->surface_height = c.height;
        globals->surface_bpp = 8;
        ASSERT_TRUE(game_start());
        EXPECT_EQ(globals->x_offset, c.x_offset);
        EXPECT_EQ(globals->y_offset, c.y_offset);
        // One byte per pixel and no padding, so a row takes as many bytes as the surface is wide.
        EXPECT_EQ(globals->pitch, c.width);
        EXPECT_EQ(globals->bytes_per_pixel, 1);
        EXPECT_EQ(globals->active_width, 256);
        EXPECT_EQ(globals->active_height, 224);
        EXPECT_EQ(globals->paused, 0);
        // Has to come before the next case zeroes the record, which holds the only pointers to the
        // machine's blocks.
        game_shutdown();
    }
}

TEST_F(LifecycleTest, PowerOnHoldsTheZ80InReset)
{
    std::vector<uint8_t> block(cart_block_size, 0);
    // The 68000 reads two big-endian long words at reset: the stack pointer, here 0x00FFFF00, and
    // then the start address, here 0x00000200.
    const uint8_t vectors[8] = {0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x02, 0x00};
    std::copy(vectors, vectors + 8, block.begin());
    dev_resource_set(cart_first_block, block.data(), block.size());
    ASSERT_TRUE(game_start());
    // The 68000 was reset twice on the way; a third reset changes nothing.
    std::vector<uint8_t> cpu(reinterpret_cast<uint8_t*>(&globals->cpu), reinterpret_cast<uint8_t*>(&globals->cpu + 1));
    // Registers 8 to 15 of dar are the address registers, so entry 15 is A7, the stack pointer
    // taken from the first vector.
    EXPECT_EQ(globals->cpu.dar[15], 0x00FFFF00u);
    m68k_reset();
    EXPECT_EQ(cpu, std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&globals->cpu),
                                        reinterpret_cast<uint8_t*>(&globals->cpu + 1)));
    EXPECT_EQ(globals->z80.z80_running, 0);
    EXPECT_EQ(globals->z80.z80_bus_requested, 0);
    EXPECT_EQ(globals->z80.z80_bus_status, 1);
    EXPECT_EQ(globals->z80.z80_bank, 0u);
    // The size is that of the full image, 32 blocks of 0x4000 bytes, though this test supplies
    // just the first block.
    EXPECT_EQ(globals->cart_size, 0x80000);
    game_shutdown();
}

// Power-on over a machine that has run: the first four bytes of both RAMs, the
// Z80's bus control and bank, the I/O registers and the sound rings start again.
TEST_F(LifecycleTest, PowerOnResetsWhatARunChanged)
{
    ASSERT_TRUE(game_start());
    // Without sound the ring pointers could be null, and the fills below would write through them.
    ASSERT_NE(globals->sound.sound_enabled, 0);
    Globals* g = globals;
    auto* ram = reinterpret_cast<uint8_t*>(g->cpu.m68kRam);
    std::memset(ram, 0xAA, 8);
    std::memset(g->z80Ram, 0xBB, 8);
    // These copies are taken before the reset and read after it, so the reset has to clear the
    // rings in place and not replace them.
    int16_t* rings[] = {g->sound.fm_ring_left, g->sound.fm_ring_right, g->sound.psg_ring};
    for (int16_t* ring : rings) std::fill(ring, ring + 4096, int16_t(0x1234));
    g->z80.z80_running = 1;
    g->z80.z80_bus_requested = 1;
    g->z80.z80_bus_status = 0;
    g->z80.z80_bank = 0xFF8000;
    g->io.io_reg[4] = 0x40;
    g->io.io_reg[9] = 0xF8;

    machine_reset();
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(ram[i], 0) << i;
        EXPECT_EQ(g->z80Ram[i], 0) << i;
    }
    EXPECT_EQ(g->z80.z80_running, 0);
    EXPECT_EQ(g->z80.z80_bus_requested, 0);
    EXPECT_EQ(g->z80.z80_bus_status, 1);
    EXPECT_EQ(g->z80.z80_bank, 0u);
    EXPECT_EQ(g->io.io_reg[4], 0x00);
    EXPECT_EQ(g->io.io_reg[9], 0x00);
    for (int16_t* ring : rings)
        EXPECT_TRUE(std::all_of(ring, ring + 4096, [](int16_t s) { return s == 0; }));
    game_shutdown();
    // Reads the members again, because the copies in rings now point at freed memory. The record
    // itself outlives the shut-down.
    for (int16_t* ring : {g->sound.fm_ring_left, g->sound.fm_ring_right, g->sound.psg_ring}) EXPECT_EQ(ring, nullptr);
}

// game_init over a framework whose display is up: the record is handed over and
// zeroed, the palette is installed, the surface is taken and cleared, and the
// key mask, allocation table and tick rate are set.
class GameInitTest : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        // The test asks for the next timer due, and one left over from another test could answer
        // in place of the game's own.
        dev_timers_clear();
        platform.window = 5;
        app->display_width = 240;
        app->display_height = 320;
        ASSERT_TRUE(GfxInitialize());
        ASSERT_TRUE(event_queue_init());
    }
    void TearDown() override
    {
        // The game goes first, while queue and display still exist; those are then taken down in
        // the reverse order of SetUp.
        game_release();
        event_queue_free();
        GfxShutdown();
        dev_timers_clear();
        FrameworkTest::TearDown();
    }
};

TEST_F(GameInitTest, PreparesSurfacePaletteKeysAndTick)
{
    // Starts as a non-zero mask so that the zero expected later must come from game_init.
    app->key_mask = 0x1FE;
    dev_heap_fill_new_blocks(0x5A);   // the record is cleared, not found clear
    std::fill(app->gfx.back_buffer->pixels, app->gfx.back_buffer->pixels + 240 * 320, uint8_t(0x77));
    ASSERT_TRUE(game_init());
    dev_heap_fill_new_blocks(-1);
    ASSERT_NE(globals, nullptr);
    EXPECT_EQ(app->game_context, globals);
    EXPECT_EQ(globals->preferences_block[prefs_started], 0);
    // Zero here is just the cleared record; a start that finds no sound buffers sets -1 instead.
    EXPECT_EQ(globals->audio_stream, 0);
    EXPECT_EQ(globals->pad_state, 0u);

    uint8_t palette[768];
    build_host_palette(palette);
    EXPECT_EQ(std::memcmp(app->gfx.palette, palette, 768), 0);

    Bitmap* surface = app->gfx.back_buffer;
    // The game draws straight into the display's back buffer, so the pointers must be equal, not
    // just the contents.
    EXPECT_EQ(globals->framebuffer, surface->pixels);
    EXPECT_EQ(globals->surface_width, 240);
    EXPECT_EQ(globals->surface_height, 320);
    EXPECT_EQ(globals->surface_bpp, 8);
    // The display's index for white is 0 whatever the palette, so the game opens on black.
    EXPECT_TRUE(std::all_of(surface->pixels, surface->pixels + 240 * 320, [](uint8_t p) { return p == 0; }));

    EXPECT_EQ(app->key_mask, 0u);
    EXPECT_GE(app->mem_capacity, 512);
    EXPECT_EQ(app->tick_rate, 150);
    uint32_t due = 0;
    ASSERT_TRUE(dev_timer_next_due(&due));
    EXPECT_EQ(due, 66u);   // 10000 / 150 ms

    // Released here to see both pointers cleared. TearDown releases again, so a second call with
    // no record must do nothing harmful.
    game_release();
    EXPECT_EQ(globals, nullptr);
    EXPECT_EQ(app->game_context, nullptr);
}

// The machine record keeps its members in the documented order, the I/O block
// right after the VDP's state.
TEST(GlobalsLayout, MembersInTheirOrder)
{
    const size_t offsets[] = {
        offsetof(Globals, preferences_block), offsetof(Globals, framebuffer),   offsetof(Globals, surface_width),
        offsetof(Globals, surface_height),    offsetof(Globals, surface_bpp),   offsetof(Globals, paused),
        offsetof(Globals, audio_stream),      offsetof(Globals, z80),           offsetof(Globals, cpu),
        offsetof(Globals, Vram),              offsetof(Globals, z80Ram),        offsetof(Globals, cart_size),
        offsetof(Globals, screen_width),      offsetof(Globals, pitch),         offsetof(Globals, x_offset),
        offsetof(Globals, active_width),      offsetof(Globals, active_height), offsetof(Globals, pad_state),
        offsetof(Globals, sound),             offsetof(Globals, vdp_work),      offsetof(Globals, vdp),
        offsetof(Globals, io),                offsetof(Globals, cpu_tables),    offsetof(Globals, m68k_cycles),
        offsetof(Globals, jump_table),
    };
    EXPECT_EQ(offsets[0], 0u);
    // Strictly rising offsets catch any two members that change places; the printed index is that
    // of the later one.
    for (size_t i = 1; i < std::size(offsets); i++) EXPECT_LT(offsets[i - 1], offsets[i]) << i;
    // Equality leaves no room for padding or for a new member between the two.
    EXPECT_EQ(offsetof(Globals, io), offsetof(Globals, vdp) + sizeof(VdpState));
    EXPECT_LT(offsetof(IoState, th_state), offsetof(IoState, io_reg));
}

TEST(SwapBytePairs, ExchangesEveryEvenOddPair)
{
    uint8_t bytes[] = {1, 2, 3, 4, 5};
    swap_byte_pairs(bytes, 5);   // an odd tail byte has no partner and stays
    const uint8_t expected[] = {2, 1, 4, 3, 5};
    EXPECT_EQ(0, std::memcmp(bytes, expected, 5));
}

TEST(HostPalette, MatchesThePixelLayout)
{
    uint8_t palette[768];
    build_host_palette(palette);
    struct Case {
        int index;
        uint8_t r, g, b;
    };
    // The index holds three bits of red, three of green and two of blue, from the top. 0x49 is 010
    // 010 01: red and green are 2 of 7 steps, 72.86 and expected as 73, so cutting off the
    // fraction would fail, and blue is 1 of 3 steps, 85.
    const Case cases[] = {{0x00, 0, 0, 0}, {0xFF, 255, 255, 255}, {0xE0, 255, 0, 0},
                          {0x1C, 0, 255, 0}, {0x03, 0, 0, 255},   {0x49, 73, 73, 85}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(palette[c.index * 3 + 0], c.r);
        EXPECT_EQ(palette[c.index * 3 + 1], c.g);
        EXPECT_EQ(palette[c.index * 3 + 2], c.b);
    }
}

}  // namespace
