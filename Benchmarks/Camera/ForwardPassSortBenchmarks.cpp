/*
 * Compares three ways of sorting 10,000 forward pass entries: the engine's parallel sort on its
 * job queue, std::sort on one thread and oneTBB's parallel sort. The entries themselves are moved,
 * while the keys are looked up in a separate object array through the context. All three start
 * from the same shuffled input, built once and copied in each iteration, and the two library sorts
 * share one comparison functor.
 */
#include <benchmark/benchmark.h>

#include <tbb/global_control.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Core/Threads/JobQueue.h"

namespace
{
constexpr size_t kEntryCount = 10000;

// 10,000 pass entries of 5,000 objects (two passes each) with a few queues, sorting keys, lightmaps
// and distances, shuffled once; every run sorts a fresh copy.
struct PassSortInput
{
    PassSortInput()
    {
        std::mt19937 random(42);
        objects.resize(kEntryCount / 2);
        for (RenderObjectEntry& object : objects)
        {
            object = RenderObjectEntry{};
            object.sortingOrderKey = uint32_t(random() % 4);
            object.queue = int16_t(2000 + random() % 3 * 50);
            object.lightmapIndices = uint32_t(random() % 8);
            object.sortDistance = -float(random() % 10000) * 0.01f;
        }
        // Consecutive pairs share an object: entries 6 and 7 both refer to object 3, the even one
        // marked as the first pass and the odd one carrying 1 in its place. Half as many objects
        // as entries keeps i / 2 within the array.
        for (size_t i = 0; i < kEntryCount; ++i)
            entries.push_back(ForwardPassEntry{nullptr, int32_t(i / 2),
                                               (i % 2 == 0 ? uint32_t(kForwardFirstPass) : 1u) | kForwardSeveralPasses});
        // Without the shuffle the two passes of each object would already lie side by side and
        // make the sort easier.
        std::shuffle(entries.begin(), entries.end(), random);
        // Holds a pointer into objects, which therefore must keep its size from here on.
        context = ForwardPassSortContext{objects.data(), false};
    }
    std::vector<RenderObjectEntry> objects;
    std::vector<ForwardPassEntry> entries;
    ForwardPassSortContext context;
};

const PassSortInput& Input()
{
    static const PassSortInput input;
    return input;
}

// Adapts the engine's relation to the library sorts. It carries only a pointer, so the copies that
// the algorithms make are cheap, but the context has to outlive the sort.
struct OpaqueLess
{
    const ForwardPassSortContext* context;
    bool operator()(const ForwardPassEntry& a, const ForwardPassEntry& b) const
    {
        return ForwardOpaquePassLess(*context, a, b);
    }
};

void BM_ParallelPassSort(benchmark::State& state)
{
    const PassSortInput& input = Input();
    CreateJobQueue(int(state.range(0)));
    std::vector<ForwardPassEntry> entries;
    for (auto _ : state)
    {
        // The sort works in place, so each iteration starts again from the shuffled entries; the
        // copy is part of the time in all three benchmarks.
        entries = input.entries;
        JobFence fence;
        ParallelPassSort(entries.data(), entries.size(), input.context, true, fence);
        // The array belongs to the jobs until the fence is synced; the next iteration's assignment
        // would otherwise overwrite it during the sort.
        SyncFence(fence);
        benchmark::DoNotOptimize(entries.data());
        benchmark::ClobberMemory();
    }
    DestroyJobQueue();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kEntryCount));
}
BENCHMARK(BM_ParallelPassSort)->Arg(8)->Arg(2)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The peer on one thread: std::sort with the same relation.
void BM_StdSort(benchmark::State& state)
{
    const PassSortInput& input = Input();
    std::vector<ForwardPassEntry> entries;
    for (auto _ : state)
    {
        entries = input.entries;
        std::sort(entries.begin(), entries.end(), OpaqueLess{&input.context});
        benchmark::DoNotOptimize(entries.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kEntryCount));
}
BENCHMARK(BM_StdSort)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The parallel peer: oneTBB's parallel_sort with as many threads (the workers plus the caller).
void BM_TbbParallelSort(benchmark::State& state)
{
    const PassSortInput& input = Input();
    // The limit holds as long as this object lives, which covers the whole loop. An argument of 2
    // allows 3 threads.
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, size_t(state.range(0)) + 1);
    std::vector<ForwardPassEntry> entries;
    for (auto _ : state)
    {
        entries = input.entries;
        tbb::parallel_sort(entries.begin(), entries.end(), OpaqueLess{&input.context});
        benchmark::DoNotOptimize(entries.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kEntryCount));
}
BENCHMARK(BM_TbbParallelSort)->Arg(8)->Arg(2)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace
