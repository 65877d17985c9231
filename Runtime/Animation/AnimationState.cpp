/*
 * Advances one clip's play state: an update turns elapsed global time into an unwrapped time and a
 * wrapped clip position, fires the events passed on the way, then steps the weight fade, which can
 * stop the state. UpdateTime drives this through FireEvents and UpdateFading; a handler that calls
 * a setter in the middle of a walk is noticed through the cursor bits in m_Flags and through
 * m_WrappedTime. Init comes before playback, because it reads the clip range and joins the clip's
 * state list, through which OnAnimationClipChanged reaches the state. The curve table is either
 * owned or borrowed, and kOwnsCurves records which.
 */
#include "Runtime/Animation/AnimationState.h"

#include <cmath>
#include <limits>
#include <utility>

#include "Platform/ManagedRuntime/Object.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
// Fades of 0.001 s or less multiply the weight difference by this: a difference of 1 is covered in
// 0.00001 s, so the next ordinary step ends the fade.
constexpr float kLegacyFadeImmediateSpeed = 100000.0f;
// The largest float below 1: a negative cycle position rounds down instead of toward zero.
constexpr float kLegacyCycleRoundDown = 0.99999994f;

// Zero is a direction of its own, so going from speed 1 to 0 counts as a change of sign. SetSpeed
// and FireEvents rely on that to notice a pause.
int SignOf(float value)
{
    return value > 0.0f ? 1 : (value < 0.0f ? -1 : 0);
}
} // namespace

float WrapTime(float start, float stop, uint32_t wrapMode, float t)
{
    // The stop is outside the range: in Loop a time equal to the stop becomes the start.
    if (t >= start && t < stop)
        return t;
    const float length = stop - start;
    switch (wrapMode)
    {
    case kLegacyWrapClampOnce:
    case kLegacyWrapClampForever:
        return t < start ? start : stop;
    case kLegacyWrapLoop:
        // A clip of no length has nowhere to loop: it holds its start.
        if (!(length > 0.0f))
            return start;
        // The floor keeps negative times in range: for a clip from 0 to 2, t = -0.5 gives -0.5 - 2
        // * -1 = 1.5.
        return start + ((t - start) - length * std::floor((t - start) / length));
    case kLegacyWrapPingPong:
        if (!(length > 0.0f))
            return start;
        // One period is there and back, twice the length. For a clip from 0 to 2, t = 3 gives 2 -
        // |3 - 0 - 2| = 1, on the way back down.
        return start +
               (length - std::fabs((t - start) - 2.0f * length * std::floor((t - start) / (2.0f * length)) - length));
    // Once has no case of its own and lands here, so its position runs on past the clip until
    // UpdateFading stops the state.
    default:
        return t;
    }
}

AnimationState::AnimationState()
{
    m_ClipLink.state = this;
}

AnimationState::~AnimationState()
{
    m_Clip = nullptr;
    m_MixingTransforms.clear();
    m_Name.clear();
    FreeCurves();
    AnimationClipStateList::Unlink(m_ClipLink);
    ReleaseScriptingObject();
}

void AnimationState::DetachFromClip()
{
    AnimationClipStateList::Unlink(m_ClipLink);
    m_Clip = nullptr;
}

void AnimationState::ReleaseScriptingObject()
{
    if (m_ScriptingHandle == 0)
        return;
    // The peer outlives the state; its native pointer is cleared so that scripts fail cleanly.
    if (System::Object* peer = GetScriptingObjectFromGCHandle(uint32_t(m_ScriptingHandle)))
        *reinterpret_cast<void**>(reinterpret_cast<char*>(peer) + zm::kObjectHeaderSize) = nullptr;
    FreeScriptingGCHandle(uint32_t(m_ScriptingHandle));
    // Zeroed so that a second call returns early instead of freeing the handle again.
    m_ScriptingHandle = 0;
}

