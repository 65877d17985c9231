/*
 * Checks reading files in blocks through FileCacherRead, on its own and beneath CachedBlockReader,
 * and loading whole files with ResourceImage. Each test writes a known byte pattern to a temporary
 * file and compares what comes back. The failure tests cover files that shrink, end early or do
 * not exist, and look at the reader's failure state or the captured console text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Serialization/CachedBlockReader.h"
#include "Runtime/Serialization/FileCacherRead.h"
#include "Runtime/Serialization/ResourceImage.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// A file in the temporary folder, removed at the end of the test.
class TemporaryFile
{
public:
    explicit TemporaryFile(const std::vector<uint8_t>& bytes)
    {
        // mkstemp replaces the X characters in place, so the pattern must be a writable array and
        // is copied to m_Path only after the call.
        char pattern[] = "/tmp/zentu-cacher-XXXXXX";
        int descriptor = mkstemp(pattern);
        m_Path = pattern;
        if (descriptor >= 0)
        {
            EXPECT_EQ(write(descriptor, bytes.data(), bytes.size()), ssize_t(bytes.size()));
            close(descriptor);
        }
    }
    ~TemporaryFile() { unlink(m_Path.c_str()); }
    const char* Path() const { return m_Path.c_str(); }

private:
    std::string m_Path;
};

std::vector<uint8_t> Pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    // i * 31 alone repeats every 256 bytes. Adding i >> 8 shifts each repeat, so byte 0 is 0 and
    // byte 256 is 1, and a block read from the wrong offset is noticed.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 31 + (i >> 8));
    return bytes;
}
} // namespace

TEST(FileCacherRead, ReadsAFileThroughItsBlocks)
{
    // Three full blocks and one of 1002 bytes, 22506 in total. Without the first 50 bytes, 22456
    // remain, a multiple of 4, so the loop below ends exactly at the end of the buffer.
    std::vector<uint8_t> bytes = Pattern(3 * 7168 + 1002);
    TemporaryFile file(bytes);
    FileCacherRead cacher(file.Path(), 7168);
    EXPECT_EQ(cacher.GetFileLength(), bytes.size());
    EXPECT_STREQ(cacher.GetPathName(), file.Path());

    CachedBlockReader reader;
    // Starting at 50 puts the four-byte reads across block borders: one value covers bytes 7166 to
    // 7169, half in block 0 and half in block 1.
    reader.InitRead(cacher, 50, bytes.size() - 50);
    std::vector<uint8_t> read(bytes.size() - 50);
    for (size_t i = 0; i < read.size(); i += 4)
    {
        uint32_t value;
        reader.ReadValue(value);
        std::memcpy(&read[i], &value, 4);
    }
    EXPECT_FALSE(reader.HasFailed());
    EXPECT_TRUE(std::equal(read.begin(), read.end(), bytes.begin() + 50));
    // Each of the four blocks was read once, read-ahead included.
    EXPECT_EQ(cacher.GetReadCount(), 4u);
}

TEST(FileCacherRead, NoReadAheadPastTheEndOfTheFile)
{
    TemporaryFile file(Pattern(100));
    FileCacherRead cacher(file.Path(), 64);
    uint8_t* begin;
    uint8_t* end;
    ASSERT_TRUE(cacher.LockCacheBlock(1, &begin, &end));
    // Block 1 starts at byte 64 of 100, so 36 bytes are left. No block follows it, hence the
    // single read.
    EXPECT_EQ(end - begin, 36);
    EXPECT_EQ(cacher.GetReadCount(), 1u);
    cacher.UnlockCacheBlock(1);
}

TEST(FileCacherRead, AShortBlockFailsTheReaderInsteadOfYieldingStaleBytes)
{
    ConsoleCapture console;
    std::vector<uint8_t> bytes = Pattern(300);
    TemporaryFile file(bytes);
    FileCacherRead cacher(file.Path(), 64);
    // The file shrinks after the cacher took its length: later blocks come back short.
    ASSERT_EQ(truncate(file.Path(), 100), 0);
    CachedBlockReader reader;
    reader.InitRead(cacher, 0, 300);
    // The 0xEE filling proves that the zeros expected below were written by the reader and were
    // not there before.
    std::vector<uint8_t> read(300, 0xEE);
    for (uint8_t& byte : read)
        reader.ReadValue(byte);
    EXPECT_TRUE(reader.HasFailed());
    EXPECT_TRUE(std::equal(read.begin(), read.begin() + 64, bytes.begin()));
    // Bytes 64 to 127 belong to the block that the truncation to 100 cuts, and their content is
    // left unchecked. From 128 on the file has nothing left.
    for (size_t i = 128; i < read.size(); ++i)
        ASSERT_EQ(read[i], 0) << i;
    EXPECT_NE(console.Text().find("[Read failed!]"), std::string::npos);
}

TEST(FileCacherRead, DirectReadPastTheEndIsReported)
{
    ConsoleCapture console;
    TemporaryFile file(Pattern(100));
    FileCacherRead cacher(file.Path(), 64);
    uint8_t buffer[64];
    // Only 20 bytes remain after position 80, fewer than the 64 requested.
    EXPECT_FALSE(cacher.DirectRead(buffer, 80, 64));
    EXPECT_NE(console.Text().find("m_FileSize - position < size"), std::string::npos);
}

TEST(FileCacherRead, AMissingFileReadsAsEmpty)
{
    ConsoleCapture console;
    FileCacherRead cacher("/tmp/zentu-no-such-file-here", 64);
    EXPECT_EQ(cacher.GetFileLength(), 0u);
    CachedBlockReader reader;
    reader.InitRead(cacher, 0, 4);
    // Starts nonzero, so the check below shows that a failed read overwrites the value with zero.
    uint32_t value = 7;
    reader.ReadValue(value);
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(reader.HasFailed());
}

TEST(ResourceImage, KeepsEitherThePathOrTheWholeFile)
{
    std::vector<uint8_t> bytes = Pattern(5000);
    TemporaryFile file(bytes);
    ResourceImage pathOnly(file.Path(), true);
    EXPECT_STREQ(pathOnly.GetPath(), file.Path());
    EXPECT_EQ(pathOnly.GetData(), nullptr);
    EXPECT_EQ(pathOnly.GetSize(), 0u);

    ResourceImage loaded(file.Path(), false);
    EXPECT_STREQ(loaded.GetPath(), "");
    ASSERT_EQ(loaded.GetSize(), bytes.size());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(loaded.GetData()) % 16, 0u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), loaded.GetData()));

    ResourceImage missing("/tmp/zentu-no-such-resource", false);
    EXPECT_EQ(missing.GetData(), nullptr);
    EXPECT_EQ(missing.GetSize(), 0u);
}
