#pragma once
// A lock for critical sections of a few dozen instructions (an allocator's statistics and address
// bitmap), where a system mutex costs more than the work it guards. Uncontended: one exchange to take
// it, one store to give it back. Contended: spins on a read (not on the exchange, so the waiting
// cores do not steal the line from the holder), and yields the processor now and then, so that a
// holder that the system preempted gets to run. Not recursive; never hold it across a call that may
// block.
#include <atomic>
#include <sched.h>

#include "Runtime/Core/Threads/SpinWait.h"

class SpinLock
{
public:
    void Lock()
    {
        while (m_Locked.exchange(true, std::memory_order_acquire))
        {
            int spins = 0;
            while (m_Locked.load(std::memory_order_relaxed))
            {
                if ((++spins & 63) == 0)
                    sched_yield();
                else
                    CpuRelax();
            }
        }
    }
    void Unlock() { m_Locked.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_Locked{false};
};

class ScopedSpinLock
{
public:
    explicit ScopedSpinLock(SpinLock& lock) : m_Lock(lock) { m_Lock.Lock(); }
    ~ScopedSpinLock() { m_Lock.Unlock(); }
    ScopedSpinLock(const ScopedSpinLock&) = delete;
    ScopedSpinLock& operator=(const ScopedSpinLock&) = delete;

private:
    SpinLock& m_Lock;
};
