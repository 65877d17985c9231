/*
 * Checks two allocators that reuse what was released. FixedSizePool cuts chunks into equal blocks
 * and adds a chunk when none is free. IndexFreeList hands out numbers from 1 upwards, and its
 * handles add a generation that tells a reused index from its earlier use. Both give back the most
 * recently released item first, and the tests rely on that order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "Runtime/Core/Utilities/FixedSizePool.h"
#include "Runtime/Core/Utilities/IndexFreeList.h"
#include "Tests/Support/ConsoleCapture.h"

TEST(FixedSizePool, SizesAreRoundedUp)
{
    // A block of 3 bytes becomes 8 and a chunk of 5000 becomes 8192, which makes 8192 / 8 = 1024
    // blocks.
    FixedSizePool small("small", 3, 5000, kMemPoolAlloc);
    EXPECT_EQ(small.GetBlockSize(), 8u);
    EXPECT_EQ(small.GetChunkSize(), 8192u);
    EXPECT_EQ(small.GetBlocksPerChunk(), 1024u);
    EXPECT_EQ(small.GetChunkCount(), 0u); // nothing before the first allocation

    // A chunk smaller than a block grows to hold one.
    FixedSizePool big("big", 6000, 4096, kMemPoolAlloc);
    EXPECT_EQ(big.GetChunkSize(), 8192u);
    EXPECT_EQ(big.GetBlocksPerChunk(), 1u);
    EXPECT_NE(big.Allocate(), nullptr);
}

TEST(FixedSizePool, OversizedRequestIsRefusedWithBothSizes)
{
    FixedSizePool pool("pool", 24, 4096, kMemPoolAlloc);
    ConsoleCapture console;
    EXPECT_EQ(pool.Allocate(25), nullptr);
    EXPECT_EQ(console.Text(),
              "requested larger amount than block size! requested: 25, blocksize: 24\n \n(Filename:  Line: 0)\n\n");
    // A request of exactly the block size is accepted, and the refusal before it did not harm the
    // pool.
    EXPECT_NE(pool.Allocate(24), nullptr);
}

TEST(FixedSizePool, LastFreedIsFirstReused)
{
    FixedSizePool pool("pool", 32, 4096, kMemPoolAlloc);
    void* a = pool.Allocate();
    void* b = pool.Allocate();
    pool.Deallocate(a);
    pool.Deallocate(b);
    // Null is ignored. Were it put on the free list, the next Allocate would return it instead of
    // b.
    pool.Deallocate(nullptr);
    EXPECT_EQ(pool.Allocate(), b);
    EXPECT_EQ(pool.Allocate(), a);
}

TEST(FixedSizePool, BlocksAreDistinctAndChunksGrowOnDemand)
{
    // An odd block size: links inside free blocks are unaligned and must still work.
    FixedSizePool pool("pool", 12, 4096, kMemPoolAlloc);
    const size_t perChunk = pool.GetBlocksPerChunk();
    std::set<void*> blocks;
    // Five blocks more than one chunk holds, so a second chunk has to be added.
    for (size_t i = 0; i < perChunk + 5; ++i)
    {
        void* block = pool.Allocate();
        ASSERT_NE(block, nullptr);
        std::memset(block, 0xAB, 12); // a block may be written whole without damaging another
        blocks.insert(block);
    }
    EXPECT_EQ(blocks.size(), perChunk + 5);
    EXPECT_EQ(pool.GetChunkCount(), 2u);
    for (void* block : blocks)
        pool.Deallocate(block);
    // With everything freed, the same addresses must come back and no third chunk may appear.
    for (size_t i = 0; i < perChunk + 5; ++i)
        EXPECT_TRUE(blocks.count(pool.Allocate()));
    EXPECT_EQ(pool.GetChunkCount(), 2u);
}

TEST(FixedSizePool, AlignmentOfEveryChunk)
{
    // A chunk of 4096 bytes holds at most 64 blocks of 64 bytes, so 200 allocations check the
    // start of several chunks and not just the first.
    FixedSizePool pool("aligned", 64, 4096, kMemPoolAlloc, 64);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pool.Allocate()) % 64, 0u);
}

TEST(FixedSizePool, RegisteredPoolsBelongToTheList)
{
    // Released by the list's shut-down callback, not here.
    FixedSizePool* pool = ZentuNew<FixedSizePool>(kMemPoolAlloc, "nodes", 48, 32768, kMemSTL, 16);
    RegisterFixedSizePool(pool);
    EXPECT_NE(pool->Allocate(), nullptr);
}

TEST(IndexFreeList, HandsOutIndicesWithGenerations)
{
    IndexFreeList list(kMemDefault);
    uint32_t h1 = list.AcquireHandle();
    uint32_t h2 = list.AcquireHandle();
    uint32_t h3 = list.AcquireHandle();
    // The top 8 bits hold the generation and the lower 24 the index, both starting at 1.
    EXPECT_EQ(h1, 0x01000001u);
    EXPECT_EQ(h2, 0x01000002u);
    EXPECT_EQ(h3, 0x01000003u);
    list.ReleaseHandle(h2);
    EXPECT_FALSE(list.IsValidHandle(h2));
    uint32_t again = list.AcquireHandle();
    // Index 2 is reused with generation 2, so the old handle 0x01000002 no longer matches.
    EXPECT_EQ(again, 0x02000002u);
    EXPECT_TRUE(list.IsValidHandle(again));
    EXPECT_FALSE(list.IsValidHandle(h2));
    EXPECT_TRUE(list.IsValidHandle(h1));
    EXPECT_FALSE(list.IsValidHandle(0x01000099u)); // beyond the entries
    EXPECT_FALSE(list.IsValidHandle(IndexFreeList::kNoIndex));
}

TEST(IndexFreeList, GenerationWrapsAfter256Reuses)
{
    IndexFreeList list(kMemDefault);
    uint32_t first = list.AcquireHandle();
    list.ReleaseHandle(first);
    uint32_t handle = 0;
    // The generation has 8 bits. Starting from 1, the 256 reuses run through 2 to 255, then 0, and
    // end at 1 again, so the last handle equals the first one. A stale handle is recognised only
    // until then.
    for (int i = 0; i < 256; ++i)
    {
        handle = list.AcquireHandle();
        list.ReleaseHandle(handle);
    }
    EXPECT_EQ(handle, first);
    EXPECT_EQ(list.Acquire(), 1u);
}

TEST(IndexFreeList, ReleaseAllHandsIndicesOutFromTheTop)
{
    IndexFreeList list(kMemDefault);
    list.Acquire();
    list.Acquire();
    list.Acquire();
    list.ReleaseAll();
    // The released indices come back from the highest down; a new one, 4, is made only when they
    // are used up.
    EXPECT_EQ(list.Acquire(), 3u);
    EXPECT_EQ(list.Acquire(), 2u);
    EXPECT_EQ(list.Acquire(), 1u);
    EXPECT_EQ(list.Acquire(), 4u);
}

TEST(IndexFreeList, AFullListAnswersNoIndex)
{
    IndexFreeList list(kMemDefault);
    uint32_t last = 0;
    // 0xFFFFFE is the last index handed out. After that the list answers kNoIndex until something
    // is released.
    for (uint32_t i = 1; i <= 0xFFFFFE; ++i)
        last = list.Acquire();
    EXPECT_EQ(last, 0xFFFFFEu);
    EXPECT_EQ(list.AcquireHandle(), IndexFreeList::kNoIndex);
    list.Release(7);
    EXPECT_EQ(list.Acquire(), 7u);
}
