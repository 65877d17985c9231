#include <gtest/gtest.h>

#include "Runtime/Core/Files/File.h"
#include "Runtime/Core/Files/FileEntry.h"
#include "Runtime/Core/Utilities/Hashes.h"
#include "Runtime/Serialization/BundleCacheFiles.h"
#include "Runtime/Serialization/BundleDiskCache.h"
#include "Runtime/Serialization/FileStream.h"
#include "Runtime/Serialization/WebStream.h"
#include "Tests/Runtime/Serialization/WebArchiveTestSupport.h"

namespace
{
std::string ReadEngineFile(const std::string& path)
{
    File file;
    if (!file.Open(path.c_str(), kFileRead))
        return "<missing>";
    std::string text;
    char buffer[65536];
    size_t count;
    while ((count = file.Read(buffer, sizeof(buffer))) > 0)
        text.append(buffer, count);
    return text;
}

std::vector<ArchiveFile> SampleFiles()
{
    return {{"Data/level0", PatternText(150000, 11)}, {"Data/sharedassets0.assets", PatternText(260000, 12)},
            {"empty", ""}};
}

uint32_t CrcOfFiles(const std::vector<ArchiveFile>& files)
{
    uint32_t crc = Crc32Begin();
    for (const ArchiveFile& file : files)
        crc = Crc32Update(crc, file.contents.data(), file.contents.size());
    return Crc32Finish(crc);
}

// Retains on creation and releases at the end of the scope, as the web request does.
class StreamHandle
{
public:
    explicit StreamHandle(const char* cacheName = nullptr, uint32_t crc = 0, Hash128 hash = Hash128())
    {
        m_Stream = StartDecompressionThread(cacheName, hash.u64[0], hash.u64[1], crc);
        m_Stream->Retain();
    }
    ~StreamHandle() { m_Stream->Release(); }
    WebStream* operator->() const { return m_Stream; }
    WebStream& operator*() const { return *m_Stream; }

    // Bytes [from, upTo) in calls of chunk bytes; the call with the last byte says so.
    void Send(const Bytes& bytes, size_t chunk, size_t from = 0, size_t upTo = SIZE_MAX)
    {
        size_t end = std::min(upTo, bytes.size());
        for (size_t at = from; at < end; at += chunk)
        {
            size_t count = std::min(chunk, end - at);
            m_Stream->ReceiveData(bytes.data() + at, count, at + count == bytes.size());
        }
    }
    // After the last bytes: the thread finishes or fails the stream, then ends.
    bool WaitForFinish() const
    {
        m_Stream->WaitUntilIdle();
        return m_Stream->IsFinished() || m_Stream->HasFailed();
    }
    std::string Folder() const { return m_Stream->GetFileStream()->GetCacheFolder().c_str(); }

private:
    WebStream* m_Stream;
};

void ExpectFilesIn(const std::string& folder, const std::vector<ArchiveFile>& files)
{
    for (const ArchiveFile& file : files)
        EXPECT_EQ(ReadEngineFile(folder + "/" + file.name), file.contents) << folder << "/" << file.name;
}
} // namespace

class WebStreamTest : public WebArchiveTest
{
};

TEST_F(WebStreamTest, ArchivesArriveInPiecesIntoMemoryOrTheCache)
{
    std::vector<ArchiveFile> files = SampleFiles();
    struct Case
    {
        bool compressed;
        bool cached;
        size_t chunk;
    } cases[] = {
        {true, false, 1000},  {true, false, 1u << 20},  {false, false, 70000},
        {true, true, 100000}, {false, true, 1u << 20}, {false, true, 4096},
    };
    for (const Case& c : cases)
    {
        ArchiveLayout layout;
        layout.compressed = c.compressed;
        BuiltArchive archive = BuildArchive(files, layout);
        const char* address = "http://host/bundles/level.zentu3d";
        StreamHandle stream(c.cached ? address : nullptr, CrcOfFiles(files));
        stream.Send(archive.bytes, c.chunk);
        ASSERT_TRUE(stream.WaitForFinish());
        ASSERT_FALSE(stream->HasFailed()) << stream->GetError();
        stream->StopAndFinish();
        EXPECT_TRUE(stream->IsDone());
        EXPECT_EQ(stream->GetLevelsDone(), 1);
        EXPECT_EQ(stream->IsCached(), c.cached);
        std::string folder = c.cached ? CacheRoot() + "/Shared/" + GetCacheFolderName(address, Hash128()).c_str()
                                      : stream.Folder();
        ExpectFilesIn(folder, files);
    }
    EXPECT_LE(GetSpareReceiveBufferCount(), 4);
}

TEST_F(WebStreamTest, ASenderFasterThanTheThreadWaitsForBuffers)
{
    // About eighteen receive buffers of compressed payload in one call: the stream holds at most nine,
    // so the call waits for the thread to give buffers back while it extracts.
    std::vector<ArchiveFile> files = {{"a", PatternText(3u << 20, 21)}, {"b", PatternText(1u << 20, 22)}};
    ArchiveLayout layout;
    layout.compressed = true;
    BuiltArchive archive = BuildArchive(files, layout);
    ASSERT_GT(archive.bytes.size(), 3 * WebStream::kMaxBuffersInUse * WebStream::kReceiveBufferSize / 2);
    StreamHandle stream(nullptr, CrcOfFiles(files));
    stream->ReceiveData(archive.bytes.data(), archive.bytes.size(), false);
    stream->ReceiveData(nullptr, 0, true);
    ASSERT_TRUE(stream.WaitForFinish());
    ASSERT_FALSE(stream->HasFailed()) << stream->GetError();
    ExpectFilesIn(stream.Folder(), files);
    // Given-back buffers wait in the shared pool for the next download, four at the most.
    EXPECT_GE(GetSpareReceiveBufferCount(), 1);
    EXPECT_LE(GetSpareReceiveBufferCount(), 4);
}

TEST_F(WebStreamTest, BytesAfterTheLastOnesAreDroppedInsteadOfWaitedFor)
{
    BuiltArchive archive = BuildArchive(SampleFiles(), ArchiveLayout());
    StreamHandle stream;
    stream.Send(archive.bytes, 100000);
    ASSERT_TRUE(stream.WaitForFinish());
    ASSERT_FALSE(stream->HasFailed()) << stream->GetError();
    // Nobody takes these: once nine buffers are held the call gives up instead of hanging.
    Bytes more(12 * WebStream::kReceiveBufferSize, 0x55);
    stream->ReceiveData(more.data(), more.size(), false);
    EXPECT_TRUE(stream->IsFinished());
}

TEST_F(WebStreamTest, StoredArchiveInOneCallIsFinishedOnReturn)
{
    std::vector<ArchiveFile> files = SampleFiles();
    BuiltArchive archive = BuildArchive(files, ArchiveLayout());
    std::string folder;
    {
        StreamHandle stream;
        stream->ReceiveData(archive.bytes.data(), archive.bytes.size(), true);
        EXPECT_TRUE(stream->IsFinished());
        EXPECT_FALSE(stream->HasFailed()) << stream->GetError();
        folder = stream.Folder();
        ExpectFilesIn(folder, files);
        stream->StopAndFinish();
        EXPECT_TRUE(stream->IsDone());
    }
    // The memory files went with the stream.
    FileEntry entry((folder + "/empty").c_str());
    EXPECT_FALSE(entry.Exists());
}

TEST_F(WebStreamTest, StoredArchivesOfFormatsWithoutALengthAreRead)
{
    // Format versions 0 and 1 record no archive length: the payload is whatever arrives.
    std::vector<ArchiveFile> files = SampleFiles();
    for (uint32_t version : {0u, 1u})
    {
        for (size_t chunk : {size_t(50000), size_t(1) << 30})
        {
            ArchiveLayout layout;
            layout.formatVersion = version;
            BuiltArchive archive = BuildArchive(files, layout);
            StreamHandle stream(nullptr, CrcOfFiles(files));
            stream.Send(archive.bytes, chunk);
            ASSERT_TRUE(stream.WaitForFinish()) << version;
            stream->StopAndFinish();
            ASSERT_FALSE(stream->HasFailed()) << version << " " << chunk << ": " << stream->GetError();
            EXPECT_TRUE(stream->IsDone());
            ExpectFilesIn(stream.Folder(), files);
        }
    }
}

TEST_F(WebStreamTest, LevelsBecomeReadyAsThePayloadArrives)
{
    std::vector<ArchiveFile> files = {{"big", PatternText(600000, 13)}};
    struct Case
    {
        const char* what;
        bool cached;
        uint32_t crc;
        bool doneEarly;
    } cases[] = {
        {"memory", false, 0, true},
        {"memory with a CRC", false, 1, false},
        {"disk cache", true, 0, false},
    };
    for (const Case& c : cases)
    {
        ArchiveLayout layout;
        layout.levelEnds = {1000, 500000};
        layout.levelsBeforeStreaming = 1;
        BuiltArchive archive = BuildArchive(files, layout);
        StreamHandle stream(c.cached ? "http://host/levels.bin" : nullptr, c.crc ? CrcOfFiles(files) : 0);
        // Two full receive buffers: the thread takes them while the rest is still to come.
        stream.Send(archive.bytes, 2 * WebStream::kReceiveBufferSize, 0, 2 * WebStream::kReceiveBufferSize);
        stream->WaitUntilIdle();
        ASSERT_EQ(stream->GetFileStream()->GetProcessedSize(), 2 * WebStream::kReceiveBufferSize - archive.headerSize)
            << c.what;
        UpdateAllWebStreams();
        EXPECT_EQ(stream->IsDone(), c.doneEarly) << c.what;
        EXPECT_EQ(stream->GetLevelsDone(), c.cached ? 0 : 1) << c.what;
        stream.Send(archive.bytes, archive.bytes.size(), 2 * WebStream::kReceiveBufferSize);
        ASSERT_TRUE(stream.WaitForFinish()) << c.what;
        stream->StopAndFinish();
        EXPECT_FALSE(stream->HasFailed()) << stream->GetError();
        EXPECT_TRUE(stream->IsDone()) << c.what;
        EXPECT_EQ(stream->GetLevelsDone(), 2) << c.what;
    }
}

TEST_F(WebStreamTest, EmptyLevelTableIsReadyOnceFinished)
{
    ArchiveLayout layout;
    layout.compressed = true;
    layout.oneLevelAtEnd = false;
    layout.levelsBeforeStreaming = 0;
    BuiltArchive archive = BuildArchive(SampleFiles(), layout);
    StreamHandle stream;
    stream->ReceiveData(archive.bytes.data(), archive.bytes.size(), true);
    ASSERT_TRUE(stream.WaitForFinish());
    stream->StopAndFinish();
    EXPECT_FALSE(stream->HasFailed()) << stream->GetError();
    EXPECT_TRUE(stream->IsReadyToStream());
    EXPECT_TRUE(stream->IsDone());
}

TEST_F(WebStreamTest, FailuresEndTheDownloadWithTheirMessage)
{
    std::vector<ArchiveFile> files = SampleFiles();
    BuiltArchive stored = BuildArchive(files, ArchiveLayout());
    ArchiveLayout bigHeader;
    bigHeader.minimumHeaderSize = 140000;
    BuiltArchive padded = BuildArchive(files, bigHeader);
    Bytes truncated(stored.bytes.begin(), stored.bytes.end() - 100);
    struct Case
    {
        const char* what;
        Bytes bytes;
        size_t chunk;
        uint32_t crc;
        const char* error;
    } cases[] = {
        {"header beyond the first buffer", padded.bytes, 50000, 0, "Invalid Zentu Web File (Can't parse header)."},
        {"short payload", truncated, 50000, 0, "Bad file length."},
        {"short payload in one call", truncated, truncated.size(), 0, "Bad file length."},
        {"CRC", stored.bytes, 50000, 0x12345678,
         nullptr},
    };
    for (const Case& c : cases)
    {
        StreamHandle stream(nullptr, c.crc);
        stream.Send(c.bytes, c.chunk);
        ASSERT_TRUE(stream.WaitForFinish()) << c.what;
        stream->StopAndFinish();
        EXPECT_TRUE(stream->HasFailed()) << c.what;
        EXPECT_TRUE(stream->IsDone()) << c.what;
        if (c.error)
            EXPECT_EQ(stream->GetError(), c.error) << c.what;
        else
            EXPECT_EQ(std::string(stream->GetError().c_str()).rfind("CRC Mismatch. Provided 12345678, calculated ", 0), 0u);
    }
}

