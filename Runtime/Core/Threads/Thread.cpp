/*
 * Runs a body on a pthread and tracks its life. Run stores the body and flags in the object, then
 * ThreadEntry on the new thread sets up memory, takes the name, calls the body and clears
 * m_Running. WaitForExit joins and gives up the handle. Quitting is cooperative: SignalQuit only
 * raises a flag that the body has to poll.
 */
#include "Runtime/Core/Threads/Thread.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <sched.h>

#include "Runtime/Core/Memory/AllocatorRouter.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Utilities/Logging.h"

namespace
{
void StoreWithBarrier(bool& flag, bool value)
{
    __atomic_store_n(&flag, value, __ATOMIC_SEQ_CST);
}

template <class... Args>
void LogThreadError(const char* format, Args... args)
{
    char message[512];
    snprintf(message, sizeof(message), format, args...);
    ErrorString(message);
}
} // namespace

void* Thread::ThreadEntry(void* argument)
{
    Thread* thread = static_cast<Thread*>(argument);
    GetAllocatorRouter().ThreadInitialize(0);
    // Done on the new thread because the name is applied to pthread_self().
    SetCurrentThreadName(*thread);
    void* result = thread->m_Entry(thread->m_UserData);
    // Running is cleared before the temporary stack goes, so a waiter that sees it cleared may
    // already rely on the thread touching no engine memory of its own any more.
    StoreWithBarrier(thread->m_Running, false);
    GetAllocatorRouter().ThreadCleanup();
    return result;
}

bool Thread::Run(EntryFunction entry, void* userData, size_t stackSize, int processorMask)
{
    StoreWithBarrier(m_QuitRequested, false);
    m_Entry = entry;
    m_UserData = userData;
    m_ProcessorMask = processorMask;
    m_DefaultPriority = 0;
    // Set before creation, like the fields above, because the new thread may read them at once.
    // Setting it afterwards could overwrite the false stored by a body that had already finished.
    StoreWithBarrier(m_Running, true);

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (stackSize != 0)
        pthread_attr_setstacksize(&attributes, stackSize);
    int error = pthread_create(&m_Handle, &attributes, &ThreadEntry, this);
    pthread_attr_destroy(&attributes);
    if (error != 0)
    {
        // A thread that never started must not look running: WaitForExit would wait on nothing and
        // a poller would wait forever.
        StoreWithBarrier(m_Running, false);
        m_HasHandle = false;
        LogThreadError("Failed to create thread '%s': %d", m_Name ? m_Name : "", error);
        return false;
    }
    m_HasHandle = true;

    int policy = 0;
    sched_param parameters = {};
    if (pthread_getschedparam(m_Handle, &policy, &parameters) == 0)
        m_DefaultPriority = parameters.sched_priority;
    // SetPriority on a thread that is not running only records the value, so it takes effect here.
    // It needs m_DefaultPriority, read just above.
    if (m_Priority != kNormalPriority)
        ApplyPriority();
    return true;
}

void Thread::WaitForExit(bool signalQuit)
{
    if (IsRunning() && signalQuit)
        SignalQuit();
    if (m_HasHandle)
    {
        // A thread cannot wait for its own end. The handle is kept, so another thread can still
        // join it.
        if (pthread_equal(m_Handle, pthread_self()))
        {
            LogThreadError("***Thread '%s' tried to join itself!***", m_Name ? m_Name : "");
            return;
        }
        int error = pthread_join(m_Handle, nullptr);
        if (error != 0)
            LogThreadError("Error joining threads: %d", error);
        m_HasHandle = false;
    }
    StoreWithBarrier(m_Running, false);
}

void Thread::SignalQuit()
{
    StoreWithBarrier(m_QuitRequested, true);
}

void Thread::SetPriority(int priority)
{
    if (m_Priority == priority)
        return;
    m_Priority = priority;
    if (IsRunning() && m_HasHandle)
        ApplyPriority();
}

void Thread::ApplyPriority()
{
    int policy = 0;
    sched_param parameters = {};
    if (pthread_getschedparam(m_Handle, &policy, &parameters) != 0)
        return;
    int minimum = sched_get_priority_min(policy);
    int maximum = sched_get_priority_max(policy);
    // With a range of 1 to 99 and a default of 51, high gives 99, normal 51, below normal 1 + 50 /
    // 2 = 26, and low 1. Values outside the enum, such as 3, also get the minimum. Where the
    // policy has a single level, all cases agree and the system call below is skipped.
    int target = minimum;
    switch (m_Priority)
    {
    case kHighPriority: target = maximum; break;
    case kNormalPriority: target = m_DefaultPriority; break;
    case kBelowNormalPriority: target = minimum + (m_DefaultPriority - minimum) / 2; break;
    default: target = minimum; break;
    }
    if (target != parameters.sched_priority)
    {
        parameters.sched_priority = target;
        pthread_setschedparam(m_Handle, policy, &parameters);
    }
}

void Thread::Sleep(double seconds)
{
    SleepSeconds(seconds);
}

void SetCurrentThreadName(const Thread& thread)
{
    if (thread.GetName() == nullptr)
        return;
    // Looked up at run time, as on platforms where the function may be missing.
    typedef int (*SetNameFunction)(pthread_t, const char*);
    static SetNameFunction setName = reinterpret_cast<SetNameFunction>(dlsym(RTLD_DEFAULT, "pthread_setname_np"));
    if (setName == nullptr)
        return;
    char shortened[16];
    std::strncpy(shortened, thread.GetName(), sizeof(shortened) - 1);
    // strncpy writes no terminator when the name fills the 15 characters it may copy; a name of 20
    // characters keeps its first 15.
    shortened[sizeof(shortened) - 1] = '\0';
    setName(pthread_self(), shortened);
}
