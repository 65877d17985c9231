// The per-frame paths of behaviours and delayed calls, each beside a plain peer: an update pass over
// 10,000 registered behaviours beside a loop of virtual calls over a vector of the same behaviours, and
// a delayed-call pass that runs 100 calls out of 10,000 queued beside the same work on a std::multimap.
// Every benchmark reports allocations per iteration; the update pass must not allocate.
#include <map>
#include <vector>

#include <benchmark/benchmark.h>

#include "Benchmarks/Support/AllocationCounter.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace
{
constexpr int kBehaviourCount = 10000;
constexpr int kQueuedCalls = 10000;
constexpr int kCallsPerPass = 100;

void EnsureObjectModel()
{
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    StartObjectModel({&RegisterObjectsModuleClasses});
}

class CountingBehaviour : public Behaviour
{
public:
    CountingBehaviour(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode), m_Node(this) {}
    void Update() override { ++m_Count; }
    void Join(BaseBehaviourManager& manager, int key) { manager.AddBehaviour(m_Node, key); }

    int m_Count = 0;

protected:
    void RegisterWithUpdateManager() override {}
    void UnregisterFromUpdateManager() override { BaseBehaviourManager::RemoveBehaviour(m_Node); }

private:
    BehaviourListNode m_Node;
};

std::vector<CountingBehaviour*> NewBehaviours()
{
    std::vector<CountingBehaviour*> behaviours;
    for (int i = 0; i < kBehaviourCount; ++i)
    {
        void* memory = AllocateWithLabel(sizeof(CountingBehaviour), 16, kMemBaseObject);
        CountingBehaviour* behaviour = new (memory) CountingBehaviour(kMemBaseObject, kCreateObjectDefault);
        TakeNextRuntimeInstanceID(*behaviour);
        behaviours.push_back(behaviour);
    }
    return behaviours;
}

void DeleteBehaviours(const std::vector<CountingBehaviour*>& behaviours)
{
    for (CountingBehaviour* behaviour : behaviours)
        DeleteObject(behaviour);
}

// 10,000 behaviours under four execution orders, as a scene with a few ordered scripts has them.
void BM_BehaviourManagerPass(benchmark::State& state)
{
    EnsureObjectModel();
    std::vector<CountingBehaviour*> behaviours = NewBehaviours();
    BehaviourManager manager;
    for (int i = 0; i < kBehaviourCount; ++i)
        behaviours[i]->Join(manager, (i % 4) * 100 - 100);
    manager.Update();
    {
        AllocationCounter allocations(state);
        for (auto _ : state)
            manager.Update();
    }
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
    benchmark::DoNotOptimize(behaviours[0]->m_Count);
    DeleteBehaviours(behaviours);
}
BENCHMARK(BM_BehaviourManagerPass);

// Peer: the same virtual calls from a vector, with none of the pass's safety against changes.
void BM_VectorOfBehavioursPeer(benchmark::State& state)
{
    EnsureObjectModel();
    std::vector<CountingBehaviour*> behaviours = NewBehaviours();
    std::vector<Behaviour*> list(behaviours.begin(), behaviours.end());
    {
        AllocationCounter allocations(state);
        for (auto _ : state)
        {
            for (Behaviour* behaviour : list)
                behaviour->Update();
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
    DeleteBehaviours(behaviours);
}
BENCHMARK(BM_VectorOfBehavioursPeer);

GameClockValues s_Clocks;
GameClockValues ReadClocks()
{
    return s_Clocks;
}

int s_CallsRun = 0;
void CountCall(Object*, void*)
{
    ++s_CallsRun;
}

// Each iteration schedules 100 calls due now on top of 10,000 due later, then runs one pass, which
// runs exactly the 100.
void BM_DelayedCallPassRuns100Of10000(benchmark::State& state)
{
    EnsureObjectModel();
    SetGameClockReader(&ReadClocks);
    s_Clocks = {0.0, 0.0, 0.0, 1};
    Object* target = ProduceObject(kClassEditorExtension, 0, kMemBaseObject, kCreateObjectDefault);
    DelayedCallManager& manager = *static_cast<DelayedCallManager*>(
        ProduceObject(kClassDelayedCallManager, 0, kMemBaseObject, kCreateObjectDefault));
    for (int i = 0; i < kQueuedCalls; ++i)
        manager.Schedule(&CountCall, target->GetInstanceID(), nullptr, nullptr, kRunDynamicFrameRate, 1000.0f + i,
                         0.0f);
    {
        AllocationCounter allocations(state);
        for (auto _ : state)
        {
            for (int i = 0; i < kCallsPerPass; ++i)
                manager.Schedule(&CountCall, target->GetInstanceID(), nullptr, nullptr, kRunDynamicFrameRate, -1.0f,
                                 0.0f);
            manager.Update(kRunDynamicFrameRate);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerPass);
    DeleteObject(&manager);
    DeleteObject(target);
    SetGameClockReader(nullptr);
}
BENCHMARK(BM_DelayedCallPassRuns100Of10000);

// Peer: a std::multimap keyed by due time, with the same insertions and the same due-prefix walk,
// and, like the manager, each call's target found by its instance ID before the call.
void BM_MultimapQueuePeer(benchmark::State& state)
{
    struct Call
    {
        void (*callback)(Object*, void*);
        int instanceID;
    };
    EnsureObjectModel();
    Object* target = ProduceObject(kClassEditorExtension, 0, kMemBaseObject, kCreateObjectDefault);
    int targetID = target->GetInstanceID();
    std::multimap<double, Call> queue;
    for (int i = 0; i < kQueuedCalls; ++i)
        queue.emplace(1000.0 + i, Call{&CountCall, targetID});
    {
        AllocationCounter allocations(state);
        for (auto _ : state)
        {
            for (int i = 0; i < kCallsPerPass; ++i)
                queue.emplace(-1.0, Call{&CountCall, targetID});
            while (!queue.empty() && queue.begin()->first <= 0.0)
            {
                Call call = queue.begin()->second;
                queue.erase(queue.begin());
                if (Object* object = FindObjectInMap(call.instanceID))
                    call.callback(object, nullptr);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerPass);
    DeleteObject(target);
}
BENCHMARK(BM_MultimapQueuePeer);
} // namespace
