/*
 * Measures how long it takes to put 10,000 opaque entries into deferred drawing order, on the job
 * queue with 8 or 2 workers and with std::sort on one thread. Both sort a list of indices and
 * leave the entries where they are. The input is built once, shared read-only by both benchmarks,
 * and its index list is copied afresh in each iteration.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Runtime/Camera/DeferredShading.h"
#include "Runtime/Core/Threads/JobQueue.h"

namespace
{
constexpr size_t kObjectCount = 10000;

// 10,000 opaque entries with a few queues, sorting keys, lightmaps, static batch keys and distances;
// every run sorts a fresh index list.
struct DeferredSortInput
{
    DeferredSortInput()
    {
        // The fixed seed gives the same entries in every run, so timings can be compared.
        std::mt19937 random(42);
        objects.resize(kObjectCount);
        for (RenderObjectEntry& object : objects)
        {
            object = RenderObjectEntry{};
            object.sortingOrderKey = uint32_t(random() % 4);
            // Evaluates as 2000 + (random() % 3) * 50, so the queue is 2000, 2050 or 2100.
            object.queue = int16_t(2000 + random() % 3 * 50);
            object.lightmapIndices = uint32_t(random() % 8);
            object.staticBatchKey = int32_t(random() % 4);
            object.sortDistance = float(random() % 10000) * 0.01f;
        }
        for (size_t i = 0; i < kObjectCount; ++i)
            order.push_back(uint32_t(i));
        // The context points into objects, so that vector must not be resized afterwards, and a
        // copy of this struct would still refer to the original's entries.
        context = DeferredSortContext{objects.data(), false, false};
    }
    std::vector<RenderObjectEntry> objects;
    std::vector<uint32_t> order;
    DeferredSortContext context;
};

const DeferredSortInput& Input()
{
    static const DeferredSortInput input;
    return input;
}

void BM_SortRenderObjectsParallel(benchmark::State& state)
{
    const DeferredSortInput& input = Input();
    CreateJobQueue(int(state.range(0)));
    std::vector<uint32_t> order;
    for (auto _ : state)
    {
        // Restores the unsorted order, since sorting an already sorted list would measure
        // something else. The copy is timed in both benchmarks alike.
        order = input.order;
        JobFence fence;
        SortRenderObjectsParallel(order.data(), order.size(), input.context, fence);
        // The jobs sort order in place, so it must not be read or reassigned before this returns.
        SyncFence(fence);
        benchmark::DoNotOptimize(order.data());
        benchmark::ClobberMemory();
    }
    DestroyJobQueue();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kObjectCount));
}
BENCHMARK(BM_SortRenderObjectsParallel)->Arg(8)->Arg(2)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The peer on one thread: std::sort of the same index list with the same relation.
void BM_StdSortDeferredOrder(benchmark::State& state)
{
    const DeferredSortInput& input = Input();
    std::vector<uint32_t> order;
    for (auto _ : state)
    {
        order = input.order;
        std::sort(order.begin(), order.end(),
                  [&input](uint32_t a, uint32_t b) { return DeferredOrderLess(input.context, a, b); });
        benchmark::DoNotOptimize(order.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kObjectCount));
}
BENCHMARK(BM_StdSortDeferredOrder)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace
