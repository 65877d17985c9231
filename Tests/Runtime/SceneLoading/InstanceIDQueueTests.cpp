#include <thread>

#include <gtest/gtest.h>

#include "Runtime/SceneLoading/InstanceIDQueue.h"

namespace
{
std::vector<int32_t> Drain(InstanceIDQueue& queue)
{
    std::vector<int32_t> out;
    int32_t id;
    while (queue.Peek(id))
    {
        out.push_back(id);
        queue.Pop();
    }
    return out;
}
} // namespace

// 1024 IDs fill the first chunk exactly and link a second one of the same size; the next goes there.
TEST(InstanceIDQueue, AFullChunkLinksANewChunkAsLargeAsEverythingBefore)
{
    InstanceIDQueue queue(kMemSerialization);
    EXPECT_EQ(queue.GetTotalCapacity(), 4096u);
    for (int32_t i = 0; i < 1024; ++i)
        ASSERT_TRUE(queue.Push(i * 2 + 2));
    EXPECT_EQ(queue.GetTotalCapacity(), 8192u);
    ASSERT_TRUE(queue.Push(5000));
    EXPECT_EQ(queue.GetQueuedBytes(), 1025u * 4);
    for (int32_t i = 1025; i < 2048; ++i)
        ASSERT_TRUE(queue.Push(i * 2 + 2));
    // Full again: 8192 bytes linked so far, so the third chunk has 8192.
    EXPECT_EQ(queue.GetTotalCapacity(), 16384u);

    std::vector<int32_t> popped = Drain(queue);
    ASSERT_EQ(popped.size(), 2048u);
    EXPECT_EQ(popped[1023], 2048);
    EXPECT_EQ(popped[1024], 5000);
    // Read empty, the first two chunks are freed; the last one stays for the producer.
    EXPECT_EQ(queue.GetTotalCapacity(), 8192u);
    EXPECT_TRUE(queue.IsEmpty());
}

// Popping keeps a chunk from filling up: the ring wraps around instead of growing.
TEST(InstanceIDQueue, ARingThatIsReadAlongWrapsAroundWithoutGrowing)
{
    InstanceIDQueue queue(kMemSerialization);
    std::vector<int32_t> popped;
    int32_t id;
    for (int32_t i = 0; i < 5000; ++i)
    {
        ASSERT_TRUE(queue.Push(i));
        ASSERT_TRUE(queue.Peek(id));
        popped.push_back(id);
        queue.Pop();
    }
    EXPECT_EQ(queue.GetTotalCapacity(), 4096u);
    for (int32_t i = 0; i < 5000; ++i)
        ASSERT_EQ(popped[size_t(i)], i);
    EXPECT_FALSE(queue.Peek(id));
}

TEST(InstanceIDQueue, FreedChunksTakeNothingMore)
{
    InstanceIDQueue queue(kMemSerialization);
    queue.Push(2);
    queue.FreeChunks();
    int32_t id;
    EXPECT_FALSE(queue.Peek(id));
    EXPECT_FALSE(queue.Push(4));
    EXPECT_EQ(queue.GetTotalCapacity(), 0u);
}

// One producer and one consumer at once: every ID arrives exactly once and in order, across chunk
// changes the consumer may see half-way.
TEST(InstanceIDQueueThreads, EveryIDArrivesOnceInOrderWhileBothSidesRun)
{
    constexpr int32_t kCount = 200000;
    InstanceIDQueue queue(kMemSerialization);
    std::thread producer([&] {
        for (int32_t i = 1; i <= kCount; ++i)
            queue.Push(i);
    });
    int32_t expected = 1;
    int32_t id;
    while (expected <= kCount)
    {
        if (!queue.Peek(id))
            continue;
        ASSERT_EQ(id, expected);
        queue.Pop();
        ++expected;
    }
    producer.join();
    EXPECT_TRUE(queue.IsEmpty());
}
