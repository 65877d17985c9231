#pragma once
// Task dispatch between the physics kit and the engine's job system.
//
// PhysxJobDispatcher runs every ready kit task as one job (run, then release, which hands the task's
// continuation on), scheduled without dependency and never waited on through its fence. The kit calls
// it from the thread that simulates and from the worker threads running kit tasks.
//
// CompletionTask is how the main thread waits for a scene: it becomes the simulation's continuation
// and sets its done flag when the simulation's last task has finished. Two exist: one for the physics
// scene, one for the cloth scene.
//
// SimulateAndWait steps a scene and returns when the step is over and its events are delivered. The
// waiting thread runs queued jobs meanwhile, so the step completes with no worker thread at all; when
// nothing is queued it sleeps until a kit task is dispatched or the completion task runs, instead of
// spinning. Main thread.
#include <atomic>

#include "Platform/Physics/PxScene.h"
#include "Platform/Physics/PxTask.h"

class PhysxJobDispatcher : public PxCpuDispatcher
{
public:
    void submitTask(PxBaseTask& task) override;
    // The job system's worker count (0 when there is no job system).
    PxU32 getWorkerCount() const override;
};

class CompletionTask : public PxLightCpuTask
{
public:
    // Readies the task for one wait on the scene: one reference, the scene's task manager, no
    // continuation, not done.
    void Prepare(PxScene& scene);
    void run() override;
    const char* getName() const override;
    // A completion task has no continuation; once it has run, the waiting thread may ready it again
    // while the job that ran it is still returning, so release touches nothing.
    void release() override {}
    bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
    PxScene* GetScene() const { return m_Scene; }

private:
    std::atomic<bool> m_Done{false};
    PxScene* m_Scene = nullptr;
};

// Simulates the scene by elapsedTime with the given completion task, waits for it and fetches the
// results (the scene's event callback runs inside, on this thread).
void SimulateAndWait(PxScene& scene, PxReal elapsedTime, CompletionTask& completion);

PhysxJobDispatcher& GetPhysxJobDispatcher();
CompletionTask& GetPhysicsSceneCompletionTask();
CompletionTask& GetClothSceneCompletionTask();
