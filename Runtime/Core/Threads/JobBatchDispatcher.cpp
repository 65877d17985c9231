#include "Runtime/Core/Threads/JobBatchDispatcher.h"

#include "Runtime/Core/Threads/JobQueuePrivate.h"

JobBatchDispatcher::JobBatchDispatcher(int flags, int maxJobs)
    : m_FirstNode(nullptr), m_LastNode(nullptr), m_MaxJobs(maxJobs), m_JobCount(0)
{
    if (!(flags & kJobNoDefaultDependency) && GetJobQueue() != nullptr)
        m_DefaultDependency = GetJobQueue()->GetNullFence();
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
    JobGroup* group = queue->CreateGroup(1, dependency.IsEmpty() ? m_DefaultDependency : dependency, true);
    JobInfo* job = JobQueue::FirstJob(group);
    job->function.single = function;
    job->userData = userData;
    job->index = 0;
    fence = queue->PrepareGroupForChain(group);

    if (m_LastNode == nullptr)
        m_FirstNode = group->node;
    else
        StoreLink(&m_LastNode->link, &group->node->link);
    m_LastNode = group->node;
    m_JobCount += 1;
    if (m_MaxJobs > 0 && m_JobCount >= m_MaxJobs)
        KickJobs();
}

void JobBatchDispatcher::KickJobs()
{
    if (m_FirstNode == nullptr)
        return;
    GetJobQueue()->EnqueueGroupChain(m_FirstNode, m_LastNode, m_JobCount);
    m_FirstNode = nullptr;
    m_LastNode = nullptr;
    m_JobCount = 0;
}
