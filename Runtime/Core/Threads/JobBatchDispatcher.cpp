/*
 * Links single-job groups through their next pointers and pushes the whole chain at a kick. Each
 * group is already published when its fence is returned, so only the push to a deque waits.
 * Without a job queue nothing is chained and the job runs at once.
 */
#include "Runtime/Core/Threads/JobBatchDispatcher.h"

#include "Runtime/Core/Threads/JobQueuePrivate.h"

JobBatchDispatcher::JobBatchDispatcher(int flags, int maxJobs)
    : m_FirstGroup(nullptr), m_LastGroup(nullptr), m_MaxJobs(maxJobs), m_JobCount(0)
{
    if (!(flags & kJobNoDefaultDependency) && GetJobQueue() != nullptr)
        m_DefaultDependency = GetJobQueue()->GetNullFence();
    // At least 1, because the limit test ignores values of 0 and below: with no workers, each job
    // is kicked as it is added.
    if (m_MaxJobs == kWorkerCountLimit)
        m_MaxJobs = GetWorkerCount() > 1 ? GetWorkerCount() : 1;
}

JobBatchDispatcher::~JobBatchDispatcher()
{
    KickJobs();
}

void JobBatchDispatcher::ScheduleJob(JobFence& fence, JobFunc* function, void* userData)
{
    ScheduleJobDepends(fence, function, userData, JobFence());
}

void JobBatchDispatcher::ScheduleJobDepends(JobFence& fence, JobFunc* function, void* userData,
                                            const JobFence& dependency)
{
    JobQueue* queue = GetJobQueue();
    if (queue == nullptr)
    {
        ::ScheduleJobDepends(fence, function, userData, dependency);
        return;
    }
    SyncFence(fence);
    // True stops CreateGroup from adding a default of its own; m_DefaultDependency stays empty
    // under kJobNoDefaultDependency.
    JobGroup* group = queue->CreateGroup(dependency.IsEmpty() ? m_DefaultDependency : dependency, true);
    JobDescription job = {function, userData};
    queue->SetJobs(group, &job, 1);
    fence = queue->PrepareGroupForChain(group);
    if (m_LastGroup == nullptr)
        m_FirstGroup = group;
    else
        m_LastGroup->next = group;
    m_LastGroup = group;
    m_JobCount += 1;
    if (m_MaxJobs > 0 && m_JobCount >= m_MaxJobs)
        KickJobs();
}

void JobBatchDispatcher::KickJobs()
{
    if (m_FirstGroup == nullptr)
        return;
    GetJobQueue()->EnqueueGroupChain(m_FirstGroup);
    m_FirstGroup = nullptr;
    m_LastGroup = nullptr;
    m_JobCount = 0;
}
