#include "Runtime/Physics/PhysxJobDispatcher.h"

#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Core/Threads/Semaphore.h"

namespace
{
// Posted by every dispatched kit task and by the completion tasks: what a waiting main thread with
// nothing to run sleeps on.
Semaphore& WakeUp()
{
    static Semaphore semaphore;
    return semaphore;
}

void RunKitTask(void* userData)
{
    PxBaseTask* task = static_cast<PxBaseTask*>(userData);
    task->run();
    task->release();
}
} // namespace

void PhysxJobDispatcher::submitTask(PxBaseTask& task)
{
    JobFence fence;
    ScheduleJob(fence, RunKitTask, &task, kJobNoDefaultDependency);
    WakeUp().Signal();
}

PxU32 PhysxJobDispatcher::getWorkerCount() const
{
    return static_cast<PxU32>(GetWorkerCount());
}

void CompletionTask::Prepare(PxScene& scene)
{
    setContinuation(*scene.getTaskManager(), nullptr);
    m_Scene = &scene;
    m_Done.store(false, std::memory_order_relaxed);
}

void CompletionTask::run()
{
    m_Done.store(true, std::memory_order_release);
    WakeUp().Signal();
}

const char* CompletionTask::getName() const
{
    return "Completion Task";
}

void SimulateAndWait(PxScene& scene, PxReal elapsedTime, CompletionTask& completion)
{
    completion.Prepare(scene);
    WakeUp().Reset();
    scene.simulate(elapsedTime, &completion, nullptr, 0, true);
    // The simulation holds its own reference now; when its last task lets go, the completion runs.
    completion.removeReference();
    while (!completion.IsDone())
    {
        if (!ExecuteOneJob())
            WakeUp().WaitForSignal();
    }
    scene.fetchResults(true);
}

PhysxJobDispatcher& GetPhysxJobDispatcher()
{
    static PhysxJobDispatcher dispatcher;
    return dispatcher;
}

CompletionTask& GetPhysicsSceneCompletionTask()
{
    static CompletionTask task;
    return task;
}

CompletionTask& GetClothSceneCompletionTask()
{
    static CompletionTask task;
    return task;
}
