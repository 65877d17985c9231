/*
 * Tests the two steps that turn the first bytes of an archive into a list of files. The header
 * parser answers complete, invalid or needs more data, and the last must hold for a good header
 * cut at any point. The directory reader then fills a stream with normalised names and byte
 * ranges, or leaves it with an error and no files. Inputs come from the test support and are then
 * cut short, patched in place or built with false offsets and sizes.
 */
#include <gtest/gtest.h>

#include "Runtime/Serialization/UncompressedFileStream.h"
#include "Runtime/Serialization/WebArchive.h"
#include "Tests/Runtime/Serialization/WebArchiveTestSupport.h"

namespace
{
// Passing a length below bytes.size() shows the parser a prefix, as if the rest had not arrived
// yet.
WebArchiveHeaderResult Parse(WebArchiveHeader& header, const Bytes& bytes, size_t length)
{
    return ParseWebArchiveHeader(header, bytes.data(), bytes.data() + length);
}

WebArchiveHeaderResult Parse(const Bytes& bytes)
{
    WebArchiveHeader header;
    return Parse(header, bytes, bytes.size());
}

// Takes the length explicitly because the texts contain zero bytes, at which a plain C string
// would end.
Bytes Text(const char* text, size_t length)
{
    return Bytes(text, text + length);
}

void SetWord(Bytes& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (24 - 8 * i));
}

// Offset of the header-size field in headers built by the test support (fixed version texts).
constexpr size_t kHeaderSizeAt = 9 + 4 + 4 + 8 + 4;
} // namespace

TEST(WebArchiveHeaderTest, SignatureDecidesBetweenArchiveAndPlainData)
{
    struct Case
    {
        Bytes bytes;
        // The signature's terminator settles the matter. Foreign text without one still asks for
        // more, even at 31 bytes, while "<html>" with its zero is refused at once. "ZentuWeb" with
        // its zero and two more bytes passes the signature but lacks half of the version word.
        WebArchiveHeaderResult expected;
    } cases[] = {
        {Text("plain text without a terminator", 31), kWebArchiveHeaderNeedsMoreData},
        {Text("ZentuWe", 7), kWebArchiveHeaderNeedsMoreData},
        {Text("ZentuWebX\0\0\0\0\3", 14), kWebArchiveHeaderInvalid},
        {Text("<html>\0", 7), kWebArchiveHeaderInvalid},
        {Text("ZentuWeb\0\0\0", 11), kWebArchiveHeaderNeedsMoreData},
        {Text("ZentuRaw\0", 9), kWebArchiveHeaderNeedsMoreData},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.bytes), c.expected) << std::string(c.bytes.begin(), c.bytes.end());
}

TEST(WebArchiveHeaderTest, CompleteHeaderFillsEveryField)
{
    ArchiveLayout layout;
    layout.compressed = true;
    layout.levelEnds = {1000, 5000};
    uint32_t headerSize;
    // The 7000 payload bytes exist just as a number in the header; the parser has to finish
    // without seeing any of them.
    Bytes bytes = BuildHeader("ZentuWeb", layout, 7000, headerSize);
    WebArchiveHeader header;
    ASSERT_EQ(Parse(header, bytes, bytes.size()), kWebArchiveHeaderComplete);
    EXPECT_TRUE(header.completed);
    EXPECT_TRUE(header.compressed);
    EXPECT_EQ(header.formatVersion, 3u);
    EXPECT_EQ(header.firstVersion, "2.6");
    EXPECT_EQ(header.secondVersion, "2.6.1f3");
    EXPECT_EQ(header.headerSize, headerSize);
    EXPECT_EQ(header.completeFileSize, headerSize + 7000);
    EXPECT_EQ(header.levelsBeforeStreaming, 1u);
    ASSERT_EQ(header.levels.size(), 2u);
    EXPECT_EQ(header.levels[0].payloadEnd, 1000u);
    EXPECT_EQ(header.levels[1].payloadEnd, 5000u);

    // Every shorter prefix asks for more, never calls the archive invalid.
    for (size_t length = 0; length < bytes.size(); ++length)
        EXPECT_EQ(Parse(header, bytes, length), kWebArchiveHeaderNeedsMoreData) << length;
}

