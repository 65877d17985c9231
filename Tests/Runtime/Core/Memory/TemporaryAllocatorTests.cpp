/*
 * Tests the two temporary allocators: a stack that takes back space from its top, and a linear
 * allocator that hands out fixed-size blocks and reuses one once everything in it is freed. Both
 * send requests they can't hold to an overflow allocator and must later tell those blocks from
 * foreign pointers. Tests that depend on overflow are skipped when labels go to the C library.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/Memory/AllocatorRouter.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Memory/StackAllocator.h"
#include "Runtime/Core/Memory/ThreadsafeLinearAllocator.h"

namespace
{
// Reads the four bytes just before a block, where the linear allocator keeps its live or freed
// marker. It copies them out, so the address needs no particular alignment.
uint32_t Marker(const void* p)
{
    uint32_t marker;
    std::memcpy(&marker, static_cast<const uint8_t*>(p) - 4, 4);
    return marker;
}
} // namespace

TEST(StackAllocator, OutOfOrderFreesReturnSpaceOnlyFromTheTop)
{
    StackAllocator stack(65536, "test");
    void* a = stack.Allocate(100, 16);
    void* b = stack.Allocate(100, 16);
    void* c = stack.Allocate(100, 16);
    // Now b is freed but covered by c, so the top doesn't move and d is placed above c. Freeing d
    // and then c uncovers b, which is popped as well, leaving a on top.
    stack.Deallocate(b);
    EXPECT_FALSE(stack.IsEmpty());
    void* d = stack.Allocate(100, 16);
    EXPECT_GT(d, c) << "an inner freed block's space is not reused while blocks above it live";
    stack.Deallocate(d);
    stack.Deallocate(c);
    EXPECT_EQ(stack.Allocate(100, 16), b) << "freeing c also pops the freed b below it";
    // The allocation just checked returned b's address and its result wasn't stored, so it is
    // released through b.
    stack.Deallocate(b);
    stack.Deallocate(a);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.GetAllocatedBytes(), 0u);
    EXPECT_EQ(stack.GetAllocationCount(), 0);
}

TEST(StackAllocator, AlignedBlocksAndReallocationOfTheTop)
{
    StackAllocator stack(65536, "test");
    void* first = stack.Allocate(10, 16);
    uint8_t* top = static_cast<uint8_t*>(stack.Allocate(32, 128));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(top) % 128, 0u);
    std::memset(top, 7, 32);
    EXPECT_EQ(stack.Reallocate(top, 1000, 128), top) << "the top block grows in place";
    EXPECT_EQ(stack.GetBlockSize(top), 1000u);
    EXPECT_EQ(top[31], 7);
    // With top above it, first has to move to a new block at the top. Its old space is released by
    // the call, so freeing moved and then top is enough to empty the stack.
    uint8_t* moved = static_cast<uint8_t*>(stack.Reallocate(first, 500, 16));
    EXPECT_NE(moved, first) << "an inner block cannot grow";
    stack.Deallocate(moved);
    stack.Deallocate(top);
    EXPECT_TRUE(stack.IsEmpty());
}

TEST(StackAllocator, OverflowSpillsAndTheStackGrowsAtTheFrameBoundary)
{
    if (kMemoryRoutedToSystemMalloc)
        GTEST_SKIP() << "labels are routed to the C library in this build";
    StackAllocator stack(65536, "test");
    // Larger than the whole 65536-byte buffer, so it is served elsewhere. The buffer can change
    // size only in FrameMaintenance, and only once such blocks are returned.
    void* big = stack.Allocate(100000, 16);
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(GetAllocatorRouter().GetAllocator(kMemTempJobAlloc)->Contains(big));
    EXPECT_GT(stack.GetOverflowBytes(), 0u);
    stack.FrameMaintenance(false);
    EXPECT_EQ(stack.GetBufferSize(), 65536u) << "no growth while overflow is outstanding";
    EXPECT_TRUE(stack.TryDeallocate(big));
    stack.FrameMaintenance(false);
    EXPECT_EQ(stack.GetBufferSize(), 262144u);
    void* fits = stack.Allocate(100000, 16);
    // The same request now fits the 262144-byte buffer, so no overflow is recorded.
    EXPECT_EQ(stack.GetOverflowBytes(), 0u);
    stack.Deallocate(fits);
}

TEST(StackAllocator, ForeignPointersAreRefused)
{
    StackAllocator stack(65536, "test");
    void* foreign = AllocateWithLabel(64, 16, kMemDefault);
    EXPECT_FALSE(stack.TryDeallocate(foreign)) << "a block of another allocator is not overflow";
    FreeWithLabel(foreign, kMemDefault);
}

TEST(ThreadsafeLinearAllocator, LargeNeedsOverflowAndFreedBlocksAreMarked)
{
    if (kMemoryRoutedToSystemMalloc)
        GTEST_SKIP() << "labels are routed to the C library in this build";
    ThreadsafeLinearAllocator allocator(262144, 64, "test");
    void* small = allocator.Allocate(1000, 16);
    // A request needs its size plus 16 bytes and up to 15 for alignment: 262113 + 31 = 262144.
    // Equal to the block size is already too large, so this goes to overflow, yet the allocator
    // still reports it as its own.
    void* large = allocator.Allocate(262144 - 16 - 15, 16); // need == block size
    ASSERT_TRUE(small && large);
    EXPECT_EQ(Marker(small), ThreadsafeLinearAllocator::kLiveMarker);
    EXPECT_TRUE(allocator.Contains(small));
    EXPECT_TRUE(allocator.Contains(large));
    EXPECT_EQ(allocator.GetReservedBytes(), 262144u) << "the large request did not take a block";
    allocator.Deallocate(small);
    // Reading the marker after the free relies on the allocator keeping the memory block instead
    // of returning it to the system.
    EXPECT_EQ(Marker(small), ThreadsafeLinearAllocator::kFreedMarker);
    EXPECT_FALSE(allocator.Contains(small));
    EXPECT_TRUE(allocator.TryDeallocate(large));
    void* foreign = AllocateWithLabel(64, 16, kMemDefault);
    EXPECT_FALSE(allocator.TryDeallocate(foreign));
    FreeWithLabel(foreign, kMemDefault);
}

TEST(ThreadsafeLinearAllocator, FullBlocksOverflowUntilOneDrains)
{
    if (kMemoryRoutedToSystemMalloc)
        GTEST_SKIP() << "labels are routed to the C library in this build";
    ThreadsafeLinearAllocator allocator(4096, 2, "test");
    std::vector<void*> blocks;
    // The loop runs 8192 / 1031 = 7 times. At 1031 bytes each, three requests fit a 4096-byte
    // block (3093) and a fourth would need 4124, so the first block holds entries 0 to 2 and the
    // two blocks are full before the extra request.
    for (int i = 0; i < 2 * 4096 / (1000 + 31); ++i)
        blocks.push_back(allocator.Allocate(1000, 16));
    void* spilled = allocator.Allocate(1000, 16);
    EXPECT_EQ(allocator.GetReservedBytes(), 2u * 4096) << "at most two blocks";
    ASSERT_NE(spilled, nullptr);
    // Free the first block's allocations: it drains and becomes current with nothing used.
    allocator.Deallocate(blocks[0]);
    allocator.Deallocate(blocks[1]);
    allocator.Deallocate(blocks[2]);
    void* reused = allocator.Allocate(1000, 16);
    EXPECT_EQ(reused, blocks[0]) << "the drained block restarts from its beginning";
    allocator.Deallocate(reused);
    allocator.Deallocate(spilled);
    // Entries 0 to 2 were freed above, and the reused block at the first address was released
    // separately, so this starts at 3 to avoid freeing anything twice.
    for (size_t i = 3; i < blocks.size(); ++i)
        allocator.Deallocate(blocks[i]);
}
