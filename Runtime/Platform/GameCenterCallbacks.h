#pragma once
// How the game-service code reaches the scripts' GameCenterPlatform: static methods invoked by name,
// either at once from the completion handler that has the data (InvokeGameCenterMethod), or as a
// final notification queued for the player loop (QueueGameCenterCallback), which delivers one per
// frame on the main thread (DispatchOneGameCenterCallback), in the order they were queued.
//
// Threads: queueing from any thread (the queue has its own mutex); immediate invocations from any
// thread, attaching a thread other than the main one to the managed runtime for the call; dispatch
// on the main thread. The dispatch takes the entry under the lock and invokes it outside, so a
// receiver that reaches the game service (and so queues again) cannot deadlock on the queue.
//
// A method name the managed class lacks is logged as an error and nothing is invoked. A receiver
// that throws is logged and handed to the unhandled-exception handling; the invoke answers false
// then and its caller stops delivering that result.
#include <cstddef>
#include <cstdint>

namespace System
{
class Array;
class Object;
} // namespace System

constexpr int32_t kGameCenterNoArgument = -1000;

// name must be a static string (it is kept until dispatch).
void QueueGameCenterCallback(const char* name, int32_t value = kGameCenterNoArgument);
// The number of entries waiting (tests and diagnostics).
size_t GameCenterCallbackQueueSize();
// Drops the waiting entries (shutdown and tests).
void ClearGameCenterCallbackQueue();

// One argument of an immediate invocation.
struct GameCenterArgument
{
    enum Kind
    {
        kInt,
        kObject, // a managed reference (texture, array)
        kRecord  // the address of a record (GameCenterRecords.h)
    };
    Kind kind;
    int32_t intValue;
    void* pointer;

    static GameCenterArgument Int(int32_t value) { return {kInt, value, nullptr}; }
    static GameCenterArgument Object(void* object) { return {kObject, 0, object}; }
    static GameCenterArgument Record(void* record) { return {kRecord, 0, record}; }
};

// Attaches a thread other than the main one to the managed runtime for its scope: completion handlers
// hold one while they make managed strings, arrays and records and invoke receivers.
class GameCenterThreadAttach
{
public:
    GameCenterThreadAttach();
    ~GameCenterThreadAttach();
    GameCenterThreadAttach(const GameCenterThreadAttach&) = delete;
    GameCenterThreadAttach& operator=(const GameCenterThreadAttach&) = delete;
    // False when the thread needed attaching and no slot was free: managed code must not run.
    bool CanCallManagedCode() const;

private:
    bool m_Attached = false;
};

// Invokes the named static method of GameCenterPlatform with up to three arguments; with a target,
// the named instance method of that object. False when the method threw.
bool InvokeGameCenterMethod(const char* name, System::Object* target = nullptr, int argumentCount = 0,
                            const GameCenterArgument* arguments = nullptr);
inline bool InvokeGameCenterMethod(const char* name, GameCenterArgument argument)
{
    return InvokeGameCenterMethod(name, nullptr, 1, &argument);
}
inline bool InvokeGameCenterMethod(const char* name, GameCenterArgument first, GameCenterArgument second)
{
    const GameCenterArgument arguments[] = {first, second};
    return InvokeGameCenterMethod(name, nullptr, 2, arguments);
}
