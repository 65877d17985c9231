/*
 * Checks the streams that unpack a web archive while its bytes arrive. A payload is a directory
 * followed by file contents; the tests feed it, stored or LZMA-compressed, through Write in blocks
 * of chosen sizes, call Finish, and read the extracted files back through the engine's file
 * system. Memory streams extract below "mem:/", disk cache streams into a temporary folder that
 * Finish moves into the cache. Some failures show up during Write and others only at Finish, so
 * the place of each error check matters. Limits, the cached LZMA block and the cache itself are
 * shared between streams.
 */
#include <gtest/gtest.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "Runtime/Core/Files/File.h"
#include "Runtime/Core/Files/FileEntry.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Utilities/Hashes.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Serialization/BundleCacheFiles.h"
#include "Runtime/Serialization/BundleDiskCache.h"
#include "Runtime/Serialization/CompressedFileStream.h"
#include "Runtime/Serialization/LzmaDecoder.h"
#include "Runtime/Serialization/UncompressedFileStream.h"
#include "Runtime/Serialization/WebArchive.h"
#include "Tests/Support/ConsoleCapture.h"
#include "Tests/Runtime/Serialization/WebArchiveTestSupport.h"

namespace
{
// Returns a marker text when the file can't be opened, so a missing file is not mistaken for an
// empty one such as empty.txt.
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

bool EngineFileExists(const std::string& path)
{
    FileEntry entry(path.c_str());
    return entry.Exists();
}

// Feeds the stream in blocks of the given size.
void WriteInBlocks(FileStream& stream, const Bytes& bytes, size_t blockSize)
{
    // The last block is cut to what is left. blockSize must not be zero, or the loop would never
    // advance.
    for (size_t at = 0; at < bytes.size(); at += blockSize)
        stream.Write(bytes.data() + at, std::min(blockSize, bytes.size() - at));
}

// The order and sizes are relied on elsewhere: one test subtracts the sizes to find the
// directory's length, and the disk cache test expects the third name at index 2. The empty file
// covers an entry that has no bytes to wait for.
std::vector<ArchiveFile> SampleFiles()
{
    return {{"Data/first.bin", PatternText(70000, 1)},
            {"empty.txt", ""},
            {"Data/Sub/second.txt", PatternText(4096, 2)},
            {"third", PatternText(300000, 3)}};
}

// The stored payload as a stream would get it (header skipped), with the file stream made for it.
std::unique_ptr<UncompressedFileStream> StoredStream(const Bytes& payload)
{
    // Only the payload's size is used here; the caller still has to write the bytes. The size is
    // set first because the stream has no header to learn it from.
    auto stream = std::make_unique<UncompressedFileStream>();
    stream->SetExpectedSize(payload.size());
    return stream;
}

void ExpectFilesIn(std::string_view folderView, const std::vector<ArchiveFile>& files)
{
    // Copied into a string because a string_view can't be joined with + below.
    std::string folder(folderView);
    for (const ArchiveFile& file : files)
        EXPECT_EQ(ReadEngineFile(folder + "/" + file.name), file.contents) << folder << "/" << file.name;
}
} // namespace

class FileStreamTest : public WebArchiveTest
{
protected:
    void TearDown() override
    {
        // The limits are global and one test lowers them, so the defaults are put back here even
        // when a test stops early on a failed assertion.
        SetWebArchiveLimits(WebArchiveLimits());
        WebArchiveTest::TearDown();
    }
};

TEST_F(FileStreamTest, CompressedPayloadExtractsIntoMemoryInAnyBlockSize)
{
    std::vector<ArchiveFile> files = SampleFiles();
    Bytes payload = BuildPayload(files);
    Bytes compressed = CompressLzma(payload);
    // 13 is the length of the LZMA header, so with that size the first block carries the header
    // and no compressed data. The last size delivers everything in one call.
    for (size_t blockSize : {size_t(13), size_t(4096), size_t(65536), compressed.size()})
    {
        CompressedFileStreamMemory stream;
        WriteInBlocks(stream, compressed, blockSize);
        ASSERT_FALSE(stream.HasError()) << stream.GetError();
        // The total is the decompressed size given in the LZMA header, not the number of bytes
        // written to the stream.
        EXPECT_EQ(stream.GetTotalSize(), payload.size());
        EXPECT_EQ(stream.GetProcessedSize(), payload.size());
        stream.Finish();
        ASSERT_FALSE(stream.HasError()) << stream.GetError();
        // The number is 1 in each pass because the previous stream was destroyed at the end of its
        // pass and its folder went with it.
        EXPECT_EQ(stream.GetCacheFolder(), "mem:/ZentuWebStream-1");
        ExpectFilesIn(stream.GetCacheFolder(), files);
        for (const ArchiveFileEntry& entry : stream.GetFiles())
            EXPECT_EQ(entry.path, JoinPath(stream.GetCacheFolder(), entry.name));
    }
    // Each stream's files went with it.
    EXPECT_FALSE(EngineFileExists("mem:/ZentuWebStream-1/third"));
}

