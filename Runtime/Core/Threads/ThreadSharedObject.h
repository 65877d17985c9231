#pragma once
// Base of data that several threads hold at once (mesh and texture data, memory files, weak-pointer
// records, compiled programs). An atomic reference count starts at 1 for the creator; whichever
// thread drops the last reference destroys the object. Increments and decrements are full barriers,
// so every write a thread made before releasing is visible to the thread that destroys.
#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Threads/AtomicOps.h"

class ThreadSharedObject
{
public:
    ThreadSharedObject() = default;
    virtual ~ThreadSharedObject() = default;
    ThreadSharedObject(const ThreadSharedObject&) = delete;
    ThreadSharedObject& operator=(const ThreadSharedObject&) = delete;

    void AddRef() { AtomicIncrement(&m_RefCount); }
    int GetRefCount() const { return __atomic_load_n(&m_RefCount, __ATOMIC_SEQ_CST); }

    // Drops one reference; the last one runs the destructor and frees the memory under label
    // (callers pass the label the object was allocated under).
    void Release(MemoryLabel label);
    // Drops one reference; the last one deletes the object through its own deleting destructor
    // (for objects created with plain new). A null object is ignored.
    static void ReleaseWithDelete(ThreadSharedObject* object);

private:
    volatile int m_RefCount = 1;
};
