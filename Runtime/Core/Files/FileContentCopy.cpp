/*
 * Copies one open file into another in bounded chunks and reports success just when the length
 * measured at the start has arrived and the destination closed properly.
 */
#include "Runtime/Core/Files/FileContentCopy.h"

#include <algorithm>

#include "Runtime/Core/Files/FileAccessor.h"
#include "Runtime/Core/Memory/Memory.h"

namespace
{
constexpr uint64_t kCopyChunkSize = 65536;
}

bool StreamFileContents(FileAccessor& source, FileAccessor& destination)
{
    uint64_t size = source.GetSize();
    if (size == 0)
        return true;
    // A file of 1000 bytes gets a buffer of 1000; one of 150000 goes as 65536, 65536 and 18928
    // when reads come back full.
    uint64_t chunk = std::min(size, kCopyChunkSize);
    void* buffer = AllocateWithLabel(size_t(chunk), 16, kMemTempAlloc);
    if (buffer == nullptr)
        return false;
    bool copied = true;
    uint64_t written = 0;
    while (written < size)
    {
        uint64_t wanted = std::min(chunk, size - written);
        uint64_t read = 0;
        if (!source.Read(wanted, buffer, &read) || read == 0)
        {
            copied = false;
            break;
        }
        uint64_t count = 0;
        if (!destination.Write(read, buffer, &count) || count != read)
        {
            FreeWithLabel(buffer, kMemTempAlloc);
            return false; // the accessors' destructors close both files
        }
        written += count;
    }
    FreeWithLabel(buffer, kMemTempAlloc);
    // Closing can fail too, so its result counts as much as that of the loop.
    bool closed = destination.Close();
    return copied && closed;
}
