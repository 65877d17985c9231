#pragma once
// Threads and the collector. A thread must be registered with the collector before it holds or
// makes managed objects, because a collection scans only registered threads' stacks. Attaching
// registers the calling thread and detaching unregisters it, counted: a thread attached three times
// is unregistered at the third detach. Engine worker threads that never touch managed objects never
// attach.
//
// A thread that allocates or invokes without having attached is attached on the spot and stays so
// until it ends; the main thread is attached by InitializeRuntime. So no unregistered thread ever
// allocates on the collected heap, whatever a caller forgot.
//
// Cost: the check on the allocation path is one thread-local load.
#include <cstdint>

namespace zm
{
struct ThreadRecord;

// The calling thread's record after attaching it (again). Never null.
ThreadRecord* AttachCurrentThread();
// Undoes one attach of the thread that owns record; the last one unregisters the thread unless it
// was attached implicitly as well. thread must be the calling thread's record.
void DetachThread(ThreadRecord* thread);
// The calling thread's record, null when it is not attached.
ThreadRecord* CurrentThread();
// Explicit attaches not yet undone (for tests).
int AttachCount(const ThreadRecord* thread);

// Attaches the calling thread until it ends, unless it is attached already.
void EnsureCurrentThreadAttached();
// True on the thread that initialised the runtime.
bool IsRuntimeMainThread();

namespace detail
{
// Constant-initialised, so reading it needs no initialisation check.
extern constinit thread_local ThreadRecord* t_CurrentThread;
void AttachImplicitly();
} // namespace detail

inline void EnsureCurrentThreadAttached()
{
    if (detail::t_CurrentThread == nullptr)
        detail::AttachImplicitly();
}
} // namespace zm
