#pragma once
// The animation set: the runtime record of the clips one animator can play, with per clip how its
// curves map onto the animator's value array. The animator's binding code creates the set here and
// fills it; this shell holds the record, its arrays and their initial values, and frees everything
// the set owns (the value masks, the clip entries' binding arrays, the value array constant). Records
// come from the caller's kinemot allocator.
#include <cstdint>

#include "Runtime/Animation/ClipMemory.h"
#include "Runtime/Animation/ValueArray.h"

class AnimationClip;

namespace kinemot
{
struct AnimationSetClip
{
    const AnimationClip* m_Clip = nullptr; // null for a missing clip
    int32_t m_TotalCurveCount = 0;
    // Per output value of each kind the curve index that drives it, -1 for none.
    int16_t* m_PositionBindings = nullptr;
    int16_t* m_RotationBindings = nullptr;
    int16_t* m_ScaleBindings = nullptr;
    int16_t* m_FloatBindings = nullptr;
    int16_t* m_IntegerBindings = nullptr;
    const void* m_ObjectTable = nullptr; // not owned
};

struct AnimationSet
{
    uint32_t m_ValueMaskCount = 0;
    uint32_t m_ClipCount = 0;
    AnimationSetClip* m_ClipEntries = nullptr;
    uint32_t m_IntegerRemapCount = 0;
    int32_t* m_IntegerRemap = nullptr; // every entry -1 at creation
    ValueArrayConstant* m_ValueArrayConstant = nullptr;
    ValueArrayMask** m_ValueMasks = nullptr; // all null at creation
    int32_t m_GravityWeightIndex = -1;
    int32_t m_ObjectTableStride = -1;
    bool m_HasMotionCurves = false;
};

// Null when the record or one of its arrays could not be allocated (nothing is left allocated).
AnimationSet* CreateAnimationSet(uint32_t clipCount, uint32_t valueMaskCount, uint32_t integerRemapCount,
                                 memory::Allocator& allocator);
// Frees what the set owns, then the set; null does nothing.
void DestroyAnimationSet(AnimationSet* set, memory::Allocator& allocator);

// What an animator keeps beside its set: a clip memory per clip entry (null for a missing clip or one
// without a clip constant) and one output for the clip with the most curves.
struct AnimationSetMemory
{
    uint32_t m_ClipCount = 0;
    ClipMemory** m_ClipMemories = nullptr;
    ClipOutput* m_ClipOutput = nullptr;
};

// With useStoredCounts each clip's memory covers the entry's m_TotalCurveCount curves (what its bindings
// keep), otherwise all of the clip's curves. Null when the allocator has no room (nothing stays allocated).
AnimationSetMemory* CreateAnimationSetMemory(const AnimationSet& set, bool useStoredCounts,
                                             memory::Allocator& allocator);
void DestroyAnimationSetMemory(AnimationSetMemory* memory, memory::Allocator& allocator);
} // namespace kinemot