void AnimationState::Init(const char* name, AnimationClip* clip, uint32_t wrapMode, double globalTime)
{
    m_Clip = clip;
    if (clip != nullptr)
    {
        clip->GetRange(m_ClipStart, m_ClipStop);
        clip->GetStateList().PushBack(m_ClipLink);
        m_Name = name;
        SetFlag(kHasEvents, !clip->m_Events.empty());
    }
    m_BlendMode = 0;
    m_Weight = 0.0f;
    m_FadeOutLength = 0.0f;
    m_WrappedTime = 0.0f;
    m_EventCursor = -1;
    m_Time = 0.0;
    m_LastGlobalTime = globalTime;
    m_Layer = 0;
    m_Speed = 1.0f;
    m_UpdateSpeed = 1.0f;
    // Keeps kHasEvents, which was just set from the clip, and kOwnsCurves, without which a table
    // allocated earlier would not be freed. All other flags start cleared.
    m_Flags &= uint16_t(kOwnsCurves | kHasEvents);
    m_Flags |= kCursorSearchPending;
    // Comes after the speed and the clip range are set, because the stop time is derived from
    // both.
    SetWrapMode(wrapMode);
    m_Time = 0.0;
    m_WrappedTime = WrapTime(m_ClipStart, m_ClipStop, m_WrapMode, 0.0f);
    m_Flags = uint16_t((m_Flags & ~kCursorMask) | kCursorSearchPending);
    m_ChangeFlags = kRebuildBindings | kStateListChanged;
}

// Name, clip, wrap mode, layer and curve table come from the source, while time and weight restart
// at 0 and speed at 1. The table is only borrowed, so it must not be used after the source frees
// it.
void AnimationState::InitAsClone(AnimationState& source, double globalTime)
{
    EngineString name(source.m_Name);
    name += " - Queued Clone";
    Init(name.c_str(), source.m_Clip, source.m_WrapMode, globalTime);
    // A clone of a state without clip still carries the name it is looked up by.
    m_Name = name;
    m_Layer = source.m_Layer;
    // Drops the rebuild that Init asked for, since the curves are taken from the source.
    m_ChangeFlags = 0;
    ShareCurves(source);
}

void AnimationState::RecomputeStopTime()
{
    // Loop, PingPong and ClampForever have no end, so their stop time is infinite in the direction
    // of play. Once and ClampOnce end at the clip stop, or at its start when playing backwards.
    if (m_WrapMode > kLegacyWrapClampOnce)
        m_StopTime = m_Speed >= 0.0f ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    else
        m_StopTime = m_Speed >= 0.0f ? m_ClipStop : m_ClipStart;
}

void AnimationState::SetTime(float t)
{
    m_Time = t;
    m_WrappedTime = WrapTime(m_ClipStart, m_ClipStop, m_WrapMode, t);
    // The old cursor no longer fits the new position, so the next FireEvents searches again.
    // During a walk the same bit tells FireEvents that a handler interfered.
    m_Flags = uint16_t((m_Flags & ~kCursorMask) | kCursorSearchPending);
}

// Counts whole clip lengths passed; odd cycles run backwards through the clip. With length 2, t =
// 3 is cycle 1, and t = -0.5 gives -0.25, lowered to about -1.25 and truncated to -1, where plain
// truncation would give 0.
int32_t AnimationState::PingPongCycle(double t) const
{
    const double length = double(m_ClipStop) - double(m_ClipStart);
    if (!(length > 0.0))
        return 0;
    float cycle = float((t - m_ClipStart) / length);
    if (cycle < 0.0f)
        cycle -= kLegacyCycleRoundDown;
    return int32_t(cycle);
}

void AnimationState::SetSpeed(float speed)
{
    // Paused means that a handler stopped the state on an event that has already fired and that
    // the cursor still points at. Resuming steps over it, otherwise it would fire a second time.
    if (GetCursorState() == kCursorPaused && speed != 0.0f)
    {
        int step = speed > 0.0f ? 1 : -1;
        // In an odd cycle the clip position moves against the time, so the step is reversed: from
        // event 3 with positive speed the cursor goes to 2 instead of 4.
        if (m_WrapMode == kLegacyWrapPingPong && (PingPongCycle(m_Time) & 1) != 0)
            step = -step;
        m_EventCursor += step;
        m_Flags &= uint16_t(~kCursorMask);
    }
    else if (SignOf(speed) != SignOf(m_Speed))
        m_Flags = uint16_t((m_Flags & ~kCursorMask) | kCursorSearchPending);
    m_Speed = speed;
    m_UpdateSpeed = speed;
    RecomputeStopTime();
}