TEST(WebArchiveHeaderTest, HeaderIsCompleteOnlyWithAllHeaderSizeBytes)
{
    ArchiveLayout layout;
    layout.minimumHeaderSize = 128;
    uint32_t headerSize;
    Bytes bytes = BuildHeader("ZentuRaw", layout, 10, headerSize);
    ASSERT_EQ(headerSize, 128u);
    WebArchiveHeader header;
    // The fields themselves take 57 bytes: 29 up to the header size, 12 for it and the two level
    // counts, 8 for the one level and 8 for the two version-dependent words. At 60 bytes they can
    // all be read, yet the header is complete only with its padding, at 128.
    EXPECT_EQ(Parse(header, bytes, 60), kWebArchiveHeaderNeedsMoreData);
    EXPECT_EQ(Parse(header, bytes, 127), kWebArchiveHeaderNeedsMoreData);
    EXPECT_EQ(Parse(header, bytes, 128), kWebArchiveHeaderComplete);
    EXPECT_FALSE(header.compressed);
    EXPECT_EQ(header.headerSize, 128u);
}

TEST(WebArchiveHeaderTest, NothingReceivedYetAsksForMore)
{
    // A download that has received nothing hands over an empty buffer, possibly as two null pointers.
    WebArchiveHeader header;
    EXPECT_EQ(ParseWebArchiveHeader(header, nullptr, nullptr), kWebArchiveHeaderNeedsMoreData);
    const uint8_t none[1] = {};
    EXPECT_EQ(ParseWebArchiveHeader(header, none, none), kWebArchiveHeaderNeedsMoreData);
}

TEST(WebArchiveHeaderTest, LevelCountsAndVersionsTable)
{
    struct Case
    {
        uint32_t version;
        // May equal the number of levels but not exceed it: 2 of 2 passes and 3 of 2 is invalid.
        // Without levels just 0 is accepted.
        uint32_t levelsBefore;
        std::vector<uint32_t> levels;
        WebArchiveHeaderResult expected;
    } cases[] = {
        {3, 0, {}, kWebArchiveHeaderComplete},
        {3, 1, {}, kWebArchiveHeaderInvalid},
        {3, 2, {10, 20}, kWebArchiveHeaderComplete},
        {3, 3, {10, 20}, kWebArchiveHeaderInvalid},
        {1, 1, {10}, kWebArchiveHeaderComplete},
        {0, 0, {10}, kWebArchiveHeaderComplete},
        {2, 1, {10}, kWebArchiveHeaderComplete},
        {7, 1, {10}, kWebArchiveHeaderComplete},
    };
    for (const Case& c : cases)
    {
        ArchiveLayout layout;
        layout.formatVersion = c.version;
        layout.levelsBeforeStreaming = c.levelsBefore;
        layout.levelEnds = c.levels;
        // Keeps an empty level list empty; otherwise BuildHeader would add a level and the rows
        // without levels would test something else.
        layout.oneLevelAtEnd = false;
        uint32_t headerSize;
        Bytes bytes = BuildHeader("ZentuRaw", layout, 100, headerSize);
        WebArchiveHeader header;
        EXPECT_EQ(Parse(header, bytes, bytes.size()), c.expected) << c.version << " " << c.levelsBefore;
        if (c.expected == kWebArchiveHeaderComplete)
        {
            // Versions 0 and 1 have no such field and must report 0. Version 7 is read like
            // version 3, with both extra words present.
            EXPECT_EQ(header.completeFileSize, c.version >= 2 ? headerSize + 100 : 0u);
            EXPECT_EQ(header.HasCompleteFileSize(), c.version >= 2);
        }
    }
}

