// The GI data stream over a memory file system that records every file read: block buffering, the
// reads that bypass the buffer, short reads, positions past the end, and writes.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Runtime/Core/Files/FileAccessor.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Files/MemoryFileSystem.h"
#include "Runtime/GI/Enlighten/ZentuGeoStream.h"

namespace
{
// Each request is logged before it is forwarded, so a read that fails or comes up short is still
// listed with the position and size the stream asked for.
class RecordingFileSystem : public MemoryFileSystem
{
public:
    RecordingFileSystem() : MemoryFileSystem("girecord:/") {}
    bool ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* outCount) override
    {
        reads.emplace_back(position, size);
        return MemoryFileSystem::ReadAt(entry, position, size, buffer, outCount);
    }
    std::vector<std::pair<uint64_t, uint64_t>> reads;
};

class ZentuGeoStreamTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A global file system that already exists is reused. The flag records that this fixture
        // made its own, so TearDown destroys nothing that belongs to someone else.
        if (GetFileSystem() == nullptr)
        {
            CreateFileSystem();
            m_CreatedFileSystem = true;
        }
        GetFileSystem()->Mount(&m_Files);
    }
    void TearDown() override
    {
        // Teardown runs backwards through the setup: the file closes while the file system that
        // serves it is still mounted, and the global file system goes last.
        m_File.Close();
        GetFileSystem()->Unmount(&m_Files);
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }
    // Opens a file of size bytes, byte i = i * 7 mod 251.
    FileAccessor& OpenFile(size_t size, FileOpenMode mode = kFileRead)
    {
        m_Bytes.resize(size);
        // 251 does not divide the 4096-byte block, so equal offsets in neighbouring blocks hold
        // different bytes: byte 0 is 0, byte 4096 is 80 * 7 mod 251 = 58. Data taken from the
        // wrong block is therefore noticed.
        for (size_t i = 0; i < size; ++i)
            m_Bytes[i] = uint8_t(i * 7 % 251);
        m_Files.SetFileData("girecord:/data", m_Bytes.data(), m_Bytes.size(), false);
        EXPECT_TRUE(m_File.Open(FileEntry("girecord:/data"), mode));
        // Whatever opening the file has logged is dropped, so the tests count just the reads of
        // the stream.
        m_Files.reads.clear();
        return m_File;
    }
    uint8_t ByteAt(size_t i) const { return uint8_t(i * 7 % 251); }

    RecordingFileSystem m_Files;
    FileAccessor m_File;
    std::vector<uint8_t> m_Bytes;
    bool m_CreatedFileSystem = false;
};
} // namespace

TEST_F(ZentuGeoStreamTest, EmptyReadsChangeNothing)
{
    ZentuGeoStream stream(&OpenFile(100));
    uint8_t out[4] = {};
    // The arguments are buffer, element size and element count, and the answer counts elements. A
    // zero in either must leave position, ok flag and file untouched.
    EXPECT_EQ(stream.Read(out, 4, 0), 0u);
    EXPECT_EQ(stream.Read(out, 0, 4), 0u);
    EXPECT_EQ(stream.GetPosition(), 0u);
    EXPECT_TRUE(stream.IsOk());
    EXPECT_TRUE(m_Files.reads.empty());
}

TEST_F(ZentuGeoStreamTest, SmallReadsInOneBlockCostOneFileRead)
{
    ZentuGeoStream stream(&OpenFile(10000));
    uint32_t word;
    uint16_t half;
    ASSERT_EQ(stream.Read(&word, 4, 1), 1u);
    ASSERT_EQ(stream.Read(&half, 2, 1), 1u);
    // The half starts where the word ended. Bytes 4 and 5 are 28 and 35, so a little-endian load
    // gives 28 + 35 * 256 = 8988.
    EXPECT_EQ(half, uint16_t(ByteAt(4) | ByteAt(5) << 8));
    // Back inside the window: served from the buffer.
    stream.SetPosition(1);
    uint8_t byte;
    ASSERT_EQ(stream.Read(&byte, 1, 1), 1u);
    EXPECT_EQ(byte, ByteAt(1));
    ASSERT_EQ(m_Files.reads.size(), 1u);
    // Four bytes were asked for, but the stream fetched the whole block, which is what makes the
    // two later reads free.
    EXPECT_EQ(m_Files.reads[0], std::make_pair(uint64_t(0), uint64_t(4096)));
    // The next block is one more block read.
    stream.SetPosition(5000);
    ASSERT_EQ(stream.Read(&word, 4, 1), 1u);
    ASSERT_EQ(m_Files.reads.size(), 2u);
    // Position 5000 lies in the block from 4096 to 8191. The window starts at the block boundary,
    // not at the position.
    EXPECT_EQ(m_Files.reads[1], std::make_pair(uint64_t(4096), uint64_t(4096)));
    EXPECT_EQ(stream.GetPosition(), 5004u);
}

