#include "Runtime/Player/TimeManager.h"

#include "Runtime/Core/Threads/CurrentThread.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/ManagerSlots.h"

namespace
{
double MonotonicSeconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

const double s_ProgramStart = MonotonicSeconds();
double (*s_Clock)() = nullptr;

double PlatformSeconds()
{
    return s_Clock != nullptr ? s_Clock() : ElapsedSecondsSinceStart();
}

// The fixed advance of a frame after a reset or a pause.
constexpr float kFixedFrameAdvance = 0.02f;
// Below this the frame clock still moves, so that two frames never share a time.
constexpr float kMinimumFrameAdvance = 0.00001f;
constexpr double kUnitScaleTolerance = 0.000001;

GameClockValues ReadTimeManagerClocks()
{
    GameManager* manager = GetManagerInSlotOrNull(kTimeManagerSlot);
    if (manager == nullptr)
        return {0.0, 0.0, 0.0, 0};
    TimeManager& time = *static_cast<TimeManager*>(manager);
    return {time.GetFixedTime(), time.GetFrameTime(), time.GetCurTime(), time.GetFrameCount()};
}
} // namespace

double ElapsedSecondsSinceStart()
{
    return MonotonicSeconds() - s_ProgramStart;
}

void SetTimeManagerClock(double (*clock)())
{
    s_Clock = clock;
}

float SafeInverseDeltaTime(float deltaTime)
{
    return deltaTime > kMinimumFrameAdvance ? 1.0f / deltaTime : 1.0f;
}

TimeManager::TimeManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_FixedTime(), m_DynamicTime(), m_ActiveTime(), m_FirstFrameAfterReset(false),
      m_FixedDeltaNextFrame(false), m_FirstFixedStepPending(false), m_InsideFixedStep(false),
      m_ClockOverflowed(false), m_FixedStepsThisFrame(0), m_FrameTimeScale(1.0f), m_FrameCount(0),
      m_RenderedFrameCount(0), m_ZeroTime(0.0), m_RealtimeStartTime(0.0), m_LevelLoadTimeOffset(0.0),
      m_RealtimeSinceStartup(0.0), m_UnscaledDeltaTime(0.0), m_TimeScale(1.0f), m_MaximumTimestep(kDefaultMaximumTimestep)
{
    m_FixedTime.deltaTime = kDefaultFixedTimestep;
    ResetTime(ApplicationIsPlaying());
}

void TimeManager::Reset()
{
    GlobalGameManager::Reset();
    m_FixedTime.deltaTime = kDefaultFixedTimestep;
    m_MaximumTimestep = kDefaultMaximumTimestep;
    m_TimeScale = 1.0f;
}

void TimeManager::Awake(AwakeMode mode)
{
    GlobalGameManager::Awake(mode);
    m_FixedTime.invDeltaTime = SafeInverseDeltaTime(m_FixedTime.deltaTime);
}

void TimeManager::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    // A NaN from a file passes through a clamp and would never let the fixed loop end.
    if (std::isnan(m_FixedTime.deltaTime))
        m_FixedTime.deltaTime = kDefaultFixedTimestep;
    m_FixedTime.deltaTime = std::clamp(m_FixedTime.deltaTime, kMinimumFixedTimestep, kMaximumFixedTimestep);
    // The same for the other two stored values: a NaN maximum would clamp nothing, and a scale
    // outside 0-100 is what SetTimeScale refuses.
    if (!std::isfinite(m_MaximumTimestep))
        m_MaximumTimestep = kDefaultMaximumTimestep;
    m_MaximumTimestep = std::max(m_MaximumTimestep, m_FixedTime.deltaTime);
    m_TimeScale = std::isnan(m_TimeScale) ? 1.0f : std::clamp(m_TimeScale, 0.0f, kMaximumTimeScale);
}

void TimeManager::ResetTime(bool playing)
{
    m_FixedTime.curFrameTime = 0.0;
    m_FixedTime.lastFrameTime = 0.0;
    m_DynamicTime.curFrameTime = 0.0;
    m_DynamicTime.lastFrameTime = 0.0;
    m_DynamicTime.deltaTime = playing ? kFixedFrameAdvance : 0.0f;
    m_DynamicTime.invDeltaTime = playing ? 50.0f : 0.0f;
    m_FixedTime.invDeltaTime = 1.0f / m_FixedTime.deltaTime;
    m_ActiveTime = m_DynamicTime;
    m_FirstFrameAfterReset = true;
    m_FixedDeltaNextFrame = true;
    m_FirstFixedStepPending = true;
    m_FrameCount = 0;
    m_RenderedFrameCount = 0;
    m_ZeroTime = PlatformSeconds();
    m_RealtimeStartTime = m_ZeroTime;
    m_LevelLoadTimeOffset = 0.0;
    m_RealtimeSinceStartup = 0.0;
    m_UnscaledDeltaTime = 0.0;
}

void TimeManager::DidFinishLoadingLevel()
{
    m_LevelLoadTimeOffset = -m_DynamicTime.curFrameTime;
    m_FirstFrameAfterReset = true;
    m_FixedDeltaNextFrame = true;
}

