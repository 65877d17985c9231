#pragma once
// Counting semaphore: the engine's cross-thread signal (job workers, the loading thread, the
// asynchronous reader). Created with count 0; any thread may signal or wait.
#include <semaphore.h>

class Semaphore
{
public:
    Semaphore() { Create(); }
    ~Semaphore() { DestroyHandle(); }
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void Create();
    // Waits without time-out until the count is above 0, then lowers it by 1.
    void WaitForSignal();
    // Raises the count by 1, waking one waiter.
    void Signal();
    // Drops pending signals: the next wait blocks until a new signal.
    void Reset();
    void DestroyHandle();

private:
    sem_t m_Semaphore;
    bool m_Created = false;
};