void AnimationState::SetWrapMode(uint32_t wrapMode)
{
    m_WrapMode = wrapMode;
    m_WrappedTime = WrapTime(m_ClipStart, m_ClipStop, m_WrapMode, float(m_Time));
    RecomputeStopTime();
}

void AnimationState::SetEnabled(bool enabled)
{
    // Enabling a state that is already on leaves the stamp alone, so the time since its last
    // update is not lost.
    if (enabled && !IsEnabled())
        m_LastGlobalTime = GetTimeManager().GetCurTime();
    SetFlag(kEnabled, enabled);
}

void AnimationState::SetLayer(int32_t layer)
{
    if (layer != m_Layer)
        m_ChangeFlags |= kStateListChanged;
    m_Layer = layer;
}

void AnimationState::SetWeightTarget(bool stopWhenDone, float targetWeight, float fadeLength)
{
    const float candidate = double(fadeLength) > 0.001 ? (targetWeight - m_Weight) / fadeLength
                                                       : (targetWeight - m_Weight) * kLegacyFadeImmediateSpeed;
    // A running fade to the same target is kept if it is faster. At weight 0.4 on the way to 1 at
    // speed 2, a new request over 2 s would give 0.3, so the 2 stays.
    const bool keepRunning = IsFading() && std::fabs(m_TargetWeight - targetWeight) <= 1e-4f &&
                             std::fabs(m_FadeSpeed) > std::fabs(candidate);
    if (!keepRunning)
        m_FadeSpeed = candidate;
    // With a speed near 0, as when the weight is already at its target, the strict comparisons in
    // StepFade might never be met. The large speed makes the next step overshoot, and the weight
    // is then clamped to the target.
    if (std::fabs(m_FadeSpeed) <= 1e-4f)
        m_FadeSpeed = kLegacyFadeImmediateSpeed;
    m_TargetWeight = targetWeight;
    SetFlag(kAutoFadeOutBegun, false);
    SetFlag(kStopWhenDone, stopWhenDone);
    SetFlag(kFading, true);
}

void AnimationState::SetWeightImmediate(bool stopWhenDone, float weight)
{
    m_Weight = weight;
    SetFlag(kFading, false);
    // With the mark cleared, a Once or ClampOnce state beyond its fade point begins a new fade-out
    // at its next update.
    SetFlag(kAutoFadeOutBegun, false);
    SetFlag(kStopWhenDone, stopWhenDone);
}

// Returns true only if the end of the fade also stopped the state. With finishNow the fade ends
// whatever the step, even if that step is 0.
bool AnimationState::StepFade(bool finishNow, float deltaTime)
{
    m_Weight += m_FadeSpeed * deltaTime;
    // The weight has to pass the target, not just reach it: at speed -2 and weight 0.05, a step of
    // 0.1 s gives -0.15, which is below 0 and is set back to 0.
    const bool ended = finishNow || (m_FadeSpeed > 0.0f && m_Weight > m_TargetWeight) ||
                       (m_FadeSpeed <= 0.0f && m_Weight < m_TargetWeight);
    if (!ended)
        return false;
    m_Weight = m_TargetWeight;
    SetFlag(kFading, false);
    SetFlag(kAutoFadeOutBegun, false);
    if (!HasFlag(kStopWhenDone))
        return false;
    // Saved before Stop resets the position, so that PrepareFinalSample can pose the clip once
    // more where it ended.
    m_SavedWrappedTime = m_WrappedTime;
    Stop();
    return true;
}

bool AnimationState::UpdateFading(float deltaTime)
{
    bool stopped = false;
    if (!HasFlag(kAutoFadeOutBegun) && (m_WrapMode == kLegacyWrapOnce || m_WrapMode == kLegacyWrapClampOnce))
    {
        // Measures how far the time is inside the closing fade window. With stop time 2 and fade
        // length 0.5, time 1.75 gives 0.25; playing backwards to 0, time 0.25 gives 0.25 as well.
        const double over = m_Speed < 0.0f ? (double(m_StopTime) + m_FadeOutLength) - m_Time
                                           : m_Time - (double(m_StopTime) - m_FadeOutLength);
        const float overshoot = float(over);
        if (overshoot > 0.0f)
        {
            SetWeightTarget(true, 0.0f, m_FadeOutLength);
            // Set after SetWeightTarget, which clears it. While it is set, later updates do not
            // start the fade-out again.
            SetFlag(kAutoFadeOutBegun, true);
            stopped = StepFade(m_FadeOutLength == 0.0f, overshoot);
        }
    }
    if (IsFading())
        stopped = StepFade(false, deltaTime);
    return stopped;
}

