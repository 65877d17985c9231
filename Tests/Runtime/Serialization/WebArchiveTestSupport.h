#pragma once
// Archives made by the tests themselves (liblzma's encoder for compressed payloads), and a fixture
// with a fresh file system and a temporary Library folder for the download cache.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

struct ArchiveFile
{
    std::string name;
    std::string contents;
    // The offset to store instead of the real one (for broken directories); -1 keeps the real one.
    int64_t offsetOverride = -1;
    int64_t sizeOverride = -1;
};

// Directory followed by the files in order, each right behind the one before.
Bytes BuildPayload(const std::vector<ArchiveFile>& files);
// The stand-alone LZMA stream: 13-byte header (size field as given) and the coded data with its
// end marker.
Bytes CompressLzma(const Bytes& payload, uint32_t dictionarySize, uint64_t sizeField);
Bytes CompressLzma(const Bytes& payload, uint32_t dictionarySize = 1u << 20);

struct ArchiveLayout
{
    bool compressed = false;
    uint32_t formatVersion = 3;
    std::vector<uint32_t> levelEnds; // payload end of each level; empty gives one level at the end
    uint32_t levelsBeforeStreaming = 1;
    uint32_t minimumHeaderSize = 0; // pads the header to at least this many bytes
    uint32_t dictionarySize = 1u << 20;
    bool oneLevelAtEnd = true;
};

struct BuiltArchive
{
    Bytes bytes;
    uint32_t headerSize = 0;
    Bytes payload; // uncompressed
};
BuiltArchive BuildArchive(const std::vector<ArchiveFile>& files, const ArchiveLayout& layout);
// The header alone, for a payload of payloadSize stored bytes.
Bytes BuildHeader(const char* signature, const ArchiveLayout& layout, uint32_t payloadSize, uint32_t& headerSize);

// Deterministic incompressible-ish text of a given length.
std::string PatternText(size_t length, uint32_t seed);

class WebArchiveTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Path(const std::string& name) const { return m_Root + "/" + name; }
    std::string CacheRoot() const { return m_Root + "/Library/ZentuCache"; }
    static std::string ReadFile(const std::string& path); // "<missing>" when it cannot be read
    static void WriteFile(const std::string& path, const std::string& text);
    static bool PathExists(const std::string& path);
    static void MakeDirs(const std::string& path);

    std::string m_Root;
};
