#pragma once
// The web archive: the container in which a bundle of engine files arrives over the network. A
// big-endian header (signature "ZentuWeb" for an LZMA-compressed payload, "ZentuRaw" for a stored
// one, format version, two version texts, header size, the level table, the complete file size)
// is followed by the payload, which starts header-size bytes after the archive's first byte. The
// uncompressed payload opens with a directory of the contained files:
//
//   file count (4) | per file: name (zero-terminated) | offset (4) | size (4) | ... file bytes ...
//
// offsets counted from the start of the uncompressed payload. The player only reads archives.
//
// Callers: the web request parses the header on every batch it receives to learn whether the
// download is an archive; WebStream parses it again on its decompression thread; the file streams
// read the directory. Pure functions of their arguments apart from the limits below.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/dynamic_array.h"

class FileStream;

// One entry of the level table: the payload end is the count of uncompressed payload bytes that
// must have been processed for the level to be complete.
struct WebArchiveLevel
{
    uint32_t unused;
    uint32_t payloadEnd;
};

struct WebArchiveHeader
{
    uint32_t formatVersion = 0;
    EngineString firstVersion;
    EngineString secondVersion;
    uint32_t headerSize = 0;
    // 0 for format versions 0 and 1, which do not record it.
    uint32_t completeFileSize = 0;
    uint32_t levelsBeforeStreaming = 0;
    dynamic_array<WebArchiveLevel> levels{kMemFile};
    bool completed = false;
    bool compressed = false; // "ZentuWeb"

    // Versions 0 and 1 do not say how long the archive is.
    bool HasCompleteFileSize() const { return formatVersion >= 2; }
};

enum WebArchiveHeaderResult
{
    kWebArchiveHeaderComplete = 0,
    kWebArchiveHeaderNeedsMoreData = 1,
    kWebArchiveHeaderInvalid = 2 // not an archive, or levels before streaming above the level count
};

// Parses [begin, end) from its start into header. Cut-short data, or fewer bytes than the header
// size, asks for more; only a foreign signature or an impossible level count is invalid. Call it
// again on the grown buffer: every call starts over. Costs a walk over the header bytes.
WebArchiveHeaderResult ParseWebArchiveHeader(WebArchiveHeader& header, const uint8_t* begin, const uint8_t* end);

// The payload of a compressed archive starts with the stand-alone LZMA stream header: properties
// (1), dictionary size (4, little-endian), uncompressed size (8, little-endian, low 32 bits used).
inline constexpr size_t kLzmaStreamHeaderSize = 13;
inline constexpr size_t kLzmaPropertiesSize = 5;

// Archives come from the network, so what one may make the player allocate is bounded. The
// defaults fit every archive the data builder writes with room to spare; raise them for larger
// downloads. Set at start-up or between downloads (read without a lock by decompression threads).
struct WebArchiveLimits
{
    // Largest LZMA dictionary a compressed archive may ask for.
    uint32_t maxDictionarySize = 64u << 20;
    // Largest uncompressed payload a compressed archive may announce.
    uint64_t maxDecompressedSize = 0xFFFFFFFFull;
    // Largest amount of memory a stream may set aside ahead of the data that fills it: the
    // directory buffer, and the memory files a stored archive creates at their final size.
    uint64_t maxMemoryReservation = 512ull << 20;
};
const WebArchiveLimits& GetWebArchiveLimits();
void SetWebArchiveLimits(const WebArchiveLimits& limits);

enum ArchiveDirectoryResult
{
    kArchiveDirectoryRead,
    kArchiveDirectoryIncomplete, // more payload bytes may complete it
    kArchiveDirectoryInvalid     // no amount of further bytes makes it acceptable
};

// Reads the directory from the first size bytes of the uncompressed payload into the stream's file
// list (emptied first, under the stream's lock). Names are normalised; a name that would leave the
// extraction folder (absolute, "..", a scheme such as "mem:") or is empty, and an entry that lies
// before the end of the directory, past the payload the stream expects or across another entry, make
// the directory invalid. Anything but success sets the stream's error text to
// "Invalid Zentu Web File (Can't read Directory)."; the caller clears it when more bytes may help.
ArchiveDirectoryResult ReadArchiveDirectory(FileStream& stream, const uint8_t* bytes, size_t size);

// The directory's error text, shared by the stream that finishes without a directory.
extern const char* const kCantReadDirectoryMessage;
