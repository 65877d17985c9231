#pragma once
// What the director's tests share: native playables that count what reached them, a concrete player
// with chosen time mode, update stage and extra stage callbacks, and a fixture that runs frames of the
// real player loop over a time manager driven by a hand-set clock.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/DirectorPlayState.h"
#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animation/Director/Playable.h"

class TimeManager;
class GfxDevice;

// A native playable that counts its preparations and processings and notes where they ran.
class CountingPlayable : public Playable
{
public:
    void PrepareFrame(const DirectorTimeInfo& info) override;
    void ProcessFrame(const DirectorTimeInfo& info) override;
    void SetTime(double time) override;

    std::atomic<int> prepares{0};
    std::atomic<int> timesSet{0};
    std::atomic<int> processes{0};
    std::atomic<bool> preparedOffMainThread{false};
    // Runs inside PrepareFrame when set (on whatever thread prepares).
    std::function<void()> onPrepare;
};

class TestDirectorPlayer : public DirectorPlayer
{
public:
    TestDirectorPlayer(MemoryLabel label, ObjectCreationMode mode) : DirectorPlayer(label, mode) {}

    int32_t GetTimeMode() const override { return m_TimeMode; }
    void ApplyUpdateStage() override { GetPlayState()->SetPlayMode(m_Stage); }
    void OnGraphTopologyChanged(DirectorTimeInfo& info, Playable* root, int outputIndex) override;
    void CollectUpdateCallbacks(dynamic_array<DirectorStageCallbackRequest>& callbacks) override;

    int32_t m_TimeMode = 1;
    int32_t m_Stage = 2;
    std::atomic<int> m_TopologyChanges{0};
    uint32_t m_FlagsAtChange = 0;
    std::vector<DirectorStageCallbackRequest> m_ExtraCallbacks;
};

// Native playables made with ZentuNew under the director's label, freed by the test or the manager.
CountingPlayable* NewCountingPlayable();
// A scripted playable of the managed class.
Playable* NewScriptedPlayable(zm::ClassRecord* managedClass);
void DeletePlayable(Playable* playable);

class DirectorFrameTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // One frame of the player loop after the clock moved on by seconds; stage 6 runs when rendering.
    void RunFrame(double seconds = 0.02, bool render = true);
    TestDirectorPlayer& NewPlayer();
    DirectorManager& Manager() { return *GetDirectorManagerPtr(); }

    TimeManager* m_Time = nullptr;
    GfxDevice* m_Device = nullptr;
    std::vector<TestDirectorPlayer*> m_Players;
    std::vector<Playable*> m_Playables; // deleted at tear-down
};
