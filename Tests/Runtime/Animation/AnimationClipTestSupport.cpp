/*
 * Makes animation clips, passes them through the streamed, swapped and type-tree transfers, and
 * records motion messages. WriteClip returns bytes in the form the read helpers take, and a read
 * reports success as a bool instead of failing the test itself. The message list is shared by the
 * whole test program.
 */
#include "Tests/Runtime/Animation/AnimationClipTestSupport.h"

#include <cstring>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Serialization/BlockMemoryCacheWriter.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

AnimationClip* NewClip()
{
    return static_cast<AnimationClip*>(ProduceObject(kClassAnimationClip, 0, kMemBaseObject, kCreateObjectDefault));
}

std::vector<uint8_t> WriteClip(AnimationClip& clip, TransferFlags flags)
{
    std::vector<uint8_t> bytes = StreamedBytes([&](StreamedWriter& w) { clip.TransferStreamedWrite(w); }, flags);
    return bytes;
}

namespace
{
template <class Reader>
bool ReadClipWith(AnimationClip& clip, const std::vector<uint8_t>& bytes, TransferFlags flags)
{
    ByteVectorCacher cacher(bytes);
    Reader reader(flags, kMemBaseObject);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    // Each reader type has its own transfer method, so the branch is chosen at compile time.
    if constexpr (std::is_same_v<Reader, StreamedReader>)
        clip.TransferStreamedRead(reader);
    else
        clip.TransferSwappedRead(reader);
    const bool failed = reader.GetCachedReader().HasFailed();
    // Both conditions count: a read of 100 bytes that stops at 96 without an error still returns
    // false.
    return reader.GetCachedReader().EndRead() == bytes.size() && !failed;
}

void RecordMotionMessage(void* receiver, int messageID, MessageData&)
{
    MotionMessages().push_back({messageID, receiver});
}
} // namespace

bool ReadClip(AnimationClip& clip, const std::vector<uint8_t>& bytes, TransferFlags flags)
{
    return ReadClipWith<StreamedReader>(clip, bytes, flags);
}

bool ReadClipSwapped(AnimationClip& clip, const std::vector<uint8_t>& bytes)
{
    return ReadClipWith<SwappedReader>(clip, bytes, kTransferByteSwapped);
}

bool ReadClipThroughTree(AnimationClip& clip, const TypeTree& stored, const std::vector<uint8_t>& bytes,
                         TransferFlags flags)
{
    SafeReadSession session(stored, bytes, flags);
    clip.TransferSafeRead(session.Reader());
    return session.End();
}

std::vector<MotionMessageRecord>& MotionMessages()
{
    // One list lives as long as the program, so records from an earlier test stay until a caller
    // clears them.
    static std::vector<MotionMessageRecord> records;
    return records;
}

void RegisterMotionTestMessageHandlers()
{
    // Both messages go to one handler; the messageID in each record tells them apart.
    RegisterMessageHandler(kClassAnimatorController, kOnDidModifyMotion, &RecordMotionMessage, 0);
    RegisterMessageHandler(kClassAnimatorController, kOnDidDeleteMotion, &RecordMotionMessage, 0);
}
