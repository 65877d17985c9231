/*
 * Managed playables that store what the director passes them, and the tables that register them
 * with the runtime. A recording playable keeps counters and the last arguments in the object
 * itself, so a test reads them back from the instance. HookPlayable and WaitingPlayable act
 * through static state instead, which outlives a single test. The registration blocks at the end
 * bind the classes to their managed names and list the callbacks that can be looked up by name.
 */
#include "Tests/Runtime/Animation/Director/DirectorTestScripts.h"

#include <atomic>
#include <chrono>
#include <thread>

ZM_DEFINE_IMAGE(DirectorTestScriptsImage, "DirectorTestScripts");

namespace DirectorTest
{
namespace
{
// Atomic because Release may store it while a graph on another thread spins in PrepareFrame. It
// stays true after Release, so a later wait needs Reset first.
std::atomic<bool> s_WaitingReleased{false};
constexpr uint32_t kPublic = zm::FieldAttr::Public;
constexpr uint32_t kPrivate = zm::MethodAttr::Private;
} // namespace

void RecordingPlayable::PrepareFrame(FrameData frame)
{
    ++prepareCount;
    lastFrame = frame;
}

void RecordingPlayable::ProcessFrame(FrameData frame, System::Object* playerData)
{
    ++processCount;
    lastFrame = frame;
    lastPlayerData = playerData;
}

void RecordingPlayable::OnSetTime(float time)
{
    ++setTimeCount;
    lastTime = time;
}

void RecordingPlayable::OnSetPlayState(int32_t state)
{
    ++setPlayStateCount;
    lastPlayState = state;
}

void TimeOnlyPlayable::OnSetTime(float)
{
    ++setTimeCount;
}

// One hook for all instances. It starts null and keeps its value between tests until it is set
// again.
void (*HookPlayable::onPrepare)();

void HookPlayable::PrepareFrame(FrameData)
{
    if (onPrepare)
        onPrepare();
}

void WaitingPlayable::PrepareFrame(FrameData)
{
    // The deadline stops an unreleased graph from hanging the program: after 5 seconds the loop
    // ends and released becomes 0 instead of 1.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!s_WaitingReleased.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    released = s_WaitingReleased.load() ? 1 : 0;
}

void WaitingPlayable::Release()
{
    s_WaitingReleased.store(true);
}

void WaitingPlayable::Reset()
{
    s_WaitingReleased.store(false);
}

ZM_BEGIN_VALUE_TYPE(FrameData, DirectorTestScriptsImage, "ZentuEngine.Experimental.Director", "FrameData")
    ZM_FIELD(m_FrameID, kPublic)
    ZM_FIELD(m_Time, kPublic)
    ZM_FIELD(m_LastTime, kPublic)
    ZM_FIELD(m_TimeScale, kPublic)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Playable, DirectorTestScriptsImage, "ZentuEngine.Experimental.Director", "Playable")
    ZM_FIELD(m_Ptr, zm::FieldAttr::Private)
ZM_END_CLASS()

ZM_BEGIN_CLASS(RecordingPlayable, DirectorTestScriptsImage, "", "RecordingPlayable")
    ZM_METHOD(PrepareFrame, kPrivate)
    ZM_METHOD(ProcessFrame, kPrivate)
    ZM_METHOD(OnSetTime, kPrivate)
    ZM_METHOD(OnSetPlayState, kPrivate)
ZM_END_CLASS()

ZM_BEGIN_CLASS(DerivedRecordingPlayable, DirectorTestScriptsImage, "", "DerivedRecordingPlayable")
ZM_END_CLASS()

ZM_DEFINE_GENERIC(GenericPlayableDefinition, DirectorTestScriptsImage, "", "GenericPlayable`1", RecordingPlayable);

ZM_BEGIN_CLASS(SilentPlayable, DirectorTestScriptsImage, "", "SilentPlayable")
ZM_END_CLASS()

ZM_BEGIN_CLASS(TimeOnlyPlayable, DirectorTestScriptsImage, "", "TimeOnlyPlayable")
    ZM_METHOD(OnSetTime, kPrivate)
ZM_END_CLASS()

ZM_BEGIN_CLASS(HookPlayable, DirectorTestScriptsImage, "", "HookPlayable")
    ZM_METHOD(PrepareFrame, kPrivate)
ZM_END_CLASS()

ZM_BEGIN_CLASS(WaitingPlayable, DirectorTestScriptsImage, "", "WaitingPlayable")
    ZM_METHOD(PrepareFrame, kPrivate)
ZM_END_CLASS()
} // namespace DirectorTest
