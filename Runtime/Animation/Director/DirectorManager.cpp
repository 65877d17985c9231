/*
 * Advances the clocks of registered play states on jobs, and at each stage prepares their graphs
 * and runs the callbacks their players asked for. Requests queued through the free functions wait
 * on three lock-free stacks, which are created before the manager and destroyed after it. The
 * order inside RunStage matters: drain the stacks, prepare on workers and main thread side by
 * side, wait, apply the list changes held back meanwhile, finish what workers had to leave, then
 * call back. The player loop enters through hooks that test s_Manager first.
 */
#include "Runtime/Animation/Director/DirectorManager.h"

#include <algorithm>

#include "Runtime/Animation/Director/DirectorPlayState.h"
#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/Director/PlayableNode.h"
#include "Runtime/Animation/Director/PlayableTraversal.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Core/Threads/LockFreeStack.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
DirectorManager* s_Manager = nullptr;

// The pending work that any thread may add: one small block per entry, holding one pointer.
struct PendingBlock
{
    // Must stay the first member: DrainStack casts the address of the link back to the address of
    // the block.
    LockFreeNode link;
    void* pointer;
};
LockFreeStack* s_ReleasedPlayStates = nullptr;
LockFreeStack* s_NewPlayables = nullptr;
LockFreeStack* s_PlayablesToDestroy = nullptr;

void Push(LockFreeStack* stack, void* pointer)
{
    PendingBlock* block = static_cast<PendingBlock*>(ZENTU_MALLOC(kMemDirector, sizeof(PendingBlock)));
    block->link.next = nullptr;
    block->pointer = pointer;
    stack->Push(&block->link);
}

// Takes the whole stack and hands each pointer to drain, freeing the blocks as it goes.
template <class Drain>
void DrainStack(LockFreeStack* stack, Drain&& drain)
{
    // PopAll detaches the whole chain, so a pointer that drain pushes onto the same stack waits
    // for the next drain.
    for (LockFreeNode* link = stack->PopAll(); link;)
    {
        PendingBlock* block = reinterpret_cast<PendingBlock*>(link);
        link = link->next;
        void* pointer = block->pointer;
        ZENTU_FREE(kMemDirector, block);
        drain(pointer);
    }
}

// Removes the first match only and fills its place with the last element, so order is not kept.
// UnregisterNow reads a false result as "not registered".
template <class T>
bool RemoveBySwap(dynamic_array<T>& array, const T& value)
{
    for (size_t i = 0; i < array.size(); ++i)
    {
        if (array[i] == value)
        {
            array[i] = array.back();
            array.pop_back();
            return true;
        }
    }
    return false;
}

// The index stays put after a removal, because the element moved in from the back has not been
// tested yet. With [A, B, A] and A to remove, slot 0 takes the last A, then B, and the array ends
// as [B].
template <class T>
void RemoveAllReferringTo(dynamic_array<T>& array, const DirectorPlayState* playState)
{
    for (size_t i = 0; i < array.size();)
    {
        if (array[i].playState == playState)
        {
            array[i] = array.back();
            array.pop_back();
        }
        else
        {
            ++i;
        }
    }
}

struct AdvanceJobData
{
    DirectorPlayState* const* playStates;
    float scaledDelta;
    float unscaledDelta;
};

void AdvancePlayStateJob(void* userData, unsigned index)
{
    const AdvanceJobData& data = *static_cast<const AdvanceJobData*>(userData);
    DirectorPlayState& playState = *data.playStates[index];
    switch (playState.GetTimeMode())
    {
    case 0:
    case 1:
        playState.AdvanceTime(data.scaledDelta);
        break;
    case 2:
        playState.AdvanceTime(data.unscaledDelta);
        break;
    default:
        // A zero step still goes through AdvanceTime, which clears the flags, bumps the frame
        // counter and copies the time into previousTime.
        playState.AdvanceTime(0.0f);
        break;
    }
}

const TimeManager* FindTime()
{
    return static_cast<const TimeManager*>(GetManagerInSlotOrNull(kTimeManagerSlot));
}

// One function per stage, because the player-loop slots are called without arguments:
// RunStageHook<3> runs stage 3.
template <int Stage>
void RunStageHook()
{
    if (s_Manager)
        s_Manager->RunStage(Stage);
}

void DestroyScriptedPlayablesHook()
{
    if (s_Manager)
        s_Manager->DestroyScriptedPlayables();
}

