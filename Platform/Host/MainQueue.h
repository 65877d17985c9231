#pragma once
// MainQueue: the platform's main dispatch queue. Any thread may queue a task; the host's run loop
// drains the queue on the main thread once per pass, running tasks in the order they were queued.
// A task queued while the queue drains runs on the next pass, never in the same one: "perform on the
// next pass of the run loop" and "queue after the current frame" both rely on that.
//
// Queueing takes one mutex; draining swaps the list out under it and runs the tasks unlocked.
#include <functional>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"

namespace host
{
class MainQueue
{
public:
    void Async(std::function<void()> task);
    // Runs the tasks queued before the call; answers how many ran. Main thread.
    size_t Drain();
    bool IsEmpty();
    // Drops every queued task without running it (the host's shutdown).
    void Clear();

private:
    Mutex m_Mutex;
    std::vector<std::function<void()>> m_Tasks ZENTU_GUARDED_BY(m_Mutex);
};
} // namespace host
