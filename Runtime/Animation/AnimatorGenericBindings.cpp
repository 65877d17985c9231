/*
 * Connects the curves of an animation set to the transforms and properties below a root, and
 * writes evaluated values back to them. CreateGenericBindings hashes the hierarchy's paths,
 * resolves the bindings, drops trailing constants that the scene already matches, and fills the
 * default values from the scene; the Apply and Write functions then run on the result. Transform
 * values are stored in one list per kind, so a binding's index is the number of earlier bindings
 * of its kind, and each loop over them has to count the same way. Deletion callbacks on the
 * targets clear pointers before they dangle, until DestroyGenericBindings removes them.
 */
#include "Runtime/Animation/AnimatorGenericBindings.h"

#include <cmath>
#include <new>

#include "Runtime/Animation/KnownNames.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/Hashes.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
using kinemot::float4;
using kinemot::ValueArray;

// The awake mode that tells an object animation changed one of its properties.
constexpr AwakeMode kAwakeAnimatedPropertyChanged = AwakeMode(16);
// Constants closer than this to the scene's value need not be written.
constexpr float kConstantTolerance = 1e-5f;

// Lives only in the temporary list used during creation; the transform is not owned.
struct TransformPathEntry
{
    uint32_t path;
    Transform* transform;
};

// Depth first, the root first with path 0; children continue the parent's running CRC.
void CollectTransformPathHashes(Transform& transform, uint32_t state, dynamic_array<TransformPathEntry>& entries)
{
    // Finishing yields this node's own hash, while the unfinished state is passed down so that
    // children can extend it without hashing the whole path again.
    entries.push_back({Crc32Finish(state), &transform});
    for (int i = 0; i < transform.GetChildCount(); ++i)
    {
        Transform& child = transform.GetChild(i);
        CollectTransformPathHashes(child, kinemot::AppendPathToCRC32(state, child.GetGameObject().GetName()), entries);
    }
}

// The first match wins, so of two siblings with the same name the earlier one is bound. Null means
// that the hierarchy has no such path.
Transform* FindPathTransform(const dynamic_array<TransformPathEntry>& entries, uint32_t path)
{
    for (const TransformPathEntry& entry : entries)
        if (entry.path == path)
            return entry.transform;
    return nullptr;
}

// Number of floats that one binding takes up in the constant value list: 4 for a quaternion, 3 for
// a vector, 1 for anything else.
uint32_t TransformComponentCount(uint32_t attribute)
{
    return attribute == kBindTransformRotation                                       ? 4
           : attribute == kBindTransformPosition || attribute == kBindTransformScale ? 3
                                                                                     : 1;
}

// The transform's current value for an attribute as four floats (w 0 for positions, 1 for scales).
float4 ReadTransformValue(const Transform& transform, uint32_t attribute)
{
    switch (attribute)
    {
    case kBindTransformPosition:
    {
        const Vector3f& p = transform.GetLocalPosition();
        return float4(p.x, p.y, p.z, 0.0f);
    }
    case kBindTransformRotation:
    {
        const Quaternionf& q = transform.GetLocalRotation();
        return float4(q.x, q.y, q.z, q.w);
    }
    default:
    {
        const Vector3f& s = transform.GetLocalScale();
        return float4(s.x, s.y, s.z, 1.0f);
    }
    }
}

// A quaternion and its negation count as different although they are the same rotation; the only
// effect is that the binding is kept.
bool DiffersFromConstant(const float4& value, const float* constant, uint32_t count)
{
    const float components[4] = {value.x, value.y, value.z, value.w};
    for (uint32_t i = 0; i < count; ++i)
        if (std::fabs(components[i] - constant[i]) > kConstantTolerance)
            return true;
    return false;
}

