#pragma once
// AnimationClip (class ID 74): the asset that holds an animation. Keyframe curves for rotations,
// positions, scales, float properties and object references, the events, the sample rate, the wrap
// mode, the bounds, the legacy flag and, for clips made for the animator, the runtime clip constant
// (m_MuscleClip). Legacy animation samples the curves directly; the curve bindings read the curves and
// the binding constant; the animator evaluates the clip constant, which it obtains only through
// GetMuscleClipConstant. Other code reads and writes the serialized members directly.
//
// Memory: the curve and event lists under the "Animation" label; the clip constant and everything it
// points to in the clip's own chained allocator (blocks of 4096 bytes), created by the clip's first
// transfer and freed only with the clip. Rotation curves are always held in full in memory; the
// compressed form exists only in the stream (AnimationClipTransfer.cpp has the stored layout).
//
// Legacy animation states that play the clip are linked into its state list; a process-wide callback
// (SetAnimationClipStateCallback) keeps them in step when the clip is awoken or deleted.
//
// Main thread only; the time-range cache is filled lazily and without a lock by the first GetRange
// after an awake.
#include <cstdint>
#include <vector>

#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/ChainedAllocator.h"
#include "Runtime/Animation/ClipBindings.h"
#include "Runtime/Animation/ClipCurves.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Memory/STLAllocator.h"
#include "Runtime/Objects/ObjectTransfer.h"

namespace kinemot
{
struct ClipMuscleConstant;
}

// A link of the clip's state list: three words, owned by the legacy state that plays the clip. The
// list is circular through its head; an unlinked link has null neighbours.
struct AnimationClipStateLinkBase
{
    AnimationClipStateLinkBase* previous = nullptr;
    AnimationClipStateLinkBase* next = nullptr;
};
struct AnimationClipStateLink : AnimationClipStateLinkBase
{
    AnimationState* state = nullptr;
};

// The head: two words, pointing at itself when empty.
class AnimationClipStateList
{
public:
    AnimationClipStateList() { m_Head.previous = m_Head.next = &m_Head; }
    ~AnimationClipStateList() { UnlinkAll(); }
    AnimationClipStateList(const AnimationClipStateList&) = delete;
    AnimationClipStateList& operator=(const AnimationClipStateList&) = delete;

    bool empty() const { return m_Head.next == &m_Head; }
    // Appends link (unlinked first when it is in a list).
    void PushBack(AnimationClipStateLink& link);
    static void Unlink(AnimationClipStateLinkBase& link);
    // Every link's neighbours become null; the head is empty afterwards.
    void UnlinkAll();

    AnimationClipStateLink* First() const { return empty() ? nullptr : static_cast<AnimationClipStateLink*>(m_Head.next); }
    // The link after link, null at the end.
    AnimationClipStateLink* Next(const AnimationClipStateLink& link) const
    {
        return link.next == &m_Head ? nullptr : static_cast<AnimationClipStateLink*>(link.next);
    }

private:
    AnimationClipStateLinkBase m_Head;
};

// Called with the clip when it is awoken, and with null and the same list when it is deleted.
typedef void (*AnimationClipStateCallback)(AnimationClip* clip, AnimationClipStateList& states);
// Installs (or with null removes) the one process-wide callback. Legacy animation installs it at its
// class initialisation.
void SetAnimationClipStateCallback(AnimationClipStateCallback callback);

template <class T>
using AnimationList = std::vector<T, stl_allocator<T, kMemAnimation>>;

class AnimationClip : public Motion
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(AnimationClip, Motion)

public:
    // Version of the stored layout.
    static constexpr int kLayoutVersion = 6;

    AnimationClip(MemoryLabel label, ObjectCreationMode mode);
    ~AnimationClip() override;

    int GetClassIDVirtual() const override { return kClassAnimationClip; }

    // Tells the users, forgets the time range, and refreshes the legacy states through the callback.
    void Awake(AwakeMode mode) override;
    // A new name tells the users; the same name does nothing.
    void SetName(const char* name) override;
    // Releases the legacy states and tells the users the clip goes, then drops every user link.
    void CleanupBeforeDelete() override;

    // Motion queries: from the clip constant when there is one (whatever m_MuscleClipSize holds),
    // else 0, (0, 0, 0) or false.
    float GetLength() const override;
    float GetAverageAngularSpeed() const override;
    Vector3f GetAverageSpeed() const override;
    // |average speed| * (1 + (angular speed / 2)^2).
    float GetApparentSpeed() const override;
    // True when an animator float curve names a human curve other than the root and motion curves, or
    // (with a clip constant) when any binding is the animator's.
    bool IsHumanMotion() const override;
    bool IsLooping() const override;
    bool IsLegacy() const override { return m_Legacy; }
    // A new array (label "DynamicArray") holding the clip itself.
    virtual dynamic_array<PPtr<AnimationClip>> GetAnimationClips();

    // Start and stop in seconds over every curve's keys (an object-reference curve's stop one sample
    // later) and the events; (0, 1) for a clip with none of them, (0, 0) before the first awake.
    // Computed on first use after each awake, then cached.
    void GetRange(float& start, float& stop);

    // The clip constant, or null when there is none or its stored size is 0.
    kinemot::ClipMuscleConstant* GetMuscleClipConstant() const;
    // The constant whatever its stored size (what the motion queries read).
    kinemot::ClipMuscleConstant* GetMuscleClipConstantRaw() const { return m_MuscleClip; }
    kinemot::memory::ChainedAllocator& GetClipAllocator() { return m_ClipAllocator; }

    AnimationClipStateList& GetStateList() { return m_States; }

    bool m_Legacy = false;
    bool m_Compressed = false;
    bool m_UseHighQualityCurve = true;
    AnimationList<QuaternionCurve> m_RotationCurves;
    AnimationList<Vector3Curve> m_PositionCurves;
    AnimationList<Vector3Curve> m_ScaleCurves;
    AnimationList<FloatCurve> m_FloatCurves;
    AnimationList<PPtrCurve> m_PPtrCurves;
    float m_SampleRate = 60.0f;
    int32_t m_WrapMode = 0;
    AABB m_Bounds{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    uint32_t m_MuscleClipSize = 0;
    kinemot::ClipMuscleConstant* m_MuscleClip = nullptr;
    AnimationClipBindingConstant m_ClipBindingConstant;
    AnimationList<AnimationEvent> m_Events;

private:
    template <class TransferFunction>
    void TransferRotationCurves(TransferFunction& transfer);
    template <class TransferFunction>
    void TransferClipConstant(TransferFunction& transfer);
    // The compressed form of every rotation curve, logging negative key times once.
    void CompressRotationCurves(AnimationList<CompressedAnimationCurve>& compressed) const;
    void RenameRootMotionCurvesOfOldGenericClip();
    void AppendBindingsFromValueArray();

    kinemot::memory::ChainedAllocator m_ClipAllocator{kinemot::memory::ChainedAllocator::kDefaultBlockSize};
    AnimationClipStateList m_States;
    float m_CachedStart = 0.0f;
    float m_CachedStop = 0.0f;
};

ZENTU_OBJECT_CLASS_TRAITS(AnimationClip)

void AttachAnimationClipClass();
