/*
 * Counts attaches per thread in a fixed table guarded by one mutex, so that only a thread's
 * outermost pair of calls reaches the runtime. Two nested attaches bring the count to 2; the first
 * detach lowers it to 1 and the second, at 0, detaches the thread and frees the slot.
 */
#include "Runtime/Mono/ScriptingThreadAttach.h"

#include <pthread.h>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Mono/ScriptingAPI.h"

namespace
{
struct AttachSlot
{
    uintptr_t owner; // platform thread ID, 0 = free
    zm::ThreadRecord* thread;
    int32_t count;
};

struct ScriptingThreadAttachTable
{
    Mutex mutex;
    AttachSlot slots[kScriptingThreadAttachSlots] = {};
};

ScriptingThreadAttachTable s_Table;

uintptr_t CurrentThreadKey()
{
    return uintptr_t(pthread_self());
}
} // namespace

void* AttachThreadIfNeeded(zm::DomainRecord* domain)
{
    uintptr_t self = CurrentThreadKey();
    ScopedMutexLock lock(s_Table.mutex);
    AttachSlot* free = nullptr;
    for (AttachSlot& slot : s_Table.slots)
    {
        // The scan must cover the whole table before a free slot is taken: this thread's own slot
        // may lie behind one that was freed earlier.
        if (slot.owner == self)
        {
            ++slot.count;
            return reinterpret_cast<void*>(slot.owner);
        }
        if (slot.owner == 0 && free == nullptr)
            free = &slot;
    }
    if (free == nullptr)
        return nullptr;
    free->owner = self;
    free->thread = AttachThreadToScripting(domain);
    free->count = 1;
    return reinterpret_cast<void*>(free->owner);
}

int DetachThreadIfAttached()
{
    uintptr_t self = CurrentThreadKey();
    ScopedMutexLock lock(s_Table.mutex);
    for (AttachSlot& slot : s_Table.slots)
    {
        if (slot.owner != self)
            continue;
        if (--slot.count == 0)
        {
            DetachThreadFromScripting(slot.thread);
            // Zeroes the owner, which is what marks the slot free for another thread.
            slot = AttachSlot{};
        }
        return 1;
    }
    return 0;
}