// The transform bindings worth keeping: all varying ones and the constant ones up to the last whose
// constant differs from the scene.
uint32_t CountNeededTransformBindings(const AnimationSetBindings& set, const GenericBoundCurve* bound)
{
    // Bindings can only be cut from the end, or the per-kind indices of those that remain would
    // shift. With the first constant at 4 and only binding 5 differing, the result is 6: binding 4
    // stays although it matches, and those from 6 on go.
    uint32_t needed = set.firstConstantIndex;
    uint32_t offset = 0;
    for (uint32_t i = set.firstConstantIndex; i < set.transformBindingCount; ++i)
    {
        const uint32_t attribute = set.transformBindings[i].attribute;
        const uint32_t count = TransformComponentCount(attribute);
        const Transform* transform = static_cast<const Transform*>(bound[i].targetObject);
        // Constant values beyond the list (a damaged set) cannot be compared: keep the binding.
        if (offset + count > set.constantValueCount)
            needed = i + 1;
        else if (transform != nullptr &&
                 DiffersFromConstant(ReadTransformValue(*transform, attribute), set.constantValues + offset, count))
            needed = i + 1;
        // Advances for skipped and unresolved bindings too, because their constants still take up
        // room in the list.
        offset += count;
    }
    return needed;
}

// Null is also the normal result for a count of 0, so a failure is reported through the flag. The
// flag is only ever set here, which lets one variable collect the outcome of several calls.
template <class T> T* AllocateCurves(uint32_t count, kinemot::memory::Allocator& allocator, bool& failed)
{
    if (count == 0)
        return nullptr;
    void* memory = allocator.Allocate(sizeof(T) * count, alignof(T));
    if (memory == nullptr)
    {
        failed = true;
        return nullptr;
    }
    T* curves = static_cast<T*>(memory);
    // The allocator returns raw memory, so each curve is constructed in place. Slots that are
    // never bound keep this default state.
    for (uint32_t i = 0; i < count; ++i)
        new (curves + i) T();
    return curves;
}

void OnBindingTargetEvent(void* userData, Object* object, int eventKind)
{
    if (eventKind != kObjectWillDelete)
        return;
    GenericBindings& bindings = *static_cast<GenericBindings*>(userData);
    // A transform binding keeps its kind: the writes count values per kind, and a hole must not
    // shift the values of the bindings after it.
    for (uint32_t i = 0; i < bindings.transformBindingCount; ++i)
        if (bindings.transformBindings[i].targetObject == object)
            bindings.transformBindings[i].targetObject = nullptr;
    // Float and object values are looked up by slot number, so an emptied slot shifts nothing and
    // the whole curve can be reset. The apply functions then skip it by its kind.
    for (auto [curves, count] : {std::pair(bindings.floatBindings, bindings.floatBindingCount),
                                 std::pair(bindings.objectBindings, bindings.objectBindingCount)})
        for (uint32_t i = 0; i < count; ++i)
            if (curves[i].targetObject == object)
                curves[i] = GenericBoundCurve();
}

// Calls fn once per distinct target of the three lists.
template <class Fn> void ForEachBindingTarget(GenericBindings& bindings, Fn fn)
{
    // A target with several curves is passed once for each of them, so fn must cope with repeats.
    // Both users ask HasEventCallback first for that reason.
    for (auto [curves, count] : {std::pair(bindings.transformBindings, bindings.transformBindingCount),
                                 std::pair(bindings.floatBindings, bindings.floatBindingCount),
                                 std::pair(bindings.objectBindings, bindings.objectBindingCount)})
        for (uint32_t i = 0; i < count; ++i)
            if (curves[i].targetObject != nullptr)
                fn(*curves[i].targetObject);
}

void WatchGenericBindingTargets(GenericBindings& bindings)
{
    ForEachBindingTarget(bindings,
                         [&](Object& target)
                         {
                             // Without this check a transform with position and rotation curves
                             // would be registered twice.
                             if (!target.HasEventCallback(&OnBindingTargetEvent, &bindings))
                                 target.AddEventCallback(&OnBindingTargetEvent, &bindings);
                         });
}

