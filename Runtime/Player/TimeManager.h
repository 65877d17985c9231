#pragma once
// TimeManager: the global manager of time (manager slot 7). It keeps the frame clock (advanced once per
// frame by the scaled real time, at most m_MaximumTimestep per frame), the fixed-step clock that the
// player loop's fixed-update loop catches up with the frame clock in whole steps, the active clock that
// everyone else reads as "time" (the fixed clock inside a fixed step, the frame clock otherwise), the
// unscaled real time, the frame counters and the time scale. The time scale acts only through the frame
// clock.
//
// Main thread only. Clocks are seconds in double precision; steps and the scale are single precision.
#include <cstdint>

#include "Runtime/Objects/GameManager.h"

class TimeManager : public GlobalGameManager
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(TimeManager, GlobalGameManager)

public:
    // One clock.
    struct TimeHolder
    {
        double curFrameTime;
        double lastFrameTime;
        float deltaTime;
        float invDeltaTime;
    };

    static constexpr float kDefaultFixedTimestep = 0.02f;
    static constexpr float kDefaultMaximumTimestep = 1.0f / 3.0f;
    static constexpr float kMinimumFixedTimestep = 0.0001f;
    static constexpr float kMaximumFixedTimestep = 10.0f;
    static constexpr float kMaximumTimeScale = 100.0f;

    TimeManager(MemoryLabel label, ObjectCreationMode mode);
    int GetClassIDVirtual() const override { return kClassTimeManager; }

    // The serialized defaults: fixed timestep 0.02, maximum timestep 1/3, time scale 1.
    void Reset() override;
    void Awake(AwakeMode mode) override;
    // Clamps the fixed timestep into 0.0001-10 and raises the maximum timestep to at least it.
    void CheckConsistency() override;

    // The per-frame advance, first thing in every player-loop frame.
    void Update();
    // One fixed step at a time: the player loop calls it until it answers false. A frame runs at most
    // as many steps as its largest advance can hold (GetMaximumFixedStepsPerFrame); the backlog beyond
    // that is dropped, so the catch-up always ends.
    bool StepFixedTime();
    int GetMaximumFixedStepsPerFrame() const;

    // The frame clock left the range where a fixed step still moves it (a platform clock that jumped to
    // infinity, or seconds so large that adding a step changes nothing). Update has logged the error
    // once and stopped advancing; the shell ends the run.
    bool HasClockOverflowed() const { return m_ClockOverflowed; }

    // Back to time 0: at construction and before the first scene. The first frame after it advances
    // nothing and runs exactly one fixed step at time 0; the second advances by 0.02 x the time scale.
    void ResetTime(bool playing);
    // After a pause the next frame advances by 0.02 x the time scale, whatever the pause lasted.
    void ResetFrameTimeAfterPause() { m_FixedDeltaNextFrame = true; }
    // A scene was activated in single mode: the time since level load restarts.
    void DidFinishLoadingLevel();

    // Clamped into 0.0001-10 silently (NaN gives the default 0.02).
    void SetFixedDeltaTime(float seconds);
    // Outside 0-100 (or NaN): the error "Time.timeScale is out of range. Needs to be between 0 and 100."
    // and the old value stays.
    void SetTimeScale(float scale);

    // What scripts read.
    double GetCurTime() const { return m_ActiveTime.curFrameTime; }
    double GetTimeSinceLevelLoad() const { return m_ActiveTime.curFrameTime + m_LevelLoadTimeOffset; }
    float GetDeltaTime() const { return m_ActiveTime.deltaTime; }
    float GetInvDeltaTime() const { return m_ActiveTime.invDeltaTime; }
    double GetFixedTime() const { return m_FixedTime.curFrameTime; }
    double GetFrameTime() const { return m_DynamicTime.curFrameTime; }
    float GetFixedDeltaTime() const { return m_FixedTime.deltaTime; }
    float GetMaximumDeltaTime() const { return m_MaximumTimestep; }
    float GetTimeScale() const { return m_TimeScale; }
    double GetRealtimeSinceStartup() const { return m_RealtimeSinceStartup; }
    double GetUnscaledDeltaTime() const { return m_UnscaledDeltaTime; }
    int32_t GetFrameCount() const { return m_FrameCount; }
    int32_t GetRenderedFrameCount() const { return m_RenderedFrameCount; }
    bool IsInsideFixedStep() const { return m_InsideFixedStep; }
    // Real seconds since the last reset, read now.
    double GetRealtime() const;

    const TimeHolder& GetDynamicTimeHolder() const { return m_DynamicTime; }
    const TimeHolder& GetFixedTimeHolder() const { return m_FixedTime; }

private:
    TimeHolder m_FixedTime;
    TimeHolder m_DynamicTime;
    TimeHolder m_ActiveTime;
    bool m_FirstFrameAfterReset;
    bool m_FixedDeltaNextFrame;
    bool m_FirstFixedStepPending;
    bool m_InsideFixedStep;
    bool m_ClockOverflowed;
    int32_t m_FixedStepsThisFrame;
    float m_FrameTimeScale; // the scale at the last Update
    int32_t m_FrameCount;
    int32_t m_RenderedFrameCount;
    double m_ZeroTime;
    double m_RealtimeStartTime;
    double m_LevelLoadTimeOffset;
    double m_RealtimeSinceStartup;
    double m_UnscaledDeltaTime;
    float m_TimeScale;
    float m_MaximumTimestep;
};

ZENTU_OBJECT_CLASS_TRAITS(TimeManager)

// 1 / x for x above 0.00001, else 1: the inverse of every time step.
float SafeInverseDeltaTime(float deltaTime);

// The manager in slot 7.
TimeManager& GetTimeManager();

// The platform's monotonic seconds since the program started.
double ElapsedSecondsSinceStart();
// Replaces the platform clock the time manager reads (tests drive time by hand); null restores it.
void SetTimeManagerClock(double (*clock)());

// Attaches the class to the class table and lends the delayed-call queue its clocks.
void AttachTimeManagerClass();
