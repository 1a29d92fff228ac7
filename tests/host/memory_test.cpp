#include <vector>
#include "tests/support/framework.h"

using MemoryTest = FrameworkTest;

TEST_F(MemoryTest, InitialTableGrantsAtMost127LiveBlocks)
{
    std::vector<void*> blocks;
    for (int i = 0; i < 127; i++) {
        void* b = mem_alloc(16);
        ASSERT_NE(b, nullptr) << "block " << i + 1;
        blocks.push_back(b);
    }
    EXPECT_EQ(app->mem_count, 127);
    EXPECT_EQ(mem_alloc(16), nullptr);        // the 128th: count would reach capacity
    EXPECT_EQ(mem_alloc_large(16), nullptr);
    EXPECT_EQ(mem_free(blocks[5]), 1);
    EXPECT_NE(mem_alloc(16), nullptr);        // a freed slot is reused
}

TEST_F(MemoryTest, SmallAllocationsTakeTheSizeModulo65536)
{
    void* small = mem_alloc(70000);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(dev_heap_last_request(), 4464u);   // 70000 - 65536
    void* large = mem_alloc_large(70000);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(dev_heap_last_request(), 70000u);
}

TEST_F(MemoryTest, BlocksComeAsTheHeapGivesThem)
{
    dev_heap_fill_new_blocks(0xAB);   // what the heap leaves in a new block
    for (auto* block : {static_cast<uint8_t*>(mem_alloc(64)), static_cast<uint8_t*>(mem_alloc_large(70000))}) {
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block[0], 0xAB);    // not cleared: callers that need zeros clear them
        EXPECT_EQ(block[63], 0xAB);
    }
}

TEST_F(MemoryTest, FreeIgnoresNullForeignAndAlreadyFreedPointers)
{
    int foreign = 0;
    void* b = mem_alloc(8);
    EXPECT_EQ(mem_free(nullptr), 0);
    EXPECT_EQ(mem_free(&foreign), 0);
    EXPECT_EQ(app->mem_count, 1);
    EXPECT_EQ(mem_free(b), 1);
    EXPECT_EQ(mem_free(b), 0);                // double free finds nothing
    EXPECT_EQ(app->mem_count, 0);
}

TEST_F(MemoryTest, GrowingKeepsEveryLiveBlockAndHappensOnce)
{
    mem_table_grow(100);                      // below the initial size: nothing
    EXPECT_EQ(app->mem_capacity, 128);
    EXPECT_EQ(app->mem_grown, 0);

    std::vector<void*> blocks;
    for (int i = 0; i < 100; i++) blocks.push_back(mem_alloc(4));
    mem_table_grow(512);
    EXPECT_EQ(app->mem_capacity, 512);
    EXPECT_EQ(app->mem_grown, 1);
    for (void* b : blocks) EXPECT_EQ(mem_free(b), 1);   // still recorded after the move

    blocks.clear();
    for (int i = 0; i < 511; i++) {
        blocks.push_back(mem_alloc(4));
        ASSERT_NE(blocks.back(), nullptr) << i;
    }
    EXPECT_EQ(mem_alloc(4), nullptr);         // 511 live at capacity 512

    // Grown once: a later call, larger or smaller, keeps the table as it is
    // rather than carrying over only the initial slots and losing the rest.
    for (int n : {1024, 200}) {
        mem_table_grow(n);
        EXPECT_EQ(app->mem_capacity, 512) << n;
    }
    for (void* b : blocks) ASSERT_EQ(mem_free(b), 1);
    EXPECT_EQ(app->mem_count, 0);
}

TEST_F(MemoryTest, HeapExhaustionGivesNullAndRecordsNothing)
{
    dev_heap_fail_at(1);
    EXPECT_EQ(mem_alloc(32), nullptr);
    EXPECT_EQ(app->mem_count, 0);
    EXPECT_NE(mem_alloc(32), nullptr);
}

TEST_F(MemoryTest, FreeAllReleasesLiveBlocksAndTheTable)
{
    for (int i = 0; i < 10; i++) mem_alloc(64);
    mem_free_all();
    EXPECT_EQ(app->mem_count, 0);
    EXPECT_EQ(app->mem_table, nullptr);
    EXPECT_EQ(mem_alloc(4), nullptr);         // no table, no blocks
    ASSERT_TRUE(mem_table_init());            // the fixture's tear-down frees this one
}