void CreateDirectorManager(void*)
{
    s_ReleasedPlayStates = LockFreeStack::Create();
    s_NewPlayables = LockFreeStack::Create();
    s_PlayablesToDestroy = LockFreeStack::Create();
    SetPlayableNodePool(ZentuNew<PlayableNodePool>(kMemDirector));
    s_Manager = ZentuNew<DirectorManager>(kMemDirector);
}

void DestroyDirectorManager(void*)
{
    if (s_Manager == nullptr)
        return;
    // Both calls work on the manager's lists and on the stacks, so they come before either is
    // deleted.
    s_Manager->DrainReleasedPlayStates();
    s_Manager->DestroyScriptedPlayables();
    ZentuDelete(s_Manager, kMemDirector);
    s_Manager = nullptr;
    ZentuDelete(GetPlayableNodePool(), kMemDirector);
    SetPlayableNodePool(nullptr);
    for (LockFreeStack** stack : {&s_ReleasedPlayStates, &s_NewPlayables, &s_PlayablesToDestroy})
    {
        DrainStack(*stack, [](void*) {});
        LockFreeStack::Destroy(*stack);
        *stack = nullptr;
    }
}

const InitCleanupRegistration s_DirectorRegistration(&CreateDirectorManager, &DestroyDirectorManager, 0);
} // namespace

DirectorManager* GetDirectorManagerPtr()
{
    return s_Manager;
}

void QueueReleasedPlayState(DirectorPlayState* playState)
{
    if (s_ReleasedPlayStates)
    {
        Push(s_ReleasedPlayStates, playState);
        return;
    }
    // No manager (before start-up or after shutdown): nothing is registered, so finish at once.
    playState->ClearQueued();
    if (playState->IsReleased())
        ZentuDelete(playState, kMemDirector);
}

void QueueNewScriptedPlayable(Playable* playable)
{
    if (s_NewPlayables)
        Push(s_NewPlayables, playable);
}

void QueueDestroyPlayable(Playable* playable)
{
    // ClaimDestruction lets a single request through, so a playable is not put on the destroy
    // stack twice and not deleted twice.
    if (playable == nullptr || !playable->ClaimDestruction())
        return;
    playable->DetachManagedObject();
    if (s_PlayablesToDestroy)
    {
        Push(s_PlayablesToDestroy, playable);
        return;
    }
    playable->ReleaseScriptingHandle();
    ZentuDelete(playable, kMemDirector);
}

// ---- Construction ------------------------------------------------------------------------------------

DirectorManager::DirectorManager()
    : m_PerFramePlayStates(kMemDynamicArray), m_FixedPlayStates(kMemDynamicArray), m_CallbackCache(kMemDynamicArray),
      m_CallbackSets(kMemDynamicArray), m_ScriptedPlayables(kMemDynamicArray), m_CollectedCallbacks(kMemDynamicArray),
      m_CallbackScratch(kMemDynamicArray), m_DeferredChanges(kMemDynamicArray)
{
    for (Stage& stage : m_Stages)
    {
        stage.jobSafeEntries.SetLabel(kMemDynamicArray);
        stage.mainThreadEntries.SetLabel(kMemDynamicArray);
        stage.callbacks.SetLabel(kMemDynamicArray);
    }
    // The destructor leaves these slots filled; each hook tests s_Manager and does nothing once
    // that is null.
    PlayerLoopCallbacks& slots = GetPlayerLoopCallbacks();
    slots.directorAdvancePlayStates = [] {
        if (s_Manager)
            s_Manager->AdvancePlayStates();
    };
    slots.directorAdvanceFixedPlayStates = [] {
        if (s_Manager)
            s_Manager->AdvanceFixedPlayStates();
    };
    slots.directorStage0 = &RunStageHook<0>;
    slots.directorStage1 = &RunStageHook<1>;
    slots.directorStage2 = &RunStageHook<2>;
    slots.directorStage3 = &RunStageHook<3>;
    slots.directorStage4 = &RunStageHook<4>;
    slots.directorStage5 = &RunStageHook<5>;
    slots.directorStage6 = &RunStageHook<6>;
    GetGlobalCallbacks().afterSceneUnloaded.Register(&DestroyScriptedPlayablesHook);
    GetGlobalCallbacks().playerQuit.Register(&DestroyScriptedPlayablesHook);
}