void AnimationState::Stop()
{
    // Tested before kEnabled is cleared, so stopping a state that is already off does not mark it.
    // Nothing is deleted here.
    if (IsEnabled() && HasFlag(kDestroyWhenStopped))
        SetFlag(kMarkedForDestruction, true);
    SetFlag(kEnabled, false);
    m_Time = 0.0;
    m_WrappedTime = WrapTime(m_ClipStart, m_ClipStop, m_WrapMode, 0.0f);
    SetFlag(kFading, false);
    SetFlag(kStopWhenDone, false);
    m_Flags = uint16_t((m_Flags & ~kCursorMask) | kCursorSearchPending);
}

// Walks the cursor over the events from the current position up to and including limit, which is a
// clip position, as forward is a direction in the clip. Returns true if the caller may go on with
// its next stretch, false if a handler moved, reversed or paused the state or changed the clip.
// Origin, base and mirror turn an event's clip position back into unwrapped time.
bool AnimationState::FireEvents(Animation& owner, bool forward, float limit, float origin, float base, bool mirror)
{
    if (m_Clip == nullptr)
        return true;
    const float wrapped0 = m_WrappedTime;
    const float speed0 = m_UpdateSpeed;
    AnimationList<AnimationEvent>& events = m_Clip->m_Events;
    const int32_t count = int32_t(events.size());
    // The search takes the first event at or after the position, or the last at or before it when
    // going backwards. This and the early exit of the walk need the events sorted by ascending
    // time.
    if (GetCursorState() == kCursorSearchPending)
    {
        int32_t found = -1;
        if (forward)
        {
            for (int32_t i = 0; i < count && found < 0; ++i)
                if (events[size_t(i)].time >= wrapped0)
                    found = i;
        }
        else
        {
            for (int32_t i = count - 1; i >= 0 && found < 0; --i)
                if (events[size_t(i)].time <= wrapped0)
                    found = i;
        }
        m_Flags &= uint16_t(~kCursorMask);
        if (found >= 0)
            m_EventCursor = found;
        else
            m_Flags |= kCursorNoneAhead;
    }
    if (m_EventCursor < 0)
        return true;
    while (m_EventCursor < count)
    {
        const int32_t index = m_EventCursor;
        const float eventTime = events[size_t(index)].time;
        if ((forward && eventTime > limit) || (!forward && eventTime < limit))
            return true;
        FireAnimationEvent(events[size_t(index)], owner, this, nullptr, nullptr);
        // A handler that destroyed the clip or changed its events ends the walk.
        if (m_Clip == nullptr || int32_t(m_Clip->m_Events.size()) != count)
            return false;
        if (GetCursorState() == kCursorSearchPending)
        {
            // A moved position, or an unchanged direction, means the handler set its own time,
            // which is kept. Otherwise the time, already advanced for the whole step, is pulled
            // back to the event: with origin 0 and base 4, an event at 0.5 gives 4.5.
            if (SignOf(m_UpdateSpeed) == SignOf(speed0) || m_WrappedTime != wrapped0)
                return false;
            // Reversed in place: continue from the event, backwards.
            m_Time = double(mirror ? -(eventTime - origin) : eventTime - origin) + base;
            m_WrappedTime = eventTime;
            m_Flags &= uint16_t(~kCursorMask);
            if (m_UpdateSpeed == 0.0f)
            {
                // The cursor stays on the fired event; SetSpeed moves it on when playback resumes.
                m_EventCursor = index;
                m_Flags |= kCursorPaused;
            }
            else
                m_EventCursor = forward ? index - 1 : index + 1;
            return false;
        }
        m_EventCursor += forward ? 1 : -1;
        if (m_EventCursor < 0)
            return true;
    }
    return true;
}

