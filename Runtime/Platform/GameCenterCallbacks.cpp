/*
 * Calls managed game-service receivers by name, either at once or through a mutex-guarded queue.
 * QueueGameCenterCallback stores a name and a number, and DispatchOneGameCenterCallback later
 * takes the oldest entry and passes it to InvokeGameCenterMethod. That function finds the class,
 * attaches the thread for the length of the call, looks the method up, adds the arguments and
 * reports whether the method threw.
 */
#include "Runtime/Platform/GameCenterCallbacks.h"

#include <deque>

#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingThreadAttach.h"
#include "Runtime/Platform/PlatformPlayerServices.h"

namespace
{
struct GameCenterCallbackEntry
{
    const char* name;
    int32_t value;
};

Mutex s_GameCenterQueueMutex;
std::deque<GameCenterCallbackEntry> s_GameCenterQueue ZENTU_GUARDED_BY(s_GameCenterQueueMutex);

} // namespace

GameCenterThreadAttach::GameCenterThreadAttach()
{
    // The main thread is not attached here, so m_Attached stays false for it and the destructor
    // leaves it alone.
    if (!CurrentThreadIsMainThread())
        m_Attached = AttachThreadIfNeeded(GetScriptingDomain()) != nullptr;
}

GameCenterThreadAttach::~GameCenterThreadAttach()
{
    if (m_Attached)
        DetachThreadIfAttached();
}

bool GameCenterThreadAttach::CanCallManagedCode() const
{
    return m_Attached || CurrentThreadIsMainThread();
}

void QueueGameCenterCallback(const char* name, int32_t value)
{
    ScopedMutexLock lock(s_GameCenterQueueMutex);
    s_GameCenterQueue.push_back(GameCenterCallbackEntry{name, value});
}

size_t GameCenterCallbackQueueSize()
{
    ScopedMutexLock lock(s_GameCenterQueueMutex);
    return s_GameCenterQueue.size();
}

void ClearGameCenterCallbackQueue()
{
    ScopedMutexLock lock(s_GameCenterQueueMutex);
    s_GameCenterQueue.clear();
}

void DispatchOneGameCenterCallback()
{
    // Copied out so that the lock can end with the inner block, before managed code runs.
    GameCenterCallbackEntry entry;
    {
        ScopedMutexLock lock(s_GameCenterQueueMutex);
        if (s_GameCenterQueue.empty())
            return;
        entry = s_GameCenterQueue.front();
        s_GameCenterQueue.pop_front();
    }
    if (entry.name == nullptr)
        return;
    // kGameCenterNoArgument selects the overload without arguments, so -1000 cannot be delivered
    // as a real value.
    if (entry.value == kGameCenterNoArgument)
        InvokeGameCenterMethod(entry.name);
    else
        InvokeGameCenterMethod(entry.name, GameCenterArgument::Int(entry.value));
}

bool InvokeGameCenterMethod(const char* name, System::Object* target, int argumentCount,
                            const GameCenterArgument* arguments)
{
    ScriptingManager* manager = GetScriptingManagerOrNull();
    zm::ClassRecord* klass = target != nullptr ? GetScriptingObjectClass(target)
                             : manager != nullptr ? manager->GetCommonClasses().gameCenterPlatform
                                                  : nullptr;
    GameCenterThreadAttach attach;
    // True here means only that nothing threw: the method did not run, and the caller goes on with
    // its delivery. The same holds for a missing method below.
    if (klass == nullptr || !attach.CanCallManagedCode())
        return true;
    ScriptingInvocation invocation;
    invocation.InitWithClassMethodName(klass, name);
    if (invocation.method.method == nullptr)
    {
        ErrorString(FormatString("%s has no method %s: the game service's answer is dropped.",
                                 GetScriptingClassName(klass), name)
                        .c_str());
        return true;
    }
    // Stays null for a static method of the platform class; a target makes this an instance call.
    invocation.object = target;
    for (int i = 0; i < argumentCount; ++i)
    {
        switch (arguments[i].kind)
        {
        case GameCenterArgument::kInt:
            invocation.AddIntArgument(arguments[i].intValue);
            break;
        case GameCenterArgument::kObject:
            invocation.AddObjectArgument(static_cast<System::Object*>(arguments[i].pointer));
            break;
        case GameCenterArgument::kRecord:
            invocation.AddStructArgument(arguments[i].pointer);
            break;
        }
    }
    // Invoke fills this in when the method throws, which is the one case that answers false.
    System::Exception* exception = nullptr;
    invocation.Invoke(&exception);
    return exception == nullptr;
}
