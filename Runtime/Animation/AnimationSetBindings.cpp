/*
 * Merges the curve bindings of several clips into one list of distinct animated values and
 * records, for each clip, which of its curves drives which value. Each clip becomes a ClipSource,
 * MergeClipBindings folds them into a map that marks values constant or varying, OrderEntries puts
 * the varying ones first, AssignSlot numbers them, and the lists, clip maps and value constant are
 * written from that. A failing step leaves what it allocated in the result, which
 * CreateAnimationSetBindings then destroys whole. Layer masks are made afterwards, from the
 * finished value constant.
 */
#include "Runtime/Animation/AnimationSetBindings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/KnownNames.h"
#include "Runtime/Core/Memory/STLAllocator.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Utilities/Logging.h"

namespace
{
using kinemot::AnimationSet;
using kinemot::AnimationSetClip;
using kinemot::ValueArrayConstant;
using kinemot::ValueConstant;

// A state only moves upward, from new to constant to varying. Varying is final: once one clip
// needs evaluation for a value, no later clip can make it constant again.
enum MergeState : uint32_t
{
    kMergeNew = 0,
    kMergeConstant = 2,
    kMergeVarying = 3,
};

// An animator parameter curve that only feeds the animator's own evaluation: no value slot.
constexpr uint8_t kAnimatorOwnCurveType = 8;

struct MergeEntry
{
    uint32_t valueType = kinemot::kValueTypeNone;
    int32_t valueIndex = -1;
    uint32_t componentCount = 0;
    uint32_t state = kMergeNew;
    float constant[4] = {};
};

bool IsTransformBinding(const GenericBinding& binding)
{
    return binding.classID == kClassTransform;
}

bool IsAnimatorOwnCurve(const GenericBinding& binding)
{
    return binding.classID == kClassAnimator && binding.customType == kAnimatorOwnCurveType;
}

// How many consecutive curves a binding takes up in its clip. The walks over a clip's bindings
// find a curve index by adding these up, so the numbers must stay equal to the componentCount that
// AssignSlot gives.
uint32_t GetValueComponentCount(const GenericBinding& binding)
{
    if (!IsTransformBinding(binding))
        return 1;
    if (binding.attribute == kBindTransformRotation)
        return 4;
    return binding.attribute == kBindTransformPosition || binding.attribute == kBindTransformScale ? 3 : 1;
}

// Transform bindings first, by attribute then path; the rest by class, curve kind, custom type, path,
// script and attribute.
struct BindingOrder
{
    // Two bindings that are equal under this order share one map entry, that is, one value. It
    // must stay a strict ordering, so each field decides only when those before it are equal.
    bool operator()(const GenericBinding& a, const GenericBinding& b) const
    {
        const bool aTransform = IsTransformBinding(a);
        if (aTransform != IsTransformBinding(b))
            return aTransform;
        // Script, custom type and curve kind play no part for transforms, which lets
        // BuildValueConstant look an entry up from class, path and attribute alone.
        if (aTransform)
            return a.attribute != b.attribute ? a.attribute < b.attribute : a.path < b.path;
        if (a.classID != b.classID)
            return a.classID < b.classID;
        if (a.isPPtrCurve != b.isPPtrCurve)
            return a.isPPtrCurve < b.isPPtrCurve;
        if (a.customType != b.customType)
            return a.customType < b.customType;
        if (a.path != b.path)
            return a.path < b.path;
        if (a.script.GetInstanceID() != b.script.GetInstanceID())
            return a.script.GetInstanceID() < b.script.GetInstanceID();
        return a.attribute < b.attribute;
    }
};

typedef std::map<GenericBinding, MergeEntry, BindingOrder,
                 stl_allocator<std::pair<const GenericBinding, MergeEntry>, kMemTempAlloc>>
    MergeMap;

// What one contributing clip brings: its bindings and curve counts.
struct ClipSource
{
    uint32_t entry;
    const dynamic_array<GenericBinding>* bindings;
    const kinemot::ClipMuscleConstant* constant;
    uint32_t sampledCurveCount; // streamed + dense
    const float* constantData;
    uint32_t constantDataCount;
};

ClipSource MakeClipSource(uint32_t entry, const AnimationClip& clip, const kinemot::ClipMuscleConstant& constant)
{
    // Holds pointers into the clip, so the clip has to outlive the source. If the constant has no
    // clip, both curve counts stay 0; every transform binding then fails the constant read and
    // counts as varying.
    ClipSource source = {entry, &clip.m_ClipBindingConstant.genericBindings, &constant, 0, nullptr, 0};
    if (const kinemot::Clip* curves = constant.m_Clip.Get())
    {
        source.sampledCurveCount = curves->m_StreamedClip.curveCount + curves->m_DenseClip.m_CurveCount;
        source.constantData = curves->m_ConstantClip.m_Data.Get();
        source.constantDataCount = source.constantData != nullptr ? curves->m_ConstantClip.m_DataCount : 0;
    }
    return source;
}

uint32_t CountClipCurves(const ClipSource& clip)
{
    uint32_t count = 0;
    for (const GenericBinding& binding : *clip.bindings)
        count += GetValueComponentCount(binding);
    return count;
}

// The constant components of a transform binding at curve index c; false when they lie outside the
// clip's constant data (a damaged clip: the value then counts as varying).
bool ReadConstantComponents(const ClipSource& clip, uint32_t c, uint32_t count, float* out)
{
    // Constant curves follow the sampled ones. With 10 sampled curves, a position at c = 13 has
    // offset 3 and reads floats 3 to 5, so at least 6 must be there. The caller makes sure that c
    // is not below sampledCurveCount, since the subtraction would wrap; 64 bits then keep offset +
    // count from overflowing.
    const uint64_t offset = uint64_t(c) - clip.sampledCurveCount;
    if (offset + count > clip.constantDataCount)
        return false;
    std::memcpy(out, clip.constantData + offset, count * sizeof(float));
    return true;
}

void MergeClipBindings(const ClipSource& clip, MergeMap& merged)
{
    // Curve index at which the current binding starts. It advances for each binding, also for one
    // that will get no slot, or the indexes after it would be off.
    uint32_t c = 0;
    for (const GenericBinding& binding : *clip.bindings)
    {
        const uint32_t count = GetValueComponentCount(binding);
        MergeEntry& entry = merged[binding];
        // Only transform values can become constant. Floats and object references count as varying
        // even when their curve lies in the constant part.
        if (c < clip.sampledCurveCount || !IsTransformBinding(binding))
            entry.state = kMergeVarying;
        else if (entry.state != kMergeVarying)
        {
            float value[4] = {};
            // Say two clips hold the scale (1, 1, 1): the first makes the entry constant, the
            // second agrees and changes nothing. A third with (1, 2, 1) makes it varying. The
            // comparison is by bytes, so 0.0 and -0.0 count as different.
            if (!ReadConstantComponents(clip, c, count, value))
                entry.state = kMergeVarying;
            else if (entry.state == kMergeNew)
            {
                entry.state = kMergeConstant;
                std::memcpy(entry.constant, value, sizeof(value));
            }
            else if (std::memcmp(entry.constant, value, count * sizeof(float)) != 0)
                entry.state = kMergeVarying;
        }
        c += count;
    }
}

struct ValueCounts
{
    uint32_t positions = 0, rotations = 0, scales = 0, floats = 0, integers = 0;
};

void SetSlot(MergeEntry& entry, uint32_t type, uint32_t& next, uint32_t componentCount)
{
    entry.valueType = type;
    entry.valueIndex = int32_t(next++);
    entry.componentCount = componentCount;
}

void AssignSlot(const GenericBinding& binding, MergeEntry& entry, ValueCounts& counts)
{
    // These defaults stay for the animator's own curves and for transform attributes other than
    // the three below: no slot, but still one curve to step over.
    entry.componentCount = 1;
    entry.valueType = kinemot::kValueTypeNone;
    entry.valueIndex = -1;
    if (IsTransformBinding(binding))
    {
        // Each kind counts its slots from 0. As the entries come in varying first, two varying
        // positions and a constant one get slots 0, 1 and 2, with the constant one last.
        if (binding.attribute == kBindTransformPosition)
            SetSlot(entry, kinemot::kValueTypePosition, counts.positions, 3);
        else if (binding.attribute == kBindTransformRotation)
            SetSlot(entry, kinemot::kValueTypeQuaternion, counts.rotations, 4);
        else if (binding.attribute == kBindTransformScale)
            SetSlot(entry, kinemot::kValueTypeScale, counts.scales, 3);
    }
    else if (binding.isPPtrCurve != 0)
        SetSlot(entry, kinemot::kValueTypeInt, counts.integers, 1);
    else if (!IsAnimatorOwnCurve(binding))
        SetSlot(entry, kinemot::kValueTypeFloat, counts.floats, 1);
}

template <class T> T* AllocateBindingList(uint32_t count, kinemot::memory::Allocator& allocator, bool& failed)
{
    if (count == 0)
        return nullptr;
    T* data = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignof(T)));
    failed |= data == nullptr;
    return data;
}

