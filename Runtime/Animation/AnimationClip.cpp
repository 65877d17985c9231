/*
 * Keeps an animation clip's derived state in step with its data and answers timing and motion
 * queries. Awake tells the users, empties the cached time range and hands the state list to the
 * process-wide callback; the next GetRange then scans curves and events and stores the result.
 * Speed, length and looping are read from the clip constant, not from the curves. Deletion runs
 * the callback first, unlinks the states and notifies users before the base class cleans up.
 */
#include "Runtime/Animation/AnimationClip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/HumanCurveNames.h"
#include "Runtime/Animation/KnownNames.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Serialization/FieldRenameTable.h"

namespace
{
AnimationClipStateCallback s_StateCallback = nullptr;

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// GetRange must write both outputs for every curve, since first and last start uninitialised.
template <class Curve>
void WidenByCurveKeys(const Curve& curve, float& start, float& stop)
{
    float first, last;
    curve.GetRange(&first, &last);
    start = std::min(start, first);
    stop = std::max(stop, last);
}
} // namespace

// ----- state list -----

void AnimationClipStateList::PushBack(AnimationClipStateLink& link)
{
    if (link.next != nullptr)
        Unlink(link);
    // An empty list needs no special case: the head's previous is then the head itself, so the
    // same four writes link the first element both ways.
    link.previous = m_Head.previous;
    link.next = &m_Head;
    m_Head.previous->next = &link;
    m_Head.previous = &link;
}

// Needs no list argument, because the neighbours, head included, hold all that must change. The
// null links left behind make a second call do nothing and let PushBack see the link as free.
void AnimationClipStateList::Unlink(AnimationClipStateLinkBase& link)
{
    if (link.next == nullptr)
        return;
    link.previous->next = link.next;
    link.next->previous = link.previous;
    link.previous = link.next = nullptr;
}

void AnimationClipStateList::UnlinkAll()
{
    AnimationClipStateLinkBase* link = m_Head.next;
    while (link != &m_Head)
    {
        // Read before the link is cleared, or the walk would lose its way. The links themselves
        // are not freed; their owners keep them.
        AnimationClipStateLinkBase* next = link->next;
        link->previous = link->next = nullptr;
        link = next;
    }
    m_Head.previous = m_Head.next = &m_Head;
}

void SetAnimationClipStateCallback(AnimationClipStateCallback callback)
{
    s_StateCallback = callback;
}

// ----- life cycle -----

AnimationClip::AnimationClip(MemoryLabel label, ObjectCreationMode mode) : Motion(label, mode)
{
}

AnimationClip::~AnimationClip()
{
    // The constant lives in the allocator's blocks, so the pointer is dropped before they are
    // released.
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_ClipAllocator.Reset();
}

void AnimationClip::Awake(AwakeMode)
{
    SendMessageToUsers(kOnDidModifyMotion);
    // This inverted range marks the cache as empty for GetRange. Data changed later without
    // another Awake leaves a filled cache stale.
    m_CachedStart = kInfinity;
    m_CachedStop = -kInfinity;
    if (s_StateCallback != nullptr)
        s_StateCallback(this, m_States);
}

void AnimationClip::SetName(const char* name)
{
    if (std::strcmp(GetName(), name) == 0)
        return;
    Super::SetName(name);
    SendMessageToUsers(kOnDidModifyMotion);
}

void AnimationClip::CleanupBeforeDelete()
{
    // Must come before UnlinkAll: the callback can still walk the states here, while afterwards
    // the list is empty.
    if (s_StateCallback != nullptr)
        s_StateCallback(nullptr, m_States);
    m_States.UnlinkAll();
    SendMessageToUsers(kOnDidDeleteMotion);
    Super::CleanupBeforeDelete();
}

// ----- queries -----

kinemot::ClipMuscleConstant* AnimationClip::GetMuscleClipConstant() const
{
    return m_MuscleClipSize != 0 ? m_MuscleClip : nullptr;
}

float AnimationClip::GetLength() const
{
    return m_MuscleClip ? m_MuscleClip->m_StopTime - m_MuscleClip->m_StartTime : 0.0f;
}

float AnimationClip::GetAverageAngularSpeed() const
{
    return m_MuscleClip ? m_MuscleClip->m_AverageAngularSpeed : 0.0f;
}

