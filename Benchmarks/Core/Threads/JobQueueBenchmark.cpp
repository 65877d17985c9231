// The job system beside oneTBB, in one run, at 8 and at 2 threads (the scheduling thread counts:
// the job queue gets threads - 1 workers, a TBB arena threads slots). Per-job overhead goal: within
// 2x of oneTBB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <tbb/flow_graph.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>
#include <vector>

#include "Runtime/Core/Threads/JobQueue.h"

namespace
{
// The queue is shared by all job queue benchmarks and rebuilt only when the worker count differs.
// For 8 threads it gets 7 workers, the calling thread being the eighth. Call it with no jobs
// outstanding, since it may destroy the queue.
void EnsureJobQueue(int threads)
{
    if (JobQueueExists() && GetWorkerCount() == threads - 1)
        return;
    DestroyJobQueue();
    CreateJobQueue(threads - 1);
}

void EmptyJob(void*)
{
}

// Must be true before the busy jobs are scheduled and false before they are waited for. Relaxed
// access is enough because no other data is published through it.
std::atomic<bool> s_KeepBusy;

// Occupies one thread until s_KeepBusy is cleared, so waiting for this job earlier would never
// end.
void BusyJob(void*)
{
    while (s_KeepBusy.load(std::memory_order_relaxed))
    {
    }
}

// Wall-clock time is used because the work runs on other threads, which the CPU time of the
// benchmark thread would leave out.
void ThreadArgs(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(8)->Arg(2)->UseRealTime();
}

// --- Empty-job round trip ---------------------------------------------------------------------------

void BM_JobQueue_RoundTripIdle(benchmark::State& state)
{
    EnsureJobQueue(int(state.range(0)));
    JobFence fence;
    for (auto _ : state)
    {
        ScheduleJob(fence, EmptyJob, nullptr);
        SyncFence(fence);
    }
}
BENCHMARK(BM_JobQueue_RoundTripIdle)->Apply(ThreadArgs);

void BM_TBB_RoundTripIdle(benchmark::State& state)
{
    tbb::task_arena arena(int(state.range(0)));
    // Running the loop inside the arena makes the group's tasks use its slots. The calling thread
    // takes one of them, so 8 slots mean at most 7 workers beside it.
    arena.execute([&] {
        tbb::task_group group;
        for (auto _ : state)
        {
            group.run([] {});
            group.wait();
        }
    });
}
BENCHMARK(BM_TBB_RoundTripIdle)->Apply(ThreadArgs);

void BM_JobQueue_RoundTripBusy(benchmark::State& state)
{
    int threads = int(state.range(0));
    EnsureJobQueue(threads);
    s_KeepBusy = true;
    // One spinning job per worker: with 8 threads, 7 jobs for 7 workers. Once all of them spin,
    // the empty job can only run on the thread that waits in SyncFence.
    std::vector<JobFence> busy(threads - 1);
    for (JobFence& fence : busy)
        ScheduleJob(fence, BusyJob, nullptr, kJobStartImmediately);
    JobFence fence;
    for (auto _ : state)
    {
        ScheduleJob(fence, EmptyJob, nullptr);
        SyncFence(fence);
    }
    // Cleared before the syncs below, which would otherwise wait for jobs that never return.
    s_KeepBusy = false;
    for (JobFence& busyFence : busy)
        SyncFence(busyFence);
}
BENCHMARK(BM_JobQueue_RoundTripBusy)->Apply(ThreadArgs);

void BM_TBB_RoundTripBusy(benchmark::State& state)
{
    int threads = int(state.range(0));
    tbb::task_arena arena(threads);
    s_KeepBusy = true;
    // A group apart from the measured one, so that group.wait() does not wait for the spinning
    // tasks to finish.
    tbb::task_group busy;
    arena.execute([&] {
        for (int i = 0; i < threads - 1; ++i)
            busy.run([] { BusyJob(nullptr); });
        tbb::task_group group;
        for (auto _ : state)
        {
            group.run([] {});
            group.wait();
        }
        s_KeepBusy = false;
        busy.wait();
    });
}
BENCHMARK(BM_TBB_RoundTripBusy)->Apply(ThreadArgs);

// --- A burst of independent jobs --------------------------------------------------------------------

const int kBurst = 100000;

// The smallest job with a visible effect. The add must be atomic as jobs run at once, but relaxed
// order is enough because completion is signalled by the fences or by the TBB wait.
void CountJob(void* counter)
{
    static_cast<std::atomic<int>*>(counter)->fetch_add(1, std::memory_order_relaxed);
}

void BM_JobQueue_Burst100k(benchmark::State& state)
{
    EnsureJobQueue(int(state.range(0)));
    // One fence per job, so no job depends on another and each is synced on its own. The TBB
    // version waits once for its whole group instead.
    std::vector<JobFence> fences(kBurst);
    std::atomic<int> counter{0};
    auto burst = [&] {
        for (JobFence& fence : fences)
            ScheduleJob(fence, CountJob, &counter);
        for (JobFence& fence : fences)
            SyncFence(fence);
    };
    burst(); // the first run allocates the records that later runs recycle
    for (auto _ : state)
        burst();
    state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_JobQueue_Burst100k)->Apply(ThreadArgs);

void BM_TBB_Burst100k(benchmark::State& state)
{
    tbb::task_arena arena(int(state.range(0)));
    std::atomic<int> counter{0};
    arena.execute([&] {
        tbb::task_group group;
        auto burst = [&] {
            for (int i = 0; i < kBurst; ++i)
                group.run([&] { CountJob(&counter); });
            group.wait();
        };
        // An untimed first run, to match the warm-up of the job queue version.
        burst();
        for (auto _ : state)
            burst();
    });
    state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_TBB_Burst100k)->Apply(ThreadArgs);

// --- For-each at a given grain ----------------------------------------------------------------------

const int kItems = 1 << 18;

// All chunks of a loop share one instance by pointer, so it must live until the fence is synced.
struct ForEachWork
{
    float* data;
    int grain;
};

// The work per item, the same for both systems. Starting from 1 the values go 1.5, 1.75 and on
// towards 2, so repeated runs neither overflow nor sink into slow denormal numbers.
inline void Touch(float* data, int begin, int end)
{
    for (int i = begin; i < end; ++i)
        data[i] = data[i] * 0.5f + 1.0f;
}

// Turns a chunk index into an item range: with a grain of 4096, index 63 covers 258048 to 262144.
// The min cuts the last chunk short when the grain does not divide kItems.
void ForEachChunk(void* userData, unsigned index)
{
    ForEachWork* work = static_cast<ForEachWork*>(userData);
    int begin = int(index) * work->grain;
    Touch(work->data, begin, std::min(begin + work->grain, kItems));
}

// Registers all six pairs, with the thread count as range(0) and the grain as range(1).
void ForEachArgs(benchmark::internal::Benchmark* benchmark)
{
    for (int threads : {8, 2})
        for (int grain : {1, 64, 4096})
            benchmark->Args({threads, grain});
    benchmark->UseRealTime();
}

void BM_JobQueue_ForEach(benchmark::State& state)
{
    EnsureJobQueue(int(state.range(0)));
    std::vector<float> data(kItems, 1.0f);
    ForEachWork work = {data.data(), int(state.range(1))};
    // Rounded up so that a partial last chunk still gets a job. The grains 1, 64 and 4096 give
    // 262144, 4096 and 64 jobs.
    int jobs = (kItems + work.grain - 1) / work.grain;
    JobFence fence;
    auto forEach = [&] {
        ScheduleJobForEachWithCombine(fence, ForEachChunk, &work, jobs, nullptr);
        SyncFence(fence);
    };
    forEach(); // the first run allocates the records that later runs recycle
    for (auto _ : state)
        forEach();
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_JobQueue_ForEach)->Apply(ForEachArgs);

void BM_TBB_ForEach(benchmark::State& state)
{
    tbb::task_arena arena(int(state.range(0)));
    std::vector<float> data(kItems, 1.0f);
    int grain = int(state.range(1));
    arena.execute([&] {
        auto forEach = [&] {
            // simple_partitioner keeps halving until a range is no larger than the grain. As
            // kItems and the grains are powers of two, the halves end exactly at the grain, giving
            // the same number of chunks as the job queue version.
            tbb::parallel_for(
                tbb::blocked_range<int>(0, kItems, grain),
                [&](const tbb::blocked_range<int>& range) { Touch(data.data(), range.begin(), range.end()); },
                tbb::simple_partitioner());
        };
        forEach();
        for (auto _ : state)
            forEach();
    });
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_TBB_ForEach)->Apply(ForEachArgs);

// --- A chain of dependent jobs ----------------------------------------------------------------------

const int kChain = 1000;

void BM_JobQueue_Chain1000(benchmark::State& state)
{
    EnsureJobQueue(int(state.range(0)));
    std::vector<JobFence> fences(kChain);
    std::atomic<int> counter{0};
    auto chain = [&] {
        // Each job waits for the fence of the one before it, so the chain runs strictly in order.
        // The first gets a default-constructed fence, having no predecessor.
        for (int i = 0; i < kChain; ++i)
            ScheduleJobDepends(fences[i], CountJob, &counter, i > 0 ? fences[i - 1] : JobFence());
        SyncFence(fences[kChain - 1]);
        // The last job can only finish after all the others, so little waiting is left here. It
        // still syncs each fence before the next chain schedules into it again.
        for (JobFence& fence : fences)
            SyncFence(fence);
    };
    chain(); // the first run allocates the records that later runs recycle
    for (auto _ : state)
        chain();
    state.SetItemsProcessed(state.iterations() * kChain);
}
BENCHMARK(BM_JobQueue_Chain1000)->Apply(ThreadArgs);

// A continue_node runs its body once it has had a message from each predecessor. The head has
// none, so each try_put on it starts one pass.
typedef tbb::flow::continue_node<tbb::flow::continue_msg> ChainNode;

// Nodes are held by pointer because edges refer to them by address, which a growing vector would
// change. The bodies keep a reference to the counter, so it must outlive the nodes, and so must
// the graph.
std::vector<std::unique_ptr<ChainNode>> BuildChain(tbb::flow::graph& graph, std::atomic<int>& counter)
{
    std::vector<std::unique_ptr<ChainNode>> nodes;
    for (int i = 0; i < kChain; ++i)
    {
        nodes.emplace_back(new ChainNode(graph, [&](const tbb::flow::continue_msg&) { CountJob(&counter); }));
        if (i > 0)
            tbb::flow::make_edge(*nodes[i - 1], *nodes[i]);
    }
    return nodes;
}

// The graph is built once, outside the timing: only running the chain is measured, which favours
// the peer (the job queue's figure includes scheduling every link).
void BM_TBB_Chain1000(benchmark::State& state)
{
    tbb::task_arena arena(int(state.range(0)));
    std::atomic<int> counter{0};
    arena.execute([&] {
        tbb::flow::graph graph;
        std::vector<std::unique_ptr<ChainNode>> nodes = BuildChain(graph, counter);
        for (auto _ : state)
        {
            // One message to the head sets off all 1000 nodes in turn, and the wait returns when
            // the last is done. The graph can then be run again.
            nodes[0]->try_put(tbb::flow::continue_msg());
            graph.wait_for_all();
        }
    });
    state.SetItemsProcessed(state.iterations() * kChain);
}
BENCHMARK(BM_TBB_Chain1000)->Apply(ThreadArgs);

// The same with the graph built inside the timing, like the job queue's chain.
void BM_TBB_Chain1000WithBuild(benchmark::State& state)
{
    tbb::task_arena arena(int(state.range(0)));
    std::atomic<int> counter{0};
    arena.execute([&] {
        for (auto _ : state)
        {
            // The nodes and the graph are also destroyed within each iteration, so teardown is
            // timed along with the build.
            tbb::flow::graph graph;
            std::vector<std::unique_ptr<ChainNode>> nodes = BuildChain(graph, counter);
            nodes[0]->try_put(tbb::flow::continue_msg());
            graph.wait_for_all();
        }
    });
    state.SetItemsProcessed(state.iterations() * kChain);
}
BENCHMARK(BM_TBB_Chain1000WithBuild)->Apply(ThreadArgs);
} // namespace