TEST_F(FileStreamTest, StoredPayloadExtractsWithBlocksCuttingDirectoryAndFiles)
{
    std::vector<ArchiveFile> files = SampleFiles();
    Bytes payload = BuildPayload(files);
    // Block sizes that end inside the directory, exactly at file boundaries and inside files.
    size_t directorySize = payload.size() - 70000 - 4096 - 300000;
    // With directorySize the first block ends just before the first file's bytes, and with 70000
    // more it ends just after them. 1 << 20 exceeds the whole payload, so that pass uses a single
    // Write.
    for (size_t blockSize : {size_t(7), directorySize, directorySize + 70000, size_t(1) << 20})
    {
        auto stream = StoredStream(payload);
        WriteInBlocks(*stream, payload, blockSize);
        stream->Finish();
        ASSERT_FALSE(stream->HasError()) << stream->GetError();
        ExpectFilesIn(stream->GetCacheFolder(), files);
    }
}

TEST_F(FileStreamTest, EntriesOutOfPayloadOrderAreWrittenCompletely)
{
    std::string a = PatternText(5000, 4), b = PatternText(3000, 5);
    // The contents are 5000 + 3000 bytes, so taking off 8000 leaves the directory. Offsets count
    // from the start of the payload, which is why a's offset is directorySize itself and b's is
    // directorySize + 5000.
    size_t directorySize = BuildPayload({{"a", a}, {"b", b}}).size() - 8000;
    // Directory lists b first, then a; the bytes are a then b.
    Bytes payload = BuildPayload({{"b", b, int64_t(directorySize + 5000)}, {"a", a, int64_t(directorySize)}});
    // Rebuild the byte order to match the offsets: a's bytes first.
    payload.resize(directorySize);
    // The contents go in as a then b, matching the explicit offsets while the directory keeps
    // listing b first. A stream that took entries in directory order would miss a's bytes or mix
    // the two files up.
    payload.insert(payload.end(), a.begin(), a.end());
    payload.insert(payload.end(), b.begin(), b.end());
    auto stream = StoredStream(payload);
    WriteInBlocks(*stream, payload, 6000);
    stream->Finish();
    ASSERT_FALSE(stream->HasError()) << stream->GetError();
    ExpectFilesIn(stream->GetCacheFolder(), {{"a", a}, {"b", b}});
}

TEST_F(FileStreamTest, BundleNamedFirstEntryNamesTheMemoryFolder)
{
    std::vector<ArchiveFile> files = {{"archive:/CAB-0123abcd", "bundle"}, {"other", "x"}};
    // A scheme in the name is refused; the bundle name comes as a plain folder path.
    files[0].name = "BuildPlayer/CAB-0123abcd";
    Bytes payload = BuildPayload(files);
    auto first = StoredStream(payload);
    first->Write(payload.data(), payload.size());
    first->Finish();
    // The folder takes the last part of the first entry's name. The entry keeps its full name
    // inside it, so its file is at "mem:/CAB-0123abcd/BuildPlayer/CAB-0123abcd".
    EXPECT_EQ(first->GetCacheFolder(), "mem:/CAB-0123abcd");
    ExpectFilesIn(first->GetCacheFolder(), files);
    // The folder exists now: the next stream takes the first free numbered folder.
    auto second = StoredStream(payload);
    second->Write(payload.data(), payload.size());
    EXPECT_EQ(second->GetCacheFolder(), "mem:/ZentuWebStream-1");
}

