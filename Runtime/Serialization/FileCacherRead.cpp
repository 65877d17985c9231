/*
 * Serves a file as fixed-size blocks from two slots. Locking a block finds it in a slot or reads
 * it there, starts reading the following block into the other slot if that one is free, and
 * returns the range of valid bytes. Block reads and direct reads both go through QueueRead, which
 * records in the request whether every byte arrived; callers wait on the request before they look
 * at that result. The file length taken at opening bounds the block reads.
 */
#include "Runtime/Serialization/FileCacherRead.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"

namespace
{
// The path as an absolute path under label File (relative paths resolve against the working folder).
char* CopyAbsolutePath(const char* path)
{
    char folder[4096] = "";
    if (path[0] != '/' && getcwd(folder, sizeof(folder)) == nullptr)
        folder[0] = '\0';
    size_t folderLength = std::strlen(folder);
    size_t pathLength = std::strlen(path);
    // The two extra bytes are for the slash and the NUL: "/data" and "a.bin" need 5 + 5 + 2 = 12.
    // If the working folder can't be read, the path stays relative.
    char* copy = static_cast<char*>(ZENTU_MALLOC(kMemFile, folderLength + pathLength + 2));
    std::memcpy(copy, folder, folderLength);
    size_t at = folderLength;
    if (folderLength > 0 && folder[folderLength - 1] != '/')
        copy[at++] = '/';
    std::memcpy(copy + at, path, pathLength + 1);
    return copy;
}
} // namespace

FileCacherRead::FileCacherRead(const char* path, uint64_t blockSize) : m_BlockSize(blockSize)
{
    m_Path = CopyAbsolutePath(path);
    // Opened without blocking: a FIFO in place of a data file would otherwise wait here for a writer.
    // Anything but a regular file is refused (length 0, no descriptor), which the reader then rejects.
    m_FileDescriptor = open(m_Path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // The open descriptor is examined, not the path, so the type and length belong to the file
    // that will be read. Non-blocking mode is switched off again once the file proves regular.
    struct stat status;
    if (m_FileDescriptor >= 0 && fstat(m_FileDescriptor, &status) == 0 && S_ISREG(status.st_mode) &&
        fcntl(m_FileDescriptor, F_SETFL, fcntl(m_FileDescriptor, F_GETFL) & ~O_NONBLOCK) == 0)
        m_FileSize = uint64_t(status.st_size);
    else if (m_FileDescriptor >= 0)
    {
        close(m_FileDescriptor);
        m_FileDescriptor = -1;
    }
    // Allocated even when opening failed, because locking a block outside the file still returns a
    // pointer into slot 0.
    for (Slot& slot : m_Slots)
        slot.buffer = static_cast<uint8_t*>(ZENTU_MALLOC_ALIGNED(kMemFile, blockSize, 16));
}

FileCacherRead::~FileCacherRead()
{
    for (Slot& slot : m_Slots)
    {
        // A read still running would write into the buffer, so it must end before the buffer is
        // freed.
        WaitForRead(slot.request);
        ZENTU_FREE(kMemFile, slot.buffer);
    }
    if (m_FileDescriptor >= 0)
        close(m_FileDescriptor);
    ZENTU_FREE(kMemFile, m_Path);
}

// ---------------------------------------------------------------------------------------------------
// Read requests. Served at once on the calling thread: a request is never pending when QueueRead
// returns, and waiting costs nothing.

void FileCacherRead::QueueRead(ReadRequest& request)
{
    request.pending = true;
    uint8_t* out = static_cast<uint8_t*>(request.buffer);
    uint64_t done = 0;
    while (done < request.size && m_FileDescriptor >= 0)
    {
        // pread may deliver part of the range, so the loop asks for the rest: 4096 bytes of 7168
        // leave 3072 at offset + 4096. An interrupted call is repeated; end of file or another
        // error ends the loop with the request short.
        ssize_t got = pread(m_FileDescriptor, out + done, request.size - done, off_t(request.offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += uint64_t(got);
    }
    ++m_ReadCount;
    request.succeeded = done == request.size;
    request.pending = false;
}

void FileCacherRead::WaitForRead(ReadRequest&)
{
}

void FileCacherRead::StartBlockRead(Slot& slot, int32_t block)
{
    uint64_t offset = uint64_t(block) * m_BlockSize;
    // Read-ahead past the last block ends here and leaves the slot as it was.
    if (block < 0 || offset >= m_FileSize)
        return;
    slot.block = block;
    slot.request.buffer = slot.buffer;
    // The last block may be short: with 7168-byte blocks, block 2 of a 20000-byte file starts at
    // 14336 and holds 5664 bytes.
    slot.request.size = m_FileSize - offset < m_BlockSize ? m_FileSize - offset : m_BlockSize;
    slot.request.offset = offset;
    QueueRead(slot.request);
}

bool FileCacherRead::LockCacheBlock(int32_t index, uint8_t** begin, uint8_t** end)
{
    // A block outside the file is an empty range, not a failure, and locks no slot.
    if (index < 0 || uint64_t(index) * m_BlockSize >= m_FileSize)
    {
        *begin = *end = m_Slots[0].buffer;
        return true;
    }

    // A slot counts as a hit only if its read is pending or succeeded, so a failed read-ahead is
    // tried again.
    Slot* used = nullptr;
    for (Slot& slot : m_Slots)
        if (slot.block == index && (slot.request.pending || slot.request.succeeded))
            used = &slot;
    if (used == nullptr)
    {
        if (!m_Slots[1].request.pending && !m_Slots[1].locked)
            used = &m_Slots[1];
        else if (!m_Slots[0].request.pending && !m_Slots[0].locked)
            used = &m_Slots[0];
        else
        {
            WaitForRead(m_Slots[0].request);
            used = &m_Slots[0];
        }
        StartBlockRead(*used, index);
    }

    // Walking forward alternates the slots: locking block 0 fills slot 1 and reads block 1 into
    // slot 0; once block 0 is unlocked, locking block 1 hits slot 0 and reads block 2 into slot 1.
    // While the other slot is locked nothing is read ahead.
    Slot& other = used == &m_Slots[0] ? m_Slots[1] : m_Slots[0];
    if (!other.request.pending && !other.locked && other.block != index + 1)
        StartBlockRead(other, index + 1);

    WaitForRead(used->request);
    if (!used->request.succeeded)
    {
        // Forget the block so that a later lock reads it again instead of reusing the failed bytes.
        used->block = -1;
        return false;
    }
    used->locked = true;
    *begin = used->buffer;
    *end = used->buffer + used->request.size;
    return true;
}

void FileCacherRead::UnlockCacheBlock(int32_t index)
{
    // Only the lock is dropped; the bytes stay, so locking the block again needs no read until the
    // slot is reused.
    for (Slot& slot : m_Slots)
        if (slot.block == index && slot.locked)
            slot.locked = false;
}

bool FileCacherRead::DirectRead(void* buffer, uint64_t position, uint64_t size)
{
    // The position is tested first because the unsigned subtraction would wrap for a position past
    // the end. The message doesn't stop the read; the result still depends on whether all bytes
    // arrive.
    if (position > m_FileSize || m_FileSize - position < size)
        ErrorString("m_FileSize - position < size");
    // Uses a request of its own, so the cached blocks and their locks are untouched.
    m_DirectRequest.buffer = buffer;
    m_DirectRequest.size = size;
    m_DirectRequest.offset = position;
    QueueRead(m_DirectRequest);
    WaitForRead(m_DirectRequest);
    return m_DirectRequest.succeeded;
}