void FreeBindingList(void* data, kinemot::memory::Allocator& allocator)
{
    if (data != nullptr)
        allocator.Deallocate(data);
}

// Null for a type that has no map, which is how FillClipMaps passes over entries without a slot.
int16_t** ClipMapOfType(AnimationSetClip& clip, uint32_t type)
{
    switch (type)
    {
    case kinemot::kValueTypePosition:
        return &clip.m_PositionBindings;
    case kinemot::kValueTypeQuaternion:
        return &clip.m_RotationBindings;
    case kinemot::kValueTypeScale:
        return &clip.m_ScaleBindings;
    case kinemot::kValueTypeFloat:
        return &clip.m_FloatBindings;
    case kinemot::kValueTypeInt:
        return &clip.m_IntegerBindings;
    default:
        return nullptr;
    }
}

bool FillClipMaps(const ClipSource& clip, const MergeMap& merged, const ValueCounts& counts, AnimationSetClip& out,
                  kinemot::memory::Allocator& allocator)
{
    bool failed = false;
    const std::pair<uint32_t, uint32_t> kMaps[] = {{kinemot::kValueTypePosition, counts.positions},
                                                   {kinemot::kValueTypeQuaternion, counts.rotations},
                                                   {kinemot::kValueTypeScale, counts.scales},
                                                   {kinemot::kValueTypeFloat, counts.floats},
                                                   {kinemot::kValueTypeInt, counts.integers}};
    for (const auto& [type, count] : kMaps)
    {
        int16_t* map = AllocateBindingList<int16_t>(count, allocator, failed);
        for (uint32_t i = 0; map != nullptr && i < count; ++i)
            map[i] = int16_t(kNoClipCurve);
        *ClipMapOfType(out, type) = map;
    }
    // The maps made so far already hang on the set's clip entry, so they are freed with the set.
    if (failed)
        return false;

    uint32_t c = 0;
    uint32_t lastVarying = 0;
    for (const GenericBinding& binding : *clip.bindings)
    {
        const MergeEntry& entry = merged.find(binding)->second;
        // Stores the first curve of the value; its other components follow it. Indexes above 32767
        // turn negative in int16_t, for example 40000 into -25536, and have to be read back as
        // uint16_t. The curve limit keeps the highest index at 65533, clear of the 0xFFFF mark.
        if (int16_t** map = ClipMapOfType(out, entry.valueType))
            (*map)[entry.valueIndex] = int16_t(c);
        c += entry.componentCount;
        // End of the last varying curve. With a varying position at curves 0 to 2, a constant
        // rotation at 3 to 6 and a varying float at 7, this ends at 8; without the float it ends
        // at 3 and the rotation falls outside the count.
        if (entry.state == kMergeVarying)
            lastVarying = c;
    }
    int32_t evaluated = int32_t(lastVarying);
    // Curves the clip constant refers to by index must be covered too: index 9 raises the count to
    // at least 10, while -1 gives 0 and changes nothing.
    for (int32_t index : clip.constant->m_IndexArray)
        evaluated = std::max(evaluated, index + 1);
    out.m_TotalCurveCount = evaluated;
    return true;
}