TEST_F(FileStreamTest, CrcCoversTheFileBytes)
{
    std::vector<ArchiveFile> files = SampleFiles();
    Bytes payload = BuildPayload(files);
    // Runs over the contents in payload order and leaves the directory out. The result doesn't
    // depend on how Write cuts the blocks.
    uint32_t crc = Crc32Begin();
    for (const ArchiveFile& file : files)
        crc = Crc32Update(crc, file.contents.data(), file.contents.size());
    crc = Crc32Finish(crc);
    // A null error marks the mismatch case, whose message contains the calculated value and has to
    // be built at run time. An expected value of 0 must not raise an error.
    struct Case
    {
        uint32_t expected;
        const char* error;
    } cases[] = {
        {0, ""},
        {crc, ""},
        {0xABCDEF01u, nullptr},
    };
    for (const Case& c : cases)
    {
        auto stream = StoredStream(payload);
        stream->SetExpectedCrc(c.expected);
        WriteInBlocks(*stream, payload, 10000);
        stream->Finish();
        if (c.error)
        {
            EXPECT_EQ(stream->GetError(), c.error);
        }
        else
        {
            char message[200];
            std::snprintf(message, sizeof(message),
                          "CRC Mismatch. Provided abcdef01, calculated %x from downloaded data. Will not load "
                          "AssetBundle",
                          crc);
            EXPECT_EQ(stream->GetError(), message);
        }
    }
}

TEST_F(FileStreamTest, PayloadEndingEarlyFailsFinish)
{
    Bytes payload = BuildPayload(SampleFiles());
    // Three bytes and forty bytes both end inside the directory: the four names alone take 47
    // characters. One byte less than the payload leaves the directory complete and cuts the last
    // file.
    struct Case
    {
        size_t sent;
        const char* error;
    } cases[] = {
        {3, "Invalid Zentu Web File (Can't read Directory)."},
        {40, "Invalid Zentu Web File (Can't read Directory)."},
        {payload.size() - 1, "Bad file length."},
    };
    for (const Case& c : cases)
    {
        // Format versions 0 and 1 give no payload size: only the missing bytes tell.
        UncompressedFileStream stream;
        stream.SetExpectedSizeUnknown();
        stream.Write(payload.data(), c.sent);
        EXPECT_FALSE(stream.HasError()) << stream.GetError();
        // With the size unknown, the total follows the bytes received so far, so running short
        // can't be an error before Finish.
        EXPECT_EQ(stream.GetTotalSize(), c.sent);
        stream.Finish();
        EXPECT_EQ(stream.GetError(), c.error) << c.sent;
    }
    UncompressedFileStream whole;
    whole.SetExpectedSizeUnknown();
    whole.Write(payload.data(), payload.size());
    whole.Finish();
    EXPECT_FALSE(whole.HasError()) << whole.GetError();
}

