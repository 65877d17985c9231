/*
 * Assembles web archives byte by byte and gives the tests a temporary folder to work in.
 * BuildArchive lays out the payload, compresses it if asked, and puts a header in front whose
 * lengths count the stored bytes, while its level ends count uncompressed ones. Sizes that are
 * known late are written as zero and patched afterwards. The fixture sets up the file system and
 * Library path before a test and takes them down once streams and cache are gone.
 */
#include "Tests/Runtime/Serialization/WebArchiveTestSupport.h"

#include <ftw.h>
#include <lzma.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "Runtime/Core/Files/AppFolders.h"
#include "Runtime/Core/Files/FileEntry.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Files/FileUtilities.h"
#include "Runtime/Serialization/BundleDiskCache.h"
#include "Runtime/Serialization/WebStream.h"

namespace
{
// Highest byte first: 0x00000102 becomes 00 00 01 02. The level, size and offset fields all go
// through here.
void PutWord(Bytes& out, uint32_t value)
{
    out.push_back(uint8_t(value >> 24));
    out.push_back(uint8_t(value >> 16));
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

void PutText(Bytes& out, const char* text)
{
    for (; *text; ++text)
        out.push_back(uint8_t(*text));
    out.push_back(0);
}
} // namespace

Bytes BuildPayload(const std::vector<ArchiveFile>& files)
{
    Bytes directory;
    PutWord(directory, uint32_t(files.size()));
    // Offsets count from the start of the payload, so the directory's size is needed before its
    // first entry is written. Files "a" and "b" of 4 bytes give 4 + (1 + 1 + 8) * 2 = 24, which
    // puts "a" at 24 and "b" at 28.
    size_t directorySize = 4;
    for (const ArchiveFile& file : files)
        directorySize += file.name.size() + 1 + 8;
    uint64_t offset = directorySize;
    for (const ArchiveFile& file : files)
    {
        PutText(directory, file.name.c_str());
        // An override changes just the number stored in the entry. The contents stay where they
        // were, and the running offset below advances by the real size.
        PutWord(directory, uint32_t(file.offsetOverride >= 0 ? file.offsetOverride : int64_t(offset)));
        PutWord(directory, uint32_t(file.sizeOverride >= 0 ? file.sizeOverride : int64_t(file.contents.size())));
        offset += file.contents.size();
    }
    for (const ArchiveFile& file : files)
        directory.insert(directory.end(), file.contents.begin(), file.contents.end());
    return directory;
}

Bytes CompressLzma(const Bytes& payload, uint32_t dictionarySize, uint64_t sizeField)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 1);
    options.dict_size = dictionarySize;
    lzma_stream stream = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_alone_encoder(&stream, &options), LZMA_OK);
    Bytes out(payload.size() + payload.size() / 2 + 4096);
    stream.next_in = payload.data();
    stream.avail_in = payload.size();
    stream.next_out = out.data();
    stream.avail_out = out.size();
    lzma_ret result;
    // LZMA_OK means the encoder is not done yet, normally because the output is full. Growing the
    // vector may move it, so next_out is recomputed from the bytes already used.
    while ((result = lzma_code(&stream, LZMA_FINISH)) == LZMA_OK)
    {
        size_t used = out.size() - stream.avail_out;
        out.resize(out.size() * 2);
        stream.next_out = out.data() + used;
        stream.avail_out = out.size() - used;
    }
    EXPECT_EQ(result, LZMA_STREAM_END);
    out.resize(out.size() - stream.avail_out);
    lzma_end(&stream);
    // The encoder writes an unknown size into bytes 5 to 12, behind one property byte and the
    // 4-byte dictionary size. This puts the caller's value there, lowest byte first, unlike the
    // words of the archive header.
    for (int i = 0; i < 8; ++i)
        out[5 + i] = uint8_t(sizeField >> (8 * i));
    return out;
}

Bytes CompressLzma(const Bytes& payload, uint32_t dictionarySize)
{
    return CompressLzma(payload, dictionarySize, payload.size());
}

