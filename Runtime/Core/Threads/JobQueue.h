#pragma once
// The job system. Work that can run in parallel (culling, skinning, animation, canvas batching) is cut
// into jobs, a function and a user-data pointer, and scheduled in groups on the one JobQueue of the
// process, whose worker threads ("ZentuWorker", one fewer than the processors, at most 128) run them.
// Scheduling gives the caller a JobFence; SyncFence waits for the group. A waiting thread does not
// sleep while its group has work left: it runs the group's jobs itself (and those of the groups the
// group depends on), never anybody else's.
//
// Any thread may schedule and sync, and jobs may schedule and sync other jobs. A fence belongs to the
// thread that holds it: two threads must not sync or reschedule the same JobFence variable at once.
//
// Cost: a group is one record however many jobs it has; scheduling pushes it on the scheduling
// thread's own deque (no lock, no shared line) and idle workers steal it, and every thread that runs
// a group's jobs claims them in ranges sized to what is left, so a for-each over a million indices
// costs a few hundred claims, not a million queue operations. After the first frames nothing is
// allocated (records go back to the thread that made them, in batches). Idle workers look for work
// for a few hundred microseconds before they sleep, less and less often the longer nothing turns up,
// and while one looks, scheduling wakes nobody and costs no locked instruction; waking a sleeping
// worker is one semaphore signal. A job should still carry at least a few hundred nanoseconds of work,
// or a for-each should: below that the per-group overhead (a few hundred nanoseconds) dominates.
#include <cstdint>

struct JobGroup;

// The handle of a scheduled group. Value type; construction makes it empty. A fence reads as finished
// from the moment its group finished, also long after the group's record was reused.
struct JobFence
{
    JobGroup* group = nullptr;
    uint32_t tag = 0;

    bool IsEmpty() const { return group == nullptr; }
    void Clear()
    {
        group = nullptr;
        tag = 0;
    }
};

typedef void JobFunc(void* userData);
typedef void JobForEachFunc(void* userData, unsigned index);

struct JobDescription
{
    JobFunc* function;
    void* userData;
};

enum JobScheduleFlags
{
    // The jobs go straight to the workers, ahead of every group still waiting in the queue: for
    // latency-sensitive work.
    kJobStartImmediately = 1,
    // An empty dependency means none at all instead of the queue's default (no different in effect).
    kJobNoDefaultDependency = 2
};

// Engine start-up, on the main thread: creates the queue with min(processors - 1, 128) workers.
void CreateJobQueue();
// The same with a chosen worker count (0 to 128), for tests and benchmarks. With 0 workers every job
// runs on the thread that syncs its fence.
void CreateJobQueue(int workerCount);
// Engine shutdown: stops the workers; jobs still scheduled run on the calling thread before it
// returns, so no work is lost. Then frees every record.
void DestroyJobQueue();
bool JobQueueExists();
int GetWorkerCount();

// Waits until the fence's group has finished, running the group's pending jobs on this thread, then
// clears the fence. An empty fence returns at once.
void SyncFence(JobFence& fence);

// Each scheduling call first syncs a non-empty fence (so a fence is never overwritten while its group
// runs), then sets it to the new group. A dependency that is not empty is finished before any job of
// the new group starts. Without a job queue the jobs run at once on the calling thread and the fence
// stays empty.
void ScheduleJob(JobFence& fence, JobFunc* function, void* userData, int flags = 0);
void ScheduleJobDepends(JobFence& fence, JobFunc* function, void* userData, const JobFence& dependency,
                        int flags = 0);
// One group of count jobs, each with its own function and user data. Count 0 schedules nothing and
// leaves the fence as it was.
void ScheduleDifferentJobs(JobFence& fence, const JobDescription* jobs, int count, int flags = 0);
void ScheduleDifferentJobsDepends(JobFence& fence, const JobDescription* jobs, int count,
                                  const JobFence& dependency, int flags = 0);
// One group of count jobs calling function(userData, i) for i in [0, count), then combine(userData)
// once, on the thread that finished the last of them, before the fence reads as finished. Combine may
// be null. Count 0 runs nothing, not even combine, and leaves the fence empty.
void ScheduleJobForEachWithCombine(JobFence& fence, JobForEachFunc* function, void* userData, int count,
                                   JobFunc* combine, int flags = 0);
void ScheduleJobForEachWithCombineDepends(JobFence& fence, JobForEachFunc* function, void* userData, int count,
                                          const JobFence& dependency, JobFunc* combine, int flags = 0);

// Runs one ready job, or else starts one queued group. False when there was nothing to do or there is
// no queue. For code that waits on something else (the physics task dispatcher) and wants to help.
bool ExecuteOneJob();
// The player loop calls this once per frame on the main thread: it runs one group that only the main
// thread may run. False when there was none.
bool ExecuteMainThreadJobs();
