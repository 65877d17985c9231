/*
 * Limits how many slot jobs a sort may start, by its entry count.
 */
#include "Runtime/Camera/ParallelSort.h"

int ParallelPassSortMaxSubJobs(size_t count)
{
    if (count == 0)
        return 0;
    int log2 = 0;
    while ((count >> (log2 + 1)) != 0)
        ++log2;
    return std::clamp(log2 - 5, 0, ParallelSortDetail::kSlots);
}