void TimeManager::Update()
{
    ZENTU_ASSERT_MAIN_THREAD();
    ++m_FrameCount;
    ++m_RenderedFrameCount;

    double now = PlatformSeconds();
    double sinceStart = now - m_RealtimeStartTime;
    m_UnscaledDeltaTime = sinceStart - m_RealtimeSinceStartup;
    m_RealtimeSinceStartup = sinceStart;

    m_FixedStepsThisFrame = 0;
    m_FrameTimeScale = m_TimeScale;
    if (m_ClockOverflowed)
        return;
    if (m_FirstFrameAfterReset)
    {
        m_FirstFrameAfterReset = false;
        return;
    }

    double cur = m_DynamicTime.curFrameTime;
    double next;
    if (m_FixedDeltaNextFrame)
    {
        next = cur + double(kFixedFrameAdvance * m_TimeScale);
    }
    else
    {
        double elapsed = now - m_ZeroTime;
        double advance = elapsed - cur;
        if (advance > double(m_MaximumTimestep))
            next = cur + double(m_MaximumTimestep * m_TimeScale);
        else if (advance < double(kMinimumFrameAdvance))
            next = cur + double(m_TimeScale * kMinimumFrameAdvance);
        else if (std::abs(double(m_TimeScale) - 1.0) <= kUnitScaleTolerance)
            next = elapsed;
        else
            next = cur + double(m_TimeScale * float(advance));
    }

    // Past this point the fixed loop could never catch up (a step no longer changes the clock) or
    // would compare against NaN: the clock stops where it was and the run ends with this error.
    if (!std::isfinite(next) || !std::isfinite(now) || next + double(m_FixedTime.deltaTime) == next)
    {
        m_ClockOverflowed = true;
        ErrorString(FormatString("The game clock overflowed at frame %d: the frame time %g s can no longer advance "
                                 "by the fixed timestep of %g s. Quitting.",
                                 int(m_FrameCount), next, double(m_FixedTime.deltaTime))
                        .c_str());
        return;
    }
    m_DynamicTime.lastFrameTime = cur;
    m_DynamicTime.curFrameTime = next;
    m_DynamicTime.deltaTime = float(next - cur);
    m_DynamicTime.invDeltaTime = SafeInverseDeltaTime(m_DynamicTime.deltaTime);
    m_ActiveTime = m_DynamicTime;
    // The next advance measures only the real time since this update: time lost to the clamp is dropped.
    m_ZeroTime = now - next;
    m_FixedDeltaNextFrame = false;
}

int TimeManager::GetMaximumFixedStepsPerFrame() const
{
    // A frame advances by at most the larger of the maximum timestep and the fixed advance after a
    // reset, times the scale; the fixed clock starts it less than one step behind. One step of slack
    // keeps rounding from cutting a legitimate catch-up short.
    // The scale of the frame's advance counts, also when a script changed it since.
    const double scale = double(std::max(m_TimeScale, m_FrameTimeScale));
    const double advance = double(std::max(m_MaximumTimestep, kFixedFrameAdvance)) * scale;
    const double steps = std::ceil(advance / double(m_FixedTime.deltaTime)) + 2.0;
    return steps < double(INT32_MAX) ? int(steps) : INT32_MAX;
}

bool TimeManager::StepFixedTime()
{
    double next = m_FixedTime.curFrameTime + double(m_FixedTime.deltaTime);
    bool caughtUp = next > m_DynamicTime.curFrameTime && !m_FirstFixedStepPending;
    if (!caughtUp && m_FixedStepsThisFrame >= GetMaximumFixedStepsPerFrame())
    {
        // Only a clock that jumped (or was set) beyond what one frame may advance gets here: the
        // backlog is dropped, as the frame clock drops time beyond the maximum timestep.
        m_FixedTime.curFrameTime = m_DynamicTime.curFrameTime;
        caughtUp = true;
    }
    if (caughtUp)
    {
        m_ActiveTime = m_DynamicTime;
        m_InsideFixedStep = false;
        return false;
    }
    m_FixedTime.lastFrameTime = m_FixedTime.curFrameTime;
    if (!m_FirstFixedStepPending)
        m_FixedTime.curFrameTime = next;
    m_ActiveTime = m_FixedTime;
    m_InsideFixedStep = true;
    m_FirstFixedStepPending = false;
    ++m_FixedStepsThisFrame;
    return true;
}

void TimeManager::SetFixedDeltaTime(float seconds)
{
    // A NaN step would never let the fixed clock catch up: the fixed loop would not end.
    if (std::isnan(seconds))
        seconds = kDefaultFixedTimestep;
    seconds = std::clamp(seconds, kMinimumFixedTimestep, kMaximumFixedTimestep);
    m_FixedTime.deltaTime = seconds;
    m_FixedTime.invDeltaTime = 1.0f / seconds;
    m_MaximumTimestep = std::max(m_MaximumTimestep, seconds);
}

void TimeManager::SetTimeScale(float scale)
{
    if (scale >= 0.0f && scale <= kMaximumTimeScale)
    {
        m_TimeScale = scale;
        return;
    }
    ErrorString("Time.timeScale is out of range. Needs to be between 0 and 100.");
}

double TimeManager::GetRealtime() const
{
    return PlatformSeconds() - m_RealtimeStartTime;
}

template <class TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FixedTime.deltaTime, "Fixed Timestep");
    transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep");
    transfer.Transfer(m_TimeScale, "m_TimeScale");
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(TimeManager)

TimeManager& GetTimeManager()
{
    return *static_cast<TimeManager*>(GetManagerInSlot(kTimeManagerSlot));
}

void AttachTimeManagerClass()
{
    AttachClassImplementation(kClassTimeManager,
                              {&ProduceClassInstance<TimeManager>, int(sizeof(TimeManager)), nullptr, nullptr, nullptr});
    SetGameClockReader(&ReadTimeManagerClocks);
}