TEST(WebArchiveHeaderTest, MissingExtensionWordAsksForMore)
{
    ArchiveLayout layout;
    uint32_t headerSize;
    Bytes bytes = BuildHeader("ZentuRaw", layout, 100, headerSize);
    // Header size claims the bytes without the extension word: the fields still need it.
    bytes.resize(bytes.size() - 4);
    // The header was built with 57 bytes and now both holds and claims 53. The claimed size is
    // therefore satisfied, and just the missing word can make the parser wait.
    SetWord(bytes, kHeaderSizeAt, uint32_t(bytes.size()));
    EXPECT_EQ(Parse(bytes), kWebArchiveHeaderNeedsMoreData);
}

TEST(WebArchiveHeaderTest, HugeLevelCountAsksForMoreWithoutSizingTheTable)
{
    ArchiveLayout layout;
    layout.levelsBeforeStreaming = 0;
    uint32_t headerSize;
    Bytes bytes = BuildHeader("ZentuRaw", layout, 100, headerSize);
    // The level count follows the header size and the levels-before-streaming word, 8 bytes
    // further on. At 8 bytes a level, this count would mean a table of about 32 GiB, so the parser
    // must see the bytes before it makes room for them.
    SetWord(bytes, kHeaderSizeAt + 8, 0xFFFFFFFFu);
    WebArchiveHeader header;
    EXPECT_EQ(Parse(header, bytes, bytes.size()), kWebArchiveHeaderNeedsMoreData);
    EXPECT_EQ(header.levels.size(), 0u);
}

class ArchiveDirectoryTest : public WebArchiveTest
{
protected:
    // length is how much of the payload has arrived, payloadSize how long it will be in the end.
    // The stream is shared by all reads of a test, so the error is cleared first and a message
    // seen afterwards belongs to this read.
    ArchiveDirectoryResult Read(const Bytes& payload, size_t length, uint64_t payloadSize)
    {
        m_Stream.SetExpectedSize(payloadSize);
        m_Stream.ClearError();
        return ReadArchiveDirectory(m_Stream, payload.data(), length);
    }
    UncompressedFileStream m_Stream;
};

TEST_F(ArchiveDirectoryTest, ReadsNormalisedEntriesWithTheirRanges)
{
    Bytes payload = BuildPayload({{"a\\b//c.txt", "hello"}, {"./d.bin", "xy"}, {"empty", ""}});
    ASSERT_EQ(Read(payload, payload.size(), payload.size()), kArchiveDirectoryRead);
    EXPECT_FALSE(m_Stream.HasError());
    ArchiveFileList files = m_Stream.GetFiles();
    ASSERT_EQ(files.size(), 3u);
    // Everything but the 5 + 2 content bytes. The stored names count at their original length,
    // before normalising: 4 + 19 + 16 + 14 = 53, so the first file covers 53 to 58.
    size_t directorySize = payload.size() - 7;
    EXPECT_EQ(files[0].name, "a/b/c.txt");
    EXPECT_EQ(files[0].startOffset, directorySize);
    EXPECT_EQ(files[0].endOffset, directorySize + 5);
    EXPECT_EQ(files[1].name, "d.bin");
    EXPECT_EQ(files[2].startOffset, files[2].endOffset);
    EXPECT_TRUE(files[0].path.empty());
}

TEST_F(ArchiveDirectoryTest, EmptyDirectoryReads)
{
    Bytes payload = BuildPayload({});
    EXPECT_EQ(Read(payload, payload.size(), payload.size()), kArchiveDirectoryRead);
    EXPECT_TRUE(m_Stream.GetFiles().empty());
}

TEST_F(ArchiveDirectoryTest, EveryCutShortDirectoryIsIncomplete)
{
    Bytes payload = BuildPayload({{"first.txt", "1234"}, {"second.txt", "5678"}});
    // 4 + 18 + 19 = 41 bytes. Every shorter length must fail without leaving a file behind, and
    // exactly 41 is enough although no content has arrived.
    size_t directorySize = payload.size() - 8;
    for (size_t length = 0; length < directorySize; ++length)
    {
        EXPECT_EQ(Read(payload, length, payload.size()), kArchiveDirectoryIncomplete) << length;
        EXPECT_EQ(m_Stream.GetError(), "Invalid Zentu Web File (Can't read Directory).");
        EXPECT_TRUE(m_Stream.GetFiles().empty());
    }
    EXPECT_EQ(Read(payload, directorySize, payload.size()), kArchiveDirectoryRead);
}