void DescribeValue(ValueConstant& value, uint32_t id, uint32_t type, int32_t index)
{
    // The callers pass the attribute for floats and object references and the path for transforms,
    // so the position, rotation and scale of one transform share an ID and differ by type.
    value.m_ID = id;
    value.m_TypeID = 0;
    value.m_Type = type;
    value.m_Index = uint32_t(index);
}

// Floats, then object references, then transforms in list order.
ValueArrayConstant* BuildValueConstant(const AnimationSetBindings& result, const MergeMap& merged,
                                       kinemot::memory::Allocator& allocator)
{
    const uint32_t count = result.floatBindingCount + result.objectBindingCount + result.transformBindingCount;
    ValueArrayConstant* constant = kinemot::CreateValueArrayConstant(kinemot::kValueTypeNone, count, allocator);
    if (constant == nullptr || constant->m_Count != count)
    {
        kinemot::DestroyValueArrayConstant(constant, allocator);
        return nullptr;
    }
    ValueConstant* values = constant->m_ValueArray.Get();
    uint32_t at = 0;
    // The list position serves as the slot here. That holds because AssignSlot and BuildLists walk
    // the same order and pick floats by the same tests, so the i-th float has slot i; object
    // references work alike.
    for (uint32_t i = 0; i < result.floatBindingCount; ++i)
        DescribeValue(values[at++], result.floatBindings[i].attribute, kinemot::kValueTypeFloat, int32_t(i));
    for (uint32_t i = 0; i < result.objectBindingCount; ++i)
        DescribeValue(values[at++], result.objectBindings[i].attribute, kinemot::kValueTypeInt, int32_t(i));
    for (uint32_t i = 0; i < result.transformBindingCount; ++i)
    {
        // Transforms cannot use their list position, because positions, rotations and scales share
        // one list but count their slots apart. The key sets just the fields that BindingOrder
        // compares for transforms.
        GenericBinding key;
        key.classID = kClassTransform;
        key.path = result.transformBindings[i].path;
        key.attribute = result.transformBindings[i].attribute;
        const MergeEntry& entry = merged.find(key)->second;
        DescribeValue(values[at++], key.path, entry.valueType, entry.valueIndex);
    }
    return constant;
}

