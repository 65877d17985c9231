#pragma once
// Reports the router's allocation count over a benchmark's timed loop as a counter, per iteration or
// per unit of work (objects, say) when an iteration does several.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Runtime/Core/Memory/Memory.h"

class AllocationCounter
{
public:
    explicit AllocationCounter(benchmark::State& state, const char* counter = "allocs/iter", int unitsPerIteration = 1)
        : m_State(state), m_Counter(counter), m_UnitsPerIteration(unitsPerIteration), m_Start(GetTotalAllocationCount())
    {
    }
    ~AllocationCounter()
    {
        double units = double(m_State.iterations() > 0 ? m_State.iterations() : 1) * m_UnitsPerIteration;
        m_State.counters[m_Counter] = double(GetTotalAllocationCount() - m_Start) / units;
    }
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

private:
    benchmark::State& m_State;
    const char* m_Counter;
    int m_UnitsPerIteration;
    uint64_t m_Start;
};
