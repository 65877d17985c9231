#include "Runtime/Core/Threads/CurrentThread.h"

#include <cmath>
#include <ctime>
#include <unistd.h>

#include <atomic>

namespace
{
ThreadID s_MainThreadID;
// The main-thread test runs on every instance-ID lookup: a thread-local mark compared with the count
// of captures, instead of two calls into the C library. A capture on another thread makes the old
// main thread's mark stale.
std::atomic<uint32_t> s_MainThreadCaptures{0};
thread_local constinit uint32_t t_MainThreadMark = 0;

struct MainThreadCapture
{
    MainThreadCapture() { CaptureMainThreadID(); }
} s_MainThreadCapture;
} // namespace

ThreadID GetCurrentThreadID()
{
    return pthread_self();
}

void CaptureMainThreadID()
{
    s_MainThreadID = pthread_self();
    t_MainThreadMark = s_MainThreadCaptures.fetch_add(1, std::memory_order_relaxed) + 1;
}

ThreadID GetMainThreadID()
{
    return s_MainThreadID;
}

bool CurrentThreadIsMainThread()
{
    return t_MainThreadMark == s_MainThreadCaptures.load(std::memory_order_relaxed);
}

void SleepSeconds(double seconds)
{
    // The whole part is taken in single precision, as the engine always has.
    float whole = std::floor(static_cast<float>(seconds));
    long microseconds = static_cast<long>((seconds - whole) * 1000000.0);
    timespec request = {static_cast<time_t>(whole), microseconds * 1000};
    if (request.tv_sec == 0 && request.tv_nsec == 0)
        return;
    while (nanosleep(&request, &request) != 0)
    {
    }
}

int GetProcessorCount()
{
    static const int s_Count = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    return s_Count;
}