Bytes BuildHeader(const char* signature, const ArchiveLayout& layout, uint32_t payloadSize, uint32_t& headerSize)
{
    std::vector<uint32_t> levelEnds = layout.levelEnds;
    if (levelEnds.empty() && layout.oneLevelAtEnd)
        levelEnds.push_back(payloadSize);
    Bytes fields;
    PutText(fields, signature);
    PutWord(fields, layout.formatVersion);
    PutText(fields, "2.6");
    PutText(fields, "2.6.1f3");
    PutWord(fields, 0);
    // The header's size is known only after the levels and padding, so its place is remembered and
    // filled in below.
    size_t headerSizeAt = fields.size();
    PutWord(fields, 0);
    PutWord(fields, layout.levelsBeforeStreaming);
    PutWord(fields, uint32_t(levelEnds.size()));
    for (uint32_t end : levelEnds)
    {
        PutWord(fields, 0);
        PutWord(fields, end);
    }
    size_t completeSizeAt = fields.size();
    // The complete file size exists from version 2 on and one further word from version 3 on, so
    // older headers are 4 or 8 bytes shorter.
    if (layout.formatVersion >= 2)
        PutWord(fields, 0);
    if (layout.formatVersion >= 3)
        PutWord(fields, 0);
    // Padding comes before the size is taken, so the stored header size includes it.
    if (fields.size() < layout.minimumHeaderSize)
        fields.resize(layout.minimumHeaderSize, 0);
    headerSize = uint32_t(fields.size());
    for (int i = 0; i < 4; ++i)
        fields[headerSizeAt + i] = uint8_t(headerSize >> (24 - 8 * i));
    if (layout.formatVersion >= 2)
    {
        uint32_t complete = headerSize + payloadSize;
        for (int i = 0; i < 4; ++i)
            fields[completeSizeAt + i] = uint8_t(complete >> (24 - 8 * i));
    }
    return fields;
}

BuiltArchive BuildArchive(const std::vector<ArchiveFile>& files, const ArchiveLayout& layout)
{
    BuiltArchive archive;
    archive.payload = BuildPayload(files);
    Bytes stored = layout.compressed ? CompressLzma(archive.payload, layout.dictionarySize) : archive.payload;
    // The default level must end at the uncompressed size. Left to BuildHeader it would get the
    // stored size: a payload of 1000 bytes compressed to 600 would have its level end at 600.
    ArchiveLayout withLevels = layout;
    if (withLevels.levelEnds.empty() && withLevels.oneLevelAtEnd)
        withLevels.levelEnds.push_back(uint32_t(archive.payload.size()));
    archive.bytes = BuildHeader(layout.compressed ? "ZentuWeb" : "ZentuRaw", withLevels, uint32_t(stored.size()),
                                archive.headerSize);
    archive.bytes.insert(archive.bytes.end(), stored.begin(), stored.end());
    return archive;
}

std::string PatternText(size_t length, uint32_t seed)
{
    std::string text(length, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < length; ++i)
    {
        state = state * 1664525u + 1013904223u;
        // The top five bits modulo 16 pick a letter from 'a' to 'p'. That is about four bits of
        // information per byte, so compression cannot shrink the text much below half.
        text[i] = char('a' + (state >> 27) % 16);
    }
    return text;
}

void WebArchiveTest::SetUp()
{
    CreateFileSystem();
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/zentu-webarchive-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    m_Root = pattern;
    AppSetLibraryPath((m_Root + "/Library").c_str());
    MakeDirs(m_Root + "/Library");
}

void WebArchiveTest::TearDown()
{
    // Streams and the disk cache go while the file system still exists. The folder is deleted
    // last, children before their directory (FTW_DEPTH) since remove fails on a full one, and
    // links are removed without being followed (FTW_PHYS).
    CleanupWebStreams();
    DestroyBundleDiskCache();
    AppSetLibraryPath(nullptr);
    DestroyFileSystem();
    ::nftw(
        m_Root.c_str(), [](const char* item, const struct stat*, int, FTW*) { return ::remove(item); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

std::string WebArchiveTest::ReadFile(const std::string& path)
{
    std::string text;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return "<missing>";
    char buffer[65536];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, count);
    std::fclose(file);
    return text;
}

void WebArchiveTest::WriteFile(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

bool WebArchiveTest::PathExists(const std::string& path)
{
    struct stat status;
    // lstat looks at the link itself, so a link with no target still counts as existing.
    return ::lstat(path.c_str(), &status) == 0;
}

void WebArchiveTest::MakeDirs(const std::string& path)
{
    // Starts at 1 to skip the leading slash: "/a/b/c" makes "/a", then "/a/b", and the last call
    // makes the full path. Results are ignored because parents often exist already.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0755);
    ::mkdir(path.c_str(), 0755);
}