TEST_F(FileStreamTest, LzmaStreamHeaderFailures)
{
    Bytes payload = BuildPayload({{"a", "data"}});
    Bytes good = CompressLzma(payload);
    // Each case is judged right after Write, without Finish. The props in the messages are the
    // first five header bytes in hex: one properties byte and the dictionary size with its low
    // byte first.
    struct Case
    {
        const char* what;
        Bytes bytes;
        const char* error;
    } cases[] = {
        {"short", Bytes(good.begin(), good.begin() + 12),
         "Invalid Zentu Web File (LZMA header to short, got 12, needed 13)."},
        {"properties", good, "Invalid Zentu Web File (Couldn't Decode LZMA Header, Error 4, props: ff00001000)"},
        {"dictionary", good, "Invalid Zentu Web File (Couldn't Decode LZMA Header, Error 2, props: 5d00000008)"},
        {"data", good, "Invalid Zentu Web File (Decompression Failure)."},
    };
    // LZMA properties bytes must be below 9 * 5 * 5 = 225, so 0xFF is refused. The dictionary
    // bytes 00 00 10 00 give 0x00100000, a plain 1 MiB, so the properties byte is the only cause.
    cases[1].bytes[0] = 0xFF;
    cases[1].bytes[1] = 0x00;
    cases[1].bytes[2] = 0x00;
    cases[1].bytes[3] = 0x10;
    cases[1].bytes[4] = 0x00;
    cases[2].bytes[1] = 0x00;
    cases[2].bytes[2] = 0x00;
    cases[2].bytes[3] = 0x00;
    cases[2].bytes[4] = 0x08; // 128 MiB, above the 64 MiB default
    // Starting at 20 keeps the 13 header bytes and the first bytes of the compressed data intact,
    // so the header is accepted and the failure comes from decoding.
    for (size_t i = 20; i < cases[3].bytes.size(); ++i)
        cases[3].bytes[i] ^= 0x5A;
    for (const Case& c : cases)
    {
        CompressedFileStreamMemory stream;
        stream.Write(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(stream.GetError(), c.error) << c.what;
    }
}

TEST_F(FileStreamTest, OnlyTheLow32BitsOfTheLzmaSizeCount)
{
    Bytes payload = BuildPayload({{"a", "data"}});
    // The header claims 4 GiB more than the payload has. Its low 32 bits are still payload.size(),
    // and that is the size the stream works with.
    Bytes compressed = CompressLzma(payload, 1u << 20, (uint64_t(1) << 32) + payload.size());
    CompressedFileStreamMemory stream;
    stream.Write(compressed.data(), compressed.size());
    EXPECT_EQ(stream.GetTotalSize(), payload.size());
    stream.Finish();
    EXPECT_FALSE(stream.HasError()) << stream.GetError();
    ExpectFilesIn(stream.GetCacheFolder(), {{"a", "data"}});
}

TEST_F(FileStreamTest, LimitsBoundWhatAnArchiveCanMakeUsAllocate)
{
    WebArchiveLimits limits;
    // The file of 2000 bytes is above this limit, so creating it in memory fails during Write.
    limits.maxMemoryReservation = 1024;
    limits.maxDecompressedSize = 100000;
    SetWebArchiveLimits(limits);

    Bytes stored = BuildPayload({{"big", PatternText(2000, 6)}});
    auto reserving = StoredStream(stored);
    reserving->Write(stored.data(), stored.size());
    EXPECT_EQ(reserving->GetError(), "Couldn't create cache file in memory!");

    // A directory that never completes stops growing its buffer at the limit.
    Bytes endless = {0, 0, 0, 1};
    // The filling has no zero byte, and Finish is not called: the error has to come from Write. A
    // directory that is merely cut short is reported by Finish instead.
    endless.resize(5000, 'n');
    auto unending = StoredStream(endless);
    WriteInBlocks(*unending, endless, 512);
    EXPECT_EQ(unending->GetError(), "Invalid Zentu Web File (Can't read Directory).");

    // 200000 bytes exceed maxDecompressedSize, though they compress to very little. The stream
    // refuses them on the header with the same Error 2 as for a large dictionary, even though the
    // dictionary here is only 1 MiB.
    Bytes large = BuildPayload({{"large", std::string(200000, 'z')}});
    Bytes compressed = CompressLzma(large);
    CompressedFileStreamMemory decompressing;
    decompressing.Write(compressed.data(), compressed.size());
    EXPECT_EQ(decompressing.GetError(),
              "Invalid Zentu Web File (Couldn't Decode LZMA Header, Error 2, props: 5d00001000)");
}

TEST_F(FileStreamTest, DictionaryBlockOf8MiBIsAllocatedOnceAndSharedOneAtATime)
{
    Bytes payload = BuildPayload({{"a", PatternText(1000, 7)}});
    Bytes compressed = CompressLzma(payload, 8u << 20);
    // The counter keeps running across tests, so only the difference from this starting value is
    // meaningful.
    int allocationsBefore = GetLzmaCachedBlockAllocationCount();
    {
        CompressedFileStreamMemory first, second;
        // The 13 header bytes are enough to make the first stream take the shared block. It holds
        // the block, unfinished, while the second stream decodes its whole payload.
        first.Write(compressed.data(), 13);
        EXPECT_TRUE(IsLzmaCachedBlockInUse());
        second.Write(compressed.data(), compressed.size());
        second.Finish();
        EXPECT_TRUE(IsLzmaCachedBlockInUse()) << "the second stream decodes with a plain allocation";
        first.Write(compressed.data() + 13, compressed.size() - 13);
        first.Finish();
        EXPECT_FALSE(first.HasError()) << first.GetError();
        EXPECT_FALSE(second.HasError()) << second.GetError();
        // Both streams are still in scope, so the block is given back when decoding is over and
        // doesn't wait for the destructor.
        EXPECT_FALSE(IsLzmaCachedBlockInUse());
    }
    for (int i = 0; i < 3; ++i)
    {
        CompressedFileStreamMemory stream;
        stream.Write(compressed.data(), compressed.size());
        // These streams end through Abort without Finish. The block stays allocated between them,
        // so three more streams don't raise the count.
        stream.Abort();
    }
    // The fixture frees the block after every test, so this test allocated it exactly once.
    EXPECT_EQ(GetLzmaCachedBlockAllocationCount() - allocationsBefore, 1);
}

TEST_F(FileStreamTest, DiskCacheStreamMovesTheFinishedFolderIntoTheCache)
{
    std::vector<ArchiveFile> files = SampleFiles();
    Bytes payload = BuildPayload(files);
    Bytes compressed = CompressLzma(payload);
    Hash128 hash;
    hash.u64[0] = 0x1122334455667788ull;
    const char* address = "http://example.invalid/bundles/level.zentu3d?v=2";
    std::string expectedFolder = CacheRoot() + "/Shared/" + GetCacheFolderName(address, hash).c_str();

    ConsoleCapture console;
    {
        CompressedFileStreamDiskCache stream(address, hash);
        EXPECT_EQ(stream.GetKind(), kFileStreamCompressedDiskCache);
        WriteInBlocks(stream, compressed, 50000);
        ASSERT_FALSE(stream.HasError()) << stream.GetError();
        std::string temporary = stream.GetCacheFolder().c_str();
        // rfind with position 0 matches only at the start, so this checks that the folder lies
        // below the cache's Temp folder.
        EXPECT_EQ(temporary.rfind(CacheRoot() + "/Temp/", 0), 0u) << temporary;
        EXPECT_TRUE(PathExists(temporary + "/__lock"));
        // Finish moves the temporary folder to its final place, so the path had to be saved before
        // this call for the check that it is gone.
        stream.Finish();
        ASSERT_FALSE(stream.HasError()) << stream.GetError();
        EXPECT_FALSE(PathExists(temporary));
    }
    // The first download made the cache folder itself; destroying the stream left the files.
    ExpectFilesIn(expectedFolder, files);
    EXPECT_FALSE(PathExists(expectedFolder + "/__lock"));
    int64_t time = 0;
    EngineStringList names;
    EXPECT_TRUE(ReadCacheInfoFile(expectedFolder.c_str(), &time, &names));
    ASSERT_EQ(names.size(), files.size());
    // The info file lists names in directory order, so index 2 is the third of the sample files.
    EXPECT_EQ(names[2], "Data/Sub/second.txt");
    EXPECT_NE(console.Text().find(std::string(address) + " cached to " + expectedFolder + "\n"), std::string::npos);
    BundleCache& cache = *GetBundleDiskCache().GetCurrentCache();
    // The entries are read only after the index is complete; looking earlier could miss the new
    // folder.
    cache.WaitForIndex();
    bool indexed = false;
    for (const BundleCacheEntry& entry : cache.GetEntries())
        indexed |= entry.folder.c_str() == expectedFolder;
    EXPECT_TRUE(indexed);

    // The same download again replaces the folder.
    UncompressedFileStreamDiskCache again(address, hash);
    again.SetExpectedSize(payload.size());
    again.Write(payload.data(), payload.size());
    // The old folder is already gone after Write, before Finish puts the new one in place. Between
    // the two calls this download has no cached copy at that path.
    EXPECT_FALSE(PathExists(expectedFolder));
    again.Finish();
    EXPECT_FALSE(again.HasError()) << again.GetError();
    ExpectFilesIn(expectedFolder, files);
}

TEST_F(FileStreamTest, DiskCacheStreamFailuresLeaveNoTemporaryFolder)
{
    Bytes payload = BuildPayload({{"a", PatternText(5000, 8)}});
    // The payload holds more than 5000 bytes, so it can't fit into a cache limited to 1000 and
    // Write reports it.
    GetBundleDiskCache().GetCurrentCache()->SetMaximumBytes(1000);
    std::string temporary;
    {
        UncompressedFileStreamDiskCache stream("http://host/a.bin", Hash128());
        stream.SetExpectedSize(payload.size());
        stream.Write(payload.data(), payload.size());
        EXPECT_EQ(stream.GetError(), "Not enough space in cache to write file.");
        // Saved inside the block because the stream is destroyed at its end, and the check that
        // the folder is gone comes after that.
        temporary = stream.GetCacheFolder().c_str();
    }
    // Without this, an empty path would make the next check pass without testing a folder.
    EXPECT_FALSE(temporary.empty());
    EXPECT_FALSE(PathExists(temporary));
}

TEST_F(FileStreamTest, ProcessingMoreThanExpectedIsLoggedAndDropped)
{
    Bytes payload = BuildPayload({{"a", "data"}});
    UncompressedFileStream stream;
    stream.SetExpectedSize(payload.size());
    // The expected size was set before this byte was added, so the first Write brings one byte too
    // many.
    payload.push_back('+');
    ConsoleCapture console;
    stream.Write(payload.data(), payload.size());
    stream.Write(payload.data(), 2);
    char message[100];
    std::snprintf(message, sizeof(message), "Processing more than expected, %d < %d", int(payload.size() - 1),
                  int(payload.size()));
    EXPECT_NE(console.Text().find(message), std::string::npos) << console.Text();
    // The extra byte of the first Write is counted, while the two bytes of the second Write are
    // dropped and leave the count as it was. Neither makes the stream fail.
    EXPECT_EQ(stream.GetProcessedSize(), payload.size());
    EXPECT_FALSE(stream.HasError());
}
