#pragma once
// Turns several scheduled groups into one fence. Between BeginFenceGroup and EndFenceGroup the holder
// collects the fences of the groups added to it; after EndFenceGroup it is a plain fence that
// finishes when all of them have (one small job syncs them in order). Syncing the holder before
// EndFenceGroup waits for the groups added so far and closes it.
//
// The holder belongs to the thread that fills it. The collected fences live in TempJobAlloc memory
// until the closing job frees it.
#include "Runtime/Core/Threads/JobQueue.h"

// Syncs a holder that is not empty, then opens it with room for capacity groups (it grows if more
// are added).
void BeginFenceGroup(JobFence& holder, int capacity);
// Schedules a for-each group (see ScheduleJobForEachWithCombineDepends) and adds it to the holder.
void AddToFenceGroup(JobFence& holder, JobForEachFunc* function, void* userData, int count,
                     const JobFence& dependency, JobFunc* combine, int flags = 0);
// Closes the holder: from here it is one fence for every group added.
void EndFenceGroup(JobFence& holder, int flags = 0);