void BindTransforms(const AnimationSetBindings& set, const dynamic_array<TransformPathEntry>& paths,
                    GenericBoundCurve* all)
{
    for (uint32_t i = 0; i < set.transformBindingCount; ++i)
    {
        // The kind is set even if no transform is found, because an unresolved binding still takes
        // up an index in its kind's value list.
        all[i].kind = int32_t(set.transformBindings[i].attribute);
        all[i].targetObject = FindPathTransform(paths, set.transformBindings[i].path);
    }
}

// Works out which channels can change, whether a RectTransform is involved, and where the root's
// own values are. It covers only the kept bindings, so the count must be final before the call.
void SummariseTransforms(GenericBindings& bindings, Transform& root)
{
    int32_t perKind[4] = {};
    bindings.hasRectTransform = root.IsDerivedFrom(kClassRectTransform);
    for (uint32_t i = 0; i < bindings.transformBindingCount; ++i)
    {
        const GenericBoundCurve& curve = bindings.transformBindings[i];
        const int32_t kind = curve.kind >= 1 && curve.kind <= 3 ? curve.kind : 0;
        // Counted before unresolved targets are skipped. For position, rotation, position the
        // indices are 0, 0 and 1, even if the first target is missing.
        const int32_t index = perKind[kind]++;
        if (curve.targetObject == nullptr)
            continue;
        // Any bound transform marks both position and rotation, whatever its kind; scale is marked
        // only by a scale binding.
        bindings.channelMask |= Transform::kPositionChanged | Transform::kRotationChanged;
        if (kind == kBindTransformScale)
            bindings.channelMask |= Transform::kScaleChanged;
        bindings.hasRectTransform |= curve.targetObject->IsDerivedFrom(kClassRectTransform);
        if (curve.targetObject != &root)
            continue;
        // If the root has two bindings of one kind, the later one wins.
        if (kind == kBindTransformPosition)
            bindings.rootPositionIndex = index;
        else if (kind == kBindTransformRotation)
            bindings.rootRotationIndex = index;
        else if (kind == kBindTransformScale)
            bindings.rootScaleIndex = index;
    }
}

void BindProperties(GenericBindings& bindings, const AnimationSetBindings& set,
                    const dynamic_array<TransformPathEntry>& paths)
{
    AnimationBindingCache* cache = GetAnimationBindingCache();
    // Without the cache the property curves stay unbound, while the transform curves work as
    // usual.
    if (cache == nullptr)
        return;
    for (uint32_t i = 0; i < set.floatBindingCount; ++i)
        if (Transform* transform = FindPathTransform(paths, set.floatBindings[i].path))
            BindFloatCurve(*cache, set.floatBindings[i], *transform, bindings.floatBindings[i]);
    for (uint32_t i = 0; i < set.objectBindingCount; ++i)
        if (Transform* transform = FindPathTransform(paths, set.objectBindings[i].path))
            BindObjectReferenceCurve(*cache, set.objectBindings[i], *transform, bindings.objectBindings[i]);
}

// The sign is tested before the cast, since -1 stands for no binding and would become a huge
// unsigned index.
template <class T> bool InList(const kinemot::OffsetList<T>& list, int32_t index)
{
    return index >= 0 && uint32_t(index) < list.m_Count && !list.m_Data.IsNull();
}

