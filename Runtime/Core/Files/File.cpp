/*
 * Wraps one open file as a heap-allocated entry, which holds the path, and an accessor, which does
 * the input and output. Open builds both and Close destroys both, also after a failed open, so a
 * File can be reused. Reads and writes go to the accessor and keep m_Position in step with the
 * bytes really transferred.
 */
#include "Runtime/Core/Files/File.h"

#include "Runtime/Core/Files/FileAccessor.h"
#include "Runtime/Core/Files/FileEntry.h"
#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/Logging.h"

namespace
{
constexpr int kOpenAttempts = 5;
constexpr double kOpenRetryDelaySeconds = 0.2;
} // namespace

void File::Release()
{
    ZentuDelete(m_Entry, kMemResource);
    ZentuDelete(m_Accessor, kMemResource);
    m_Entry = nullptr;
    m_Accessor = nullptr;
}

bool File::Open(const char* path, FileOpenMode mode, uint32_t flags)
{
    // A file still open from an earlier call is closed first, without the error message Close
    // would log.
    if (m_Accessor)
        m_Accessor->Close();
    Release();
    m_Position = 0;

    m_Entry = ZentuNew<FileEntry>(kMemResource, path);
    m_Accessor = ZentuNew<FileAccessor>(kMemResource);
    if (m_Entry == nullptr || m_Accessor == nullptr)
    {
        Release();
        return false;
    }
    // Another process may still be writing the file: retrying gives it a second to finish.
    int attempts = (flags & kRetryOpen) ? kOpenAttempts : 1;
    // With kRetryOpen there are five attempts and four pauses of 0.2 seconds, so a failure takes
    // at least about 0.8 seconds on the calling thread.
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        if (attempt > 0)
            Thread::Sleep(kOpenRetryDelaySeconds);
        if (m_Accessor->Open(*m_Entry, mode))
            return true;
    }
    Close();
    return false;
}

bool File::Close()
{
    bool closed = true;
    if (m_Accessor && !m_Accessor->Close())
    {
        // The message needs the entry's path, so it is built before Release destroys the entry.
        EngineString message = EngineString("Closing file ") + m_Entry->GetPath();
        ErrorString(message.c_str());
        closed = false;
    }
    Release();
    return closed;
}

size_t File::ReadAt(uint64_t position, void* buffer, size_t size)
{
    if (!IsOpen())
        return 0;
    // A failed read may still have filled part of the buffer: the count says how much.
    uint64_t count = 0;
    m_Accessor->ReadAt(position, size, buffer, &count);
    // Moves to the end of what was read: 20 bytes obtained at position 100 leave 120, even if 50
    // were asked for.
    m_Position = position + count;
    return size_t(count);
}

size_t File::Read(void* buffer, size_t size)
{
    if (!IsOpen())
        return 0;
    uint64_t count = 0;
    m_Accessor->Read(size, buffer, &count);
    m_Position += count;
    return size_t(count);
}

bool File::Write(const void* buffer, size_t size)
{
    if (!IsOpen())
        return false;
    uint64_t count = 0;
    bool written = m_Accessor->Write(size, buffer, &count);
    m_Position += count;
    // A short write counts as failure, yet the position has moved: 60 of 100 bytes written advance
    // it by 60 and answer false.
    return written && count == size;
}

bool File::WriteAt(uint64_t position, const void* buffer, size_t size)
{
    if (!IsOpen())
        return false;
    uint64_t count = 0;
    bool written = m_Accessor->WriteAt(position, size, buffer, &count);
    m_Position = position + count;
    return written && count == size;
}