DirectorManager::~DirectorManager()
{
    GetGlobalCallbacks().afterSceneUnloaded.Unregister(&DestroyScriptedPlayablesHook);
    GetGlobalCallbacks().playerQuit.Unregister(&DestroyScriptedPlayablesHook);
    for (Stage& stage : m_Stages)
    {
        for (StageCallbacks* callbacks : stage.callbacks)
            ZentuDelete(callbacks, kMemDirector);
    }
}

// ---- Time ---------------------------------------------------------------------------------------------

void DirectorManager::AdvanceOnJobs(dynamic_array<DirectorPlayState*>& playStates, float scaledDelta,
                                    float unscaledDelta)
{
    if (playStates.empty())
        return;
    AdvanceJobData data{playStates.data(), scaledDelta, unscaledDelta};
    JobFence fence;
    ScheduleJobForEachWithCombine(fence, &AdvancePlayStateJob, &data, int(playStates.size()), nullptr);
    // The jobs read data from this stack frame and pointers from the array itself, so neither may
    // go away before they finish.
    SyncFence(fence);
}

void DirectorManager::AdvancePlayStates()
{
    ZENTU_ASSERT_MAIN_THREAD();
    // Comes before the empty check, so the call is made even in frames with no per-frame play
    // state registered.
    GetPlayableNodePool()->Replenish();
    if (m_PerFramePlayStates.empty())
        return;
    const TimeManager* time = FindTime();
    const float scaled = time ? time->GetDeltaTime() : 0.0f;
    const float unscaled = time ? float(time->GetUnscaledDeltaTime()) : 0.0f;
    AdvanceOnJobs(m_PerFramePlayStates, scaled, unscaled);
}

void DirectorManager::AdvanceFixedPlayStates()
{
    ZENTU_ASSERT_MAIN_THREAD();
    const TimeManager* time = FindTime();
    const float step = time ? time->GetFixedDeltaTime() : 0.0f;
    // Both deltas are the fixed step, so time modes 0, 1 and 2 advance alike here.
    AdvanceOnJobs(m_FixedPlayStates, step, step);
}

// ---- Stages -------------------------------------------------------------------------------------------

void DirectorManager::PrepareStageEntry(DirectorStageEntry& entry, bool onWorker)
{
    DirectorTimeInfo& info = entry.playState->GetTimeInfo();
    PlayableTraversalState traversal{0, true, true};
    // A worker must not run managed code: a graph that gained a scripted playable since it was bound
    // leaves that playable's part to the main thread (FinishWorkerPreparations).
    TraversePlayableGraph(onWorker ? &PrepareJobSafeFrameVisitor : &PrepareFrameVisitor, info, entry.root, nullptr,
                          1.0f, traversal);
    if (onWorker && !traversal.jobSafe)
        entry.needsMainThread = 1;
    // The entry remembers the last signature seen, at first the one taken by Bind, so one change
    // is not reported again at every later stage. The flag lasts until AdvanceTime clears it. For
    // a job-safe entry the player is told on the worker thread.
    if (traversal.signature != entry.signature)
    {
        info.flags |= DirectorTimeInfo::kTopologyChanged;
        entry.player->OnGraphTopologyChanged(info, entry.root, int(entry.outputIndex));
        entry.signature = traversal.signature;
    }
}

void DirectorManager::PrepareStageEntryJob(void* userData, unsigned index)
{
    PrepareStageEntry(static_cast<DirectorStageEntry*>(userData)[index], true);
}

void DirectorManager::FinishWorkerPreparations(Stage& stage)
{
    for (size_t i = 0; i < stage.jobSafeEntries.size();)
    {
        // A copy, because slot i is overwritten by the last entry below. It carries the signature
        // the worker stored, so the move does not report the same topology change again.
        DirectorStageEntry entry = stage.jobSafeEntries[i];
        if (!entry.needsMainThread)
        {
            ++i;
            continue;
        }
        entry.needsMainThread = 0;
        PlayableTraversalState traversal{0, true, true};
        TraversePlayableGraph(&PrepareScriptedFrameVisitor, entry.playState->GetTimeInfo(), entry.root, nullptr, 1.0f,
                              traversal);
        // From now on the whole graph is prepared on the main thread.
        stage.mainThreadEntries.push_back(entry);
        stage.jobSafeEntries[i] = stage.jobSafeEntries.back();
        stage.jobSafeEntries.pop_back();
    }
}

