#pragma once
// Round trips of kinemot records and clip curves through the transfer kinds, with a kinemot allocator
// as the transfers' user data (where offset-pointer records and arrays come from).
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Animation/kinemot/KinemotAllocator.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

template <class T>
std::vector<uint8_t> WriteWithAllocator(T& value, kinemot::memory::Allocator* allocator)
{
    BlockMemoryCacheWriter blocks(kMemSerialization);
    StreamedWriter writer;
    writer.SetUserData(allocator);
    CachedBlockWriter& cursor = writer.Begin(kNoTransferFlags, StreamedWriter::kTargetPlatformUnset);
    cursor.InitWrite(blocks);
    writer.Transfer(value, "Base");
    uint64_t size = cursor.GetPosition();
    cursor.CompleteWriting();
    std::vector<uint8_t> bytes(size);
    for (uint64_t at = 0; at < size; at += BlockMemoryCacheWriter::kBlockSize)
        std::memcpy(bytes.data() + at, blocks.GetBlocks()[at / BlockMemoryCacheWriter::kBlockSize],
                    std::min<uint64_t>(BlockMemoryCacheWriter::kBlockSize, size - at));
    return bytes;
}

// A streamed or byte-swapped read; true when it neither failed nor stopped short of the end.
template <class Reader, class T>
bool ReadWithAllocator(const std::vector<uint8_t>& bytes, T& value, kinemot::memory::Allocator* allocator)
{
    ByteVectorCacher cacher(bytes);
    Reader reader(kNoTransferFlags, kMemSerialization);
    reader.SetUserData(allocator);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    reader.Transfer(value, "Base");
    bool failed = reader.GetCachedReader().HasFailed();
    uint64_t end = reader.GetCachedReader().EndRead();
    return !failed && end == bytes.size();
}

// A read through the stored type tree; true when it did not fail.
template <class T>
bool ReadTreeWithAllocator(const TypeTree& stored, const std::vector<uint8_t>& bytes, T& value,
                           kinemot::memory::Allocator* allocator, TransferFlags flags = kNoTransferFlags)
{
    SafeReadSession session(stored, bytes, flags);
    session.Reader().SetUserData(allocator);
    session.Reader().Transfer(value, "Base");
    return session.End();
}

// The bytes a machine of the other byte order writes for a stream of 4-byte values.
inline std::vector<uint8_t> SwapWords(std::vector<uint8_t> bytes, size_t end)
{
    for (size_t at = 0; at + 4 <= end; at += 4)
    {
        std::swap(bytes[at], bytes[at + 3]);
        std::swap(bytes[at + 1], bytes[at + 2]);
    }
    return bytes;
}
