#pragma once
// The calling thread's identity and the main thread's. The main thread's identifier is captured by a
// static initialiser when the program loads and again by the player's run-time initialisation; other
// code compares against it (main-thread-only entry points, the allocators' per-thread set-up).
#include <pthread.h>

#include <cassert>

typedef pthread_t ThreadID;

ThreadID GetCurrentThreadID();
void CaptureMainThreadID();
ThreadID GetMainThreadID();
bool CurrentThreadIsMainThread();

// Main-thread-only entry points state it in code: a call from another thread is a programming error
// that a debug run stops at, instead of a race that shows up later.
#define ZENTU_ASSERT_MAIN_THREAD() assert(CurrentThreadIsMainThread() && "main thread only")

// Sleeps whole seconds plus the fraction in microseconds; 0 returns at once.
void SleepSeconds(double seconds);

// The number of processors the system reports, read once.
int GetProcessorCount();
