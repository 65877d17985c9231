/*
 * Runs whole director frames and compares what the playables and the manager counted. A test makes
 * native counting playables or scripted ones, binds a graph to a TestDirectorPlayer with Play,
 * drives the player loop with RunFrame, then checks prepare and process counts, play state time
 * and the manager's list sizes. Play already prepares the graph once inside Bind, so tests take
 * their baseline after it. Callbacks that capture nothing reach the objects of the running test
 * through file-level statics, which must be set before the frame that fires them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/Runtime/Animation/Director/DirectorTestScripts.h"
#include "Tests/Runtime/Objects/BehaviourTestSupport.h"
#include "Tests/Runtime/Animation/Director/DirectorTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
using DirectorTest::RecordingPlayable;

// The cast is unchecked: pass only playables created from RecordingPlayable or a class derived
// from it, and only while their managed object is still attached.
RecordingPlayable& ManagedOf(Playable& playable)
{
    return *static_cast<RecordingPlayable*>(playable.GetManagedObject());
}

// What the test stage callbacks saw, per stage, in the frame just run.
int s_PreparesAtStage[DirectorManager::kStageCount];
// NoteStage dereferences this without a null check, so it must point at a live playable whenever a
// frame runs with those callbacks registered.
CountingPlayable* s_Watched = nullptr;

// The stage is a template argument, so each instance is a separate plain function that knows its
// own slot without reading the callback record.
template <int Stage>
void NoteStage(const DirectorCallbackRecord*, size_t)
{
    s_PreparesAtStage[Stage] = s_Watched->prepares;
}

// Test fixture that adds creation helpers to DirectorFrameTest. The tests use it through the alias
// below, and gtest takes the suite name from that alias.
class DirectorTest_ : public DirectorFrameTest
{
protected:
    // m_Playables holds pointers, so the returned reference stays valid when later calls grow the
    // vector. The downcast holds because the element was just made by NewCountingPlayable.
    CountingPlayable& NewNative()
    {
        m_Playables.push_back(NewCountingPlayable());
        return static_cast<CountingPlayable&>(*m_Playables.back());
    }
    // Same bookkeeping as NewNative, but the class decides which callbacks the playable has and
    // therefore whether its graph may run on a worker.
    Playable& NewScripted(zm::ClassRecord* klass)
    {
        m_Playables.push_back(NewScriptedPlayable(klass));
        return *m_Playables.back();
    }
};
using DirectorPlayStateTest = DirectorTest_;

// ---- Time ------------------------------------------------------------------------------------------

struct TimeModeCase
{
    int32_t mode;
    // Selects the delta the expected time is summed from; it has no effect when registered is
    // false.
    bool scaled;
    // Whether starting the play state puts it in the manager's per-frame list. Unregistered ones
    // are expected to gain no time from frames.
    bool registered;
};

TEST_F(DirectorPlayStateTest, TimeModesAdvanceByScaledUnscaledOrNoTime)
{
    // Modes 0 and 1 are both expected to follow scaled time, mode 2 unscaled time, and mode 3 gets
    // no time from the manager.
    for (const TimeModeCase& c : {TimeModeCase{0, true, true}, TimeModeCase{1, true, true},
                                  TimeModeCase{2, false, true}, TimeModeCase{3, false, false}})
    {
        SCOPED_TRACE(c.mode);
        // A scale other than 1 keeps the scaled and unscaled deltas apart, so a mode that reads
        // the wrong one fails the time comparison.
        m_Time->SetTimeScale(0.5f);
        CountingPlayable& root = NewNative();
        TestDirectorPlayer& player = NewPlayer();
        player.m_TimeMode = c.mode;
        player.Play(&root, nullptr);
        DirectorPlayState* playState = player.GetPlayState();
        ASSERT_NE(nullptr, playState);
        EXPECT_TRUE(playState->IsStarted());
        EXPECT_EQ(c.registered ? 1u : 0u, Manager().GetPerFramePlayStateCount());
        // Bind has already prepared the graph, so the per-frame counts are measured from here
        // instead of from zero.
        const int preparesAfterBind = root.prepares;

        double expected = 0.0;
        for (int frame = 0; frame < 4; ++frame)
        {
            // The expected time is added up from the time manager's own deltas after each frame,
            // not from 0.05. The unscaled delta is narrowed to float before it is added, so that
            // the sum can match the player's time to within double rounding.
            RunFrame(0.05);
            if (c.registered)
                expected += c.scaled ? double(m_Time->GetDeltaTime()) : double(float(m_Time->GetUnscaledDeltaTime()));
        }
        EXPECT_DOUBLE_EQ(expected, player.GetTime());
        EXPECT_EQ(c.registered ? 4u : 0u, playState->GetTimeInfo().frameCounter);
        if (c.registered)
        {
            // Without this, a clock that never moved would satisfy the equality above with zero on
            // both sides.
            EXPECT_GT(expected, 0.0);
            EXPECT_EQ(0.5f, playState->GetTimeInfo().timeScale);
            EXPECT_EQ(preparesAfterBind + 4, root.prepares);
            EXPECT_EQ(4, root.processes);
        }
        else
        {
            // Manual: never prepared or processed by the stages; its owner advances it.
            EXPECT_EQ(preparesAfterBind, root.prepares);
            EXPECT_EQ(0, root.processes);
            // 0.25 is exact in both float and double, so the time can be compared without a
            // rounding allowance.
            playState->AdvanceTime(0.25f);
            EXPECT_DOUBLE_EQ(0.25, player.GetTime());
        }
        // The frame after Stop lets the manager drop the play state. The next case expects exactly
        // one registered state, so nothing may be left over from this one.
        player.Stop();
        RunFrame();
        EXPECT_EQ(0u, Manager().GetPerFramePlayStateCount());
        EXPECT_EQ(0.0, player.GetTime());
    }
}

TEST_F(DirectorPlayStateTest, StageZeroAdvancesInFixedStepsAndPreparesInEachStep)
{
    CountingPlayable& root = NewNative();
    TestDirectorPlayer& player = NewPlayer();
    // A stage 0 player belongs to the fixed list and must not also appear in the per-frame list,
    // or it would be advanced twice.
    player.m_Stage = 0;
    player.Play(&root, nullptr);
    EXPECT_EQ(1u, Manager().GetFixedPlayStateCount());
    EXPECT_EQ(0u, Manager().GetPerFramePlayStateCount());
    const int preparesAfterBind = root.prepares;

    RunFrame(0.02); // the first frame after a reset: one fixed step
    RunFrame(0.02);
    RunFrame(0.1); // five steps are due
    const uint32_t steps = player.GetPlayState()->GetTimeInfo().frameCounter;
    // One step from the first frame plus five from the 0.1 frame give the minimum of 6. The exact
    // number is read from frameCounter, so the checks below hold whether or not the middle frame
    // added a step.
    EXPECT_GE(steps, 6u);
    // Many small float steps are summed here, so a tolerance replaces exact equality.
    EXPECT_NEAR(double(steps) * m_Time->GetFixedDeltaTime(), player.GetTime(), 1e-9);
    EXPECT_EQ(preparesAfterBind + int(steps), root.prepares);
}

TEST_F(DirectorPlayStateTest, EachStageFromTwoToSixPreparesItsGraphsAtThatPoint)
{
    for (int stage = 2; stage < DirectorManager::kStageCount; ++stage)
    {
        SCOPED_TRACE(stage);
        CountingPlayable& root = NewNative();
        // Must be set before the frame runs, because the callbacks registered below read through
        // it.
        s_Watched = &root;
        TestDirectorPlayer& player = NewPlayer();
        player.m_Stage = stage;
        // One observer per stage from 2 to 6, whatever stage the player itself uses, gives a
        // reading of the prepare count at every point of the frame.
        player.m_ExtraCallbacks = {{&NoteStage<2>, 2}, {&NoteStage<3>, 3}, {&NoteStage<4>, 4}, {&NoteStage<5>, 5},
                                   {&NoteStage<6>, 6}};
        player.Play(&root, nullptr);
        const int before = root.prepares;
        RunFrame();
        // For stage 4, slots 2 and 3 must hold the old count and slots 4, 5 and 6 the old count
        // plus one. The player's own stage already shows the increase, so a stage's callbacks run
        // after its preparations.
        for (int seen = 2; seen < DirectorManager::kStageCount; ++seen)
            EXPECT_EQ(seen < stage ? before : before + 1, s_PreparesAtStage[seen]) << "seen at stage " << seen;
        player.Stop();
    }
    s_Watched = nullptr;
}

TEST_F(DirectorPlayStateTest, StageSixRunsOnlyOnRenderedFrames)
{
    CountingPlayable& root = NewNative();
    TestDirectorPlayer& player = NewPlayer();
    player.m_Stage = 6;
    player.Play(&root, nullptr);
    const int before = root.prepares;
    // The second argument tells whether the frame is rendered; stage 6 is skipped when it is
    // false.
    RunFrame(0.02, false);
    EXPECT_EQ(before, root.prepares);
    RunFrame(0.02, true);
    EXPECT_EQ(before + 1, root.prepares);
}

// ---- Threads ---------------------------------------------------------------------------------------

TEST_F(DirectorPlayStateTest, AJobSafeGraphIsPreparedOnAWorkerAndAScriptedOneOnTheMainThread)
{
    // The scripted graph's preparation holds the main thread until the native graph's preparation
    // has run: that can only happen on a worker.
    DirectorTest::WaitingPlayable::Release(); // for the preparation inside Bind
    CountingPlayable& native = NewNative();
    Playable& scripted = NewScripted(DirectorTest::WaitingPlayable::StaticClass());
    TestDirectorPlayer& nativePlayer = NewPlayer();
    TestDirectorPlayer& scriptedPlayer = NewPlayer();
    nativePlayer.Play(&native, nullptr);
    scriptedPlayer.Play(&scripted, nullptr);
    EXPECT_EQ(1, nativePlayer.GetPlayState()->GetTimeInfo().graphJobSafe);
    EXPECT_EQ(0, scriptedPlayer.GetPlayState()->GetTimeInfo().graphJobSafe);
    // The flag of GetStageEntryCount picks the list: true for entries prepared by jobs, false for
    // those prepared on the main thread. Each graph must be in exactly one of them.
    EXPECT_EQ(1u, Manager().GetStageEntryCount(2, true));
    EXPECT_EQ(1u, Manager().GetStageEntryCount(2, false));

    // Closes the gate again. It has to come after both Play calls, since preparing the scripted
    // graph inside Bind would otherwise wait for a release that nobody gives.
    DirectorTest::WaitingPlayable::Reset();
    native.onPrepare = [] { DirectorTest::WaitingPlayable::Release(); };
    RunFrame();
    EXPECT_TRUE(native.preparedOffMainThread);
    EXPECT_EQ(1, static_cast<DirectorTest::WaitingPlayable*>(scripted.GetManagedObject())->released);
    native.onPrepare = nullptr;
}

TEST_F(DirectorPlayStateTest, AScriptedPlayableJoiningAJobSafeGraphIsPreparedOnTheMainThread)
{
    CountingPlayable& root = NewNative();
    Playable& scripted = NewScripted(RecordingPlayable::StaticClass());
    TestDirectorPlayer& player = NewPlayer();
    player.Play(&root, nullptr);
    ASSERT_EQ(1u, Manager().GetStageEntryCount(2, true));
    // The entry was filed as job-safe when the graph was bound; this connection makes that
    // outdated without telling the manager to start the graph again.
    Playable::Connect(&scripted, &root, 0, -1);

    RunFrame();
    // The change is caught in the very next frame: the scripted playable is prepared once, neither
    // skipped nor run twice, and the entry moves from the job list to the main-thread list.
    EXPECT_EQ(1, ManagedOf(scripted).prepareCount);
    EXPECT_EQ(0u, Manager().GetStageEntryCount(2, true));
    EXPECT_EQ(1u, Manager().GetStageEntryCount(2, false));
    RunFrame();
    EXPECT_EQ(2, ManagedOf(scripted).prepareCount);
}

// A script that starts and stops graphs while its stage prepares changes no list that the stage's jobs
// or its own loop are reading; the changes take effect once the preparation is over.
TestDirectorPlayer* s_Started = nullptr;
// The root that the hook binds to s_Started. It is created before the frame, so the hook itself
// only starts the graph.
Playable* s_StartedRoot = nullptr;
TestDirectorPlayer* s_Stopped = nullptr;

TEST_F(DirectorPlayStateTest, ScriptsStartAndStopGraphsDuringPreparationSafely)
{
    // Enough job-safe entries that one more would move the array the jobs are reading.
    std::vector<CountingPlayable*> roots;
    // All 16 graphs are native, so they land in the job-safe list and run on workers while the
    // hook changes the registrations.
    for (int i = 0; i < 16; ++i)
    {
        roots.push_back(&NewNative());
        // Play comes before onPrepare is set, so the preparation inside Bind does not sleep.
        NewPlayer().Play(roots.back(), nullptr);
        // Slow enough that the workers are still reading the entries while the script runs.
        roots.back()->onPrepare = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    }
    Playable& hook = NewScripted(DirectorTest::HookPlayable::StaticClass());
    TestDirectorPlayer& hookPlayer = NewPlayer();
    hookPlayer.Play(&hook, nullptr);
    TestDirectorPlayer& later = NewPlayer();
    s_Started = &later;
    s_StartedRoot = &NewNative();
    // The graph after the hook's in the main-thread list loses its player during the hook.
    TestDirectorPlayer& doomed = NewPlayer();
    doomed.Play(&NewScripted(RecordingPlayable::StaticClass()), nullptr);
    // NewPlayer put doomed last, so this takes it out of the fixture's list. The hook's
    // DeleteObject is then the only deletion; the reference stays usable because the list holds
    // pointers.
    m_Players.pop_back();
    s_Stopped = &doomed;
    const size_t jobSafeBefore = Manager().GetStageEntryCount(2, true);

    // Installed after hookPlayer.Play so that the preparation inside Bind does not fire it. It
    // clears itself because a second run would delete s_Stopped again.
    DirectorTest::HookPlayable::onPrepare = [] {
        s_Started->Play(s_StartedRoot, nullptr);
        DeleteObject(s_Stopped);
        DirectorTest::HookPlayable::onPrepare = nullptr;
    };
    RunFrame();
    EXPECT_EQ(nullptr, DirectorTest::HookPlayable::onPrepare);
    EXPECT_EQ(jobSafeBefore + 1, Manager().GetStageEntryCount(2, true));
    EXPECT_EQ(1u, Manager().GetStageEntryCount(2, false)); // the hook's own graph
    // 16 native graphs, the hook's and the one it started make 18; the deleted player's graph is
    // gone.
    EXPECT_EQ(18u, Manager().GetPerFramePlayStateCount());
    // Exactly one process each shows that changing the registrations mid-stage neither lost nor
    // repeated an entry.
    for (CountingPlayable* root : roots)
        EXPECT_EQ(1, root->processes);
    // Whether the started graph was already prepared by a stage in its first frame is left open;
    // from the second frame on it must be prepared once per frame.
    const int startedPrepares = static_cast<CountingPlayable*>(s_StartedRoot)->prepares;
    RunFrame();
    EXPECT_EQ(startedPrepares + 1, static_cast<CountingPlayable*>(s_StartedRoot)->prepares);
}

// ---- Topology --------------------------------------------------------------------------------------

TEST_F(DirectorPlayStateTest, ANewInputSetsTheTopologyFlagAndNotifiesOnceUntilTheNextAdvance)
{
    CountingPlayable& root = NewNative();
    CountingPlayable& first = NewNative();
    CountingPlayable& second = NewNative();
    Playable::Connect(&first, &root, 0, -1);
    TestDirectorPlayer& player = NewPlayer();
    player.Play(&root, nullptr);
    RunFrame();
    // An input connected before Play is part of the graph as bound, so it does not count as a
    // change.
    EXPECT_EQ(0, player.m_TopologyChanges);

    Playable::Connect(&second, &root, 0, -1);
    DirectorPlayState& playState = *player.GetPlayState();
    // Running the stage by itself shows the flag while it is still set; the full frame below
    // clears it.
    Manager().RunStage(2);
    EXPECT_EQ(1, player.m_TopologyChanges);
    EXPECT_EQ(DirectorTimeInfo::kTopologyChanged, player.m_FlagsAtChange);
    EXPECT_EQ(DirectorTimeInfo::kTopologyChanged, playState.GetTimeInfo().flags);
    RunFrame();
    EXPECT_EQ(1, player.m_TopologyChanges);
    EXPECT_EQ(0u, playState.GetTimeInfo().flags);
}

TEST_F(DirectorPlayStateTest, AWeightZeroPlayingInputIsWalkedButNeitherPreparedNorProcessed)
{
    CountingPlayable& root = NewNative();
    CountingPlayable& silentPlaying = NewNative();
    CountingPlayable& silentPaused = NewNative();
    // Passing -1 appends an input, so these two become inputs 0 and 1 in this order, which the
    // weight calls below rely on.
    Playable::Connect(&silentPlaying, &root, 0, -1);
    Playable::Connect(&silentPaused, &root, 0, -1);
    root.SetInputWeight(0, 0.0f);
    root.SetInputWeight(1, 0.0f);
    silentPaused.SetPlayState(0);
    TestDirectorPlayer& player = NewPlayer();
    player.Play(&root, nullptr);
    RunFrame();
    // Zero also covers the preparation inside Bind: an input of weight 0 is left out there as
    // well.
    EXPECT_EQ(0, silentPlaying.prepares);
    EXPECT_EQ(0, silentPlaying.processes);
    EXPECT_EQ(0, silentPaused.prepares);
    EXPECT_EQ(1, root.processes);

    // Below the playing input the walk goes on (a change there is seen); below the paused one not.
    CountingPlayable& belowPaused = NewNative();
    Playable::Connect(&belowPaused, &silentPaused, 0, -1);
    RunFrame();
    EXPECT_EQ(0, player.m_TopologyChanges);
    CountingPlayable& belowPlaying = NewNative();
    Playable::Connect(&belowPlaying, &silentPlaying, 0, -1);
    RunFrame();
    EXPECT_EQ(1, player.m_TopologyChanges);
    // The walk reaches this playable and reports it, but the zero weight above it still keeps it
    // from being prepared.
    EXPECT_EQ(0, belowPlaying.prepares);
}

// ---- Play state life -------------------------------------------------------------------------------

TEST_F(DirectorPlayStateTest, StoppingTwiceQueuesOnceAndTheStoppedStateStaysWithItsPlayer)
{
    CountingPlayable& root = NewNative();
    TestDirectorPlayer& player = NewPlayer();
    player.Play(&root, nullptr);
    DirectorPlayState& playState = *player.GetPlayState();
    // Calling Stop on the play state and not on the player leaves the player holding it, which the
    // pointer check below needs.
    playState.Stop();
    playState.Stop();
    EXPECT_FALSE(playState.IsStarted());
    RunFrame();
    EXPECT_EQ(0u, Manager().GetPerFramePlayStateCount());
    EXPECT_EQ(0u, Manager().GetStageEntryCount(2, true));
    EXPECT_EQ(0u, Manager().GetCallbackRecordCount(2));
    EXPECT_EQ(&playState, player.GetPlayState()); // stopped, not released: still allocated
    // Taken once the state is unregistered, so any further processing would show as a difference.
    const int processes = root.processes;
    RunFrame();
    EXPECT_EQ(processes, root.processes);
    // Neither started nor queued: Stop frees it at once (the sanitizer run checks nothing leaks).
    player.Stop();
    EXPECT_EQ(nullptr, player.GetPlayState());
}

TEST_F(DirectorPlayStateTest, StopThenStartInOneFrameKeepsPlaying)
{
    CountingPlayable& root = NewNative();
    TestDirectorPlayer& player = NewPlayer();
    player.Play(&root, nullptr);
    DirectorPlayState& playState = *player.GetPlayState();
    RunFrame();
    playState.Stop();
    // Starting again before a frame has handled the stop must cancel the removal without
    // registering the state a second time.
    playState.Start();
    const uint32_t frames = playState.GetTimeInfo().frameCounter;
    RunFrame();
    RunFrame();
    EXPECT_TRUE(playState.IsStarted());
    EXPECT_EQ(1u, Manager().GetPerFramePlayStateCount());
    EXPECT_EQ(1u, Manager().GetCallbackRecordCount(2));
    // One frame ran before the stop and two after, so the counter goes from 1 to 3 and does not
    // restart. The root is processed 3 times for the same reason.
    EXPECT_EQ(frames + 2, playState.GetTimeInfo().frameCounter);
    EXPECT_EQ(3, root.processes);
}

TEST_F(DirectorPlayStateTest, DeletingThePlayerUnregistersItsPlayStateAtOnce)
{
    CountingPlayable& root = NewNative();
    TestDirectorPlayer& player = NewPlayer();
    player.Play(&root, nullptr);
    RunFrame();
    // Removed from the fixture's list first, so that the player is not deleted a second time
    // during cleanup.
    m_Players.pop_back();
    DeleteObject(&player);
    // Checked before any frame runs: unlike Stop, deletion cannot leave the removal for later,
    // since the records would refer to a player that is gone.
    EXPECT_EQ(0u, Manager().GetPerFramePlayStateCount());
    EXPECT_EQ(0u, Manager().GetCallbackRecordCount(2));
    RunFrame();
    EXPECT_EQ(1, root.processes);
}

TEST_F(DirectorPlayStateTest, PlayingANewGraphReplacesTheOldOne)
{
    CountingPlayable& first = NewNative();
    CountingPlayable& second = NewNative();
    TestDirectorPlayer& player = NewPlayer();
    player.Play(&first, nullptr);
    RunFrame();
    player.Play(&second, nullptr);
    RunFrame();
    EXPECT_EQ(1u, Manager().GetPerFramePlayStateCount());
    EXPECT_EQ(1, first.processes);
    EXPECT_EQ(1, second.processes);
    // The root's output holds this marker instead of a playable, which shows that it is connected
    // to a player. An unbound root has null there.
    EXPECT_EQ(kPlayerConnection, second.GetOutput(0));
}

TEST_F(DirectorPlayStateTest, NullBindingsAreLoggedAndThePlayStateStillPlays)
{
    TestDirectorPlayer& player = NewPlayer();
    ConsoleCapture console;
    player.Play(nullptr, nullptr);
    EXPECT_NE(std::string::npos, console.Text().find("The playable you are trying to bind is null."));
    DirectorPlayState& playState = *player.GetPlayState();
    EXPECT_TRUE(playState.IsStarted());
    // With no binding there is no graph to prepare and no player to call back, so the stage lists
    // stay empty, yet the state is still advanced every frame.
    EXPECT_EQ(0u, playState.GetBindingCount());
    EXPECT_EQ(0u, Manager().GetStageEntryCount(2, true) + Manager().GetStageEntryCount(2, false));
    EXPECT_EQ(0u, Manager().GetCallbackRecordCount(2));
    RunFrame();
    RunFrame();
    EXPECT_EQ(2u, playState.GetTimeInfo().frameCounter);

    CountingPlayable& root = NewNative();
    // Drops the first message so that the search below can match only what the second bind logs.
    console.Clear();
    playState.Bind(&root, nullptr, -1, nullptr);
    EXPECT_NE(std::string::npos, console.Text().find("The player you are trying to bind is null."));
    EXPECT_EQ(0u, playState.GetBindingCount());
    EXPECT_EQ(nullptr, root.GetOutput(0));
}

TEST_F(DirectorPlayStateTest, APlayerIsStoredAsItsBehaviourPart)
{
    TestDirectorPlayer& player = NewPlayer();
    player.SetEnabled(false);
    const std::vector<uint8_t> bytes = WriteObjectBytes(player);
    // Keeps the size minus 4 index below from wrapping around on a short buffer.
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(0u, bytes.size() % 4);
    EXPECT_EQ(0, bytes[bytes.size() - 4]); // m_Enabled, then alignment
    player.SetEnabled(true);
    // Writing again with the flag set changes that byte from 0 to 1 while the size stays the same,
    // which ties the byte to the enabled state.
    EXPECT_EQ(1, WriteObjectBytes(player)[bytes.size() - 4]);
    EXPECT_EQ(bytes.size(), WriteObjectBytes(player).size());
    TestDirectorPlayer& other = NewPlayer();
    EXPECT_TRUE(ReadObjectBytes(other, bytes));
    EXPECT_FALSE(other.GetEnabled());
}

// ---- Scripted playables ----------------------------------------------------------------------------

TEST_F(DirectorPlayStateTest, ScriptedCallbacksReceiveTheFrameDataAndThePlayerData)
{
    Playable& root = NewScripted(RecordingPlayable::StaticClass());
    EXPECT_FALSE(root.IsJobSafe());
    // Reads the native pointer straight out of the managed object at its fixed offset, checking
    // that creation linked the two in both directions.
    EXPECT_EQ(&root, *reinterpret_cast<Playable**>(reinterpret_cast<char*>(root.GetManagedObject()) +
                                                    Playable::kManagedNativeFieldOffset));
    // Any managed object will do, as it is only compared by identity once it has passed through to
    // ProcessFrame.
    System::Object* playerData = CreateScriptingObject(DirectorTest::SilentPlayable::StaticClass());
    TestDirectorPlayer& player = NewPlayer();
    m_Time->SetTimeScale(2.0f);
    player.Play(&root, playerData);
    EXPECT_EQ(1, ManagedOf(root).prepareCount); // the preparation inside Bind
    RunFrame(0.05);
    RunFrame(0.05);

    const DirectorTimeInfo& info = player.GetPlayState()->GetTimeInfo();
    const RecordingPlayable& managed = ManagedOf(root);
    // One preparation from Bind plus two frames gives 3. Bind does not process, so the process
    // count is 2.
    EXPECT_EQ(3, managed.prepareCount);
    EXPECT_EQ(2, managed.processCount);
    EXPECT_EQ(info.frameCounter, managed.lastFrame.m_FrameID);
    EXPECT_EQ(info.time, managed.lastFrame.m_Time);
    EXPECT_EQ(info.previousTime, managed.lastFrame.m_LastTime);
    EXPECT_EQ(2.0f, managed.lastFrame.m_TimeScale);
    EXPECT_GT(info.time, info.previousTime);
    EXPECT_EQ(playerData, managed.lastPlayerData);
}

TEST_F(DirectorPlayStateTest, CallbackSetsAreLookedUpOncePerClass)
{
    Manager().DestroyScriptedPlayables(); // forgets the classes earlier tests looked up
    // The counter is shared by the whole process, so only differences between readings mean
    // anything.
    const uint64_t before = GetScriptingNameLookupCount();
    Playable& first = NewScripted(RecordingPlayable::StaticClass());
    const uint64_t afterFirst = GetScriptingNameLookupCount();
    Playable& second = NewScripted(RecordingPlayable::StaticClass());
    EXPECT_GT(afterFirst, before);
    EXPECT_EQ(afterFirst, GetScriptingNameLookupCount());
    EXPECT_EQ(first.GetCallbackSetIndex(), second.GetCallbackSetIndex());
    // A class with callbacks gets an index of 1 or more, distinct from the values that mean no
    // callbacks or not looked up.
    EXPECT_GE(first.GetCallbackSetIndex(), 1);

    Playable& derived = NewScripted(DirectorTest::DerivedRecordingPlayable::StaticClass());
    EXPECT_GE(derived.GetCallbackSetIndex(), 1);
    // A derived class gets a set of its own and does not share its base's.
    EXPECT_NE(first.GetCallbackSetIndex(), derived.GetCallbackSetIndex());

    // Generic instances are looked up as their first non-generic base.
    zm::ClassRecord* generic = DirectorTest::GenericPlayable<int32_t>::StaticClass();
    ASSERT_TRUE(IsScriptingClassGeneric(generic));
    EXPECT_EQ(first.GetCallbackSetIndex(), NewScripted(generic).GetCallbackSetIndex());

    Playable& silent = NewScripted(DirectorTest::SilentPlayable::StaticClass());
    EXPECT_EQ(Playable::kNoCallbacks, silent.GetCallbackSetIndex());
    EXPECT_TRUE(silent.IsJobSafe());
    // Finding no callbacks is remembered too: making a second playable of this class must not
    // search the names again.
    const uint64_t afterSilent = GetScriptingNameLookupCount();
    NewScripted(DirectorTest::SilentPlayable::StaticClass());
    EXPECT_EQ(afterSilent, GetScriptingNameLookupCount());
}

TEST_F(DirectorPlayStateTest, ProcessFrameResolvesACallbackSetNotLookedUpYet)
{
    Playable& root = NewScripted(RecordingPlayable::StaticClass());
    // Puts the playable back into the state before any lookup. It must then count as not job-safe,
    // since its callbacks are unknown.
    root.SetCallbackSetIndex(Playable::kCallbacksNotLookedUp);
    EXPECT_FALSE(root.IsJobSafe());
    DirectorTimeInfo info{};
    root.PrepareFrame(info); // treated as no callbacks
    EXPECT_EQ(0, ManagedOf(root).prepareCount);
    // Unlike PrepareFrame, this does the lookup itself and then calls the script within the same
    // call.
    root.ProcessFrame(info);
    EXPECT_GE(root.GetCallbackSetIndex(), 1);
    EXPECT_EQ(1, ManagedOf(root).processCount);
}

// A class with some callbacks passes a time or play state on to its inputs only if it has the
// matching callback; a class with none passes both on. Each block below covers one combination.
TEST_F(DirectorPlayStateTest, ScriptedSetTimeAndPlayStateStopWhereTheClassLacksTheCallback)
{
    // Recording has both callbacks: the managed side hears them and the input below gets them too.
    Playable& recording = NewScripted(RecordingPlayable::StaticClass());
    CountingPlayable& belowRecording = NewNative();
    Playable::Connect(&belowRecording, &recording, 0, -1);
    recording.SetPlayState(0);
    recording.SetTime(1.5);
    EXPECT_EQ(1, ManagedOf(recording).setPlayStateCount);
    EXPECT_EQ(0, ManagedOf(recording).lastPlayState);
    EXPECT_EQ(1.5f, ManagedOf(recording).lastTime);
    // New playables start in play state 1, so a 0 here can only have come from the playable above.
    EXPECT_EQ(0, belowRecording.GetPlayState());
    EXPECT_EQ(1, belowRecording.timesSet);

    // "PrepareFrame" only: neither the time nor the play state goes further down.
    Playable& prepareOnly = NewScripted(DirectorTest::HookPlayable::StaticClass());
    CountingPlayable& belowPrepareOnly = NewNative();
    Playable::Connect(&belowPrepareOnly, &prepareOnly, 0, -1);
    prepareOnly.SetTime(2.0);
    prepareOnly.SetPlayState(0);
    EXPECT_EQ(0, belowPrepareOnly.timesSet);
    EXPECT_EQ(1, belowPrepareOnly.GetPlayState());

    // Only "OnSetTime": the play state changes on this playable alone.
    Playable& timeOnly = NewScripted(DirectorTest::TimeOnlyPlayable::StaticClass());
    CountingPlayable& belowTimeOnly = NewNative();
    Playable::Connect(&belowTimeOnly, &timeOnly, 0, -1);
    timeOnly.SetPlayState(0);
    EXPECT_EQ(0, timeOnly.GetPlayState());
    EXPECT_EQ(1, belowTimeOnly.GetPlayState());

    // No callbacks at all: a native playable as far as passing things on goes.
    Playable& silent = NewScripted(DirectorTest::SilentPlayable::StaticClass());
    CountingPlayable& belowSilent = NewNative();
    Playable::Connect(&belowSilent, &silent, 0, -1);
    silent.SetPlayState(0);
    silent.SetTime(3.0);
    EXPECT_EQ(0, belowSilent.GetPlayState());
    EXPECT_EQ(1, belowSilent.timesSet);
}

TEST_F(DirectorPlayStateTest, ASceneUnloadDestroysEveryScriptedPlayableAndDetachesItsObject)
{
    // Kept out of m_Playables, because the scene unload destroys these and the fixture must not
    // free them again.
    auto* first = NewScriptedPlayable(RecordingPlayable::StaticClass());
    auto* second = NewScriptedPlayable(DirectorTest::SilentPlayable::StaticClass());
    // The managed objects are fetched now because the native playables that lead to them are gone
    // by the time they are checked.
    System::Object* firstObject = first->GetManagedObject();
    System::Object* secondObject = second->GetManagedObject();
    RunFrame(); // lists the first two
    auto* third = NewScriptedPlayable(RecordingPlayable::StaticClass()); // made after the last stage
    System::Object* thirdObject = third->GetManagedObject();
    // The third playable is not counted yet: new ones join the manager's list when a stage runs.
    EXPECT_EQ(2u, Manager().GetScriptedPlayableCount());
    const size_t cachedBefore = Manager().GetCachedClassCount();
    EXPECT_GE(cachedBefore, 2u);

    GetGlobalCallbacks().afterSceneUnloaded.Invoke();
    EXPECT_EQ(0u, Manager().GetScriptedPlayableCount());
    EXPECT_EQ(0u, Manager().GetCachedClassCount());
    // The third object is included to show that the unload also reaches playables that had not
    // been listed yet.
    for (System::Object* object : {firstObject, secondObject, thirdObject})
        EXPECT_EQ(nullptr, static_cast<DirectorTest::Playable*>(object)->m_Ptr);
}

TEST_F(DirectorPlayStateTest, QueuedDestructionDetachesAtOnceAndFreesAtTheNextStage)
{
    Playable* playable = NewScriptedPlayable(RecordingPlayable::StaticClass());
    RunFrame();
    ASSERT_EQ(1u, Manager().GetScriptedPlayableCount());
    // Fetched before queueing, as the link between the two is cut at once and the playable is
    // freed in the next frame.
    auto* object = static_cast<DirectorTest::Playable*>(playable->GetManagedObject());
    QueueDestroyPlayable(playable);
    QueueDestroyPlayable(playable); // ignored
    EXPECT_EQ(nullptr, object->m_Ptr);
    // Only the managed side is cut off so far; the native playable stays listed until a stage
    // runs, and the doubled request must not free it twice.
    EXPECT_EQ(1u, Manager().GetScriptedPlayableCount());
    RunFrame();
    EXPECT_EQ(0u, Manager().GetScriptedPlayableCount());
}
} // namespace
