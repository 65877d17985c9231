/*
 * Decodes the header in front of a web archive's payload and the file directory at the payload's
 * start. Both parsers walk their bytes with one bounds-checked reader and keep no position between
 * calls, so a retry needs the whole buffer again, not just the new bytes. Header fields land in
 * the caller's struct; directory entries land in the stream's file list, which ends up either
 * fully checked or empty.
 */
#include "Runtime/Serialization/WebArchive.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Serialization/FileStream.h"

const char* const kCantReadDirectoryMessage = "Invalid Zentu Web File (Can't read Directory).";

namespace
{
WebArchiveLimits g_Limits;

// Walks a byte range; every read reports whether the range held enough bytes.
class BigEndianReader
{
public:
    BigEndianReader(const uint8_t* begin, const uint8_t* end) : m_Cursor(begin), m_End(end) {}

    // On a short range neither the value nor the cursor changes. The bytes 00 00 01 02 read as
    // 258.
    bool ReadWord(uint32_t& value)
    {
        if (m_End - m_Cursor < 4)
            return false;
        value = (uint32_t(m_Cursor[0]) << 24) | (uint32_t(m_Cursor[1]) << 16) | (uint32_t(m_Cursor[2]) << 8) |
                uint32_t(m_Cursor[3]);
        m_Cursor += 4;
        return true;
    }
    // The text up to its zero byte, which is consumed too.
    bool ReadText(const char*& text, size_t& length)
    {
        // An empty buffer may come as two null pointers, which memchr must not be given.
        if (m_Cursor == m_End)
            return false;
        const void* zero = std::memchr(m_Cursor, 0, size_t(m_End - m_Cursor));
        if (zero == nullptr)
            return false;
        // The text points into the caller's buffer and is valid no longer than it; callers copy
        // what they keep.
        text = reinterpret_cast<const char*>(m_Cursor);
        length = size_t(static_cast<const uint8_t*>(zero) - m_Cursor);
        m_Cursor += length + 1;
        return true;
    }
    bool Skip(size_t count)
    {
        // Compares counts instead of advancing first, since a pointer moved past the end could not
        // be compared reliably.
        if (size_t(m_End - m_Cursor) < count)
            return false;
        m_Cursor += count;
        return true;
    }
    size_t Remaining() const { return size_t(m_End - m_Cursor); }
    size_t Consumed(const uint8_t* begin) const { return size_t(m_Cursor - begin); }

private:
    const uint8_t* m_Cursor;
    const uint8_t* m_End;
};

// A name that could leave the folder it is extracted into. Checked on the name as stored, before
// normalisation quietly turns "../x" into "x": such an archive was not made by the data builder.
bool EscapesFolder(const char* name, size_t length)
{
    if (length == 0 || name[0] == '/' || name[0] == '\\')
        return true;
    if (std::memchr(name, ':', length) != nullptr)
        return true;
    size_t componentStart = 0;
    // Runs one step past the last character so that a final component without a separator is
    // tested too: in "a/.." the component starts at 2 and i = 4 closes it with length 2. Names
    // such as "a..b" pass.
    for (size_t i = 0; i <= length; ++i)
    {
        if (i == length || name[i] == '/' || name[i] == '\\')
        {
            if (i - componentStart == 2 && name[componentStart] == '.' && name[componentStart + 1] == '.')
                return true;
            componentStart = i + 1;
        }
    }
    return false;
}

// A file's bytes in the payload, end exclusive.
struct EntryRange
{
    uint64_t start;
    uint64_t end;
};
} // namespace

// The reference stays bound to the shared object, so a later SetWebArchiveLimits shows through it.
const WebArchiveLimits& GetWebArchiveLimits()
{
    return g_Limits;
}

void SetWebArchiveLimits(const WebArchiveLimits& limits)
{
    g_Limits = limits;
}

