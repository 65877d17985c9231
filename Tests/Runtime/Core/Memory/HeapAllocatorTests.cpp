/*
 * Tests the general-purpose heap allocators directly, each on a local instance, without labels or
 * the router. They check block layout and alignment, that contents survive reallocation, and that
 * an allocator recognises its own blocks and refuses others. Most tests end by releasing
 * everything and checking that counts or reserved bytes fall back to zero. The pool sizes and
 * request sizes are chosen together, so changing one can send a request down a different path.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/Memory/DynamicHeapAllocator.h"
#include "Runtime/Core/Memory/IphoneNewLabelAllocator.h"
#include "Runtime/Core/Memory/LowLevelAllocator.h"
#include "Runtime/Core/Memory/ZentuDefaultAllocator.h"

typedef ZentuDefaultAllocator<LowLevelAllocator> DefaultAllocator;
typedef DynamicHeapAllocator<LowLevelAllocator> HeapAllocator;

TEST(ZentuDefaultAllocator, AlignedBlockCarriesHeaderAndPadding)
{
    DefaultAllocator allocator("test");
    uint8_t* p = static_cast<uint8_t*>(allocator.Allocate(100, 64));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    uint64_t header;
    std::memcpy(&header, p - 8, 8);
    // The eight bytes before the block hold the size shifted up by one, with the low bit set for
    // this padded block: 100 * 2 + 1 = 201.
    EXPECT_EQ(header, 100u * 2 + 1);
    uint32_t padding;
    std::memcpy(&padding, p - 12, 4);
    // The padding ends where the header starts, and its last four bytes hold its own length; the
    // rest is 0xAA. With a padding of 48, the fill covers p - 56 to p - 13, the length sits at p -
    // 12 and the header at p - 8. Writing i + 4 < padding avoids an unsigned subtraction that
    // could wrap.
    for (uint32_t i = 0; i + 4 < padding; ++i)
        EXPECT_EQ(p[-8 - int(padding) + int(i)], 0xAA);
    EXPECT_EQ(allocator.GetBlockSize(p), 100u);
    EXPECT_TRUE(allocator.Contains(p));
    EXPECT_EQ(allocator.GetAllocatedBytes(), 100u);
    EXPECT_EQ(allocator.GetAllocationCount(), 1);
    allocator.Deallocate(p);
    // Only the address is used after the free; the block itself is not read.
    EXPECT_FALSE(allocator.Contains(p));
    EXPECT_EQ(allocator.GetAllocatedBytes(), 0u);
    EXPECT_EQ(allocator.GetAllocationCount(), 0);
    EXPECT_EQ(allocator.GetReservedBytes(), 0u);
}

TEST(ZentuDefaultAllocator, ReallocateKeepsDataAndOwnership)
{
    DefaultAllocator allocator("test");
    // The cases cover plain growth, losing a large alignment, gaining one, and shrinking. When the
    // alignment changes, the padding in front of the data can change too, so the contents may have
    // to shift within the new block.
    struct Case { int fromAlignment, toAlignment; size_t from, to; } cases[] = {
        {16, 16, 64, 100000}, {256, 16, 4000, 8000}, {16, 256, 4000, 8000}, {256, 16, 4000, 100}};
    for (const Case& c : cases)
    {
        uint8_t* p = static_cast<uint8_t*>(allocator.Allocate(c.from, c.fromAlignment));
        // Since 7 is odd, the pattern repeats only every 256 bytes, so data copied from a slightly
        // wrong offset, such as 16 bytes off, is noticed.
        for (size_t i = 0; i < c.from; ++i)
            p[i] = uint8_t(i * 7);
        uint8_t* q = static_cast<uint8_t*>(allocator.Reallocate(p, c.to, c.toAlignment));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % c.toAlignment, 0u);
        for (size_t i = 0; i < std::min(c.from, c.to); ++i)
            ASSERT_EQ(q[i], uint8_t(i * 7)) << "byte " << i;
        EXPECT_TRUE(allocator.Contains(q));
        // A block resized in place keeps its address and is still owned; only a moved block must
        // disappear from the records.
        if (q != p)
        {
            EXPECT_FALSE(allocator.Contains(p));
        }
        EXPECT_EQ(allocator.GetBlockSize(q), c.to);
        allocator.Deallocate(q);
    }
    EXPECT_EQ(allocator.GetAllocationCount(), 0);
}

TEST(ZentuDefaultAllocator, ForeignPointersAreNotContained)
{
    DefaultAllocator allocator("test");
    void* foreign = std::calloc(1, 64); // zeroed: the compiler cannot tell that only its address is used
    int onStack = 0;
    EXPECT_FALSE(allocator.Contains(foreign));
    EXPECT_FALSE(allocator.Contains(&onStack));
    // A refusal must leave the block untouched, since it is released with free right after.
    EXPECT_FALSE(allocator.TryDeallocate(foreign));
    std::free(foreign);
}

TEST(ZentuDefaultAllocator, BookkeepingReturnsWhenLeavesEmpty)
{
    DefaultAllocator allocator("test");
    std::vector<void*> blocks;
    for (int i = 0; i < 1000; ++i)
        blocks.push_back(allocator.Allocate(48, 16));
    size_t withBlocks = allocator.GetBookkeepingBytes();
    for (void* p : blocks)
        allocator.Deallocate(p);
    // The records must shrink once the blocks are gone, but they are not required to reach zero.
    EXPECT_LT(allocator.GetBookkeepingBytes(), withBlocks);
    EXPECT_EQ(allocator.GetBookkeepingBytes() % 8, 0u);
}

TEST(DynamicHeapAllocator, SmallRequestsComeFromOnePoolThatGoesWithItsLastBlock)
{
    HeapAllocator allocator(1048576, 0, true, "test");
    void* a = allocator.Allocate(100, 16);
    void* b = allocator.Allocate(5000, 16);
    // Both requests share one pool, so the reserved size is exactly one pool and stays so while
    // either block lives.
    EXPECT_EQ(allocator.GetReservedBytes(), 1048576u);
    EXPECT_TRUE(allocator.Contains(a));
    EXPECT_TRUE(allocator.Contains(b));
    allocator.Deallocate(a);
    EXPECT_EQ(allocator.GetReservedBytes(), 1048576u);
    allocator.Deallocate(b);
    EXPECT_EQ(allocator.GetReservedBytes(), 0u) << "the last block's release frees the pool";
    EXPECT_EQ(allocator.GetAllocationCount(), 0);
}

TEST(DynamicHeapAllocator, LargeRequestsBypassThePools)
{
    HeapAllocator allocator(1048576, 0, true, "test");
    std::vector<void*> fillers; // 800 KB in one pool: it cannot hold another 300 KB
    // Each filler is below a quarter of the pool (262144), and four use 800000 bytes. At most
    // 248576 remain, too few for the 300000 requested next.
    for (int i = 0; i < 4; ++i)
        fillers.push_back(allocator.Allocate(200000, 16));
    void* medium = allocator.Allocate(300000, 16);
    void* huge = allocator.Allocate(2000000, 64);
    ASSERT_TRUE(medium && huge);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(huge) % 64, 0u);
    // Large blocks count at their requested size, even the one aligned to 64, so the total is
    // 3348576.
    EXPECT_EQ(allocator.GetReservedBytes(), 1048576u + 300000u + 2000000u)
        << "300 KB is above a quarter of the pool: tried in the front pool only, then a large block";
    EXPECT_EQ(allocator.GetBlockSize(huge), 2000000u);
    EXPECT_TRUE(allocator.Contains(huge));
    fillers.push_back(medium);
    fillers.push_back(huge);
    // The same call must find the owner of pool blocks and large blocks alike.
    for (void* p : fillers)
        EXPECT_TRUE(allocator.TryDeallocate(p));
    EXPECT_EQ(allocator.GetReservedBytes(), 0u);
    int onStack = 0;
    EXPECT_FALSE(allocator.TryDeallocate(&onStack));
}

TEST(DynamicHeapAllocator, ReallocateWithinAndAcrossPools)
{
    HeapAllocator allocator(65536, 0, true, "test");
    uint8_t* p = static_cast<uint8_t*>(allocator.Allocate(100, 16));
    for (int i = 0; i < 100; ++i)
        p[i] = uint8_t(i);
    // 200000 bytes can't fit a 65536-byte pool, so the data leaves the pool here and shrinks to a
    // small block again below. Each step must keep the bytes common to both sizes.
    uint8_t* grown = static_cast<uint8_t*>(allocator.Reallocate(p, 200000, 16)); // becomes a large block
    ASSERT_NE(grown, nullptr);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(grown[i], uint8_t(i));
    uint8_t* back = static_cast<uint8_t*>(allocator.Reallocate(grown, 50, 16));
    ASSERT_NE(back, nullptr);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(back[i], uint8_t(i));
    EXPECT_EQ(allocator.Reallocate(back, 0, 16), nullptr);
    EXPECT_EQ(allocator.GetAllocationCount(), 0);
    EXPECT_TRUE(allocator.CheckIntegrity());
}

TEST(IphoneNewLabelAllocator, KeepsNoStatisticsAndKnowsItsOwnBlocks)
{
    IphoneNewLabelAllocator allocator("test");
    void* p = allocator.Allocate(100, 16);
    void* aligned = allocator.Allocate(100, 128);
    void* foreign = std::malloc(100);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 128, 0u);
    EXPECT_TRUE(allocator.Contains(p));
    EXPECT_TRUE(allocator.Contains(aligned));
    EXPECT_FALSE(allocator.Contains(foreign));
    // The size may be rounded up by the system heap, so only a lower bound is checked.
    EXPECT_GE(allocator.GetBlockSize(p), 100u);
    // Two blocks are live at this point, so these zeros show that nothing is counted, not that the
    // allocator is empty.
    EXPECT_EQ(allocator.GetAllocatedBytes(), 0u);
    EXPECT_EQ(allocator.GetReservedBytes(), 0u);
    EXPECT_EQ(allocator.GetAllocationCount(), 0);
    std::memset(aligned, 0x5A, 100);
    void* moved = allocator.Reallocate(aligned, 4000, 64);
    // Passes if the block stayed in place or if its old address is no longer known; it fails only
    // when the block moved and the old address is still claimed.
    EXPECT_FALSE(allocator.Contains(aligned) && moved != aligned);
    EXPECT_EQ(static_cast<uint8_t*>(moved)[99], 0x5A);
    allocator.Deallocate(p);
    allocator.Deallocate(moved);
    EXPECT_FALSE(allocator.Contains(p));
    std::free(foreign);
}