// Seeds the defaults with what the scene holds at the time of binding. The lists are indexed per
// kind for transforms and by slot for floats and object references, exactly as the writing
// functions read them.
void ReadDefaultValues(const GenericBindings& bindings, ValueArray& values)
{
    int32_t perKind[4] = {};
    for (uint32_t i = 0; i < bindings.transformBindingCount; ++i)
    {
        const GenericBoundCurve& curve = bindings.transformBindings[i];
        const int32_t kind = curve.kind >= 1 && curve.kind <= 3 ? curve.kind : 0;
        const int32_t index = perKind[kind]++;
        if (curve.targetObject == nullptr || kind == 0)
            continue;
        kinemot::OffsetList<float4>& list = kind == kBindTransformPosition   ? values.m_PositionValues
                                            : kind == kBindTransformRotation ? values.m_QuaternionValues
                                                                             : values.m_ScaleValues;
        if (InList(list, index))
            list[uint32_t(index)] = ReadTransformValue(*static_cast<Transform*>(curve.targetObject), uint32_t(kind));
    }
    for (uint32_t i = 0; i < bindings.floatBindingCount; ++i)
        if (bindings.floatBindings[i].kind != kBindingUnbound && InList(values.m_FloatValues, int32_t(i)))
            values.m_FloatValues[i] = GetBoundFloatValue(bindings.floatBindings[i]);
    for (uint32_t i = 0; i < bindings.objectBindingCount; ++i)
        if (bindings.objectBindings[i].kind != kBindingUnbound && InList(values.m_IntValues, int32_t(i)))
            values.m_IntValues[i] = GetBoundObjectReferenceValue(bindings.objectBindings[i]);
}

bool CreateAnimatorValueLayout(GenericBindings& bindings, const AnimationSetBindings& set, uint32_t droppedTransforms,
                               kinemot::memory::Allocator& allocator)
{
    const kinemot::ValueArrayConstant* source = set.animationSet->m_ValueArrayConstant;
    if (source == nullptr)
        return false;
    // Only the address is kept, so the set has to outlive the bindings.
    bindings.layout.setBindings = &set;
    // The copy is shortened by the number of dropped transforms, so that the layout has no entries
    // for bindings that are gone. It is stored at once, so cleanup can find it if creating the
    // value array fails.
    bindings.layout.valueConstant =
        kinemot::CopyValueArrayConstant(*source, source->m_Count - droppedTransforms, allocator);
    if (bindings.layout.valueConstant == nullptr)
        return false;
    bindings.layout.defaultValues = kinemot::CreateValueArray(*bindings.layout.valueConstant, allocator);
    return bindings.layout.defaultValues != nullptr;
}

Quaternionf ToNormalizedQuaternion(const float4& value)
{
    // Evaluated components need not have unit length, while a rotation does.
    return Normalize(Quaternionf(value.x, value.y, value.z, value.w));
}

// Stored with a pending change and nothing announced (values within 1e-5 of the stored one are left
// alone): the job that writes may not send messages, and a RectTransform needs nothing else, since its
// layout reads the local values when the pending changes are announced on the main thread.
void WriteTransformValue(Transform& transform, int32_t kind, const float4& value)
{
    switch (kind)
    {
    case kBindTransformPosition:
        transform.SetLocalPositionWithoutNotification(Vector3f(value.x, value.y, value.z));
        break;
    case kBindTransformRotation:
        transform.SetLocalRotationWithoutNotification(ToNormalizedQuaternion(value));
        break;
    case kBindTransformScale:
        transform.SetLocalScaleWithoutNotification(Vector3f(value.x, value.y, value.z));
        // The scale type is derived from the scale, so it is refreshed after the new value is
        // stored.
        transform.RecomputeScaleType();
        break;
    }
}

const kinemot::OffsetList<float4>& TransformValueList(const ValueArray& values, int32_t kind)
{
    return kind == kBindTransformPosition   ? values.m_PositionValues
           : kind == kBindTransformRotation ? values.m_QuaternionValues
                                            : values.m_ScaleValues;
}

// Tells each changed target once per run of consecutive changes to it.
class ChangedTargetNotifier
{
public:
    // The previous target is told only when another one turns up, after its whole run of values is
    // written. For changes to A, A, B, A the calls go to A, B and A.
    void Changed(Object* target)
    {
        if (target == m_Pending)
            return;
        Flush();
        m_Pending = target;
    }
    // Has to be called after the last change, since no destructor does it and the final target
    // would never be told.
    void Flush()
    {
        if (m_Pending != nullptr)
            m_Pending->Awake(kAwakeAnimatedPropertyChanged);
        m_Pending = nullptr;
    }

private:
    Object* m_Pending = nullptr;
};
} // namespace

