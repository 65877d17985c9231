#pragma once
// How the kit spreads a solver phase over the program's threads. For each phase the kit fills one
// 24-byte task entry per thread of the program's group and hands the array to ExecuteOnAllThreads;
// the thread with index i runs entry i by calling ExecuteTaskStep until it answers false (or the
// entry's limiter answers stop). Pieces of work are taken in index order from a shared counter, and
// every piece writes only its own outputs, so results do not depend on the thread count.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Platform/GlobalIllumination/GeoBase.h"

namespace Enlighten
{
// Asked after every step; true ends the thread's share of the current phase.
class ILimiter
{
public:
    virtual bool ShouldStop() = 0;

protected:
    virtual ~ILimiter() = default;
};

struct TaskProcessor
{
    void* worker = nullptr;       // the kit's handle for the phase, passed back to ExecuteTaskStep
    ILimiter* limiter = nullptr;  // null without a limiter in the update-manager properties
    int32_t threadIndex = 0;
    uint8_t padding[4] = {};
};
static_assert(sizeof(TaskProcessor) == 24 && offsetof(TaskProcessor, limiter) == 8 &&
                  offsetof(TaskProcessor, threadIndex) == 16,
              "task entries are handed over as a packed array of 24-byte records");

// The phase a task entry's worker handle points to: pieces 0..count-1, taken in index order.
struct TaskPhase
{
    std::atomic<size_t> next{0};
    size_t count = 0;
    void (*run)(void* context, size_t piece, int32_t threadIndex) = nullptr;
    void* context = nullptr;
};

// Runs one piece of the phase behind worker (a TaskPhase); false when no piece was left or there is
// no phase.
bool ExecuteTaskStep(void* worker, int32_t threadIndex);

class IThreadGroup : public Geo::IGeoReleasable
{
public:
    virtual void StartThreads() = 0;
    virtual void StopThreads() = 0;
    virtual int32_t GetNumThreads() const = 0;
    // Runs entries[i] on thread i and returns once every thread finished its entry.
    virtual void ExecuteOnAllThreads(TaskProcessor* entries, const char* phaseName) = 0;
};
} // namespace Enlighten
