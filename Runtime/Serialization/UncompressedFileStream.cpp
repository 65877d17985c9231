/*
 * Feeds a stored payload to the file writer in order: Write cuts the caller's block into pieces,
 * and OnData passes each on with its offset in the payload, taken from the running processed
 * count.
 */
#include "Runtime/Serialization/UncompressedFileStream.h"

#include <algorithm>

#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Files/MemoryFileSystem.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Serialization/WebArchive.h"

void UncompressedFileStream::SetExpectedSize(uint64_t size)
{
    m_ExpectedSize = size;
    m_SizeKnown = true;
}

void UncompressedFileStream::SetExpectedSizeUnknown()
{
    m_ExpectedSize = 0;
    m_SizeKnown = false;
}

void UncompressedFileStream::Write(const uint8_t* bytes, size_t count)
{
    if (m_Aborted || HasError())
        return;
    uint64_t processed = GetProcessedSize();
    if (m_SizeKnown && processed > m_ExpectedSize)
    {
        ErrorString(FormatString("Processing more than expected, %d < %d", int(m_ExpectedSize), int(processed)).c_str());
        return;
    }
    while (count > 0)
    {
        size_t piece = std::min(count, kPieceSize);
        OnData(bytes, piece);
        // Advanced after OnData, which reads the old count as the piece's offset: a first write of
        // 300 KiB gives 262144 bytes at offset 0, then 45056 at 262144.
        m_ProcessedSize.store(GetProcessedSize() + piece, std::memory_order_relaxed);
        bytes += piece;
        count -= piece;
    }
}

void UncompressedFileStream::OnData(const uint8_t* bytes, size_t count)
{
    ProcessPayloadBlock(bytes, count, GetProcessedSize());
}

bool UncompressedFileStream::ReserveFile(const char* path, uint64_t size)
{
    // The sizes come from the network and are set aside before a byte of the file has arrived.
    if (size > GetWebArchiveLimits().maxMemoryReservation - std::min(m_ReservedBytes, GetWebArchiveLimits().maxMemoryReservation))
        return false;
    // The reservation is counted after the file exists, so a refused one uses no budget: with 500
    // of 512 MiB reserved, 13 MiB more fails here.
    MemoryFileSystem* memory = GetFileSystem()->MountMemoryFileSystem();
    if (!memory->SetFileData(path, nullptr, size, false))
        return false;
    m_ReservedBytes += size;
    return true;
}
