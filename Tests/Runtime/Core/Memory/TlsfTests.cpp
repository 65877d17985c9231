/*
 * Checks a heap that hands out blocks from one fixed piece of memory: its creation, rounding,
 * alignment, resizing, exhaustion and the merging of freed blocks. Each test builds its own Pool
 * and calls the allocator on it; most then compare the blocks that Walk lists with the layout
 * expected, and take a 0 from tlsf_verify to mean that the heap is consistent. Several tests
 * release everything and expect a single free block, which shows that no space was lost or left
 * split.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Runtime/Core/Memory/tlsf.h"

namespace
{
// Pool memory on a 64-byte boundary, so block addresses (and therefore alignment gaps) are the
// same in every build.
struct Pool
{
    // aligned_alloc wants a size that is a multiple of the alignment, so the memory is rounded up
    // to 64 while the heap is told the exact size. A size of 6575 gets 6592 bytes of memory, yet
    // tlsf_create still sees 6575. The members must stay in this order, since heap is initialised
    // from memory.
    explicit Pool(size_t size)
        : memory(static_cast<uint8_t*>(std::aligned_alloc(64, (size + 63) & ~size_t(63)))),
          heap(tlsf_create(memory, size))
    {
    }
    ~Pool() { std::free(memory); }
    uint8_t* memory;
    tlsf_t heap;
};

struct BlockList
{
    std::vector<std::pair<size_t, bool>> blocks; // size, used
};

BlockList Walk(tlsf_t heap)
{
    BlockList list;
    // The lambda captures nothing so that it converts to a plain function pointer; the list
    // reaches it through the user argument instead.
    tlsf_walk(heap, [](void*, size_t size, int used, void* user) {
        static_cast<BlockList*>(user)->blocks.push_back({size, used != 0});
    }, &list);
    return list;
}
} // namespace

TEST(Tlsf, SmallestPoolHoldsOneBlockOf24Bytes)
{
    Pool pool(kTlsfMinimumPoolSize);
    ASSERT_NE(pool.heap, nullptr);
    BlockList list = Walk(pool.heap);
    // Asserted, not just expected, because the lines below index the first block.
    ASSERT_EQ(list.blocks.size(), 1u);
    EXPECT_EQ(list.blocks[0].first, 24u);
    EXPECT_FALSE(list.blocks[0].second);
    EXPECT_EQ(tlsf_verify(pool.heap), 0);
}

TEST(Tlsf, PoolOneByteTooSmallIsRefused)
{
    // The capture has to begin before the Pool is built, as the message is printed while its
    // constructor runs.
    testing::internal::CaptureStdout();
    Pool pool(kTlsfMinimumPoolSize - 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "tlsf_create: Pool size must be at least 6576 bytes.\n");
    EXPECT_EQ(pool.heap, nullptr);
}

TEST(Tlsf, RequestsRoundToTheMinimumAndToEightBytes)
{
    Pool pool(65536);
    // 1 is lifted to the minimum of 24, 25 goes up to the next multiple of eight, 32, and 300 to
    // 304, which is 38 times 8.
    struct Case { size_t request, usable; } cases[] = {{1, 24}, {24, 24}, {25, 32}, {300, 304}};
    for (const Case& c : cases)
    {
        void* p = tlsf_allocate_aligned(pool.heap, 8, c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(tlsf_usable_size(p), c.usable) << "request " << c.request;
        tlsf_release(pool.heap, p);
    }
    EXPECT_EQ(tlsf_verify(pool.heap), 0);
}

TEST(Tlsf, ReleasingAdjacentBlocksInAnyOrderLeavesOneFreeBlock)
{
    // All six orders of three neighbours, so a block is released with a free block before it,
    // after it, on both sides or on neither. In {0, 2, 1} the last release has to join both sides
    // at once.
    const int orders[][3] = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {0, 2, 1}, {2, 0, 1}, {1, 2, 0}};
    for (const auto& order : orders)
    {
        Pool pool(65536);
        // Measured while the pool is untouched, as the size the merged block must return to.
        size_t whole = Walk(pool.heap).blocks[0].first;
        void* blocks[3];
        for (void*& block : blocks)
            block = tlsf_allocate_aligned(pool.heap, 8, 100);
        for (int index : order)
        {
            tlsf_release(pool.heap, blocks[index]);
            EXPECT_EQ(tlsf_verify(pool.heap), 0);
        }
        BlockList list = Walk(pool.heap);
        ASSERT_EQ(list.blocks.size(), 1u);
        EXPECT_EQ(list.blocks[0].first, whole);
    }
}

TEST(Tlsf, AlignedAllocationKeepsTheLeadingGapFree)
{
    Pool pool(65536);
    // The first data address is 16 past a 64-byte boundary; 48 bytes later the free block's data is
    // 8 past one, so the aligned block needs a leading gap of 56 bytes, big enough to stay free.
    void* first = tlsf_allocate_aligned(pool.heap, 8, 48);
    void* aligned = tlsf_allocate_aligned(pool.heap, 64, 100);
    ASSERT_NE(aligned, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 64, 0u);
    EXPECT_GE(tlsf_usable_size(aligned), 100u);
    BlockList list = Walk(pool.heap);
    ASSERT_GE(list.blocks.size(), 3u);
    EXPECT_TRUE(list.blocks[0].second);
    EXPECT_FALSE(list.blocks[1].second) << "the gap before the aligned block stays free";
    // 24 bytes is the smallest block the heap keeps, so a gap listed as a block cannot be smaller.
    EXPECT_GE(list.blocks[1].first, 24u);
    EXPECT_EQ(tlsf_verify(pool.heap), 0);
    tlsf_release(pool.heap, aligned);
    tlsf_release(pool.heap, first);
    EXPECT_EQ(Walk(pool.heap).blocks.size(), 1u);
}

TEST(Tlsf, ResizeGrowsInPlaceAndReturnsTheTail)
{
    Pool pool(65536);
    void* block = tlsf_allocate_aligned(pool.heap, 8, 64);
    void* grown = tlsf_resize(pool.heap, block, 8, 1000);
    EXPECT_EQ(grown, block) << "the free neighbour is absorbed";
    EXPECT_GE(tlsf_usable_size(grown), 1000u);
    void* shrunk = tlsf_resize(pool.heap, grown, 8, 100);
    EXPECT_EQ(shrunk, block);
    // 100 rounds up to 104; the rest of the thousand bytes is cut off as a free block.
    EXPECT_EQ(tlsf_usable_size(shrunk), 104u) << "a tail of 32 bytes or more goes back to the pool";
    EXPECT_EQ(tlsf_verify(pool.heap), 0);
    // Resizing to zero acts as a release: it returns null, and the walk below finds the pool whole
    // again.
    EXPECT_EQ(tlsf_resize(pool.heap, shrunk, 8, 0), nullptr);
    EXPECT_EQ(Walk(pool.heap).blocks.size(), 1u);
}

TEST(Tlsf, ResizeMovesWhenTheNeighbourIsUsedAndKeepsTheData)
{
    Pool pool(65536);
    uint8_t* block = static_cast<uint8_t*>(tlsf_allocate_aligned(pool.heap, 8, 64));
    // Allocated straight after the first block, so that block has no free space behind it to grow
    // into.
    void* neighbour = tlsf_allocate_aligned(pool.heap, 8, 64);
    for (int i = 0; i < 64; ++i)
        block[i] = uint8_t(i);
    uint8_t* moved = static_cast<uint8_t*>(tlsf_resize(pool.heap, block, 8, 500));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, block);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(moved[i], uint8_t(i));
    // The old block is not released here: once a resize has moved the data, only the returned
    // pointer belongs to the caller.
    tlsf_release(pool.heap, neighbour);
    tlsf_release(pool.heap, moved);
    EXPECT_EQ(tlsf_verify(pool.heap), 0);
}

TEST(Tlsf, ExhaustionReturnsNullAndLeavesTheHeapIntact)
{
    // The smallest pool, 6576 bytes, holds 24, so 8192 leaves about 1640 for blocks and the loop
    // below ends after a few rounds.
    Pool pool(8192);
    EXPECT_EQ(tlsf_allocate_aligned(pool.heap, 8, 100000), nullptr);
    EXPECT_EQ(tlsf_allocate_aligned(pool.heap, 8, 0), nullptr);
    std::vector<void*> blocks;
    while (void* p = tlsf_allocate_aligned(pool.heap, 8, 200))
        blocks.push_back(p);
    EXPECT_FALSE(blocks.empty());
    EXPECT_EQ(tlsf_verify(pool.heap), 0);
    for (void* p : blocks)
        tlsf_release(pool.heap, p);
    EXPECT_EQ(Walk(pool.heap).blocks.size(), 1u);
}

TEST(Tlsf, RandomChurnStaysConsistent)
{
    Pool pool(1 << 20);
    std::vector<void*> live;
    uint32_t seed = 12345;
    // A fixed seed and unsigned arithmetic, which wraps at 32 bits, give the same sequence on
    // every run, so a failure can be repeated.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int step = 0; step < 20000; ++step)
    {
        // About two steps in three allocate, so the pool fills up over the run; a null result is
        // then simply passed over.
        if (live.empty() || next() % 3 != 0)
        {
            // Gives 8, 16, 32 or 64.
            size_t alignment = size_t(8) << (next() % 4);
            if (void* p = tlsf_allocate_aligned(pool.heap, alignment, 1 + next() % 2000))
            {
                ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
                live.push_back(p);
            }
        }
        else
        {
            size_t index = next() % live.size();
            tlsf_release(pool.heap, live[index]);
            // The last pointer fills the hole, so removal moves one element; the order of live
            // does not matter.
            live[index] = live.back();
            live.pop_back();
        }
        if (step % 1000 == 0)
        {
            ASSERT_EQ(tlsf_verify(pool.heap), 0);
        }
    }
    for (void* p : live)
        tlsf_release(pool.heap, p);
    EXPECT_EQ(Walk(pool.heap).blocks.size(), 1u);
}