void DirectorManager::RunStage(int stageIndex)
{
    ZENTU_ASSERT_MAIN_THREAD();
    // Released play states go first, because their entries and records hold root playables that
    // DrainPlayables may delete.
    DrainReleasedPlayStates();
    DrainPlayables();

    Stage& stage = m_Stages[stageIndex];
    // From here until the sync, registrations and removals are only noted in m_DeferredChanges.
    // The jobs hold a raw pointer into jobSafeEntries, which a push_back could reallocate.
    m_Preparing = true;
    JobFence fence;
    if (!stage.jobSafeEntries.empty())
        ScheduleJobForEachWithCombine(fence, &PrepareStageEntryJob, stage.jobSafeEntries.data(),
                                      int(stage.jobSafeEntries.size()), nullptr);
    // The main thread works through its own entries while the jobs run. A graph started by a
    // script here has no entry yet, so it is first prepared the next time its stage runs.
    for (size_t i = 0; i < stage.mainThreadEntries.size(); ++i)
    {
        // A script of an earlier entry may have stopped this one's graph and deleted its player.
        DirectorStageEntry& entry = stage.mainThreadEntries[i];
        if (!HasDeferredUnregistration(entry.playState))
            PrepareStageEntry(entry, false);
    }
    SyncFence(fence);
    m_Preparing = false;
    ApplyDeferredChanges();
    FinishWorkerPreparations(stage);

    // A callback may start or stop play states, which changes the record arrays: it works on a copy
    // of the records as they were.
    for (size_t i = 0; i < stage.callbacks.size(); ++i)
    {
        // Each set is a separate heap object, so this reference stays valid when the callback adds
        // another set and the pointer array grows.
        const StageCallbacks& callbacks = *stage.callbacks[i];
        if (callbacks.records.empty())
            continue;
        m_CallbackScratch.AssignRange(callbacks.records.begin(), callbacks.records.end());
        callbacks.callback(m_CallbackScratch.data(), m_CallbackScratch.size());
    }
}

bool DirectorManager::HasDeferredUnregistration(const DirectorPlayState* playState) const
{
    // A registration noted after the removal does not change the answer: the old entry still sits
    // out this stage, since its player may be gone.
    for (const DeferredChange& change : m_DeferredChanges)
    {
        if (change.playState == playState && !change.registers)
            return true;
    }
    return false;
}

void DirectorManager::ApplyDeferredChanges()
{
    // Order counts: a removal followed by a registration leaves the play state registered with
    // fresh entries, while the reverse leaves it out.
    for (size_t i = 0; i < m_DeferredChanges.size(); ++i)
    {
        const DeferredChange change = m_DeferredChanges[i];
        if (change.registers)
            RegisterNow(*change.playState);
        else
            UnregisterNow(*change.playState);
    }
    m_DeferredChanges.clear();
}

// ---- Registration -------------------------------------------------------------------------------------

DirectorManager::StageCallbacks& DirectorManager::FindOrAddCallbacks(int stage, DirectorStageCallback callback)
{
    // Players that ask for the same function at the same stage share one set, so the function is
    // called once with all their records.
    for (StageCallbacks* callbacks : m_Stages[stage].callbacks)
    {
        if (callbacks->callback == callback)
            return *callbacks;
    }
    StageCallbacks* callbacks = ZentuNew<StageCallbacks>(kMemDirector);
    callbacks->callback = callback;
    callbacks->records.SetLabel(kMemDynamicArray);
    m_Stages[stage].callbacks.push_back(callbacks);
    return *callbacks;
}

void DirectorManager::RegisterPlayState(DirectorPlayState& playState)
{
    ZENTU_ASSERT_MAIN_THREAD();
    if (m_Preparing)
        m_DeferredChanges.push_back(DeferredChange{&playState, true});
    else
        RegisterNow(playState);
}

void DirectorManager::UnregisterPlayState(DirectorPlayState& playState)
{
    ZENTU_ASSERT_MAIN_THREAD();
    if (m_Preparing)
        m_DeferredChanges.push_back(DeferredChange{&playState, false});
    else
        UnregisterNow(playState);
}

