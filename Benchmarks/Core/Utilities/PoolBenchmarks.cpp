// FixedSizePool beside the C library's malloc in one run: the pool's reason to exist is the
// allocate/free churn of small same-sized objects every frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "Runtime/Core/Utilities/FixedSizePool.h"

namespace
{
constexpr int kBatch = 1024;

// One allocation and its release right after, the best case of both.
void BM_Pool_AllocateFree(benchmark::State& state)
{
    FixedSizePool pool("benchmark", uint32_t(state.range(0)), 32768, kMemPoolAlloc);
    for (auto _ : state)
    {
        void* p = pool.Allocate();
        benchmark::DoNotOptimize(p);
        pool.Deallocate(p);
    }
}
void BM_Peer_Malloc_AllocateFree(benchmark::State& state)
{
    size_t size = size_t(state.range(0));
    for (auto _ : state)
    {
        void* p = std::malloc(size);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}

// A frame's worth: a batch allocated, then freed in allocation order.
void BM_Pool_Batch(benchmark::State& state)
{
    FixedSizePool pool("benchmark", uint32_t(state.range(0)), 32768, kMemPoolAlloc);
    std::vector<void*> blocks(kBatch);
    for (auto _ : state)
    {
        for (void*& p : blocks)
            p = pool.Allocate();
        benchmark::DoNotOptimize(blocks.data());
        for (void* p : blocks)
            pool.Deallocate(p);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
}
void BM_Peer_Malloc_Batch(benchmark::State& state)
{
    size_t size = size_t(state.range(0));
    std::vector<void*> blocks(kBatch);
    for (auto _ : state)
    {
        for (void*& p : blocks)
            p = std::malloc(size);
        benchmark::DoNotOptimize(blocks.data());
        for (void* p : blocks)
            std::free(p);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
}
} // namespace

BENCHMARK(BM_Pool_AllocateFree)->Arg(32)->Arg(256);
BENCHMARK(BM_Peer_Malloc_AllocateFree)->Arg(32)->Arg(256);
BENCHMARK(BM_Pool_Batch)->Arg(32)->Arg(256);
BENCHMARK(BM_Peer_Malloc_Batch)->Arg(32)->Arg(256);
