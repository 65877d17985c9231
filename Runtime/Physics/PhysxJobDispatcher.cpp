#include "Runtime/Physics/PhysxJobDispatcher.h"

#include <cstdint>

#include "Runtime/Core/Threads/JobQueue.h"

namespace
{
// Counted up by every dispatched kit task and by the completion tasks: a waiting main thread with
// nothing to run sleeps until it moves. The waiter reads the count before it looks for work, so a post
// in between ends the sleep at once; nothing is ever reset, so no late post can hit a semaphore that is
// being rebuilt.
std::atomic<uint32_t> s_WakeUps{0};

void PostWakeUp()
{
    s_WakeUps.fetch_add(1, std::memory_order_release);
    s_WakeUps.notify_all();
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
    PostWakeUp();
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
    PostWakeUp();
}

const char* CompletionTask::getName() const
{
    return "Completion Task";
}

void SimulateAndWait(PxScene& scene, PxReal elapsedTime, CompletionTask& completion)
{
    completion.Prepare(scene);
    scene.simulate(elapsedTime, &completion, nullptr, 0, true);
    // The simulation holds its own reference now; when its last task lets go, the completion runs.
    completion.removeReference();
    for (;;)
    {
        uint32_t seen = s_WakeUps.load(std::memory_order_acquire);
        if (completion.IsDone())
            break;
        if (!ExecuteOneJob())
            s_WakeUps.wait(seen, std::memory_order_acquire);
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