TEST_F(ZentuGeoStreamTest, ReadsAcrossABlockBoundaryOrLargerThanABlockGoToTheFile)
{
    ZentuGeoStream stream(&OpenFile(20000));
    // Four bytes from 4094 end at 4097, two on each side of the boundary at 4096. The expected
    // file read is exactly those four bytes, with no block fetched.
    stream.SetPosition(4094);
    uint8_t four[4];
    ASSERT_EQ(stream.Read(four, 4, 1), 1u);
    ASSERT_EQ(m_Files.reads.size(), 1u);
    EXPECT_EQ(m_Files.reads[0], std::make_pair(uint64_t(4094), uint64_t(4)));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(four[i], ByteAt(4094 + size_t(i)));

    std::vector<uint8_t> large(9000);
    stream.SetPosition(100);
    ASSERT_EQ(stream.Read(large.data(), 9000, 1), 1u);
    ASSERT_EQ(m_Files.reads.size(), 2u);
    EXPECT_EQ(m_Files.reads[1], std::make_pair(uint64_t(100), uint64_t(9000)));
    EXPECT_EQ(large[8999], ByteAt(9099));
    EXPECT_EQ(stream.GetPosition(), 9100u);
}

TEST_F(ZentuGeoStreamTest, ReadingPastTheEndAnswersTheWholeElementsAndClearsOk)
{
    ZentuGeoStream stream(&OpenFile(10));
    uint32_t words[3] = {};
    // Ten bytes hold two whole words and half of a third. The short read leaves the position at 0,
    // so a caller that wants the rest must move it itself.
    EXPECT_EQ(stream.Read(words, 4, 3), 2u);
    EXPECT_FALSE(stream.IsOk());
    EXPECT_EQ(stream.GetPosition(), 0u);
    EXPECT_FALSE(stream.IsEof());
    // Once cleared, ok stays cleared, although later reads still work.
    uint8_t byte;
    EXPECT_EQ(stream.Read(&byte, 1, 1), 1u);
    EXPECT_FALSE(stream.IsOk());
}

TEST_F(ZentuGeoStreamTest, PositionsPastTheEndAreAcceptedAndTheNextReadFails)
{
    ZentuGeoStream stream(&OpenFile(100));
    EXPECT_TRUE(stream.SetPosition(1000000));
    uint8_t byte;
    EXPECT_EQ(stream.Read(&byte, 1, 1), 0u);
    EXPECT_FALSE(stream.IsOk());
    EXPECT_FALSE(stream.IsEof());
    // Positions near the top of the range do not wrap into the buffer.
    ZentuGeoStream far(&OpenFile(100));
    uint8_t word[4];
    // This read fills the buffer first, so that a position that wrapped around would have bytes to
    // hit.
    ASSERT_EQ(far.Read(word, 4, 1), 1u);
    // Adding the 4 bytes of the read to this position overflows to 2, which lies inside the
    // buffered block. A range check on that sum alone would answer stale bytes instead of failing.
    far.SetPosition(UINT64_MAX - 1);
    EXPECT_EQ(far.Read(word, 4, 1), 0u);
    EXPECT_FALSE(far.IsOk());
}

TEST_F(ZentuGeoStreamTest, WritesAreBufferedAndFlushedWhenThePositionLeavesTheBuffer)
{
    ZentuGeoStream stream(&OpenFile(16, kFileReadWrite));
    const uint8_t first[3] = {1, 2, 3};
    EXPECT_EQ(stream.Write(first, 1, 3), 3u);
    // Position 8000 lies outside the block that holds the first three bytes, so they must have
    // reached the file once the second write is taken.
    stream.SetPosition(8000);
    const uint8_t second = 9;
    EXPECT_EQ(stream.Write(&second, 1, 1), 1u);
    EXPECT_TRUE(stream.IsOk());
    // The flushed bytes are in the file; the second write still sits in the buffer.
    uint8_t back[3];
    uint64_t moved = 0;
    // The check reads through the accessor, because the stream could answer from its own buffer
    // and hide a missing flush.
    ASSERT_TRUE(m_File.ReadAt(0, 3, back, &moved));
    EXPECT_EQ(std::vector<uint8_t>(back, back + 3), std::vector<uint8_t>(first, first + 3));
}