void MapControllerParameters(const AnimationSetBindings& result, const ValueArrayConstant& controllerValues)
{
    AnimationSet& set = *result.animationSet;
    for (uint32_t i = 0; i < result.floatBindingCount; ++i)
    {
        if (result.floatBindings[i].classID != kClassAnimator)
            continue;
        // The parameter whose ID equals the attribute gets the index of the float binding: if
        // parameter 2 matches float binding 5, m_IntegerRemap[2] becomes 5. Parameters without a
        // match keep -1.
        const int32_t value = kinemot::FindValueIndex(controllerValues, result.floatBindings[i].attribute);
        if (value >= 0 && uint32_t(value) < set.m_IntegerRemapCount)
            set.m_IntegerRemap[value] = int32_t(i);
    }
}

int32_t FindGravityWeightIndex(const ValueArrayConstant& constant)
{
    const int32_t at = kinemot::FindValueIndex(constant, kinemot::KnownNameHash(kinemot::kKnownNameGravityWeight));
    // Values of all kinds share one array, so a match that is not a float is turned down. The
    // result is the slot among the floats, not the position in the array.
    if (at < 0 || constant.m_ValueArray.Get()[at].m_Type != kinemot::kValueTypeFloat)
        return -1;
    return int32_t(constant.m_ValueArray.Get()[at].m_Index);
}

// The ordered entries: varying ones in binding order, then constant ones in binding order.
void OrderEntries(MergeMap& merged, dynamic_array<MergeMap::value_type*>& ordered)
{
    // Merging leaves no entry in kMergeNew, so the two passes list each one once. The pointers
    // stay valid because map nodes do not move and nothing is inserted afterwards.
    for (uint32_t state : {uint32_t(kMergeVarying), uint32_t(kMergeConstant)})
        for (auto& pair : merged)
            if (pair.second.state == state)
                ordered.push_back(&pair);
}