// Fields are filled as they are read, so after any result but complete the header may be partly
// written; completed tells the two apart.
WebArchiveHeaderResult ParseWebArchiveHeader(WebArchiveHeader& header, const uint8_t* begin, const uint8_t* end)
{
    header.completed = false;
    BigEndianReader reader(begin, end);

    const char* signature;
    size_t signatureLength;
    if (!reader.ReadText(signature, signatureLength))
        return kWebArchiveHeaderNeedsMoreData;
    // strcmp may be used because ReadText has found the terminating zero inside the range.
    if (std::strcmp(signature, "ZentuWeb") == 0)
        header.compressed = true;
    else if (std::strcmp(signature, "ZentuRaw") == 0)
        header.compressed = false;
    else
        return kWebArchiveHeaderInvalid;

    const char* text;
    size_t length;
    uint32_t spare;
    if (!reader.ReadWord(header.formatVersion))
        return kWebArchiveHeaderNeedsMoreData;
    if (!reader.ReadText(text, length))
        return kWebArchiveHeaderNeedsMoreData;
    header.firstVersion.assign(text, length);
    if (!reader.ReadText(text, length))
        return kWebArchiveHeaderNeedsMoreData;
    header.secondVersion.assign(text, length);
    if (!reader.ReadWord(spare) || !reader.ReadWord(header.headerSize))
        return kWebArchiveHeaderNeedsMoreData;
    // Complete only once every header byte is here, whatever the fields themselves need.
    if (uint64_t(header.headerSize) > uint64_t(end - begin))
        return kWebArchiveHeaderNeedsMoreData;

    uint32_t levelCount;
    if (!reader.ReadWord(header.levelsBeforeStreaming) || !reader.ReadWord(levelCount))
        return kWebArchiveHeaderNeedsMoreData;
    if (header.levelsBeforeStreaming > levelCount)
        return kWebArchiveHeaderInvalid;
    // The count comes from the network: size the table only once its bytes are known to be here.
    if (reader.Remaining() / 8 < levelCount)
        return kWebArchiveHeaderNeedsMoreData;
    header.levels.resize_uninitialized(levelCount);
    for (WebArchiveLevel& level : header.levels)
    {
        // The results can be ignored: the check above proved eight bytes per entry, and both
        // fields are assigned, which the uninitialized resize relies on.
        reader.ReadWord(level.unused);
        reader.ReadWord(level.payloadEnd);
    }

    header.completeFileSize = 0;
    if (header.formatVersion >= 2)
    {
        if (!reader.ReadWord(header.completeFileSize))
            return kWebArchiveHeaderNeedsMoreData;
        if (header.formatVersion >= 3 && !reader.Skip(4))
            return kWebArchiveHeaderNeedsMoreData;
    }
    header.completed = true;
    return kWebArchiveHeaderComplete;
}

ArchiveDirectoryResult ReadArchiveDirectory(FileStream& stream, const uint8_t* bytes, size_t size)
{
    // Held until return, so other users of this lock don't see a half-built list or entries that
    // are about to be rejected.
    ScopedMutexLock lock(stream.GetFileListMutex());
    stream.ClearFiles();

    ArchiveDirectoryResult result = kArchiveDirectoryIncomplete;
    BigEndianReader reader(bytes, bytes + size);
    uint32_t fileCount;
    if (reader.ReadWord(fileCount))
    {
        dynamic_array<EntryRange> ranges(kMemTempAlloc);
        uint64_t payloadSize = stream.GetExpectedPayloadSize();
        // Assumed good until an entry fails; a file count of 0 therefore succeeds with an empty
        // list.
        result = kArchiveDirectoryRead;
        for (uint32_t i = 0; i < fileCount && result == kArchiveDirectoryRead; ++i)
        {
            const char* name;
            size_t nameLength;
            uint32_t offset, fileSize;
            if (!reader.ReadText(name, nameLength) || !reader.ReadWord(offset) || !reader.ReadWord(fileSize))
            {
                result = kArchiveDirectoryIncomplete;
                break;
            }
            EngineString normalized = NormalizeArchivePath(std::string_view(name, nameLength));
            if (EscapesFolder(name, nameLength) || normalized.empty())
            {
                result = kArchiveDirectoryInvalid;
                break;
            }
            // Widened before adding: offset 0xFFFFFFF0 with size 0x20 ends at 0x100000010, where
            // 32 bits would wrap to 0x10 and pass the check below.
            uint64_t end = uint64_t(offset) + fileSize;
            if (end > payloadSize)
                result = kArchiveDirectoryInvalid;
            ranges.push_back(EntryRange{offset, end});
            stream.AddFile(normalized.c_str(), offset, end);
        }
        if (result == kArchiveDirectoryRead)
        {
            // Files lie behind the directory (bytes in front of its end were never kept) and do not
            // share bytes; their order in the list is free.
            uint64_t directoryEnd = reader.Consumed(bytes);
            // Equal starts are ordered by end so that an empty file comes before the one sharing
            // its offset: 100-100 then 100-150 passes, while the reverse order would look like an
            // overlap.
            std::sort(ranges.begin(), ranges.end(),
                      [](const EntryRange& a, const EntryRange& b)
                      { return a.start != b.start ? a.start < b.start : a.end < b.end; });
            uint64_t previousEnd = directoryEnd;
            for (const EntryRange& range : ranges)
            {
                // One comparison covers both rules, as previousEnd begins at the directory's end.
                // With a directory of 40 bytes, ranges 40-60 and 60-90 pass, but a second start of
                // 59 fails. Gaps between files are accepted.
                if (range.start < previousEnd)
                {
                    result = kArchiveDirectoryInvalid;
                    break;
                }
                previousEnd = range.end;
            }
        }
    }
    if (result != kArchiveDirectoryRead)
    {
        // Entries were added while the directory was still being checked, so a late failure has to
        // take the earlier ones out again.
        stream.ClearFiles();
        stream.SetError(kCantReadDirectoryMessage);
    }
    return result;
}
