#pragma once
// Every lock in the engine is a Mutex, and every Mutex is recursive: the holder may lock it again and
// must unlock it as often. Allocators rely on this (they take their own lock again inside list
// changes). Uncontended lock and unlock cost one atomic each.
#include <pthread.h>

#include "Runtime/Core/Threads/ThreadSafety.h"

class ZENTU_CAPABILITY("mutex") Mutex
{
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock() ZENTU_ACQUIRE() { pthread_mutex_lock(&m_Mutex); }
    void Unlock() ZENTU_RELEASE() { pthread_mutex_unlock(&m_Mutex); }
    // True when the lock was taken; always true for the thread that already holds it.
    bool TryLock() ZENTU_TRY_ACQUIRE(true) { return pthread_mutex_trylock(&m_Mutex) == 0; }

private:
    pthread_mutex_t m_Mutex;
};

// Scope guard: locks on construction, unlocks at the end of the scope.
class ZENTU_SCOPED_CAPABILITY ScopedMutexLock
{
public:
    explicit ScopedMutexLock(Mutex& mutex) ZENTU_ACQUIRE(mutex) : m_Mutex(&mutex) { m_Mutex->Lock(); }
    ~ScopedMutexLock() ZENTU_RELEASE() { m_Mutex->Unlock(); }
    ScopedMutexLock(const ScopedMutexLock&) = delete;
    ScopedMutexLock& operator=(const ScopedMutexLock&) = delete;

private:
    Mutex* m_Mutex;
};
