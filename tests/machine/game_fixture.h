#pragma once
// A started game, as the framework leaves it after the start event: the machine
// record, its blocks and a tiny cartridge whose 68000 code spins in one place.
#include <vector>
#include "host/events.h"
#include "machine/game.h"
#include "tests/support/framework.h"

class GameTest : public FrameworkTest {
protected:
    static constexpr DevWindow window = 3;

    void SetUp() override
    {
        FrameworkTest::SetUp();
        dev_queue_clear();
        dev_keys_clear();
        dev_timers_clear();
        dev_pointer_set(0, 0);
        platform.window = window;
        app->display_width = 240;
        app->display_height = 320;
        ASSERT_TRUE(event_queue_init());
        ASSERT_TRUE(game_init());
    }

    void TearDown() override
    {
        game_release();
        event_queue_free();
        dev_queue_clear();
        dev_keys_clear();
        dev_timers_clear();
        FrameworkTest::TearDown();
    }

    // The first cartridge block: stack at the top of work RAM, code at 0x200 that
    // branches to itself, and the header's region character.
    static void provide_cartridge(char region)
    {
        std::vector<uint8_t> block(cart_block_size, 0);
        const uint8_t vectors[8] = {0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00};
        std::copy(vectors, vectors + 8, block.begin());
        block[0x200] = 0x60;   // BRA.S to itself
        block[0x201] = 0xFE;
        block[0x1F0] = uint8_t(region);
        dev_resource_set(cart_first_block, block.data(), block.size());
    }

    // The start event with a cartridge of the given region, and the surface size
    // that the stylus halves are measured against.
    void start(char region = 'J', int16_t surface_height = 320)
    {
        provide_cartridge(region);
        globals->surface_width = 240;
        globals->surface_height = surface_height;
        AppEvent event{};
        event.type = event_start;
        ASSERT_EQ(game_event(&event), 1);
        ASSERT_FALSE(events_pending());
    }

    static int send(int16_t type, int16_t key = 0)
    {
        AppEvent event{};
        event.type = type;
        event.key = key;
        return game_event(&event);
    }
};
