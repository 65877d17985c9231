#pragma once
// DelayedCallManager: the queue of calls that must run later. A call is due at a time on one of the
// game clocks, may wait for the next frame, may repeat, and runs only in the queue passes whose mode
// mask shares a bit with its mode. Every call belongs to an object (by instance ID): when the object is
// gone at the call's turn, only the call's clean-up runs. Destruction with a delay, coroutine waits,
// script start calls and timed invocations all go through it.
//
// Main thread only, no lock. The queue is an ordered tree: scheduling and removal are logarithmic, a
// pass visits only the due prefix, cancellation walks the whole queue.
#include <cstdint>
#include <set>

#include "Runtime/Core/Memory/STLAllocator.h"
#include "Runtime/Objects/GameManager.h"

typedef void (*DelayedCallback)(Object* object, void* userData);
typedef void (*DelayedCallCleanup)(void* userData);
// Cancellation filter: true when the call with this user data is to be cancelled.
typedef bool (*DelayedCallPredicate)(void* userData, void* argument);

// Mode bits: where the due time is measured at scheduling, and which passes run the call.
enum DelayedCallMode
{
    kRunFixedFrameRate = 1,   // fixed-step clock; the pass after each fixed step
    kRunDynamicFrameRate = 2, // frame clock (with 1: the smaller clock); after Update and after LateUpdate
    kRunStartupFrame = 4,     // early in each frame, before the fixed-step loop
    kWaitForNextFrame = 8,    // not before the next frame; a repeating call waits again after each run
    kAfterLoadingCompleted = 16,
    kEndOfFrame = 32,
    kRunOnClearAll = 64       // run when the queue is cleared, if its object still exists
};

// The clocks the queue measures against, read from the time manager (a layer above the object model,
// which installs its reader when its class is attached). Without a reader every value is 0.
struct GameClockValues
{
    double fixedTime;   // the fixed-step clock
    double frameTime;   // the frame clock
    double currentTime; // the fixed-step clock inside a fixed step, the frame clock otherwise
    int32_t frameCount;
};
typedef GameClockValues (*GameClockReader)();
void SetGameClockReader(GameClockReader reader);
GameClockValues ReadGameClocks();

class DelayedCallManager : public GlobalGameManager
{
public:
    struct DelayedCall
    {
        double dueTime;
        int32_t notBeforeFrame; // -1: no restriction
        float repeatRate;
        bool repeat;
        void* userData;
        DelayedCallback callback;
        DelayedCallCleanup cleanup;
        int32_t instanceID;
        int32_t mode;
        int32_t passStamp;

        // Equal due times keep scheduling order: the multiset inserts after equal keys.
        bool operator<(const DelayedCall& other) const { return dueTime < other.dueTime; }
    };
    typedef std::multiset<DelayedCall, std::less<DelayedCall>, stl_allocator<DelayedCall, kMemManager>> Queue;

    DelayedCallManager(MemoryLabel label, ObjectCreationMode mode);
    // Frees the queued calls without running anything.
    ~DelayedCallManager() override;

    int GetClassIDVirtual() const override { return kClassDelayedCallManager; }
    // ClearAll, then GameManager's clean-up (which empties slot 8).
    void CleanupBeforeDelete() override;

    // Due time = delay + the clock the mode names (see DelayedCallMode); a negative delay makes the call
    // due at once. A repeat rate of 0 means no repetition.
    void Schedule(DelayedCallback callback, int instanceID, void* userData, DelayedCallCleanup cleanup, int mode,
                  float delay, float repeatRate);
    // One pass over the due calls with the given mode mask.
    virtual void Update(int modeMask);

    // Removes the object's calls with that callback (and, with a predicate, whose user data it accepts),
    // running each one's clean-up.
    void CancelCalls(int instanceID, DelayedCallback callback, DelayedCallPredicate predicate, void* argument);
    void CancelCallsWithEitherCallback(int instanceID, DelayedCallback callbackA, DelayedCallback callbackB);
    // Runs the callbacks of kRunOnClearAll calls whose objects exist, then every clean-up, and empties
    // the queue.
    void ClearAll();

    size_t GetQueuedCallCount() const { return m_Queue.size(); }
    int GetPassCounter() const { return m_PassCounter; }

private:
    // Removes the call, first moving the running pass's next position past it.
    Queue::iterator Remove(Queue::iterator call);

    Queue m_Queue;
    Queue::iterator m_NextPosition;
    int32_t m_PassCounter;
};

ZENTU_OBJECT_CLASS_TRAITS(DelayedCallManager)

// The manager in slot 8.
DelayedCallManager& GetDelayedCallManager();
// Schedules on the manager in slot 8.
void ScheduleDelayedCall(DelayedCallback callback, int instanceID, void* userData, DelayedCallCleanup cleanup,
                         int mode, float delay, float repeatRate);

void AttachDelayedCallManagerClass();