// The order of steps matters: targets are resolved before constants are compared with them, the
// kept count is fixed before the layout is sized, and properties are bound before the callbacks
// are installed and the defaults read. The allocator must also be the one later given to
// DestroyGenericBindings.
GenericBindings* CreateGenericBindings(const AnimationSetBindings& set, Transform& root, bool allowConstantOptimization,
                                       kinemot::memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(GenericBindings), alignof(GenericBindings));
    if (memory == nullptr)
        return nullptr;
    GenericBindings* bindings = new (memory) GenericBindings();

    dynamic_array<TransformPathEntry> paths(kMemTempAlloc);
    CollectTransformPathHashes(root, Crc32Begin(), paths);

    bool failed = false;
    GenericBoundCurve* all = AllocateCurves<GenericBoundCurve>(set.transformBindingCount, allocator, failed);
    if (!failed)
        BindTransforms(set, paths, all);
    // With optimization off all bindings stay. Otherwise, with 10 bindings of which 6 vary and the
    // last differing constant at index 7, 8 are kept and 2 dropped.
    const uint32_t kept =
        failed || !allowConstantOptimization ? set.transformBindingCount : CountNeededTransformBindings(set, all);
    bindings->transformBindings = all;
    // The array keeps its full allocated size; entries past this count are ignored from here on.
    bindings->transformBindingCount = kept;
    // True only if no constant binding is left, which includes a set that had none. A single
    // differing constant makes it false.
    bindings->constantsDropped = allowConstantOptimization && kept == set.firstConstantIndex;
    bindings->floatBindings = AllocateCurves<GenericBoundCurve>(set.floatBindingCount, allocator, failed);
    // A missing array gets a count of 0, so loops over the float curves do not touch a null
    // pointer.
    bindings->floatBindingCount = bindings->floatBindings ? set.floatBindingCount : 0;
    bindings->objectBindings = AllocateCurves<GenericBoundCurve>(set.objectBindingCount, allocator, failed);
    bindings->objectBindingCount = bindings->objectBindings ? set.objectBindingCount : 0;
    if (failed || !CreateAnimatorValueLayout(*bindings, set, set.transformBindingCount - kept, allocator))
    {
        DestroyGenericBindings(bindings, allocator);
        return nullptr;
    }
    SummariseTransforms(*bindings, root);
    BindProperties(*bindings, set, paths);
    // Runs after both kinds of binding, because it finds the targets by going through the finished
    // lists.
    WatchGenericBindingTargets(*bindings);
    ReadDefaultValues(*bindings, *bindings->layout.defaultValues);
    return bindings;
}

void DestroyGenericBindings(GenericBindings* bindings, kinemot::memory::Allocator& allocator)
{
    if (bindings == nullptr)
        return;
    // Callbacks go first, while the lists still name their targets. One left behind would be
    // called with a pointer to freed bindings when its target is deleted.
    ForEachBindingTarget(*bindings,
                         [&](Object& target)
                         {
                             if (target.HasEventCallback(&OnBindingTargetEvent, bindings))
                                 target.RemoveEventCallback(&OnBindingTargetEvent, bindings);
                         });
    for (GenericBoundCurve* curves : {bindings->transformBindings, bindings->floatBindings, bindings->objectBindings})
        if (curves != nullptr)
            allocator.Deallocate(curves);
    kinemot::DestroyValueArray(bindings->layout.defaultValues, allocator);
    kinemot::DestroyValueArrayConstant(bindings->layout.valueConstant, allocator);
    // The bindings were built in place in this memory, so they are released last, after everything
    // reached through them.
    allocator.Deallocate(bindings);
}

