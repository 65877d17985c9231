#pragma once
// AnimationState: the play state of one clip inside one legacy Animation component: time and wrapped
// time, speed, wrap mode, weight and fade, enabled flag, layer, blend mode, the cursor into the clip's
// events, and the table of clip curves that drive the component's bound properties. The component owns
// its states (one per clip plus queued clones), advances every enabled state once per update
// (UpdateTime) and samples them at their wrapped times. Scripts reach a state through its managed peer,
// whose handle is the record's first word.
//
// Main thread only. Time arithmetic follows the stored precisions: the time is a double, the wrapped
// time and everything about the clip range are floats.
#include <cstdint>
#include <map>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Memory/EngineString.h"

class Animation;
class Transform;

// WrapMode values.
enum AnimationWrapMode : uint32_t
{
    kLegacyWrapOnce = 0,
    kLegacyWrapClampOnce = 1,
    kLegacyWrapLoop = 2,
    kLegacyWrapPingPong = 4,
    kLegacyWrapClampForever = 8,
};

// The wrapped form of t in [start, stop) for the wrap mode, in single precision; t itself inside the
// range and for unknown modes.
float WrapTime(float start, float stop, uint32_t wrapMode, float t);

class AnimationState
{
public:
    // Leaves the clip's state list and forgets the clip. Main thread: a component being deleted calls it
    // in its cleanup, because its destructor (and so this state's) may run on the deletion thread while
    // the main thread changes the clip's list.
    void DetachFromClip();
    enum Flags : uint16_t
    {
        kFading = 0x0001,
        kEnabled = 0x0002,
        kStopWhenDone = 0x0004,
        kDestroyWhenStopped = 0x0008,
        kOwnsCurves = 0x0010,
        kAutoFadeOutBegun = 0x0020,
        kMarkedForDestruction = 0x0040,
        kHasEvents = 0x0080,
        kCursorMask = 0x0600,
        kCursorSearchPending = 0x0200,
        kCursorNoneAhead = 0x0400,
        kCursorPaused = 0x0600,
    };
    enum ChangeFlags : uint32_t
    {
        kRebuildBindings = 1,
        kStateListChanged = 2,
    };

    AnimationState();
    // Destruction as the component does it: clip released, mixing set and name cleared, an owned curve
    // table freed, the clip's state list left and the managed peer detached.
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const char* name, AnimationClip* clip, uint32_t wrapMode, double globalTime);

    void SetTime(float t);
    void SetSpeed(float speed);
    void SetWrapMode(uint32_t wrapMode);
    // Enabling a state that was off records the global time, so its first update advances from now.
    void SetEnabled(bool enabled);
    void SetWeightTarget(bool stopWhenDone, float targetWeight, float fadeLength);
    void SetWeightImmediate(bool stopWhenDone, float weight);
    void SetFadeOutLength(float length) { m_FadeOutLength = length; }
    void Stop();
    // Advances to the global time, firing events; true when the state stopped during this call.
    bool UpdateTime(Animation& owner, double globalTime);

    // The curve table: one entry per bound curve of the owner, the clip's AnimationCurveTpl of the type
    // the binding takes (quaternion for rotations, vector for positions and scales, float otherwise).
    void AllocateCurves(size_t count);
    void FreeCurves();
    void ShareCurves(AnimationState& other);
    void** GetCurves() const { return m_Curves; }
    void SetCurve(size_t index, void* curve) { m_Curves[index] = curve; }

    bool ShouldMixTransform(Transform& transform) const;
    void AddMixingTransform(int transformInstanceID, bool recursive)
    {
        m_MixingTransforms[uint32_t(transformInstanceID)] = recursive;
    }

    void PrepareFinalSample();
    void RestoreAfterFinalSample();

    // The clip callback installed at the Animation class's initialisation.
    static void OnAnimationClipChanged(AnimationClip* clip, AnimationClipStateList& states);

    // --- Queries ---
    bool IsEnabled() const { return (m_Flags & kEnabled) != 0; }
    bool IsFading() const { return (m_Flags & kFading) != 0; }
    bool HasFlag(uint16_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(uint16_t flag, bool on) { m_Flags = on ? uint16_t(m_Flags | flag) : uint16_t(m_Flags & ~flag); }
    uint16_t GetCursorState() const { return m_Flags & kCursorMask; }
    int32_t GetEventCursor() const { return m_EventCursor; }
    float GetWeight() const { return m_Weight; }
    void SetWeight(float weight) { m_Weight = weight; }
    float GetTargetWeight() const { return m_TargetWeight; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    double GetTime() const { return m_Time; }
    float GetWrappedTime() const { return m_WrappedTime; }
    double GetLastGlobalTime() const { return m_LastGlobalTime; }
    float GetSpeed() const { return m_Speed; }
    float GetUpdateSpeed() const { return m_UpdateSpeed; }
    void SetUpdateSpeed(float speed) { m_UpdateSpeed = speed; }
    float GetStopTime() const { return m_StopTime; }
    uint32_t GetWrapMode() const { return m_WrapMode; }
    int32_t GetLayer() const { return m_Layer; }
    void SetLayer(int32_t layer);
    uint32_t GetBlendMode() const { return m_BlendMode; }
    void SetBlendMode(uint32_t mode) { m_BlendMode = mode; }
    float GetClipStart() const { return m_ClipStart; }
    float GetLength() const { return m_ClipStop; }
    // Time over clip stop, unwrapped; 0 for a clip that stops at 0.
    float GetNormalizedTime() const;
    AnimationClip* GetClip() const { return m_Clip; }
    const EngineString& GetName() const { return m_Name; }
    uint32_t GetChangeFlags() const { return m_ChangeFlags; }
    void ClearChangeFlags() { m_ChangeFlags = 0; }
    // The holder GetOrCreateManagedPeer takes: the record itself, whose first word is the peer's handle.
    void* GetScriptingHolder() { return this; }

    // Clone set-up for queued plays.
    void InitAsClone(AnimationState& source, double globalTime);

private:
    bool StepFade(bool finishNow, float deltaTime);
    bool UpdateFading(float deltaTime);
    bool FireEvents(Animation& owner, bool forward, float limit, float origin, float base, bool mirror);
    void RecomputeStopTime();
    void ReleaseScriptingObject();
    int32_t PingPongCycle(double t) const;

    uintptr_t m_ScriptingHandle = 0;
    void** m_Curves = nullptr;
    float m_Weight = 0.0f;
    float m_WrappedTime = 0.0f;
    double m_Time = 0.0;
    double m_LastGlobalTime = 0.0;
    int32_t m_Layer = 0;
    float m_Speed = 1.0f;
    float m_UpdateSpeed = 1.0f;
    float m_StopTime = 0.0f;
    float m_FadeOutLength = 0.0f;
    float m_TargetWeight = 0.0f;
    uint16_t m_Flags = 0;
    int32_t m_EventCursor = -1;
    uint32_t m_ChangeFlags = 0;
    uint32_t m_WrapMode = 0;
    uint32_t m_BlendMode = 0;
    float m_FadeSpeed = 0.0f;
    float m_SavedWrappedTime = 0.0f;
    float m_SavedWeight = 0.0f;
    float m_ClipStart = 0.0f;
    float m_ClipStop = 0.0f;
    AnimationClip* m_Clip = nullptr;
    AnimationClipStateLink m_ClipLink;
    EngineString m_Name;
    std::map<uint32_t, bool> m_MixingTransforms;
};
