/*
 * Counts what reaches native playables and runs the real player loop on a clock set by hand. SetUp
 * installs a time manager and a device that reports a valid state, RunFrame moves the clock and
 * then runs one loop, and TearDown takes it apart again, players first. The counting overrides
 * forward to the Playable versions, so counting does not replace the normal work.
 */
#include "Tests/Runtime/Animation/Director/DirectorTestSupport.h"

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"

namespace
{
// Has static storage, so the clock lambda reads the current value without a capture. SetUp puts it
// back to 10 for each test.
double s_Now = 0.0;

class ValidDevice : public GfxDevice
{
public:
    bool IsValidState() override { return true; }
};
} // namespace

void CountingPlayable::PrepareFrame(const DirectorTimeInfo& info)
{
    ++prepares;
    // Set but not cleared here, so one preparation on a worker is enough to leave it true.
    if (!CurrentThreadIsMainThread())
        preparedOffMainThread = true;
    if (onPrepare)
        onPrepare();
    Playable::PrepareFrame(info);
}

void CountingPlayable::ProcessFrame(const DirectorTimeInfo& info)
{
    ++processes;
    Playable::ProcessFrame(info);
}

void CountingPlayable::SetTime(double time)
{
    ++timesSet;
    Playable::SetTime(time);
}

void TestDirectorPlayer::OnGraphTopologyChanged(DirectorTimeInfo& info, Playable*, int)
{
    ++m_TopologyChanges;
    m_FlagsAtChange = info.flags;
}

void TestDirectorPlayer::CollectUpdateCallbacks(dynamic_array<DirectorStageCallbackRequest>& callbacks)
{
    DirectorPlayer::CollectUpdateCallbacks(callbacks);
    for (const DirectorStageCallbackRequest& request : m_ExtraCallbacks)
        callbacks.push_back(request);
}

CountingPlayable* NewCountingPlayable()
{
    return ZentuNew<CountingPlayable>(kMemDirector);
}

Playable* NewScriptedPlayable(zm::ClassRecord* managedClass)
{
    return ZentuNew<Playable>(kMemDirector, managedClass);
}

void DeletePlayable(Playable* playable)
{
    playable->ReleaseScriptingHandle();
    ZentuDelete(playable, kMemDirector);
}

void DirectorFrameTest::SetUp()
{
    s_Now = 10.0;
    SetTimeManagerClock([] { return s_Now; });
    m_Time = static_cast<TimeManager*>(ProduceObject(kClassTimeManager, 0, kMemBaseObject, kCreateObjectDefault));
    m_Time->Reset();
    m_Time->Awake(kAwakeDefault);
    SetManagerInSlot(kTimeManagerSlot, m_Time);
    m_Time->ResetTime(true);
    m_Device = ZentuNew<ValidDevice>(kMemGfxDevice);
    SetGfxDevice(m_Device);
}

void DirectorFrameTest::TearDown()
{
    // Deleting the players first lets the single RunStage(2) below free their play states together
    // with the queued playables.
    for (TestDirectorPlayer* player : m_Players)
        DeleteObject(player);
    m_Players.clear();
    // Stopped play states and queued playables are freed at the next stage (which also takes scripted
    // playables off the manager's list).
    for (Playable* playable : m_Playables)
        QueueDestroyPlayable(playable);
    m_Playables.clear();
    Manager().RunStage(2);
    SetGfxDevice(nullptr); // destroys the device
    // The slot is emptied before the object goes, so it does not hold a dangling pointer.
    SetManagerInSlot(kTimeManagerSlot, nullptr);
    DeleteObject(m_Time);
    SetTimeManagerClock(nullptr);
}

void DirectorFrameTest::RunFrame(double seconds, bool render)
{
    // The clock moves before the loop runs: the first default frame after SetUp reads 10.02.
    s_Now += seconds;
    PlayerLoop(true, render);
}

TestDirectorPlayer& DirectorFrameTest::NewPlayer()
{
    // Built by hand instead of through ProduceObject, so the instance ID has to be taken here as
    // well. The fixture keeps ownership.
    void* memory = AllocateWithLabel(sizeof(TestDirectorPlayer), 16, kMemBaseObject);
    auto* player = new (memory) TestDirectorPlayer(kMemBaseObject, kCreateObjectDefault);
    TakeNextRuntimeInstanceID(*player);
    m_Players.push_back(player);
    return *player;
}
