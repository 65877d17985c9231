#pragma once
// Collects single jobs and hands them to the workers in one go: one enqueue and one round of wake-ups
// for the whole batch instead of one per job. Until the batch is kicked the workers cannot see its
// jobs; a thread that syncs one of its fences before then runs that job itself.
//
// Belongs to the thread that fills it; stack-allocate it around a loop that schedules many small
// jobs. The destructor kicks whatever is left.
#include "Runtime/Core/Threads/JobQueue.h"

struct JobGroup;

class JobBatchDispatcher
{
public:
    enum
    {
        kNoLimit = -1,
        kWorkerCountLimit = -2 // kick after as many jobs as there are workers (at least 1)
    };

    // flags: kJobNoDefaultDependency. With a limit, the batch is kicked each time it holds that many.
    explicit JobBatchDispatcher(int flags = 0, int maxJobs = kNoLimit);
    ~JobBatchDispatcher();
    JobBatchDispatcher(const JobBatchDispatcher&) = delete;
    JobBatchDispatcher& operator=(const JobBatchDispatcher&) = delete;

    // Like the global ScheduleJob: a non-empty fence is synced first, then set to the new job.
    void ScheduleJob(JobFence& fence, JobFunc* function, void* userData);
    void ScheduleJobDepends(JobFence& fence, JobFunc* function, void* userData, const JobFence& dependency);
    void KickJobs();

private:
    JobGroup* m_FirstGroup;
    JobGroup* m_LastGroup;
    JobFence m_DefaultDependency;
    int m_MaxJobs;
    int m_JobCount;
};
