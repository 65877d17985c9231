/*
 * Tests reading and writing through fixed-size blocks, above all where a value, a long read or a
 * failure meets a block end. CachedBlockReader pulls blocks from a cacher and CachedBlockWriter
 * fills the 256-byte blocks of a BlockMemoryCacheWriter. A session starts with InitRead or
 * InitWrite, and EndRead or CompleteWriting closes it and gives the final position or the success.
 * The last tests join the two sides by reading the writer's blocks back through
 * MemoryCacherReadBlocks.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "Runtime/Serialization/BlockMemoryCacheWriter.h"
#include "Runtime/Serialization/CachedBlockReader.h"
#include "Runtime/Serialization/CachedBlockWriter.h"
#include "Runtime/Serialization/MemoryCacherReadBlocks.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Byte i holds i modulo 256, so in short buffers a byte's value tells its position. From 256 bytes
// on the values repeat.
std::vector<uint8_t> Counting(size_t size)
{
    std::vector<uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), uint8_t(0));
    return bytes;
}
} // namespace

TEST(CachedBlockReader, ValueAcrossABlockEndIsAssembled)
{
    ByteVectorCacher cacher(Counting(16), 8);
    CachedBlockReader reader;
    reader.InitRead(cacher, 0, 16);
    // With blocks of 8, the four bytes from position 6 are 6 and 7 of the first block and 8 and 9
    // of the second. Read with the lowest byte first they give 0x09080706.
    reader.Skip(6);
    uint32_t value;
    reader.ReadValue(value);
    EXPECT_EQ(value, 0x09080706u);
    EXPECT_EQ(reader.GetPosition(), 10u);
    EXPECT_EQ(reader.EndRead(), 10u);
    EXPECT_FALSE(reader.HasFailed());
}

TEST(CachedBlockWriter, ValueAcrossABlockEndIsSplit)
{
    BlockMemoryCacheWriter blocks(kMemSerialization);
    CachedBlockWriter writer;
    writer.InitWrite(blocks);
    // 254 bytes leave room for two more in the first block, so the four-byte value is split in the
    // middle.
    for (int i = 0; i < 254; ++i)
        writer.WriteByte(0);
    writer.WriteValue(uint32_t(0x04030201));
    EXPECT_EQ(writer.GetPosition(), 258u);
    EXPECT_TRUE(writer.CompleteWriting());
    ASSERT_EQ(blocks.GetBlockCount(), 2u);
    EXPECT_EQ(blocks.GetBlocks()[0][254], 1);
    EXPECT_EQ(blocks.GetBlocks()[0][255], 2);
    EXPECT_EQ(blocks.GetBlocks()[1][0], 3);
    EXPECT_EQ(blocks.GetBlocks()[1][1], 4);
    // No block may stay locked once writing is complete.
    EXPECT_EQ(blocks.GetLockCount(), 0);
}

TEST(CachedBlockReader, AlignRoundsThePositionUp)
{
    ByteVectorCacher cacher(Counting(16), 8);
    // Each pair is a start position and the next multiple of four. Positions already on a multiple
    // stay where they are.
    for (auto [from, to] : {std::pair{0, 0}, {1, 4}, {4, 4}, {7, 8}})
    {
        CachedBlockReader reader;
        reader.InitRead(cacher, 0, 16);
        reader.Skip(uint64_t(from));
        reader.Align();
        EXPECT_EQ(reader.GetPosition(), uint64_t(to)) << from;
        reader.EndRead();
    }
}

TEST(CachedBlockWriter, AlignWritesZeroBytes)
{
    BlockMemoryCacheWriter blocks(kMemSerialization);
    CachedBlockWriter writer;
    writer.InitWrite(blocks);
    // Bytes of 0xFF stand out from the zeros that Align has to add at positions 5 to 7.
    for (int i = 0; i < 5; ++i)
        writer.WriteByte(0xFF);
    writer.Align();
    EXPECT_EQ(writer.GetPosition(), 8u);
    // A second call on an aligned position adds nothing.
    writer.Align();
    EXPECT_EQ(writer.GetPosition(), 8u);
    writer.CompleteWriting();
    EXPECT_EQ(blocks.GetBlocks()[0][5], 0);
    EXPECT_EQ(blocks.GetBlocks()[0][7], 0);
}

TEST(CachedBlockReader, ReadPastTheRangeReportsOnceAndYieldsZeros)
{
    ConsoleCapture console;
    ByteVectorCacher cacher(Counting(64), 16);
    CachedBlockReader reader;
    // The range ends at 24 although the data goes on to 64, so it is the range that sets the
    // limit.
    reader.InitRead(cacher, 0, 24);
    reader.Skip(20);
    uint64_t value = 0xFFFFFFFFFFFFFFFFull;
    reader.ReadValue(value);
    // Four of the eight bytes, 20 to 23, lie inside the range, yet the value becomes zero as a
    // whole and not a mix of data and zeros.
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(reader.HasFailed());
    uint8_t later[32];
    std::memset(later, 0xFF, sizeof(later));
    // After the failure further reads still fill their destination with zeros, so the caller never
    // sees leftover memory.
    reader.Read(later, sizeof(later));
    EXPECT_EQ(later[0], 0);
    EXPECT_EQ(later[31], 0);
    const std::string& text = console.Text();
    EXPECT_NE(text.find("The file 'test.bytes' is corrupted! Remove it and launch zentu again!\n"
                        "[Position out of bounds!]"),
              std::string::npos);
    // The search goes on behind the first match. Finding nothing there shows that the second read
    // logged no message of its own.
    EXPECT_EQ(text.find("corrupted", text.find("corrupted") + 1), std::string::npos);
}

TEST(CachedBlockReader, LongReadsGoAroundTheBlocks)
{
    // 100 bytes through the cache to the block boundary, one whole block straight into the
    // destination, and the 5764-byte rest through the cache again.
    std::vector<uint8_t> bytes(3 * 7168);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    ByteVectorCacher cacher(bytes, 7168);
    CachedBlockReader reader;
    reader.InitRead(cacher, 0, bytes.size());
    // The read runs from 100 to 20100: up to the block end at 7168, then the block up to 14336,
    // then 5764 bytes of the third block.
    reader.Skip(100);
    std::vector<uint8_t> out(20000);
    reader.Read(out.data(), out.size());
    // The cacher records direct reads. Only the block that is wanted from its first to its last
    // byte may go that way.
    ASSERT_EQ(cacher.directReads.size(), 1u);
    EXPECT_EQ(cacher.directReads[0].position, 7168u);
    EXPECT_EQ(cacher.directReads[0].size, 7168u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + 100));
    EXPECT_EQ(reader.EndRead(), 20100u);
}

TEST(CachedBlockReader, ABlockThatCouldNotBeReadIsNeverUsed)
{
    ConsoleCapture console;
    ByteVectorCacher cacher(Counting(64), 16);
    // Block 1 holds bytes 16 to 31, so the 24-byte read starts in a good block and ends in the
    // failing one.
    cacher.failingBlock = 1;
    CachedBlockReader reader;
    reader.InitRead(cacher, 0, 64);
    uint8_t out[24];
    std::memset(out, 0xFF, sizeof(out));
    reader.Read(out, sizeof(out));
    EXPECT_TRUE(reader.HasFailed());
    // This byte came from the good block 0, but the failure clears the whole destination.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[20], 0);
    EXPECT_NE(console.Text().find("[Read failed!]"), std::string::npos);
}

TEST(BlockMemoryCacheWriter, KeepsOneBlockMoreThanItsCompleteOnes)
{
    // The number of blocks is written / 256 + 1: 255 bytes need one, 256 already have an empty
    // second one, and 600 make two full blocks and a started third.
    for (auto [written, kept] : {std::pair{0u, 1u}, {255u, 1u}, {256u, 2u}, {600u, 3u}})
    {
        BlockMemoryCacheWriter blocks(kMemSerialization);
        CachedBlockWriter writer;
        writer.InitWrite(blocks);
        for (unsigned i = 0; i < written; ++i)
            writer.WriteByte(uint8_t(i));
        writer.CompleteWriting();
        EXPECT_EQ(blocks.GetBlockCount(), size_t(kept)) << written;
        // The file length counts the bytes written, not the room in the blocks.
        EXPECT_EQ(blocks.GetFileLength(), uint64_t(written));
    }
}

TEST(BlockCaches, MemoryReaderReadsTheWritersBlocks)
{
    BlockMemoryCacheWriter blocks(kMemSerialization);
    CachedBlockWriter writer;
    writer.InitWrite(blocks);
    std::vector<uint8_t> bytes = Counting(700);
    writer.Write(bytes.data(), bytes.size());
    writer.CompleteWriting();

    // The reader works on the writer's own blocks, as the address check below shows, so the writer
    // has to outlive it.
    MemoryCacherReadBlocks memory(blocks.GetBlocks(), 700, 256);
    EXPECT_STREQ(memory.GetPathName(), "none");
    EXPECT_EQ(memory.GetAddressOfMemory(), blocks.GetBlocks()[0]);
    std::vector<uint8_t> direct(500);
    // Bytes 100 to 599 cross two block ends, at 256 and at 512.
    ASSERT_TRUE(memory.DirectRead(direct.data(), 100, 500));
    EXPECT_TRUE(std::equal(direct.begin(), direct.end(), bytes.begin() + 100));

    CachedBlockReader reader;
    reader.InitRead(memory, 0, 700);
    std::vector<uint8_t> read(700);
    reader.Read(read.data(), read.size());
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(reader.EndRead(), 700u);
}

// A cache that cannot offer one contiguous address returns null and logs which base class was
// asked, once for the writing side and once for the reading side.
TEST(BlockCaches, CachesWithoutContiguousMemorySaySo)
{
    ConsoleCapture console;
    BlockMemoryCacheWriter blocks(kMemSerialization);
    EXPECT_EQ(blocks.GetAddressOfMemory(), nullptr);
    EXPECT_NE(console.Text().find("GetAddressOfMemory called on CacheWriterBase which does not support it"),
              std::string::npos);
    ByteVectorCacher reader(Counting(4));
    EXPECT_EQ(reader.GetAddressOfMemory(), nullptr);
    EXPECT_NE(console.Text().find("GetAddressOfMemory called on CacheReaderBase which does not support it"),
              std::string::npos);
}
