// Allocation churn through our heaps beside the C library's malloc, in one run: a live set of 4096
// blocks where each step frees a random block and allocates a new one of a random size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/DynamicHeapAllocator.h"
#include "Runtime/Core/Memory/LowLevelAllocator.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Memory/ZentuDefaultAllocator.h"

namespace
{
// Churn keeps this many blocks alive for the whole timed loop: it fills all slots first, then each
// step frees one and refills it. Since 4096 is a power of two, next() % kLiveBlocks is simply the
// low 12 bits of the random number.
constexpr int kLiveBlocks = 4096;

// Gives malloc the Allocate/Deallocate shape that Churn calls. The alignment is ignored, so this
// relies on malloc's own guarantee, which is 16 bytes on common 64-bit platforms, the same 16 that
// Churn asks for.
struct Malloc
{
    void* Allocate(size_t size, int) { return std::malloc(size); }
    void Deallocate(void* p) { std::free(p); }
};

struct Router
{
    void* Allocate(size_t size, int alignment) { return AllocateWithLabel(size, size_t(alignment), kMemDefault); }
    void Deallocate(void* p) { FreeWithLabel(p, kMemDefault); }
};

// The seed is fixed, so every allocator sees the same sequence of slots and sizes. The cost of
// drawing them is inside the timing, equally for all.
template <class Allocator>
void Churn(benchmark::State& state, Allocator& allocator)
{
    size_t minimum = size_t(state.range(0));
    size_t maximum = size_t(state.range(1));
    uint32_t seed = 0x12345678;
    // A xorshift generator: the state must start nonzero, because zero would only ever produce
    // zero.
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    // Both bounds are included: for 16 and 4096 the remainder is taken by 4081, giving 0 to 4080
    // and so sizes 16 to 4096.
    auto randomSize = [&] { return minimum + next() % (maximum - minimum + 1); };

    std::vector<void*> live(kLiveBlocks);
    // Filled before the timing starts, so that each timed step finds a block to free.
    for (void*& block : live)
        block = allocator.Allocate(randomSize(), 16);
    for (auto _ : state)
    {
        void*& slot = live[next() % kLiveBlocks];
        allocator.Deallocate(slot);
        slot = allocator.Allocate(randomSize(), 16);
        benchmark::DoNotOptimize(slot);
    }
    // The blocks go back before the caller's allocator leaves scope.
    for (void* block : live)
        allocator.Deallocate(block);
    state.SetItemsProcessed(state.iterations());
}

void BM_Churn_Malloc(benchmark::State& state)
{
    Malloc allocator;
    Churn(state, allocator);
}

void BM_Churn_ZentuDefaultAllocator(benchmark::State& state)
{
    ZentuDefaultAllocator<LowLevelAllocator> allocator("bench");
    Churn(state, allocator);
}

void BM_Churn_DynamicHeapAllocator(benchmark::State& state)
{
    DynamicHeapAllocator<LowLevelAllocator> allocator(1048576, 0, true, "bench");
    Churn(state, allocator);
}

void BM_Churn_RouterDefaultLabel(benchmark::State& state)
{
    Router allocator;
    Churn(state, allocator);
}

// Each pair is the smallest and largest size in bytes, read by Churn as range(0) and range(1).
#define CHURN_SIZES Args({16, 4096})->Args({1024, 65536})
BENCHMARK(BM_Churn_Malloc)->CHURN_SIZES;
BENCHMARK(BM_Churn_ZentuDefaultAllocator)->CHURN_SIZES;
BENCHMARK(BM_Churn_DynamicHeapAllocator)->CHURN_SIZES;
BENCHMARK(BM_Churn_RouterDefaultLabel)->CHURN_SIZES;

// Short-lived allocate/free pairs: the thread's temporary stack beside malloc and free.
void BM_Pair_Malloc(benchmark::State& state)
{
    size_t size = size_t(state.range(0));
    for (auto _ : state)
    {
        void* p = std::malloc(size);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}

void BM_Pair_TempAlloc(benchmark::State& state)
{
    size_t size = size_t(state.range(0));
    // Each block is freed before the next is taken, so this loop holds at most one temporary
    // block.
    for (auto _ : state)
    {
        void* p = AllocateWithLabel(size, 16, kMemTempAlloc);
        benchmark::DoNotOptimize(p);
        FreeWithLabel(p, kMemTempAlloc);
    }
}

BENCHMARK(BM_Pair_Malloc)->Arg(64)->Arg(1024);
BENCHMARK(BM_Pair_TempAlloc)->Arg(64)->Arg(1024);

// Job memory handed between threads: two threads allocating and freeing at once.
void BM_Pair_TempJobAlloc(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* p = AllocateWithLabel(256, 16, kMemTempJobAlloc);
        benchmark::DoNotOptimize(p);
        FreeWithLabel(p, kMemTempJobAlloc);
    }
}

void BM_Pair_MallocThreaded(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* p = std::malloc(256);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}

BENCHMARK(BM_Pair_TempJobAlloc)->Threads(1)->Threads(2);
BENCHMARK(BM_Pair_MallocThreaded)->Threads(1)->Threads(2);
} // namespace
