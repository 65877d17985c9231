#include "Runtime/Objects/DelayedCallManager.h"

#include "Runtime/Core/Threads/CurrentThread.h"
#include <algorithm>

#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace
{
GameClockReader s_ClockReader;
} // namespace

void SetGameClockReader(GameClockReader reader)
{
    s_ClockReader = reader;
}

GameClockValues ReadGameClocks()
{
    return s_ClockReader != nullptr ? s_ClockReader() : GameClockValues{0.0, 0.0, 0.0, 0};
}

DelayedCallManager::DelayedCallManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_NextPosition(m_Queue.end()), m_PassCounter(0)
{
}

DelayedCallManager::~DelayedCallManager() = default;

void DelayedCallManager::CleanupBeforeDelete()
{
    ClearAll();
    GlobalGameManager::CleanupBeforeDelete();
}

void DelayedCallManager::Schedule(DelayedCallback callback, int instanceID, void* userData, DelayedCallCleanup cleanup,
                                  int mode, float delay, float repeatRate)
{
    GameClockValues clocks = ReadGameClocks();
    double base;
    if ((mode & kRunFixedFrameRate) != 0)
        base = (mode & kRunDynamicFrameRate) != 0 ? std::min(clocks.fixedTime, clocks.frameTime) : clocks.fixedTime;
    else if ((mode & kRunDynamicFrameRate) != 0)
        base = clocks.frameTime;
    else
        base = clocks.currentTime;

    DelayedCall call;
    call.dueTime = double(delay) + base;
    call.notBeforeFrame = (mode & kWaitForNextFrame) != 0 ? clocks.frameCount + 1 : -1;
    call.repeatRate = repeatRate;
    call.repeat = repeatRate != 0.0f;
    call.userData = userData;
    call.callback = callback;
    call.cleanup = cleanup;
    call.instanceID = instanceID;
    call.mode = mode;
    call.passStamp = m_PassCounter;
    m_Queue.insert(call);
}

DelayedCallManager::Queue::iterator DelayedCallManager::Remove(Queue::iterator call)
{
    if (call == m_NextPosition)
        ++m_NextPosition;
    return m_Queue.erase(call);
}

void DelayedCallManager::Update(int modeMask)
{
    ZENTU_ASSERT_MAIN_THREAD();
    GameClockValues clocks = ReadGameClocks();
    double now = clocks.currentTime;
    int frame = clocks.frameCount;
    int pass = ++m_PassCounter;

    Queue::iterator call = m_Queue.begin();
    while (call != m_Queue.end() && call->dueTime <= now)
    {
        m_NextPosition = std::next(call);
        const DelayedCall& current = *call;
        if ((current.mode & modeMask) != 0 && current.passStamp != pass && current.notBeforeFrame <= frame)
        {
            // The call leaves the queue before its callback runs, so the callback may schedule and
            // cancel freely, its own repetition included.
            DelayedCall ran = current;
            Object* object = FindObjectInMap(ran.instanceID);
            if (object != nullptr && ran.repeat)
            {
                DelayedCall copy = ran;
                copy.dueTime = ran.dueTime + double(ran.repeatRate);
                if ((ran.mode & kWaitForNextFrame) != 0)
                    copy.notBeforeFrame = frame + 1;
                // The copy lands before this call when it is due no later (a negative rate, or a rate
                // too small to move a large due time): this pass does not see it again, so a pass always
                // ends. Otherwise it follows this call and the pass reaches it in order, once per
                // elapsed interval.
                m_Queue.insert(call, copy);
                m_NextPosition = std::next(call);
                m_Queue.erase(call);
                ran.callback(object, ran.userData);
            }
            else
            {
                Remove(call);
                if (object != nullptr)
                    ran.callback(object, ran.userData);
                if (ran.cleanup != nullptr)
                    ran.cleanup(ran.userData);
            }
        }
        call = m_NextPosition;
    }
    m_NextPosition = m_Queue.end();
}

void DelayedCallManager::CancelCalls(int instanceID, DelayedCallback callback, DelayedCallPredicate predicate,
                                     void* argument)
{
    // A clean-up may cancel further calls of this queue (a released coroutine releases the ones waiting
    // on it): matching calls are taken out first, then their clean-ups run on the private copies.
    dynamic_array<DelayedCall> removed(kMemTempAlloc);
    for (Queue::iterator call = m_Queue.begin(); call != m_Queue.end();)
    {
        if (call->instanceID == instanceID && call->callback == callback &&
            (predicate == nullptr || predicate(call->userData, argument)))
        {
            removed.push_back(*call);
            call = Remove(call);
        }
        else
            ++call;
    }
    for (const DelayedCall& call : removed)
    {
        if (call.cleanup != nullptr)
            call.cleanup(call.userData);
    }
}

void DelayedCallManager::CancelCallsWithEitherCallback(int instanceID, DelayedCallback callbackA,
                                                       DelayedCallback callbackB)
{
    dynamic_array<DelayedCall> removed(kMemTempAlloc);
    for (Queue::iterator call = m_Queue.begin(); call != m_Queue.end();)
    {
        if (call->instanceID == instanceID && (call->callback == callbackA || call->callback == callbackB))
        {
            removed.push_back(*call);
            call = Remove(call);
        }
        else
            ++call;
    }
    for (const DelayedCall& call : removed)
    {
        if (call.cleanup != nullptr)
            call.cleanup(call.userData);
    }
}

void DelayedCallManager::ClearAll()
{
    // The queue is emptied before anything runs: a callback or clean-up that schedules or cancels then
    // works on an empty queue instead of one being walked.
    Queue calls(std::move(m_Queue));
    m_Queue.clear();
    m_NextPosition = m_Queue.end();
    for (const DelayedCall& call : calls)
    {
        if ((call.mode & kRunOnClearAll) == 0)
            continue;
        if (Object* object = FindObjectInMap(call.instanceID))
            call.callback(object, call.userData);
    }
    for (const DelayedCall& call : calls)
    {
        if (call.cleanup != nullptr)
            call.cleanup(call.userData);
    }
}

DelayedCallManager& GetDelayedCallManager()
{
    return *static_cast<DelayedCallManager*>(GetManagerInSlot(kDelayedCallManagerSlot));
}

void ScheduleDelayedCall(DelayedCallback callback, int instanceID, void* userData, DelayedCallCleanup cleanup,
                         int mode, float delay, float repeatRate)
{
    GetDelayedCallManager().Schedule(callback, instanceID, userData, cleanup, mode, delay, repeatRate);
}

void AttachDelayedCallManagerClass()
{
    AttachClassImplementation(kClassDelayedCallManager, {&ProduceClassInstance<DelayedCallManager>,
                                                         int(sizeof(DelayedCallManager)), nullptr, nullptr, nullptr});
}