bool AnimationState::UpdateTime(Animation& owner, double globalTime)
{
    // Subtracted in double and only then narrowed, so a large global time does not coarsen a small
    // step.
    const float delta = float(globalTime - m_LastGlobalTime);
    m_LastGlobalTime = globalTime;
    const float step = m_UpdateSpeed * delta;
    // At speed 0 time and events stand still, but the fade at the end still advances, since it
    // uses the unscaled delta.
    if (step != 0.0f)
    {
        const double time0 = m_Time;
        m_Time = m_Time + step;
        const float wrapped0 = m_WrappedTime;
        const float candidate = wrapped0 + step;
        const bool forward = m_UpdateSpeed >= 0.0f;
        const bool events = HasFlag(kHasEvents);
        const float s = m_ClipStart;
        const float e = m_ClipStop;
        const float length = e - s;
        const int32_t eventCount = m_Clip != nullptr ? int32_t(m_Clip->m_Events.size()) : 0;
        float wrapped = candidate;
        switch (m_WrapMode)
        {
        case kLegacyWrapOnce:
            if (events)
                FireEvents(owner, forward, candidate, s, s, false);
            break;
        case kLegacyWrapClampOnce:
        case kLegacyWrapClampForever:
            wrapped = m_Time < s ? s : (m_Time > e ? e : float(m_Time));
            // Origin and base are both the clip start, so an event's unwrapped time is its own
            // time.
            if (events)
                FireEvents(owner, forward, float(m_Time), s, s, false);
            break;
        case kLegacyWrapLoop:
            // Inside the clip the candidate is already the new position. Only a crossing is
            // recomputed, from the double time.
            if (candidate >= e || candidate < s)
            {
                // A clip of no length holds its start instead of dividing by zero.
                wrapped = length > 0.0f ? float(s + ((m_Time - s) - length * std::floor((m_Time - s) / length))) : s;
                if (events && candidate >= e)
                {
                    // Unwrapped time at which the loop being left began. For a clip from 0 to 2
                    // going from 3.9 to 4.2, the position is 0.2 and the base 4.2 - 0.2 - 2 = 2,
                    // so an event at 1.95 lies at 3.95.
                    const float base = float(m_Time - (wrapped - s) - length);
                    if (FireEvents(owner, forward, e, s, base, false))
                    {
                        m_EventCursor = 0;
                        m_Flags &= uint16_t(~kCursorMask);
                        FireEvents(owner, forward, wrapped, s, base + length, false);
                    }
                }
                else if (events)
                {
                    // Backwards, the base is the start of the loop being left: from 4.2 to 3.9 the
                    // position is 1.9 and the base 3.9 + 0.1 = 4. The second stretch lies one
                    // length earlier.
                    const float base = float(m_Time + (e - wrapped));
                    if (FireEvents(owner, forward, s, s, base, false))
                    {
                        m_EventCursor = eventCount - 1;
                        m_Flags &= uint16_t(~kCursorMask);
                        FireEvents(owner, forward, wrapped, s, base - length, false);
                    }
                }
            }
            else if (events)
                FireEvents(owner, forward, candidate, s, float(m_Time - (candidate - s)), false);
            break;
        case kLegacyWrapPingPong:
        {
            wrapped = WrapTime(s, e, kLegacyWrapPingPong, float(m_Time));
            if (!events)
                break;
            const int32_t cycle0 = PingPongCycle(time0);
            const int32_t cycle1 = PingPongCycle(m_Time);
            // Direction in the clip, not in time: forward play in an odd cycle moves down, and
            // backward play in an odd cycle moves up.
            const bool movingUp = forward ? (cycle1 & 1) == 0 : (cycle1 & 1) != 0;
            if (cycle0 == cycle1)
                FireEvents(owner, movingUp, wrapped, s, float(m_Time - (wrapped - s)), false);
            else if (movingUp)
            {
                // Turned at the clip start.
                const float base = forward ? float(m_Time - (wrapped - s)) : float(m_Time + (wrapped - s));
                if (FireEvents(owner, false, s, s, base, forward))
                {
                    // The stretch down to the start included an event exactly there, so the way up
                    // begins with the next one.
                    m_EventCursor = (eventCount > 0 && m_Clip->m_Events[0].time == s) ? 1 : 0;
                    m_Flags &= uint16_t(~kCursorMask);
                    FireEvents(owner, true, wrapped, e, base, !forward);
                }
            }
            else
            {
                // Turned at the clip stop.
                const float base = forward ? float(m_Time - (e - wrapped)) : float(m_Time + (e - wrapped));
                if (FireEvents(owner, true, e, e, base, !forward))
                {
                    // An event exactly at the stop has fired on the way up and is passed over. If
                    // it is the only event, the cursor becomes -1 and the second walk ends at
                    // once.
                    m_EventCursor = (eventCount > 0 && m_Clip->m_Events[size_t(eventCount - 1)].time == e)
                                        ? eventCount - 2
                                        : eventCount - 1;
                    m_Flags &= uint16_t(~kCursorMask);
                    FireEvents(owner, false, wrapped, s, base, forward);
                }
            }
            break;
        }
        default:
            ErrorString("Unknown wrapMode");
            break;
        }
        // An event handler that moved the state keeps its time.
        if (m_WrappedTime == wrapped0)
            m_WrappedTime = wrapped;
    }
    return UpdateFading(delta);
}