TEST_F(ArchiveDirectoryTest, EntriesOutOfPayloadOrderAreAccepted)
{
    Bytes payload = BuildPayload({{"a", "AAAA"}, {"b", "BBBB"}});
    size_t directorySize = payload.size() - 8;
    // The first build is there to learn the directory size, 24, which overrides do not change
    // because each offset takes 4 bytes whatever its value. Here "a" is stored at 28 and "b" at
    // 24.
    Bytes swapped = BuildPayload({{"a", "AAAA", int64_t(directorySize + 4)}, {"b", "BBBB", int64_t(directorySize)}});
    EXPECT_EQ(Read(swapped, swapped.size(), swapped.size()), kArchiveDirectoryRead);
}

TEST_F(ArchiveDirectoryTest, UnsafeOrImpossibleEntriesAreInvalid)
{
    // The directory of one 4-byte file named "x" ends at 4 + 2 + 8 = 14.
    struct Case
    {
        const char* what;
        ArchiveFile file;
        // Well above the bytes really present, so the entries with bad names have valid ranges and
        // can fail for their name alone.
        uint64_t payloadSize;
    } cases[] = {
        {"parent component", {"../x", "data"}, 1000},
        {"parent inside", {"a/../../x", "data"}, 1000},
        {"absolute", {"/etc/x", "data"}, 1000},
        {"backslash absolute", {"\\x", "data"}, 1000},
        {"scheme", {"mem:/other/x", "data"}, 1000},
        {"drive", {"C:\\x", "data"}, 1000},
        {"empty name", {"", "data"}, 1000},
        {"only dots", {".", "data"}, 1000},
        {"inside the directory", {"x", "data", 10}, 1000},
        {"past the payload", {"x", "data", 14, 987}, 1000},
        {"wrapping end", {"x", "data", 14, 0xFFFFFFFF}, 1000},
    };
    // The last three rows are about ranges. Offset 10 lies inside the 14-byte directory, and 14 +
    // 987 = 1001 is one past the payload. 14 + 0xFFFFFFFF would wrap to 13 in 32 bits and look
    // small, so the end has to be computed in a wider type.
    for (const Case& c : cases)
    {
        Bytes payload = BuildPayload({c.file});
        EXPECT_EQ(Read(payload, payload.size(), c.payloadSize), kArchiveDirectoryInvalid) << c.what;
        EXPECT_EQ(m_Stream.GetError(), "Invalid Zentu Web File (Can't read Directory).") << c.what;
        EXPECT_TRUE(m_Stream.GetFiles().empty()) << c.what;
    }
}

TEST_F(ArchiveDirectoryTest, OverlappingEntriesAreInvalid)
{
    Bytes payload = BuildPayload({{"a", "AAAA"}, {"b", "BBBB"}});
    size_t directorySize = payload.size() - 8;
    // "a" covers 24 to 28 and "b" now starts at 26, so they share two bytes. "b" ends at 30, well
    // within the expected size, which leaves the overlap as the one reason to refuse.
    Bytes overlapping = BuildPayload({{"a", "AAAA"}, {"b", "BBBB", int64_t(directorySize + 2)}});
    EXPECT_EQ(Read(overlapping, overlapping.size(), overlapping.size() + 10), kArchiveDirectoryInvalid);
    // A file of size 0 where another begins shares no byte with it.
    Bytes touching = BuildPayload({{"a", ""}, {"b", "BBBB", int64_t(directorySize)}});
    EXPECT_EQ(Read(touching, touching.size(), touching.size()), kArchiveDirectoryRead);
}
