/*
 * Walks a director graph depth first and supplies the visitors such a walk can call. Each parent
 * is handled before its inputs, and one state passed by reference collects the signature and the
 * job-safe flag through the recursion, so both are complete once the root call returns.
 */
#include "Runtime/Animation/Director/PlayableTraversal.h"

#include "Runtime/Animation/Director/Playable.h"

uint64_t MixPlayableSignature(uint64_t signature, const Playable* input, uint32_t inputNumber)
{
    const uint64_t product = uint64_t(reinterpret_cast<uintptr_t>(input)) * 0x106689d45497fdb5ull;
    const uint32_t shift = inputNumber % 64;
    // Rotating by the input number makes a swap of two different inputs show. Input 64 has shift 0
    // and is handled apart, because a right shift by 64 is undefined.
    const uint64_t rotated = shift == 0 ? product : (product << shift) | (product >> (64 - shift));
    return signature ^ rotated;
}

void TraversePlayableGraph(PlayableVisitor visitor, const DirectorTimeInfo& info, Playable* playable,
                           const Playable* parent, float weight, PlayableTraversalState& state)
{
    if (playable == nullptr)
        return;
    if (parent == nullptr)
    {
        state.signature = 0;
        state.jobSafe = true;
    }
    if (state.jobSafe && !playable->IsJobSafe())
        state.jobSafe = false;
    if (weight > 0.0f)
        visitor(*playable, info);

    const PlayableNode& node = playable->GetNode();
    for (size_t i = 0; i < node.inputs.size(); ++i)
    {
        const PlayableConnection input = node.inputs[i];
        // Mixed before the filter, so a player connection counts too; a null slot has product 0
        // and changes nothing.
        state.signature = MixPlayableSignature(state.signature, input.value, uint32_t(i + 1));
        if (!IsPlayableConnection(input.value))
            continue;
        // An input that is not walked adds its own address but nothing of its subtree.
        if ((state.forcePlaying && input.value->GetPlayState() == 1) || input.weight > 0.0f)
            TraversePlayableGraph(visitor, info, input.value, playable, input.weight * weight, state);
    }
}

void PrepareFrameVisitor(Playable& playable, const DirectorTimeInfo& info)
{
    playable.PrepareFrame(info);
}

void PrepareJobSafeFrameVisitor(Playable& playable, const DirectorTimeInfo& info)
{
    if (playable.IsJobSafe())
        playable.PrepareFrame(info);
}

void PrepareScriptedFrameVisitor(Playable& playable, const DirectorTimeInfo& info)
{
    if (!playable.IsJobSafe())
        playable.PrepareFrame(info);
}

void ProcessFrameVisitor(Playable& playable, const DirectorTimeInfo& info)
{
    playable.ProcessFrame(info);
}
