/*
 * Unregisters objects in batches on the calling thread and leaves freeing their memory to a
 * background thread. AddToDeleteBatch collects pointers, UnregisterBatchForDelete takes them out
 * of the registry and writes them to a command stream, and DeletionThreadMain reads and frees them
 * in the order written. The thread starts with the first batch that holds an object; if it cannot
 * start, the caller frees the memory itself and the next batch tries again.
 */
#include "Runtime/Objects/BatchDelete.h"

#include <algorithm>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/CommandStream.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Objects/ObjectHooks.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace
{
// Room for many full batches (256 pointers and a count each) before the main thread would wait.
constexpr uint32_t kStreamSize = 1024 * 1024;

// Commands in the stream: a positive count of object pointers that follow, or one of these.
constexpr int32_t kCommandFlush = 0;
constexpr int32_t kCommandQuit = -1;

struct DeletionThread
{
    Thread thread;
    CommandStream stream;
    Semaphore flushed;
};

DeletionThread* s_Deletion = nullptr;
int s_FinishedBatchCount = 0;

void* DeletionThreadMain(void* userData)
{
    DeletionThread& deletion = *static_cast<DeletionThread*>(userData);
    CommandStream& stream = deletion.stream;
    for (;;)
    {
        int32_t command = stream.ReadValue<int32_t>();
        if (command == kCommandQuit)
            break;
        if (command == kCommandFlush)
        {
            stream.PublishReads();
            // Commands are read in order, so by now the batches written before the flush have been
            // freed and the waiting thread may go on.
            deletion.flushed.Signal();
            continue;
        }
        for (int32_t i = 0; i < command; ++i)
            DeleteObjectMemory(stream.ReadValue<Object*>());
        stream.PublishReads();
    }
    stream.PublishReads();
    return nullptr;
}

// Null when the platform refuses the thread.
DeletionThread* GetDeletionThread()
{
    if (s_Deletion != nullptr)
        return s_Deletion;
    s_Deletion = ZentuNew<DeletionThread>(kMemBaseObject);
    s_Deletion->stream.Create(CommandStream::kModeThreaded, kStreamSize);
    s_Deletion->thread.SetName("BatchDeleteObjects");
    // Destructors are background work: they must not take time from the main thread's core.
    s_Deletion->thread.SetPriority(kBelowNormalPriority);
    if (!s_Deletion->thread.Run(&DeletionThreadMain, s_Deletion))
    {
        // Without the thread nothing would ever read the stream: the caller frees synchronously.
        ZentuDelete(s_Deletion, kMemBaseObject);
        s_Deletion = nullptr;
    }
    return s_Deletion;
}

void WriteCommand(DeletionThread& deletion, int32_t command)
{
    deletion.stream.WriteValue(command);
    deletion.stream.PublishWrites();
}

const InitCleanupRegistration s_Registration(nullptr, [](void*) { StopBatchDeleteThread(); });
} // namespace

void BeginDeleteBatch(DeleteBatch& batch, int capacity)
{
    batch.count = 0;
    batch.capacity = std::clamp(capacity, 0, int(DeleteBatch::kMaxObjects));
}

void AddToDeleteBatch(DeleteBatch& batch, Object* object)
{
    if (object != nullptr && object->IsPersistent())
        PersistentDetachObjectFromFile(object->GetInstanceID(), 1);
    // A full batch is sent off and reused at full size: with a capacity of 2, the third object
    // sends the first two and becomes entry 0. A capacity of 0 takes this path on its first
    // object.
    if (batch.count >= batch.capacity)
    {
        UnregisterBatchForDelete(batch);
        BeginDeleteBatch(batch, DeleteBatch::kMaxObjects);
    }
    batch.objects[batch.count++] = object;
}

void UnregisterBatchForDelete(DeleteBatch& batch)
{
    int live = 0;
    {
        ObjectRegistryLock lock;
        for (int i = 0; i < batch.count; ++i)
        {
            if (batch.objects[i] == nullptr)
                continue;
            UnregisterObjectForDelete(*batch.objects[i]);
            // Closes gaps in place: A, null, B becomes A, B with live at 2. live never passes i,
            // so no unread entry is overwritten.
            batch.objects[live++] = batch.objects[i];
        }
    }
    batch.count = 0;
    ++s_FinishedBatchCount;
    // Also keeps a count of 0 out of the stream: the thread would read it as kCommandFlush and
    // signal, and a later WaitForBatchDeletes would return too early.
    if (live == 0)
        return;

    DeletionThread* deletion = GetDeletionThread();
    if (deletion == nullptr)
    {
        for (int i = 0; i < live; ++i)
            DeleteObjectMemory(batch.objects[i]);
        return;
    }
    CommandStream& stream = deletion->stream;
    stream.WriteValue(int32_t(live));
    for (int i = 0; i < live; ++i)
        stream.WriteValue(batch.objects[i]);
    stream.PublishWrites();
}

void WaitForBatchDeletes()
{
    if (s_Deletion == nullptr)
        return;
    WriteCommand(*s_Deletion, kCommandFlush);
    s_Deletion->flushed.WaitForSignal();
}

void StopBatchDeleteThread()
{
    if (s_Deletion == nullptr)
        return;
    // Quit is read after the batches already written, so those are still freed. The thread must
    // have ended before its stream and semaphore are deleted.
    WriteCommand(*s_Deletion, kCommandQuit);
    s_Deletion->thread.WaitForExit(false);
    ZentuDelete(s_Deletion, kMemBaseObject);
    s_Deletion = nullptr;
}

int GetFinishedDeleteBatchCount()
{
    return s_FinishedBatchCount;
}
