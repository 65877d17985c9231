#pragma once
// What the clip tests share: clips made through the class registry, the clip's transfers into and out
// of byte vectors, and a record of the motion messages the test users received.
#include <cstdint>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Serialization/TypeTree.h"

// A clip produced by its factory with a run-time instance ID (not awoken).
AnimationClip* NewClip();

std::vector<uint8_t> WriteClip(AnimationClip& clip, TransferFlags flags = kNoTransferFlags);
// True when the read neither failed nor stopped short of the end.
bool ReadClip(AnimationClip& clip, const std::vector<uint8_t>& bytes, TransferFlags flags = kNoTransferFlags);
bool ReadClipSwapped(AnimationClip& clip, const std::vector<uint8_t>& bytes);
// Through the stored type tree; true when the read did not fail.
bool ReadClipThroughTree(AnimationClip& clip, const TypeTree& stored, const std::vector<uint8_t>& bytes,
                         TransferFlags flags = kNoTransferFlags);

struct MotionMessageRecord
{
    int messageID;
    void* receiver;
};
std::vector<MotionMessageRecord>& MotionMessages();
void RegisterMotionTestMessageHandlers();
