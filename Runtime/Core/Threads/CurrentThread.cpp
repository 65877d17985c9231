#include "Runtime/Core/Threads/CurrentThread.h"

#include <cmath>
#include <ctime>
#include <unistd.h>

namespace
{
ThreadID s_MainThreadID;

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
}

ThreadID GetMainThreadID()
{
    return s_MainThreadID;
}

bool CurrentThreadIsMainThread()
{
    return pthread_equal(pthread_self(), s_MainThreadID) != 0;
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
