#pragma once
// The clock of main-thread time slices (loading integration, scene unloading): the monotonic clock in
// nanoseconds, and elapsed time in whole milliseconds, truncated, which is what budgets compare with.
#include <cstdint>
#include <ctime>

inline uint64_t LoadingClockNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

inline int ElapsedWholeMilliseconds(uint64_t startNanoseconds)
{
    return int((LoadingClockNanoseconds() - startNanoseconds) / 1000000u);
}
