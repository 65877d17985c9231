/*
 * Moves bytes between a caller's buffer and shared file data, keeping a private position and open
 * mode. Read and Write pass the position to ReadAt and WriteAt, which check the mode, let the data
 * copy under its own lock and set the position behind the bytes copied. After Close, reads, writes
 * and seeks fail.
 */
#include "Runtime/Core/Files/MemoryFile.h"

#include "Runtime/Core/Files/MemoryFileData.h"
#include "Runtime/Core/Memory/Memory.h"

MemoryFile::MemoryFile(MemoryLabel label, MemoryFileData* data, FileOpenMode mode)
    : m_Data(data), m_Mode(mode), m_Label(label)
{
    if (m_Data)
        m_Data->AddRef();
    else
        m_Data = ZentuNew<MultiBlocksMemoryFileData>(label, label, kMemoryFileBlockSize);
}

MemoryFile::~MemoryFile()
{
    Close();
}

bool MemoryFile::Close()
{
    // The destructor closes too; clearing the pointer below keeps a second call from releasing the
    // reference twice.
    if (m_Data)
        m_Data->Release(m_Label);
    m_Data = nullptr;
    return true;
}

bool MemoryFile::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* outCount)
{
    if (m_Data == nullptr || (m_Mode != kFileRead && m_Mode != kFileReadWrite))
        return false;
    *outCount = 0;
    if (position >= m_Data->GetSize())
        return true;
    uint64_t count = m_Data->Read(position, size, buffer);
    // An explicit position moves the file's own one as well: 50 bytes read at 100 leave it at 150.
    m_Position = position + count;
    *outCount = count;
    return true;
}

bool MemoryFile::Read(uint64_t size, void* buffer, uint64_t* outCount)
{
    return ReadAt(m_Position, size, buffer, outCount);
}

bool MemoryFile::WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* outCount)
{
    if (m_Data == nullptr || m_Mode == kFileRead)
        return false;
    uint64_t count = m_Data->Write(position, size, buffer);
    m_Position = position + count;
    *outCount = count;
    return true;
}

bool MemoryFile::Write(uint64_t size, const void* buffer, uint64_t* outCount)
{
    return WriteAt(m_Position, size, buffer, outCount);
}

bool MemoryFile::Seek(int64_t offset, FileOrigin origin)
{
    if (m_Data == nullptr)
        return false;
    uint64_t length = m_Data->GetSize();
    uint64_t target;
    // With length 100, an offset of 10 gives 90, while -1 gives 101 and fails.
    if (origin == kFileOriginEnd)
        target = length - uint64_t(offset);
    else if (origin == kFileOriginCurrent)
        target = m_Position + uint64_t(offset);
    else
        target = uint64_t(offset);
    // A target before the start wraps around to a huge number and fails here too.
    if (target > length)
        return false;
    m_Position = target;
    return true;
}

bool MemoryFile::SetLength(uint64_t length)
{
    if (m_Data == nullptr || m_Mode == kFileRead)
        return false;
    // The position stays, so after a cut it may lie past the end, where reads yield nothing.
    m_Data->SetLength(length);
    return true;
}

uint64_t MemoryFile::GetSize()
{
    return m_Data ? m_Data->GetSize() : 0;
}