Vector3f AnimationClip::GetAverageSpeed() const
{
    if (m_MuscleClip == nullptr)
        return Vector3f(0, 0, 0);
    const kinemot::float4& speed = m_MuscleClip->m_AverageSpeed;
    return Vector3f(speed.x, speed.y, speed.z);
}

// Example: speed 2 and angular speed 1 give 2 * (1 + 0.5 * 0.5) = 2.5.
float AnimationClip::GetApparentSpeed() const
{
    const float speed = Magnitude(GetAverageSpeed());
    const double halfAngular = double(GetAverageAngularSpeed()) / 2.0;
    return float(double(speed) * (1.0 + halfAngular * halfAngular));
}

bool AnimationClip::IsHumanMotion() const
{
    // Curve indices up to 13 do not count here, whereas the binding test below accepts any
    // animator binding.
    for (const FloatCurve& curve : m_FloatCurves)
        if (curve.classID == kClassAnimator &&
            FindHumanCurveIndex(kinemot::HashName(curve.attribute.c_str(), curve.attribute.size())) > 13)
            return true;
    if (m_MuscleClip != nullptr)
        for (const GenericBinding& binding : m_ClipBindingConstant.genericBindings)
            if (binding.classID == kClassAnimator)
                return true;
    return false;
}

bool AnimationClip::IsLooping() const
{
    return m_MuscleClip ? m_MuscleClip->m_LoopTime : false;
}

dynamic_array<PPtr<AnimationClip>> AnimationClip::GetAnimationClips()
{
    dynamic_array<PPtr<AnimationClip>> clips(kMemDynamicArray);
    clips.push_back(PPtr<AnimationClip>(GetInstanceID()));
    return clips;
}

void AnimationClip::GetRange(float& start, float& stop)
{
    // The initial 0 and 0 also pass as a filled cache, hence the (0, 0) result before the first
    // awake.
    if (m_CachedStart != kInfinity || m_CachedStop != -kInfinity)
    {
        start = m_CachedStart;
        stop = m_CachedStop;
        return;
    }
    start = kInfinity;
    stop = -kInfinity;
    for (const QuaternionCurve& curve : m_RotationCurves)
        WidenByCurveKeys(curve.curve, start, stop);
    for (const Vector3Curve& curve : m_PositionCurves)
        WidenByCurveKeys(curve.curve, start, stop);
    for (const Vector3Curve& curve : m_ScaleCurves)
        WidenByCurveKeys(curve.curve, start, stop);
    for (const FloatCurve& curve : m_FloatCurves)
        WidenByCurveKeys(curve.curve, start, stop);
    for (const PPtrCurve& curve : m_PPtrCurves)
    {
        if (curve.curve.empty())
            continue;
        // An object value holds for one sample after its last key. Without a usable rate there is no
        // sample to add: 1 / 0 would make the clip endless.
        const float hold = m_SampleRate > 0.0f ? 1.0f / m_SampleRate : 0.0f;
        // With the last key at 2.0 s and a rate of 10, stop becomes 2.1. Only the end keys are
        // read, so keys must be in time order.
        start = std::min(start, curve.curve[0].time);
        stop = std::max(stop, curve.curve.back().time + hold);
    }
    if (!m_Events.empty())
    {
        // Likewise relies on events sorted by time.
        start = std::min(start, m_Events.front().time);
        stop = std::max(stop, m_Events.back().time);
    }
    // Still inverted means nothing contributed; the fallback is cached like a real range.
    if (start == kInfinity && stop == -kInfinity)
    {
        start = 0.0f;
        stop = 1.0f;
    }
    m_CachedStart = start;
    m_CachedStop = stop;
}

// ----- class -----

namespace
{
void InitializeAnimationClipClass()
{
    RegisterRenamedField("AnimationClip", "m_UseCompression", "m_Compressed");
    RegisterRenamedField("AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings");
}
} // namespace

// The initialiser is only handed over as a pointer here, not run.
void AttachAnimationClipClass()
{
    AttachClassImplementation(kClassAnimationClip, {&ProduceClassInstance<AnimationClip>, int(sizeof(AnimationClip)),
                                                    &InitializeAnimationClipClass, nullptr, nullptr});
}