bool BuildLists(const dynamic_array<MergeMap::value_type*>& ordered, AnimationSetBindings& result,
                kinemot::memory::Allocator& allocator)
{
    // The first pass counts and the second fills, so both must sort bindings by the same tests;
    // otherwise the fill could run past a list.
    uint32_t floats = 0, objects = 0, transforms = 0, constants = 0;
    for (const MergeMap::value_type* pair : ordered)
    {
        const GenericBinding& binding = pair->first;
        if (IsTransformBinding(binding))
        {
            ++transforms;
            constants += pair->second.state == kMergeConstant ? pair->second.componentCount : 0;
        }
        else if (binding.isPPtrCurve != 0)
            ++objects;
        else if (!IsAnimatorOwnCurve(binding))
            ++floats;
    }
    bool failed = false;
    result.floatBindings = AllocateBindingList<GenericBinding>(floats, allocator, failed);
    result.objectBindings = AllocateBindingList<GenericBinding>(objects, allocator, failed);
    result.transformBindings = AllocateBindingList<AnimationTransformBinding>(transforms, allocator, failed);
    result.constantValues = AllocateBindingList<float>(constants, allocator, failed);
    if (failed)
        return false;
    for (const MergeMap::value_type* pair : ordered)
    {
        const GenericBinding& binding = pair->first;
        const MergeEntry& entry = pair->second;
        if (IsTransformBinding(binding))
        {
            // With varying transforms first, firstConstantIndex stops at their number. Two varying
            // ones, then a constant position and a constant rotation, give firstConstantIndex 2,
            // transformBindingCount 4 and 3 + 4 = 7 constant values.
            result.transformBindings[result.transformBindingCount++] = {binding.path, binding.attribute};
            if (entry.state == kMergeVarying)
                result.firstConstantIndex = result.transformBindingCount;
            else
                for (uint32_t i = 0; i < entry.componentCount; ++i)
                    result.constantValues[result.constantValueCount++] = entry.constant[i];
        }
        else if (binding.isPPtrCurve != 0)
            new (&result.objectBindings[result.objectBindingCount++]) GenericBinding(binding);
        else if (!IsAnimatorOwnCurve(binding))
            new (&result.floatBindings[result.floatBindingCount++]) GenericBinding(binding);
    }
    return true;
}

bool BuildSet(AnimationSetBindings& result, const dynamic_array<ClipSource>& sources,
              const ValueArrayConstant* controllerValues, kinemot::memory::Allocator& allocator)
{
    MergeMap merged;
    // All clips are merged before a slot is given out, since a later clip can still turn a
    // constant value into a varying one and so change the order.
    for (const ClipSource& clip : sources)
        MergeClipBindings(clip, merged);

    dynamic_array<MergeMap::value_type*> ordered(kMemTempAlloc);
    OrderEntries(merged, ordered);
    ValueCounts counts;
    for (MergeMap::value_type* pair : ordered)
        AssignSlot(pair->first, pair->second, counts);
    if (!BuildLists(ordered, result, allocator))
        return false;

    AnimationSet& set = *result.animationSet;
    for (const ClipSource& clip : sources)
        if (!FillClipMaps(clip, merged, counts, set.m_ClipEntries[clip.entry], allocator))
            return false;
    set.m_ValueArrayConstant = BuildValueConstant(result, merged, allocator);
    if (set.m_ValueArrayConstant == nullptr)
        return false;
    if (controllerValues != nullptr)
        MapControllerParameters(result, *controllerValues);
    set.m_GravityWeightIndex = FindGravityWeightIndex(*set.m_ValueArrayConstant);
    // Object-table entries are 4-byte object references.
    set.m_ObjectTableStride = 4;
    return true;
}
} // namespace

AnimationSetBindings* CreateAnimationSetBindings(const AnimationClip* const* clips, uint32_t clipCount,
                                                 uint32_t layerCount, const ValueArrayConstant* controllerValues,
                                                 kinemot::memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(AnimationSetBindings), alignof(AnimationSetBindings));
    if (memory == nullptr)
        return nullptr;
    AnimationSetBindings* result = new (memory) AnimationSetBindings();
    const uint32_t parameterCount = controllerValues != nullptr ? controllerValues->m_Count : 0;
    result->animationSet = kinemot::CreateAnimationSet(clipCount, layerCount, parameterCount, allocator);
    if (result->animationSet == nullptr || result->animationSet->m_ClipCount != clipCount)
    {
        DestroyAnimationSetBindings(result, allocator);
        return nullptr;
    }

    dynamic_array<ClipSource> sources(kMemTempAlloc);
    for (uint32_t i = 0; i < clipCount; ++i)
    {
        AnimationSetClip& entry = result->animationSet->m_ClipEntries[i];
        // Recorded even when the clip has no muscle constant; such an entry keeps its null maps
        // and a curve count of 0.
        entry.m_Clip = clips[i];
        const kinemot::ClipMuscleConstant* constant = clips[i] ? clips[i]->GetMuscleClipConstant() : nullptr;
        if (constant == nullptr)
            continue;
        result->animationSet->m_HasMotionCurves |= kinemot::HasRootCurveBindings(*constant);
        // Points into the clip's own data without a copy, so the clip has to stay alive and its
        // mapping unchanged while the set is in use.
        entry.m_ObjectTable = clips[i]->m_ClipBindingConstant.pptrCurveMapping.data();
        sources.push_back(MakeClipSource(i, *clips[i], *constant));
        // Checked before the merge, because FillClipMaps narrows curve indexes to 16 bits: 65534
        // curves pass, 65535 are refused.
        if (CountClipCurves(sources.back()) > kMaxClipCurveCount)
        {
            char message[256];
            std::snprintf(message, sizeof(message),
                          "The animation clip '%s' has more than %u curves; the animator cannot play it.",
                          clips[i]->GetName(), kMaxClipCurveCount);
            ErrorString(message, clips[i]->GetInstanceID());
            DestroyAnimationSetBindings(result, allocator);
            return nullptr;
        }
    }
    if (!BuildSet(*result, sources, controllerValues, allocator))
    {
        DestroyAnimationSetBindings(result, allocator);
        return nullptr;
    }
    return result;
}