// The caller makes sure the play state is not registered yet; nothing here checks. With update
// stage 2 and two bindings that each ask for a callback at stage 3, stage 2 gains two entries and
// stage 3 gains two records.
void DirectorManager::RegisterNow(DirectorPlayState& playState)
{
    const int updateStage = playState.GetUpdateStage();
    if (updateStage == DirectorPlayState::kFixedUpdateStage)
        m_FixedPlayStates.push_back(&playState);
    else
        m_PerFramePlayStates.push_back(&playState);

    Stage& stage = m_Stages[updateStage];
    for (size_t j = 0; j < playState.GetBindingCount(); ++j)
    {
        DirectorPlayer* player = playState.GetPlayer(j);
        Playable* root = playState.GetPlayable(j);
        const uint32_t outputIndex = uint32_t(playState.GetOutputIndex(j));
        const DirectorStageEntry entry{&playState, player, outputIndex, root, playState.GetGraphSignature(j), 0};
        if (playState.GetTimeInfo().graphJobSafe)
            stage.jobSafeEntries.push_back(entry);
        else
            stage.mainThreadEntries.push_back(entry);

        m_CollectedCallbacks.clear();
        player->CollectUpdateCallbacks(m_CollectedCallbacks);
        for (const DirectorStageCallbackRequest& request : m_CollectedCallbacks)
        {
            // A stage outside 0 to 6 would index past m_Stages, and RunStage would call a null
            // callback, so such requests are dropped.
            if (request.stage < 0 || request.stage >= kStageCount || request.callback == nullptr)
                continue;
            FindOrAddCallbacks(request.stage, request.callback)
                .records.push_back(DirectorCallbackRecord{&playState, player, outputIndex, root});
        }
    }
}

void DirectorManager::UnregisterNow(DirectorPlayState& playState)
{
    DirectorPlayState* const pointer = &playState;
    // A registered play state is in one of these two lists; found in neither, it has no entries or
    // records to remove.
    if (!RemoveBySwap(m_FixedPlayStates, pointer) && !RemoveBySwap(m_PerFramePlayStates, pointer))
        return;
    Stage& stage = m_Stages[playState.GetUpdateStage()];
    RemoveAllReferringTo(stage.jobSafeEntries, pointer);
    RemoveAllReferringTo(stage.mainThreadEntries, pointer);
    // Entries sit under the update stage alone, but a record sits under whichever stage its player
    // asked for, so every stage is searched.
    for (Stage& anyStage : m_Stages)
    {
        for (StageCallbacks* callbacks : anyStage.callbacks)
            RemoveAllReferringTo(callbacks->records, pointer);
    }
}

void DirectorManager::UnregisterPlayer(DirectorPlayer& player)
{
    ZENTU_ASSERT_MAIN_THREAD();
    for (size_t i = 0; i < m_PerFramePlayStates.size();)
    {
        DirectorPlayState& playState = *m_PerFramePlayStates[i];
        const bool onlyThisPlayer = playState.GetBindingCount() == 1 && playState.GetPlayer(0) == &player;
        if (onlyThisPlayer && !m_Preparing)
        {
            UnregisterNow(playState); // the last one took its place
            continue;
        }
        // The lists must hold still during preparation, so the removal is only noted and the loop
        // moves on; RunStage then skips the main-thread entries of this play state.
        if (onlyThisPlayer)
            m_DeferredChanges.push_back(DeferredChange{&playState, false});
        ++i;
    }
}

size_t DirectorManager::GetStageEntryCount(int stage, bool jobSafe) const
{
    return jobSafe ? m_Stages[stage].jobSafeEntries.size() : m_Stages[stage].mainThreadEntries.size();
}

size_t DirectorManager::GetCallbackRecordCount(int stage) const
{
    size_t count = 0;
    for (const StageCallbacks* callbacks : m_Stages[stage].callbacks)
        count += callbacks->records.size();
    return count;
}

// ---- Drains -------------------------------------------------------------------------------------------

void DirectorManager::DrainReleasedPlayStates()
{
    DrainStack(s_ReleasedPlayStates, [this](void* pointer) {
        DirectorPlayState* playState = static_cast<DirectorPlayState*>(pointer);
        playState->ClearQueued();
        // Started again after its Stop in the same frame: it kept its registration and plays on.
        if (playState->IsStarted())
            return;
        // Unregistering comes before the delete, or the lists would keep a pointer to freed
        // memory. It does nothing for a play state that was not registered, such as one started in
        // manual time mode.
        UnregisterPlayState(*playState);
        if (playState->IsReleased())
            ZentuDelete(playState, kMemDirector);
    });
}

void DirectorManager::DestroyQueuedPlayable(Playable* playable)
{
    // Without this the list would keep a pointer to a deleted playable. One that was not listed is
    // no error, so the result is ignored.
    RemoveBySwap(m_ScriptedPlayables, playable);
    playable->ReleaseScriptingHandle();
    ZentuDelete(playable, kMemDirector);
}

