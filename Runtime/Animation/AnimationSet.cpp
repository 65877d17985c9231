/*
 * Allocates and frees two records: the set with its arrays, and the per-animator memory sized from
 * a filled set. Each create function makes an empty record first and then hangs its arrays on it,
 * so that after a failed allocation the matching destroy function can take the half-built record
 * apart. That works because a count is set only when its array exists, and array elements start
 * out null or empty. The clip entries have to be filled before the memory is created from them.
 */
#include "Runtime/Animation/AnimationSet.h"

#include <algorithm>
#include <new>

#include "Runtime/Animation/AnimationClip.h"

namespace kinemot
{
namespace
{
template <class T>
T* AllocateArray(uint32_t count, const T& value, memory::Allocator& allocator, bool& failed)
{
    // An empty array is null without raising failed, so callers have to look at the flag, not the
    // pointer, to tell failure from a count of 0.
    if (count == 0)
        return nullptr;
    T* data = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignof(T)));
    if (data == nullptr)
    {
        failed = true;
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i)
        new (data + i) T(value);
    return data;
}

void Free(void* pointer, memory::Allocator& allocator)
{
    if (pointer != nullptr)
        allocator.Deallocate(pointer);
}
} // namespace

AnimationSet* CreateAnimationSet(uint32_t clipCount, uint32_t valueMaskCount, uint32_t integerRemapCount,
                                 memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(AnimationSet), alignof(AnimationSet));
    if (memory == nullptr)
        return nullptr;
    AnimationSet* set = new (memory) AnimationSet();
    bool failed = false;
    set->m_ClipEntries = AllocateArray(clipCount, AnimationSetClip(), allocator, failed);
    set->m_IntegerRemap = AllocateArray(integerRemapCount, int32_t(-1), allocator, failed);
    set->m_ValueMasks = AllocateArray(valueMaskCount, static_cast<ValueArrayMask*>(nullptr), allocator, failed);
    // The count follows the array: if clipCount is 8 and the allocation failed, m_ClipCount is 0
    // and the destroy loop does not touch the null array.
    set->m_ClipCount = set->m_ClipEntries ? clipCount : 0;
    set->m_IntegerRemapCount = set->m_IntegerRemap ? integerRemapCount : 0;
    set->m_ValueMaskCount = set->m_ValueMasks ? valueMaskCount : 0;
    if (failed)
    {
        DestroyAnimationSet(set, allocator);
        return nullptr;
    }
    return set;
}

void DestroyAnimationSet(AnimationSet* set, memory::Allocator& allocator)
{
    if (set == nullptr)
        return;
    for (uint32_t i = 0; i < set->m_ValueMaskCount; ++i)
        DestroyValueArrayMask(set->m_ValueMasks[i], allocator);
    for (uint32_t i = 0; i < set->m_ClipCount; ++i)
    {
        // The clip and its object table belong to others; just the five binding arrays are freed,
        // before the entries that point to them go.
        AnimationSetClip& clip = set->m_ClipEntries[i];
        for (int16_t* bindings : {clip.m_PositionBindings, clip.m_RotationBindings, clip.m_ScaleBindings,
                                  clip.m_FloatBindings, clip.m_IntegerBindings})
            Free(bindings, allocator);
    }
    Free(set->m_ClipEntries, allocator);
    Free(set->m_IntegerRemap, allocator);
    Free(set->m_ValueMasks, allocator);
    DestroyValueArrayConstant(set->m_ValueArrayConstant, allocator);
    allocator.Deallocate(set);
}

AnimationSetMemory* CreateAnimationSetMemory(const AnimationSet& set, bool useStoredCounts,
                                             memory::Allocator& allocator)
{
    void* record = allocator.Allocate(sizeof(AnimationSetMemory), alignof(AnimationSetMemory));
    if (record == nullptr)
        return nullptr;
    AnimationSetMemory* memory = new (record) AnimationSetMemory();
    bool failed = false;
    memory->m_ClipMemories = AllocateArray(set.m_ClipCount, static_cast<ClipMemory*>(nullptr), allocator, failed);
    memory->m_ClipCount = memory->m_ClipMemories ? set.m_ClipCount : 0;
    uint32_t largest = 0;
    for (uint32_t i = 0; i < memory->m_ClipCount && !failed; ++i)
    {
        const AnimationSetClip& entry = set.m_ClipEntries[i];
        const ClipMuscleConstant* constant = entry.m_Clip ? entry.m_Clip->GetMuscleClipConstant() : nullptr;
        const Clip* clip = constant ? constant->m_Clip.Get() : nullptr;
        if (clip == nullptr)
            continue;
        // A negative stored count is raised to 0 before the cast; -1 would otherwise turn into
        // 4294967295 curves.
        const uint32_t curves =
            useStoredCounts ? uint32_t(std::max(entry.m_TotalCurveCount, 0)) : GetClipCurveCount(*constant);
        memory->m_ClipMemories[i] = CreateClipMemory(*clip, curves, allocator);
        // A failure ends the loop; the entries after it are still null from AllocateArray, so the
        // cleanup below can walk the whole array.
        failed = memory->m_ClipMemories[i] == nullptr;
        largest = std::max(largest, curves);
    }
    if (!failed)
    {
        // Clips with 12, 40 and 7 curves share one output of 40; with no usable clip it is still
        // created, for 0 curves.
        memory->m_ClipOutput = CreateClipOutput(largest, allocator);
        failed = memory->m_ClipOutput == nullptr;
    }
    if (failed)
    {
        DestroyAnimationSetMemory(memory, allocator);
        return nullptr;
    }
    return memory;
}

void DestroyAnimationSetMemory(AnimationSetMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    for (uint32_t i = 0; i < memory->m_ClipCount; ++i)
        DestroyClipMemory(memory->m_ClipMemories[i], allocator);
    Free(memory->m_ClipMemories, allocator);
    DestroyClipOutput(memory->m_ClipOutput, allocator);
    allocator.Deallocate(memory);
}
} // namespace kinemot
