/*
 * Holds closures under a mutex and runs them outside it, so a task may itself queue more.
 */
#include "Platform/Host/MainQueue.h"

namespace host
{
void MainQueue::Async(std::function<void()> task)
{
    ScopedMutexLock lock(m_Mutex);
    m_Tasks.push_back(std::move(task));
}

size_t MainQueue::Drain()
{
    std::vector<std::function<void()>> tasks;
    {
        ScopedMutexLock lock(m_Mutex);
        tasks.swap(m_Tasks);
    }
    for (std::function<void()>& task : tasks)
        task();
    return tasks.size();
}

bool MainQueue::IsEmpty()
{
    ScopedMutexLock lock(m_Mutex);
    return m_Tasks.empty();
}

void MainQueue::Clear()
{
    // Declared before the lock, so the tasks are destroyed after the mutex is released and their
    // destructors may use the queue.
    std::vector<std::function<void()>> dropped;
    ScopedMutexLock lock(m_Mutex);
    dropped.swap(m_Tasks);
}
} // namespace host
