#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Animation/ChainedAllocator.h"
#include "Runtime/Core/Memory/Memory.h"

using kinemot::memory::ChainedAllocator;

namespace
{
std::vector<uint64_t> Capacities(const ChainedAllocator& allocator)
{
    std::vector<uint64_t> capacities;
    for (const ChainedAllocator::Block* block = allocator.GetFirstBlock(); block; block = block->next)
        capacities.push_back(block->capacity);
    return capacities;
}

uintptr_t Address(const void* pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}
} // namespace

TEST(ChainedAllocator, FirstAllocationMakesOneOrdinaryBlockUnderTheAnimationLabel)
{
    ChainedAllocator allocator;
    const uint64_t before = GetLabelAllocationCount(kMemAnimation);
    void* record = allocator.Allocate(16, 16);
    EXPECT_EQ(GetLabelAllocationCount(kMemAnimation) - before, 1u);
    ASSERT_EQ(Capacities(allocator), std::vector<uint64_t>{4096});
    const ChainedAllocator::Block* block = allocator.GetFirstBlock();
    // The payload is the first 16-byte boundary after the 24-byte header, inside the 4135 bytes taken.
    EXPECT_EQ(record, block->payload);
    EXPECT_EQ(Address(block->payload) % 16, 0u);
    EXPECT_GE(Address(block->payload), Address(block) + 24);
    EXPECT_LE(Address(block->payload) + block->capacity, Address(block) + 4096 + ChainedAllocator::kBlockOverhead);
    EXPECT_EQ(ChainedAllocator::kBlockOverhead, 39u);
    EXPECT_EQ(allocator.GetCurrentPosition(), block->payload + 16);
}

TEST(ChainedAllocator, RecordsFollowEachOtherAtTheirAlignment)
{
    ChainedAllocator allocator;
    uint8_t* a = static_cast<uint8_t*>(allocator.Allocate(3, 1));
    uint8_t* b = static_cast<uint8_t*>(allocator.Allocate(4, 4));
    uint8_t* c = static_cast<uint8_t*>(allocator.Allocate(1, 16));
    EXPECT_EQ(b, a + 4);
    EXPECT_EQ(c, a + 16);
    // Zero bytes only round the position up.
    uint8_t* d = static_cast<uint8_t*>(allocator.Allocate(0, 8));
    EXPECT_EQ(d, a + 24);
    EXPECT_EQ(allocator.GetCurrentPosition(), a + 24);
    EXPECT_EQ(Capacities(allocator).size(), 1u);
}

TEST(ChainedAllocator, OversizedRequestGetsABlockOfItsOwnSize)
{
    ChainedAllocator allocator;
    allocator.Allocate(16, 16);
    void* big = allocator.Allocate(5000, 16);
    EXPECT_EQ(Capacities(allocator), (std::vector<uint64_t>{4096, 5015}));
    EXPECT_EQ(Address(big) % 16, 0u);
    // The rest of the first block is abandoned: the next record comes after the big one.
    uint8_t* next = static_cast<uint8_t*>(allocator.Allocate(8, 4));
    EXPECT_EQ(next, static_cast<uint8_t*>(big) + 5000);
}

TEST(ChainedAllocator, ReserveOnAnEmptyChainMakesABlockOfExactlyThatSize)
{
    ChainedAllocator allocator;
    const uint64_t before = GetLabelAllocationCount(kMemAnimation);
    allocator.Reserve(1000);
    ASSERT_EQ(Capacities(allocator), std::vector<uint64_t>{1000});
    // A record fits when its size plus the worst alignment slack does: 384 + 3 of the 400 bytes left.
    uint8_t* first = static_cast<uint8_t*>(allocator.Allocate(600, 16));
    uint8_t* second = static_cast<uint8_t*>(allocator.Allocate(384, 4));
    EXPECT_EQ(first, allocator.GetFirstBlock()->payload);
    EXPECT_EQ(second, first + 600);
    EXPECT_EQ(GetLabelAllocationCount(kMemAnimation) - before, 1u);
    // The first record that does not fit in the 16 bytes left appends an ordinary block.
    allocator.Allocate(17, 1);
    EXPECT_EQ(Capacities(allocator), (std::vector<uint64_t>{1000, 4096}));
    // On a chain that has blocks, a reservation appends at least a block size.
    allocator.Reserve(100);
    allocator.Reserve(0);
    EXPECT_EQ(Capacities(allocator), (std::vector<uint64_t>{1000, 4096, 4096}));
}

TEST(ChainedAllocator, DeallocateChangesNothingAndResetKeepsTheBlockSize)
{
    ChainedAllocator allocator(256);
    void* record = allocator.Allocate(32, 16);
    const uint8_t* position = allocator.GetCurrentPosition();
    allocator.Deallocate(record);
    allocator.Deallocate(nullptr);
    EXPECT_EQ(allocator.GetCurrentPosition(), position);
    EXPECT_EQ(Capacities(allocator), std::vector<uint64_t>{256});

    allocator.Reset();
    EXPECT_EQ(allocator.GetFirstBlock(), nullptr);
    EXPECT_EQ(allocator.GetCurrentPosition(), nullptr);
    allocator.Allocate(8, 8);
    EXPECT_EQ(Capacities(allocator), std::vector<uint64_t>{256});
}

TEST(ChainedAllocator, RequestsThatCannotBeServedAnswerNullAndLeaveTheChain)
{
    ChainedAllocator allocator;
    allocator.Allocate(16, 16);
    const uint8_t* position = allocator.GetCurrentPosition();
    // Size plus alignment beyond 64 bits.
    EXPECT_EQ(allocator.Allocate(SIZE_MAX, 16), nullptr);
    EXPECT_EQ(allocator.Allocate(SIZE_MAX - 8, 16), nullptr);
    allocator.Reserve(SIZE_MAX - 20);
    // A block the heap cannot give.
    EXPECT_EQ(allocator.Allocate(size_t(1) << 60, 16), nullptr);
    allocator.Reserve(size_t(1) << 60);
    EXPECT_EQ(Capacities(allocator), std::vector<uint64_t>{4096});
    EXPECT_EQ(allocator.GetCurrentPosition(), position);

    // An overflowing request is refused before the first block is made.
    ChainedAllocator empty;
    EXPECT_EQ(empty.Allocate(SIZE_MAX - 2, 4), nullptr);
    empty.Reserve(SIZE_MAX);
    EXPECT_EQ(empty.GetFirstBlock(), nullptr);
}
