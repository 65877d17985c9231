/*
 * Serializes an object into memory blocks, reads those blocks into a second object and serializes
 * that one too, so a mismatch between the write and read paths shows up as differing bytes. Both
 * writes go through the same helper, which makes them directly comparable.
 */
#include "Tools/DataBuilder/StreamRoundTrip.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/BlockMemoryCacheWriter.h"
#include "Runtime/Serialization/MemoryCacherReadBlocks.h"
#include "Runtime/Serialization/StreamedReader.h"
#include "Runtime/Serialization/StreamedWriter.h"

namespace
{
// The object's stream, left in blocks and copied out.
std::vector<uint8_t> WriteStream(Object& object, BlockMemoryCacheWriter& blocks)
{
    StreamedWriter writer;
    CachedBlockWriter& cursor = writer.Begin(kNoTransferFlags, StreamedWriter::kTargetPlatformUnset);
    cursor.InitWrite(blocks);
    object.TransferStreamedWrite(writer);
    const uint64_t size = cursor.GetPosition();
    cursor.CompleteWriting();
    std::vector<uint8_t> bytes(size);
    // The last block may be partly filled: a stream of two and a half blocks copies two whole
    // ones, then only the remaining half.
    for (uint64_t at = 0; at < size; at += BlockMemoryCacheWriter::kBlockSize)
        std::memcpy(bytes.data() + at, blocks.GetBlocks()[at / BlockMemoryCacheWriter::kBlockSize],
                    std::min<uint64_t>(BlockMemoryCacheWriter::kBlockSize, size - at));
    return bytes;
}
} // namespace

bool StreamRoundTrips(Object& object, Object& scratch, std::vector<uint8_t>& bytes)
{
    BlockMemoryCacheWriter blocks(kMemSerialization);
    bytes = WriteStream(object, blocks);
    // The read runs over the blocks themselves, not the copy in bytes, so blocks must outlive the
    // reader.
    MemoryCacherReadBlocks cacher(blocks.GetBlocks(), int32_t(bytes.size()), BlockMemoryCacheWriter::kBlockSize);
    StreamedReader reader(kNoTransferFlags, kMemBaseObject);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    scratch.TransferStreamedRead(reader);
    const bool failed = reader.GetCachedReader().HasFailed();
    // Catches a read that ends early without setting the failure flag.
    const bool complete = reader.GetCachedReader().EndRead() == bytes.size();
    BlockMemoryCacheWriter again(kMemSerialization);
    // The second write is skipped if the read failed or stopped at another position; the vector
    // comparison covers length as well as content.
    return !failed && complete && WriteStream(scratch, again) == bytes;
}
