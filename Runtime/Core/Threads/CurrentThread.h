#pragma once
// The calling thread's identity and the main thread's. The main thread's identifier is captured by a
// static initialiser when the program loads and again by the player's run-time initialisation; other
// code compares against it (main-thread-only entry points, the allocators' per-thread set-up).
#include <pthread.h>

typedef pthread_t ThreadID;

ThreadID GetCurrentThreadID();
void CaptureMainThreadID();
ThreadID GetMainThreadID();
bool CurrentThreadIsMainThread();

// Sleeps whole seconds plus the fraction in microseconds; 0 returns at once.
void SleepSeconds(double seconds);

// The number of processors the system reports, read once.
int GetProcessorCount();