void DestroyAnimationSetBindings(AnimationSetBindings* bindings, kinemot::memory::Allocator& allocator)
{
    if (bindings == nullptr)
        return;
    FreeBindingList(bindings->floatBindings, allocator);
    FreeBindingList(bindings->objectBindings, allocator);
    FreeBindingList(bindings->transformBindings, allocator);
    FreeBindingList(bindings->constantValues, allocator);
    // Null when creating the set failed, which DestroyAnimationSet accepts. The record itself goes
    // last, as it holds the pointers to the rest.
    kinemot::DestroyAnimationSet(bindings->animationSet, allocator);
    allocator.Deallocate(bindings);
}

bool CreateLayerValueMask(AnimationSetBindings& bindings, uint32_t layer, const SkeletonMaskElement* elements,
                          uint32_t elementCount, kinemot::memory::Allocator& allocator)
{
    AnimationSet& set = *bindings.animationSet;
    if (layer >= set.m_ValueMaskCount || set.m_ValueArrayConstant == nullptr)
        return false;
    // The new mask is made before the old one is destroyed, so a failure leaves the layer's
    // current mask in place.
    kinemot::ValueArrayMask* mask = kinemot::CreateValueArrayMask(*set.m_ValueArrayConstant, allocator);
    if (mask == nullptr)
        return false;
    kinemot::DestroyValueArrayMask(set.m_ValueMasks[layer], allocator);
    set.m_ValueMasks[layer] = mask;

    // If the list has two elements and both have weight 0, this stays false and only the floats
    // get through.
    bool anyWeighted = false;
    for (uint32_t i = 0; i < elementCount; ++i)
        anyWeighted |= elements[i].m_Weight > 0.0f;
    auto allows = [&](const ValueConstant& value)
    {
        if (elementCount == 0 || value.m_Type == kinemot::kValueTypeFloat)
            return true;
        if (value.m_ID == 0)
            return anyWeighted;
        // The weight acts as a switch: 0.2 and 1.0 let a value through alike. The search is
        // linear, so the cost grows with values times elements.
        for (uint32_t i = 0; i < elementCount; ++i)
            if (elements[i].m_Weight > 0.0f && elements[i].m_PathHash == value.m_ID)
                return true;
        return false;
    };
    const ValueArrayConstant& constant = *set.m_ValueArrayConstant;
    for (uint32_t i = 0; i < constant.m_Count; ++i)
    {
        const ValueConstant& value = constant.m_ValueArray.Get()[i];
        kinemot::OffsetList<uint8_t>* list = nullptr;
        switch (value.m_Type)
        {
        case kinemot::kValueTypeFloat:
            list = &mask->m_FloatValues;
            break;
        case kinemot::kValueTypeInt:
            list = &mask->m_IntValues;
            break;
        case kinemot::kValueTypePosition:
            list = &mask->m_PositionValues;
            break;
        case kinemot::kValueTypeQuaternion:
            list = &mask->m_QuaternionValues;
            break;
        case kinemot::kValueTypeScale:
            list = &mask->m_ScaleValues;
            break;
        default:
            continue;
        }
        // m_Index is the slot within its own kind, so the same number can occur in several lists
        // and is only meaningful together with the type chosen above.
        if (value.m_Index < list->m_Count)
            (*list)[value.m_Index] = allows(value) ? 1 : 0;
    }
    return true;
}
