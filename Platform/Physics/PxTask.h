#pragma once
// Task dispatch between the kit and its host. A scene's simulation is a small graph of tasks; the kit
// hands each ready task to the host's CPU dispatcher, which runs it on the host's threads. The host
// waits for a simulation by passing a completion task of its own: the kit makes it the continuation of
// the simulation, so it becomes ready (and is dispatched like the others) when the last simulation
// task has finished.
//
// A light task is counted: it is dispatched when its reference count drops to 0. Running a task is
// run(), then release(), which hands the task's continuation one reference less.
//
// Threads: submitTask is called from the thread that calls simulate and from the threads running
// tasks; run and release run on whichever thread the dispatcher picks.
#include <atomic>

#include "Platform/Physics/PxFoundation.h"

class PxTaskManager;

class PxBaseTask
{
public:
    virtual ~PxBaseTask() = default;
    virtual void run() = 0;
    virtual const char* getName() const = 0;
    virtual void addReference() = 0;
    virtual void removeReference() = 0;
    virtual PxI32 getReference() const = 0;
    virtual void release() = 0;

    PxTaskManager* getTaskManager() const { return mTm; }

protected:
    PxU64 mEventID = 0xFFFF;
    PxTaskManager* mTm = nullptr;
};

// The host's side: runs ready tasks. getWorkerCount is the number of threads besides the caller's
// that may run tasks at once (0 is allowed: the waiting thread runs them).
class PxCpuDispatcher
{
public:
    virtual ~PxCpuDispatcher() = default;
    virtual void submitTask(PxBaseTask& task) = 0;
    virtual PxU32 getWorkerCount() const = 0;
};

// One per scene: the dispatcher that scene's tasks go to.
class PxTaskManager
{
public:
    explicit PxTaskManager(PxCpuDispatcher& dispatcher) : m_Dispatcher(&dispatcher) {}
    PxCpuDispatcher* getCpuDispatcher() const { return m_Dispatcher; }
    void submitTask(PxBaseTask& task) { m_Dispatcher->submitTask(task); }

private:
    PxCpuDispatcher* m_Dispatcher;
};

class PxLightCpuTask : public PxBaseTask
{
public:
    // Readies the task for one use: reference count 1, the task manager, and the continuation that
    // this task holds one reference of until it is released (none when null).
    void setContinuation(PxTaskManager& tm, PxBaseTask* continuation)
    {
        mTm = &tm;
        mRefCount.store(1, std::memory_order_relaxed);
        mCont = continuation;
        if (mCont != nullptr)
            mCont->addReference();
    }
    PxBaseTask* getContinuation() const { return mCont; }

    void addReference() override { mRefCount.fetch_add(1, std::memory_order_acq_rel); }
    // The last reference dispatches the task.
    void removeReference() override
    {
        if (mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            mTm->submitTask(*this);
    }
    PxI32 getReference() const override { return mRefCount.load(std::memory_order_acquire); }
    void release() override
    {
        PxBaseTask* continuation = mCont;
        mCont = nullptr;
        if (continuation != nullptr)
            continuation->removeReference();
    }

protected:
    PxBaseTask* mCont = nullptr;
    std::atomic<PxI32> mRefCount{0};
};
