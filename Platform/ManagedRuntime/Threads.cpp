#include "Platform/ManagedRuntime/Threads.h"

#include <cassert>
#include <cstdlib>
#include <pthread.h>

#include "Platform/ManagedRuntime/CollectorHeader.h"

namespace zm
{
struct ThreadRecord
{
    pthread_t owner;
    int explicitCount;
    bool implicit;           // attached by an allocation or invocation, until the thread ends
    bool registeredByRuntime; // false for threads the collector registered itself (the main thread)
};

namespace detail
{
constinit thread_local ThreadRecord* t_CurrentThread = nullptr;
}

namespace
{
pthread_t g_MainThread;

ThreadRecord* Register()
{
    ThreadRecord* record = static_cast<ThreadRecord*>(std::calloc(1, sizeof(ThreadRecord)));
    record->owner = pthread_self();
    if (!GC_thread_is_registered())
    {
        GC_stack_base base;
        GC_get_stack_base(&base);
        GC_register_my_thread(&base);
        record->registeredByRuntime = true;
    }
    detail::t_CurrentThread = record;
    return record;
}

void ReleaseIfUnused(ThreadRecord* record)
{
    if (record->explicitCount > 0 || record->implicit)
        return;
    if (record->registeredByRuntime)
        GC_unregister_my_thread();
    detail::t_CurrentThread = nullptr;
    std::free(record);
}

// Ends the implicit attachment when its thread ends.
struct ImplicitAttachment
{
    ~ImplicitAttachment()
    {
        ThreadRecord* record = detail::t_CurrentThread;
        if (record && record->implicit)
        {
            record->implicit = false;
            record->explicitCount = 0; // the thread is gone: nothing can detach it later
            ReleaseIfUnused(record);
        }
    }
};
thread_local ImplicitAttachment t_ImplicitAttachment;
} // namespace

// Called by InitializeRuntime on the main thread.
void AttachMainThread()
{
    g_MainThread = pthread_self();
    ThreadRecord* record = detail::t_CurrentThread ? detail::t_CurrentThread : Register();
    record->implicit = true; // for the life of the process
}

bool IsRuntimeMainThread()
{
    return pthread_equal(pthread_self(), g_MainThread);
}

ThreadRecord* AttachCurrentThread()
{
    ThreadRecord* record = detail::t_CurrentThread ? detail::t_CurrentThread : Register();
    ++record->explicitCount;
    return record;
}

void DetachThread(ThreadRecord* thread)
{
    assert(thread == detail::t_CurrentThread && "a thread detaches only itself");
    if (thread == nullptr || thread != detail::t_CurrentThread || thread->explicitCount == 0)
        return;
    --thread->explicitCount;
    ReleaseIfUnused(thread);
}

ThreadRecord* CurrentThread()
{
    return detail::t_CurrentThread;
}

int AttachCount(const ThreadRecord* thread)
{
    return thread ? thread->explicitCount : 0;
}

void detail::AttachImplicitly()
{
    ThreadRecord* record = Register();
    record->implicit = true;
    (void)&t_ImplicitAttachment; // its destructor ends the attachment with the thread
}
} // namespace zm
