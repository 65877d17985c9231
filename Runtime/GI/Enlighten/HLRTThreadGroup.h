#pragma once
// The engine's thread group for the GI kit: a fixed number of "EnlightenWorker" threads at below-normal
// priority, each woken by its start semaphore to run one task entry of a solver phase and reporting
// through its done semaphore. Only the kit's update thread starts, stops and drives it; the semaphores
// order the caller against each worker, so there is no lock.
#include <cstdint>

#include "Platform/GlobalIllumination/EnlightenThreading.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Threads/Semaphore.h"

class Thread;

struct GIWorkerSlot
{
    Thread* thread = nullptr;
    Enlighten::TaskProcessor* task = nullptr; // null while idle
    Semaphore start;
    Semaphore done;
};

class HLRTThreadGroup : public Enlighten::IThreadGroup
{
public:
    explicit HLRTThreadGroup(int32_t threadCount = 1);
    ~HLRTThreadGroup() override;

    // Destroys and frees the group under the GI label.
    void Release() override;
    // Joins any previous set, then creates and starts threadCount threads.
    void StartThreads() override;
    void StopThreads() override;
    int32_t GetNumThreads() const override { return m_ThreadCount; }
    // Runs entries[i] on thread i and blocks until all are done; the phase name is not used.
    void ExecuteOnAllThreads(Enlighten::TaskProcessor* entries, const char* phaseName) override;

    const dynamic_array<Thread*>& GetThreads() const { return m_Threads; }

private:
    void CreateGIWorkerThreads();
    void StartGIWorkerThreads();
    void ShutdownGIWorkerThreads();

    int32_t m_ThreadCount;
    dynamic_array<Thread*> m_Threads;
    dynamic_array<GIWorkerSlot*> m_Slots;
};

// The kit's share of the processors: processors x clamp(usage / 100, 0, 1), truncated, at most the
// processor count, and 1 when that is below 2.
int32_t CalculateGIWorkerThreadCount(int32_t processorCount, float runtimeCPUUsage);

// Runs the steps of one entry on the calling thread until a step finds no work or the entry's limiter,
// asked after every step, answers stop.
void RunGIWorkerTask(Enlighten::TaskProcessor& task);