void ApplyBoundFloatValues(const GenericBindings& bindings, const ValueArray& values)
{
    ChangedTargetNotifier notifier;
    // Limited by both sides, so a value array shorter than the bindings is not read past its end.
    const uint32_t count = std::min(bindings.floatBindingCount, values.m_FloatValues.m_Count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const GenericBoundCurve& curve = bindings.floatBindings[i];
        // Curves whose setter returns false are not announced.
        if (curve.kind == kBindingUnbound || !SetBoundFloatValue(curve, values.m_FloatValues[i]))
            continue;
        // A RectTransform also needs a pending position change, so that its layout is worked out
        // when the pending changes are announced. It is added before the target is told.
        if (curve.targetObject->IsDerivedFrom(kClassRectTransform))
            static_cast<Transform*>(curve.targetObject)->AddPendingChanges(Transform::kPositionChanged);
        notifier.Changed(curve.targetObject);
    }
    notifier.Flush();
}

// Object references travel in the integer list, with slot i belonging to object binding i.
void ApplyBoundObjectReferenceValues(const GenericBindings& bindings, const ValueArray& values)
{
    ChangedTargetNotifier notifier;
    const uint32_t count = std::min(bindings.objectBindingCount, values.m_IntValues.m_Count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const GenericBoundCurve& curve = bindings.objectBindings[i];
        if (curve.kind != kBindingUnbound && SetBoundObjectReferenceValue(curve, values.m_IntValues[i]))
            notifier.Changed(curve.targetObject);
    }
    notifier.Flush();
}

// When root motion is applied, position and rotation curves on the root do not count, so only a
// scale curve can make this true. Without it, any one of the three is enough.
bool RootTransformHasAnimatedValues(const GenericBindings& bindings, bool rootMotionApplied)
{
    if (rootMotionApplied || (bindings.rootPositionIndex == -1 && bindings.rootRotationIndex == -1))
        return bindings.rootScaleIndex != -1;
    return true;
}

void WriteAnimatedRootTransformValues(const GenericBindings& bindings, const ValueArray& values, Transform& root,
                                      bool rootMotionApplied)
{
    // An index of -1 marks a channel to leave alone, and InList rejects it below. Root motion
    // turns off position and rotation this way, but scale is still written.
    const std::pair<int32_t, int32_t> kRootValues[] = {
        {kBindTransformPosition, rootMotionApplied ? -1 : bindings.rootPositionIndex},
        {kBindTransformRotation, rootMotionApplied ? -1 : bindings.rootRotationIndex},
        {kBindTransformScale, bindings.rootScaleIndex}};
    for (const auto& [kind, index] : kRootValues)
    {
        const kinemot::OffsetList<float4>& list = TransformValueList(values, kind);
        if (InList(list, index))
            WriteTransformValue(root, kind, list[uint32_t(index)]);
    }
    // Announces the stored changes, so this function sends messages and does not belong in the
    // writing job.
    root.SendPendingChanges();
}

// Only stores the values and announces nothing, so the pending changes have to be sent afterwards.
// The skip argument leaves out one transform, such as a root written separately; null leaves out
// none.
void WriteAnimatedTransformValues(const GenericBindings& bindings, const ValueArray& values, const Transform* skip)
{
    int32_t perKind[4] = {};
    for (uint32_t i = 0; i < bindings.transformBindingCount; ++i)
    {
        const GenericBoundCurve& curve = bindings.transformBindings[i];
        const int32_t kind = curve.kind >= 1 && curve.kind <= 3 ? curve.kind : 0;
        // Advanced before the checks, because a skipped or deleted target still owns its place in
        // the value list.
        const int32_t index = perKind[kind]++;
        if (kind == 0 || curve.targetObject == nullptr || curve.targetObject == skip)
            continue;
        const kinemot::OffsetList<float4>& list = TransformValueList(values, kind);
        if (InList(list, index))
            WriteTransformValue(*static_cast<Transform*>(curve.targetObject), kind, list[uint32_t(index)]);
    }
}
