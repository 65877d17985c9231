#pragma once
// DirectorManager: the process-wide driver of director graphs. Every started play state is registered
// here; the manager advances their time on the job system once per frame (or per fixed step for
// update stage 0), and at its seven stages, fixed points of the player loop, it prepares the graphs of
// that stage, tells players whose graph topology changed, and runs the update callbacks that players
// asked for at that stage.
//
// Player-loop hooks (filled at start-up): AdvancePlayStates before the fixed steps, AdvanceFixedPlayStates
// at the start of each fixed step, and RunStage(s) for stages 0 (each fixed step, after the fixed
// behaviours), 1 (each fixed step, after physics), 2 (after the update behaviours), 3 and 4 (around the
// legacy animation update), 5 (after the late update) and 6 (rendered frames, after the audio update).
// Scripted playables are destroyed after a scene's objects are unloaded and when the player quits.
//
// Threads: everything here runs on the main thread except the Queue* functions, which any thread may
// call; they push onto lock-free stacks that the manager drains at the start of each stage, so the
// lists never change while jobs of a stage run. Time advance and the preparation of job-safe graphs run
// on workers, each job on its own play state; graphs with a scripted playable are prepared on the main
// thread, and every stage callback and managed callback runs there.
//
// Costs: registration and unregistration are linear in the stage lists (removal swaps with the last
// element); a stage with nothing registered is a drain of three empty stacks and two empty loops.
// Callback sets are looked up by name once per managed class.
#include <cstdint>

#include "Runtime/Animation/Director/DirectorStageRecords.h"
#include "Runtime/Core/Memory/dynamic_array.h"

class DirectorPlayState;
class DirectorPlayer;
class Playable;

class DirectorManager
{
public:
    static constexpr int kStageCount = 7;

    // Fills the player-loop slots and joins the scene-unload and quit event lists.
    DirectorManager();
    ~DirectorManager();
    DirectorManager(const DirectorManager&) = delete;
    DirectorManager& operator=(const DirectorManager&) = delete;

    // The hooks.
    void AdvancePlayStates();
    void AdvanceFixedPlayStates();
    void RunStage(int stage);

    // A per-frame or fixed-step play state with a stage entry and callback records per binding.
    // While a stage prepares its graphs (a script's "PrepareFrame" may start or stop graphs) both
    // changes wait until the stage's jobs are done: the jobs read the lists they would change.
    void RegisterPlayState(DirectorPlayState& playState);
    // Removes it and everything that refers to it; nothing when it is not registered.
    void UnregisterPlayState(DirectorPlayState& playState);
    // Unregisters every per-frame play state whose only player is this one.
    void UnregisterPlayer(DirectorPlayer& player);

    // The callback-set index of a managed class: n >= 1, or -1 when the class has none of the four
    // methods. Looked up by name on the first call per class.
    int16_t LookUpCallbackSet(zm::ClassRecord* klass);
    const DirectorCallbackSet* GetCallbackSet(int16_t index) const;

    // Forgets the callback sets and destroys every playable that owns a managed object.
    void DestroyScriptedPlayables();
    // The two drains of each stage's start.
    void DrainReleasedPlayStates();
    void DrainPlayables();

    // What is registered, for statistics and tests.
    size_t GetPerFramePlayStateCount() const { return m_PerFramePlayStates.size(); }
    size_t GetFixedPlayStateCount() const { return m_FixedPlayStates.size(); }
    size_t GetStageEntryCount(int stage, bool jobSafe) const;
    size_t GetCallbackRecordCount(int stage) const;
    size_t GetScriptedPlayableCount() const { return m_ScriptedPlayables.size(); }
    size_t GetCachedClassCount() const { return m_CallbackCache.size(); }

private:
    struct StageCallbacks
    {
        DirectorStageCallback callback;
        dynamic_array<DirectorCallbackRecord> records;
    };
    struct Stage
    {
        dynamic_array<DirectorStageEntry> jobSafeEntries;
        dynamic_array<DirectorStageEntry> mainThreadEntries;
        dynamic_array<StageCallbacks*> callbacks; // in first-registration order
    };
    struct CachedClass
    {
        zm::ClassRecord* klass;
        int16_t index;
    };
    struct DeferredChange
    {
        DirectorPlayState* playState;
        bool registers;
    };

    void AdvanceOnJobs(dynamic_array<DirectorPlayState*>& playStates, float scaledDelta, float unscaledDelta);
    static void PrepareStageEntry(DirectorStageEntry& entry, bool onWorker);
    static void PrepareStageEntryJob(void* userData, unsigned index);
    void FinishWorkerPreparations(Stage& stage);
    StageCallbacks& FindOrAddCallbacks(int stage, DirectorStageCallback callback);
    void DestroyQueuedPlayable(Playable* playable);
    void RegisterNow(DirectorPlayState& playState);
    void UnregisterNow(DirectorPlayState& playState);
    bool HasDeferredUnregistration(const DirectorPlayState* playState) const;
    void ApplyDeferredChanges();

    Stage m_Stages[kStageCount];
    dynamic_array<DirectorPlayState*> m_PerFramePlayStates;
    dynamic_array<DirectorPlayState*> m_FixedPlayStates;
    dynamic_array<CachedClass> m_CallbackCache; // sorted by class address
    dynamic_array<DirectorCallbackSet> m_CallbackSets;
    dynamic_array<Playable*> m_ScriptedPlayables;
    dynamic_array<DirectorStageCallbackRequest> m_CollectedCallbacks; // scratch of RegisterPlayState
    dynamic_array<DirectorCallbackRecord> m_CallbackScratch;          // the records a callback is given
    dynamic_array<DeferredChange> m_DeferredChanges;
    bool m_Preparing = false;
};

// The one manager, between engine start-up and shutdown; null outside.
DirectorManager* GetDirectorManagerPtr();

// Any thread. A play state that Stop queued: the manager unregisters it at its next stage and frees it
// when it is marked released.
void QueueReleasedPlayState(DirectorPlayState* playState);
// A playable that just gained a managed object: the manager lists it for destruction at scene unload.
void QueueNewScriptedPlayable(Playable* playable);
// Destroys a playable at the manager's next stage: its managed object is detached at once, then the
// manager releases its handle and deletes it (it must have been made with ZentuNew under "Director").
// A second request for the same playable is ignored.
void QueueDestroyPlayable(Playable* playable);
