/*
 * Checks a stream of bytes that carries values from a writer to a reader, as a ring shared by two
 * threads, as a buffer that grows, or as a view over bytes already written. The bytes hold no
 * sizes of their own, so the reader must ask for the same sizes and alignments in the same order
 * as the writer. In the ring, PublishWrites lets the reader see what was written and PublishReads
 * gives the space back to the writer; a side that finds no data or no room waits for the other.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/CommandStream.h"

namespace
{
std::vector<unsigned char> PatternBytes(size_t size, unsigned seed)
{
    std::vector<unsigned char> bytes(size);
    // The standard fixes the output of mt19937, so one seed gives the same bytes on every
    // platform.
    std::mt19937 random(seed);
    for (unsigned char& byte : bytes)
        byte = static_cast<unsigned char>(random());
    return bytes;
}

TEST(CommandStream, ChunkedPayloadThreeTimesTheRingArrivesUnchanged)
{
    const uint32_t kRing = 1 << 20;
    const uint32_t kPayload = 3 << 20;
    CommandStream stream(CommandStream::kModeThreaded, kRing);
    std::vector<unsigned char> sent = PatternBytes(kPayload, 7);
    std::vector<unsigned char> received(kPayload);

    // The payload is three times the ring, so the writer can finish only while another thread is
    // draining it.
    std::thread reader([&] {
        EXPECT_EQ(stream.ReadValue<uint32_t>(), 0xC0FFEEu);
        // The alignment and chunk limit must equal the writer's, so that both sides split the
        // payload at the same places.
        stream.ReadChunked(received.data(), kPayload, 16, stream.GetHalfCapacity());
        // This value behind the payload shows that both sides ended at the same position.
        EXPECT_EQ(stream.ReadValue<uint32_t>(), 0xBEEFu);
        stream.PublishReads();
    });
    stream.WriteValue<uint32_t>(0xC0FFEE);
    stream.PublishWrites();
    stream.WriteChunked(sent.data(), kPayload, 16, stream.GetHalfCapacity());
    stream.WriteValue<uint32_t>(0xBEEF);
    stream.PublishWrites();
    reader.join();
    EXPECT_TRUE(sent == received);
}

// Values of random sizes and alignments through a small ring: both sides wrap at the same places,
// sleep on each other many times, and the reader sees every value intact and in order.
TEST(CommandStream, RandomValuesThroughASmallRingKeepTheirOrderAndContent)
{
    const int kValues = 20000;
    CommandStream stream(CommandStream::kModeThreaded, 1024);
    stream.SetSpinCount(50); // reach the sleeping path often
    // Both threads run this on generators seeded with 99, so they agree on every shape without
    // exchanging it. Sizes run from 4 to 256 bytes, at most a quarter of the ring.
    auto shape = [](std::mt19937& random, uint32_t& size, uint32_t& alignment) {
        const uint32_t alignments[] = {4, 8, 16, 64};
        alignment = alignments[random() % 4];
        size = 4 * (1 + random() % 64);
    };
    std::atomic<int> mismatches{0};
    std::thread reader([&] {
        std::mt19937 random(99);
        for (int i = 0; i < kValues; ++i)
        {
            uint32_t size, alignment;
            shape(random, size, alignment);
            const unsigned char* value = static_cast<const unsigned char*>(stream.ReserveRead(size, alignment));
            if (reinterpret_cast<uintptr_t>(value) % alignment != 0)
                mismatches++;
            // Byte b of value i is i + b, cut to eight bits: byte 2 of value 300 is 302 - 256 =
            // 46. A neighbouring or shifted value therefore shows up.
            for (uint32_t b = 0; b < size; ++b)
                if (value[b] != static_cast<unsigned char>(i + b))
                    mismatches++;
            // The value is checked before this call, because afterwards the writer may overwrite
            // its bytes.
            stream.PublishReads();
        }
    });
    std::mt19937 random(99);
    for (int i = 0; i < kValues; ++i)
    {
        uint32_t size, alignment;
        shape(random, size, alignment);
        unsigned char* value = static_cast<unsigned char*>(stream.ReserveWrite(size, alignment));
        for (uint32_t b = 0; b < size; ++b)
            value[b] = static_cast<unsigned char>(i + b);
        stream.PublishWrites();
    }
    reader.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(CommandStream, AValueThatWouldCrossTheEndStartsAtTheBeginningOnBothSides)
{
    CommandStream stream(CommandStream::kModeThreaded, 256);
    char* buffer = static_cast<char*>(stream.GetBuffer());
    // 200 bytes, then 100 that do not fit in the 56 left: they go to position 0 once the reader has
    // freed the start.
    EXPECT_EQ(stream.ReserveWrite(200), buffer);
    stream.PublishWrites();
    EXPECT_EQ(stream.ReserveRead(200), buffer);
    // One thread plays both sides here, so without this call the next write would wait for ever
    // for the start of the ring.
    stream.PublishReads();
    EXPECT_EQ(stream.ReserveWrite(100), buffer);
    stream.PublishWrites();
    EXPECT_EQ(stream.ReserveRead(100), buffer);
    stream.PublishReads();
    // Writing carries on behind the 100 bytes at the start; the 56 left at the end were skipped.
    EXPECT_EQ(stream.ReserveWrite(4), buffer + 100);
}

TEST(CommandStream, GrowableBufferGrowsWithoutWaitingAndReportsTheBytesWritten)
{
    CommandStream stream(CommandStream::kModeGrowable, 16);
    for (uint32_t i = 0; i < 4; ++i)
        stream.WriteValue(i);
    // Four values of 4 bytes fill the 16 exactly, so nothing has grown yet.
    EXPECT_EQ(stream.GetCapacity(), 16u);
    stream.WriteValue(uint32_t(4));
    // The fifth value needs only 4 bytes more, but the buffer grows by at least 8192 at a time.
    EXPECT_EQ(stream.GetCapacity(), 16u + 8192u);
    std::vector<unsigned char> big(20000, 0xAB);
    std::memcpy(stream.ReserveWrite(20000), big.data(), big.size());
    EXPECT_GE(stream.GetCapacity(), 20u + 20000u);
    EXPECT_EQ(stream.GetDataSize(), 20u + 20000u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(stream.GetBuffer()) % 64, 0u);

    CommandStream view;
    view.InitOverBuffer(stream.GetBuffer(), stream.GetDataSize());
    // Reading the early values back shows that growing kept what was written before.
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(view.ReadValue<uint32_t>(), i);
    EXPECT_EQ(std::memcmp(view.ReserveRead(20000), big.data(), big.size()), 0);
}

// An aligned value may start past the old capacity; the buffer must still reach its end.
TEST(CommandStream, GrowableBufferMakesRoomForAlignedValuesPastTheOldEnd)
{
    CommandStream stream(CommandStream::kModeGrowable, 100);
    stream.SetGrowthMinimum(4);
    stream.ReserveWrite(96);
    // The write position of 96 rounds up to 128 for the alignment, so the value ends at 192.
    // Adding just the 64 bytes to the old capacity of 100 would give 164, which is too short.
    char* value = static_cast<char*>(stream.ReserveWrite(64, 64));
    EXPECT_GE(stream.GetCapacity(), 128u + 64u);
    std::memset(value, 0x5A, 64); // out of bounds without the extra room: the sanitizers catch it
    // The 32 bytes skipped for alignment count as data.
    EXPECT_EQ(stream.GetDataSize(), 192u);
}

TEST(CommandStream, AViewReadsEverythingWithoutWaiting)
{
    uint32_t words[4] = {1, 2, 3, 4};
    CommandStream view;
    view.InitOverBuffer(words, sizeof(words));
    EXPECT_EQ(view.GetMode(), CommandStream::kModeView);
    for (uint32_t expected : words)
        EXPECT_EQ(view.ReadValue<uint32_t>(), expected);
    // Puts the read position back at the start, so the first word comes out again.
    view.ResetCursors();
    EXPECT_EQ(view.ReadValue<uint32_t>(), 1u);
}

// Global, because the hook is a plain function that receives nothing but the sleeping flag.
std::atomic<int> s_ReaderSleeps{0};
std::atomic<int> s_ReaderWakes{0};

// Called with a non-zero value when the reader goes to sleep and with zero when it wakes.
void CountReaderWait(int sleeping)
{
    (sleeping ? s_ReaderSleeps : s_ReaderWakes)++;
}

TEST(CommandStream, AReaderOnAnEmptyStreamSleepsAndWakesWhenTheWriterPublishes)
{
    CommandStream stream(CommandStream::kModeThreaded, 4096);
    stream.SetReaderWaitHook(CountReaderWait);
    s_ReaderSleeps = 0;
    s_ReaderWakes = 0;
    std::atomic<uint32_t> got{0};
    std::thread reader([&] {
        got = stream.ReadValue<uint32_t>();
        stream.PublishReads();
    });
    // Nothing is written until the reader has reported that it sleeps, so the value below has to
    // wake it.
    while (s_ReaderSleeps.load() == 0)
        std::this_thread::yield();
    EXPECT_EQ(got.load(), 0u);
    stream.WriteValue<uint32_t>(42);
    stream.PublishWrites();
    reader.join();
    EXPECT_EQ(got.load(), 42u);
    // The reader may sleep more than once, so the counts are compared with each other and not with
    // 1.
    EXPECT_EQ(s_ReaderWakes.load(), s_ReaderSleeps.load());
    EXPECT_GT(stream.GetReaderWaitTime(), 0.0);
}

TEST(CommandStreamDeathTest, AValueLargerThanTheRingAsserts)
{
    // This style runs the statement in a freshly started copy of the test program, which does not
    // depend on what threads exist here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 512 bytes can never fit in a ring of 256, so waiting for room would not end. The process
    // must die instead, with a message that contains the word given.
    EXPECT_DEATH(
        {
            CommandStream stream(CommandStream::kModeThreaded, 256);
            stream.ReserveWrite(512);
        },
        "chunked");
}
} // namespace
