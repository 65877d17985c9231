// The director's costs. Each benchmark sits beside its peer in the same run:
//   AdvanceAndPrepareOnJobs/workers  1,000 play states, each a root with eight native inputs whose
//                                    preparation does a little arithmetic, advanced and prepared
//                                    through the manager (jobs) -- beside --
//   AdvanceAndPrepareOneThread       the same advance and the same walk, one play state after another
//                                    on the calling thread.
//   NodePoolAcquireRelease           a size-class-0 node from the pool and back -- beside --
//   NodeNewDelete                    the same record (two arrays with room for four) with new and delete.
//   EmptyDirectorFrame               the frame's nine director hooks with nothing registered (goal: < 1 us).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/DirectorPlayState.h"
#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/Director/PlayableNode.h"
#include "Runtime/Animation/Director/PlayableTraversal.h"
#include "Runtime/Core/Threads/JobQueue.h"

namespace
{
constexpr int kPlayStates = 1000;
constexpr int kInputsPerGraph = 8;

// Stands in for a clip's sampling: a short dependent chain of float operations per preparation.
class WorkingPlayable : public Playable
{
public:
    void PrepareFrame(const DirectorTimeInfo& info) override
    {
        float value = float(info.time) + m_Seed;
        for (int i = 0; i < 48; ++i)
            value = value * 0.999f + 0.5f;
        m_Result = value;
        benchmark::DoNotOptimize(m_Result);
    }

    float m_Seed = 1.0f;
    float m_Result = 0.0f;
};

// Asks for no stage callback, so a stage is preparation only, like the peer.
class PreparingPlayer : public DirectorPlayer
{
public:
    PreparingPlayer() : DirectorPlayer(kMemBaseObject, kCreateObjectDefault) {}
    void CollectUpdateCallbacks(dynamic_array<DirectorStageCallbackRequest>&) override {}
};

struct Graphs
{
    std::vector<std::unique_ptr<WorkingPlayable>> playables;
    std::vector<DirectorPlayState*> playStates;
    std::unique_ptr<PreparingPlayer> player;

    explicit Graphs(bool registered)
    {
        player = std::make_unique<PreparingPlayer>();
        for (int i = 0; i < kPlayStates; ++i)
        {
            playables.push_back(std::make_unique<WorkingPlayable>());
            WorkingPlayable* root = playables.back().get();
            for (int k = 0; k < kInputsPerGraph; ++k)
            {
                playables.push_back(std::make_unique<WorkingPlayable>());
                playables.back()->m_Seed = float(k);
                Playable::Connect(playables.back().get(), root, 0, -1);
            }
            DirectorPlayState* playState = ZentuNew<DirectorPlayState>(kMemDirector);
            playState->Bind(root, player.get(), -1, nullptr);
            if (registered)
                playState->Start();
            playStates.push_back(playState);
        }
    }
    ~Graphs()
    {
        for (DirectorPlayState* playState : playStates)
            playState->Destroy();
        GetDirectorManagerPtr()->DrainReleasedPlayStates();
    }
};

void UseWorkers(int workers)
{
    if (JobQueueExists())
        DestroyJobQueue();
    CreateJobQueue(workers);
}

void AdvanceAndPrepareOnJobs(benchmark::State& state)
{
    UseWorkers(int(state.range(0)));
    Graphs graphs(true);
    DirectorManager& manager = *GetDirectorManagerPtr();
    for (auto _ : state)
    {
        manager.AdvancePlayStates();
        manager.RunStage(2);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(AdvanceAndPrepareOnJobs)->ArgName("workers")->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

void AdvanceAndPrepareOneThread(benchmark::State& state)
{
    Graphs graphs(false);
    for (auto _ : state)
    {
        for (DirectorPlayState* playState : graphs.playStates)
            playState->AdvanceTime(0.0f);
        for (DirectorPlayState* playState : graphs.playStates)
        {
            PlayableTraversalState traversal{0, true, true};
            TraversePlayableGraph(&PrepareFrameVisitor, playState->GetTimeInfo(), playState->GetPlayable(0), nullptr,
                                  1.0f, traversal);
            benchmark::DoNotOptimize(traversal.signature);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(AdvanceAndPrepareOneThread)->Unit(benchmark::kMicrosecond);

void NodePoolAcquireRelease(benchmark::State& state)
{
    PlayableNodePool& pool = *GetPlayableNodePool();
    pool.Release(pool.Acquire(0)); // one node in stock
    for (auto _ : state)
    {
        PlayableNode* node = pool.Acquire(0);
        benchmark::DoNotOptimize(node);
        pool.Release(node);
    }
}
BENCHMARK(NodePoolAcquireRelease);

struct HeapNode
{
    std::vector<PlayableConnection> inputs;
    std::vector<PlayableConnection> outputs;
    int32_t sizeClass;
};

void NodeNewDelete(benchmark::State& state)
{
    for (auto _ : state)
    {
        HeapNode* node = new HeapNode;
        node->inputs.reserve(4);
        node->outputs.reserve(4);
        node->sizeClass = 0;
        benchmark::DoNotOptimize(node);
        delete node;
    }
}
BENCHMARK(NodeNewDelete);

void EmptyDirectorFrame(benchmark::State& state)
{
    DirectorManager& manager = *GetDirectorManagerPtr();
    for (auto _ : state)
    {
        manager.AdvancePlayStates();
        manager.AdvanceFixedPlayStates();
        for (int stage = 0; stage < DirectorManager::kStageCount; ++stage)
            manager.RunStage(stage);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(EmptyDirectorFrame);
} // namespace
