// Push/pop pairs on the lock-free stack beside a mutex-guarded std::vector, from one and two threads.
#include <benchmark/benchmark.h>

#include <mutex>
#include <vector>

#include "Runtime/Core/Threads/LockFreeStack.h"

namespace
{
constexpr int kNodesPerThread = 64;

// Shared by all threads of a run, like the vector and its mutex below.
LockFreeStack* const s_Stack = LockFreeStack::Create();
std::mutex s_VectorMutex;
std::vector<LockFreeNode*> s_Vector;

// Each thread pushes one of its own nodes before it pops, so a pop has a node to find, though with
// two threads it may be the other thread's.
void BM_PushPop_LockFreeStack(benchmark::State& state)
{
    LockFreeNode nodes[kNodesPerThread];
    int next = 0;
    for (auto _ : state)
    {
        s_Stack->Push(&nodes[next]);
        next = (next + 1) % kNodesPerThread;
        benchmark::DoNotOptimize(s_Stack->Pop());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PushPop_MutexVector(benchmark::State& state)
{
    LockFreeNode nodes[kNodesPerThread];
    int next = 0;
    for (auto _ : state)
    {
        LockFreeNode* popped;
        {
            // Push and pop lock separately, to match two independent operations on the lock-free
            // stack. The vector cannot be empty at back(), because each thread pushes before it
            // pops.
            std::lock_guard<std::mutex> lock(s_VectorMutex);
            s_Vector.push_back(&nodes[next]);
        }
        {
            std::lock_guard<std::mutex> lock(s_VectorMutex);
            popped = s_Vector.back();
            s_Vector.pop_back();
        }
        next = (next + 1) % kNodesPerThread;
        benchmark::DoNotOptimize(popped);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_PushPop_LockFreeStack)->Threads(1)->Threads(2);
BENCHMARK(BM_PushPop_MutexVector)->Threads(1)->Threads(2);
} // namespace