void AnimationState::AllocateCurves(size_t count)
{
    FreeCurves();
    // Allocates at least one slot, so a count of 0 still requests a real block. The slots are
    // nulled because malloc leaves them undefined.
    m_Curves = static_cast<void**>(ZENTU_MALLOC(kMemAnimation, (count > 0 ? count : 1) * sizeof(void*)));
    for (size_t i = 0; i < count; ++i)
        m_Curves[i] = nullptr;
    SetFlag(kOwnsCurves, true);
}

void AnimationState::FreeCurves()
{
    if (HasFlag(kOwnsCurves))
        ZENTU_FREE(kMemAnimation, m_Curves);
    m_Curves = nullptr;
    SetFlag(kOwnsCurves, false);
}

// FreeCurves clears kOwnsCurves, so the borrowed table is not freed by this state.
void AnimationState::ShareCurves(AnimationState& other)
{
    FreeCurves();
    m_Curves = other.m_Curves;
}

// An empty set lets every transform through. A listed transform matches whatever its recursive
// flag says, while an ancestor counts only if it was added as recursive.
bool AnimationState::ShouldMixTransform(Transform& transform) const
{
    if (m_MixingTransforms.empty())
        return true;
    const std::map<uint32_t, bool>::const_iterator own = m_MixingTransforms.find(uint32_t(transform.GetInstanceID()));
    if (own != m_MixingTransforms.end())
        return true;
    for (const Transform* ancestor = transform.GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent())
    {
        const std::map<uint32_t, bool>::const_iterator entry =
            m_MixingTransforms.find(uint32_t(ancestor->GetInstanceID()));
        if (entry != m_MixingTransforms.end() && entry->second)
            return true;
    }
    return false;
}

// Brings back the position that StepFade saved before Stop and parks the reset one in its place.
// RestoreAfterFinalSample has to follow, or the stopped state stays enabled with a temporary
// weight.
void AnimationState::PrepareFinalSample()
{
    m_SavedWeight = m_Weight;
    std::swap(m_WrappedTime, m_SavedWrappedTime);
    m_Weight = 1.001e-4f;
    SetFlag(kEnabled, true);
}

void AnimationState::RestoreAfterFinalSample()
{
    std::swap(m_WrappedTime, m_SavedWrappedTime);
    m_Weight = m_SavedWeight;
    SetFlag(kEnabled, false);
}

float AnimationState::GetNormalizedTime() const
{
    // A clip that stops at 0 has no length to measure by.
    return m_ClipStop == 0.0f ? 0.0f : float(m_Time / m_ClipStop);
}

// Refreshes the range copied into each linked state. With a null clip the states forget it, which
// is how a walk in FireEvents learns that a handler destroyed the clip.
void AnimationState::OnAnimationClipChanged(AnimationClip* clip, AnimationClipStateList& states)
{
    for (AnimationClipStateLink* link = states.First(); link != nullptr; link = states.Next(*link))
    {
        AnimationState& state = *link->state;
        if (clip != nullptr)
        {
            clip->GetRange(state.m_ClipStart, state.m_ClipStop);
            state.SetFlag(kHasEvents, !clip->m_Events.empty());
        }
        else
        {
            state.m_Clip = nullptr;
            state.SetFlag(kHasEvents, false);
        }
        state.m_ChangeFlags |= kRebuildBindings;
    }
    // Done after the loop, which needs the links to find the next state.
    if (clip == nullptr)
        states.UnlinkAll();
}