TEST_F(WebStreamTest, CachedDownloadFallsBackToMemoryWhenTheCacheCannotBeUsed)
{
    // A plain file where the cache root should be.
    WriteFile(CacheRoot(), "in the way");
    std::vector<ArchiveFile> files = SampleFiles();
    ArchiveLayout layout;
    layout.compressed = true;
    BuiltArchive archive = BuildArchive(files, layout);
    StreamHandle stream("http://host/fallback.bin");
    stream.Send(archive.bytes, 30000);
    ASSERT_TRUE(stream.WaitForFinish());
    EXPECT_FALSE(stream->HasFailed()) << stream->GetError();
    EXPECT_FALSE(stream->IsCached());
    EXPECT_EQ(stream.Folder().rfind("mem:/", 0), 0u);
    ExpectFilesIn(stream.Folder(), files);
    // Releasing the stream deletes the last memory files, which unmounts the memory file system;
    // the file-system registry takes no lock, so the cache's index thread must be done with it.
    GetBundleDiskCache().GetCurrentCache()->WaitForIndex();
}

TEST_F(WebStreamTest, ReceivingStopsWaitingWhenTheStreamFails)
{
    // A compressed archive whose data is damaged right after its header: the thread fails on the
    // first buffer while the sender still has far more than nine buffers to queue.
    std::vector<ArchiveFile> files = {{"big", PatternText(3u << 20, 14)}};
    ArchiveLayout layout;
    layout.compressed = true;
    BuiltArchive archive = BuildArchive(files, layout);
    for (size_t i = archive.headerSize + 20; i < archive.bytes.size(); i += 7)
        archive.bytes[i] ^= 0xA5;
    StreamHandle stream;
    // Returns only once the stream has failed: it holds nine buffers and needs more.
    stream->ReceiveData(archive.bytes.data(), archive.bytes.size(), false);
    EXPECT_TRUE(stream->HasFailed());
    stream->WaitUntilIdle();
    EXPECT_EQ(stream->GetError(), "Invalid Zentu Web File (Decompression Failure).");
    stream->ReceiveData(archive.bytes.data(), 1000, true);
}

TEST_F(WebStreamTest, ReleasingAStreamThatWaitsForDataStopsItsThread)
{
    BuiltArchive archive = BuildArchive(SampleFiles(), ArchiveLayout());
    std::string folder;
    {
        StreamHandle stream;
        // One full buffer and ten bytes of the next: the thread extracts the first buffer, then waits
        // for the second to fill.
        stream->ReceiveData(archive.bytes.data(), WebStream::kReceiveBufferSize + 10, false);
        stream->WaitUntilIdle();
        ASSERT_FALSE(stream->HasFailed()) << stream->GetError();
        ASSERT_EQ(stream->GetFileStream()->GetProcessedSize(), WebStream::kReceiveBufferSize - archive.headerSize);
        folder = stream.Folder();
        ASSERT_TRUE(FileEntry((folder + "/Data/level0").c_str()).Exists());
        EXPECT_FALSE(stream->IsFinished());
    }
    // The release stopped the waiting thread and took the half-written files with the stream.
    EXPECT_FALSE(FileEntry((folder + "/Data/level0").c_str()).Exists());
    EXPECT_FALSE(FileEntry(folder.c_str()).Exists());
}
