/*
 * Both release paths act on the decrement's own result, so only the thread that reaches 0 destroys
 * the object.
 */
#include "Runtime/Core/Threads/ThreadSharedObject.h"

#include "Runtime/Core/Memory/Memory.h"

void ThreadSharedObject::Release(MemoryLabel label)
{
    if (AtomicDecrement(&m_RefCount) == 0)
        ZentuDelete(this, label);
}

void ThreadSharedObject::ReleaseWithDelete(ThreadSharedObject* object)
{
    if (object != nullptr && AtomicDecrement(&object->m_RefCount) == 0)
        delete object;
}