void DirectorManager::DrainPlayables()
{
    // New playables are listed first: one that waits on both stacks is then found and removed by
    // the second drain, while the other order would list a pointer already freed.
    DrainStack(s_NewPlayables, [this](void* pointer) { m_ScriptedPlayables.push_back(static_cast<Playable*>(pointer)); });
    DrainStack(s_PlayablesToDestroy, [this](void* pointer) { DestroyQueuedPlayable(static_cast<Playable*>(pointer)); });
}

void DirectorManager::DestroyScriptedPlayables()
{
    ZENTU_ASSERT_MAIN_THREAD();
    m_CallbackCache.clear();
    m_CallbackSets.clear();
    // Playables made since the last stage are listed first, so that they go too.
    DrainStack(s_NewPlayables, [this](void* pointer) { m_ScriptedPlayables.push_back(static_cast<Playable*>(pointer)); });
    for (Playable* playable : m_ScriptedPlayables)
    {
        if (!playable->ClaimDestruction())
            continue; // already on the destroy stack
        playable->DetachManagedObject();
        // Pushed to the stack and not deleted here, because DestroyQueuedPlayable removes from the
        // very array this loop walks.
        Push(s_PlayablesToDestroy, playable);
    }
    DrainPlayables();
}

// ---- Managed callbacks --------------------------------------------------------------------------------

int16_t DirectorManager::LookUpCallbackSet(zm::ClassRecord* klass)
{
    ZENTU_ASSERT_MAIN_THREAD();
    if (klass == nullptr)
        return Playable::kNoCallbacks;
    auto find = [this](zm::ClassRecord* key) {
        return std::lower_bound(m_CallbackCache.begin(), m_CallbackCache.end(), key,
                                [](const CachedClass& cached, zm::ClassRecord* k) { return cached.klass < k; });
    };
    // The cache is keyed by normalized class, so this search answers directly for a class that
    // normalizes to itself. A class that maps to another one goes on to the second search below.
    if (auto at = find(klass); at != m_CallbackCache.end() && at->klass == klass)
        return at->index;

    const ScriptingManager* scripting = GetScriptingManagerOrNull();
    zm::ClassRecord* playableBase = scripting ? scripting->GetCommonClasses().playable : nullptr;
    zm::ClassRecord* normalized = SkipGenericScriptingClasses(klass, playableBase);
    auto at = find(normalized);
    if (at != m_CallbackCache.end() && at->klass == normalized)
        return at->index;

    DirectorCallbackSet set;
    set.prepareFrame = FindScriptingMethodBelowClass("PrepareFrame", normalized, playableBase);
    set.processFrame = FindScriptingMethodBelowClass("ProcessFrame", normalized, playableBase);
    set.onSetTime = FindScriptingMethodBelowClass("OnSetTime", normalized, playableBase);
    set.onSetPlayState = FindScriptingMethodBelowClass("OnSetPlayState", normalized, playableBase);
    // A class with none of the four methods is cached too, with this value, so the lookups by name
    // are not repeated for it.
    int16_t index = Playable::kNoCallbacks;
    if (set.prepareFrame || set.processFrame || set.onSetTime || set.onSetPlayState)
    {
        m_CallbackSets.push_back(set);
        // Taken after the push, so the first set gets index 1 and GetCallbackSet(1) returns
        // m_CallbackSets[0].
        index = int16_t(m_CallbackSets.size());
    }
    // Kept as a number, because push_back may move the array and leave the iterator dangling.
    const size_t position = size_t(at - m_CallbackCache.begin());
    m_CallbackCache.push_back(CachedClass{});
    // Shifts the tail up one place to keep the cache sorted. For [A, C] and a new B the position
    // is 1: C moves from slot 1 to slot 2, and B goes into slot 1.
    std::copy_backward(m_CallbackCache.begin() + position, m_CallbackCache.end() - 1, m_CallbackCache.end());
    m_CallbackCache[position] = CachedClass{normalized, index};
    return index;
}

// The pointer leads into the array, so it holds only until LookUpCallbackSet adds a set or
// DestroyScriptedPlayables clears them. Index 0 and negative values, kNoCallbacks included, give
// null.
const DirectorCallbackSet* DirectorManager::GetCallbackSet(int16_t index) const
{
    return index >= 1 && size_t(index) <= m_CallbackSets.size() ? &m_CallbackSets[size_t(index) - 1] : nullptr;
}
