/*
 * Serves file requests from other threads on one background thread, in the order they were queued.
 * A request goes from the free functions into a mutex-guarded pending list; the thread takes the
 * whole list as a batch, handles each entry without the lock, then stores its status under the
 * mutex. Reads go through a small cache of open files that replaces the least recently used one.
 * The manager must exist before anything is queued, or the request fails at once.
 */
#include "Runtime/Core/Threads/AsyncReadManager.h"

#include "Runtime/Core/Files/File.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Memory/ScratchString.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/Logging.h"

namespace
{
const int kCachedFiles = 5;

struct CachedFile
{
    File file;
    EngineString path;
    int lastUse = 0; // 0 for a free slot
};

class AsyncReadManager
{
public:
    AsyncReadManager() : m_Pending(kMemDynamicArray)
    {
        m_Pending.Reserve(16);
        m_Thread.SetName("AsyncReadManager");
        // Started in the constructor body, when every member the thread uses, including those
        // declared after m_Thread, is already constructed.
        m_Thread.Run(ThreadMain, this);
    }

    ~AsyncReadManager()
    {
        // Quit is raised before the wake-up: in the other order the thread could wake, see no
        // quit, and sleep again while the join below waits for it.
        m_Thread.SignalQuit();
        m_Wakeups.Signal();
        m_Thread.WaitForExit(true);
        // Nobody is left to serve these; failing them releases any thread waiting on one.
        for (AsyncReadRequest* request : m_Pending)
            Complete(*request, kAsyncReadFailed);
        m_Pending.clear();
        CloseAllFiles();
    }

    // The request is not touched once the lock is released, because the thread may already have
    // completed it by then.
    void Queue(AsyncReadRequest& request)
    {
        {
            ScopedMutexLock lock(m_Mutex);
            request.status = kAsyncReadQueued;
            m_Pending.push_back(&request);
        }
        m_Wakeups.Signal();
    }

    void Wait(AsyncReadRequest& request)
    {
        // Even the quick answer is taken under the mutex: the reading thread stores the status and
        // signals inside it, so once we hold the mutex it is done with the request and the caller
        // may destroy it, semaphore and all.
        m_Mutex.Lock();
        if (request.status != kAsyncReadQueued)
        {
            m_Mutex.Unlock();
            return;
        }
        // Set only while the request is still queued, so Complete signals just when someone will
        // consume it and no stray count stays in the semaphore.
        request.waiting = true;
        m_Mutex.Unlock();
        request.completion.WaitForSignal();
        // Complete signals while holding the mutex; taking it here waits until Complete has let go
        // of the request.
        ScopedMutexLock lock(m_Mutex);
        request.waiting = false;
    }

private:
    static void* ThreadMain(void* manager)
    {
        static_cast<AsyncReadManager*>(manager)->Run();
        return nullptr;
    }

    void Run()
    {
        dynamic_array<AsyncReadRequest*> batch(kMemFile);
        batch.Reserve(16);
        do
        {
            // One count arrives per queued request, but a pass takes all that are pending. If
            // three are taken at once, the two remaining counts cause harmless passes over an
            // empty batch.
            m_Wakeups.WaitForSignal();
            {
                ScopedMutexLock lock(m_Mutex);
                batch.AssignRange(m_Pending.begin(), m_Pending.end());
                m_Pending.clear();
            }
            for (AsyncReadRequest* request : batch)
                Handle(*request);
            batch.clear();
        } while (!m_Thread.IsQuitSignaled());
    }

    void Handle(AsyncReadRequest& request)
    {
        switch (request.kind)
        {
            case kAsyncCloseAllFiles:
                CloseAllFiles();
                Complete(request, kAsyncReadDone);
                break;
            case kAsyncCloseFile:
                CloseFile(request.path);
                Complete(request, kAsyncReadDone);
                break;
            case kAsyncReadBytes:
            {
                File* file = GetCachedFile(request.path);
                // A short read counts as a failure, though the buffer may then be partly filled.
                bool complete = file != nullptr && file->ReadAt(request.offset, request.buffer, request.size) == request.size;
                Complete(request, complete ? kAsyncReadDone : kAsyncReadFailed);
                break;
            }
            default:
                Complete(request, kAsyncReadFailed);
                break;
        }
    }

    void Complete(AsyncReadRequest& request, int status)
    {
        ScopedMutexLock lock(m_Mutex);
        request.status = status;
        if (request.waiting)
            request.completion.Signal();
    }

    // Free slots hold 0 and so are chosen before any used one. With lastUse values 4, 7, 5, 0, 6
    // the victim moves from the first slot to the fourth; with 4, 7, 5, 8, 6 it stays the first.
    File* GetCachedFile(const EngineString& path)
    {
        int use = ++m_UseCounter;
        CachedFile* victim = &m_Cache[0];
        for (CachedFile& slot : m_Cache)
        {
            if (slot.lastUse != 0 && slot.path == path)
            {
                slot.lastUse = use;
                return &slot.file;
            }
            if (slot.lastUse < victim->lastUse)
                victim = &slot;
        }
        if (victim->file.IsOpen())
            victim->file.Close();
        if (!victim->file.Open(path.c_str(), kFileRead))
        {
            // The victim's old file is already closed here, so the slot must be marked free or its
            // old path would still match.
            ErrorString(FormatToScratchString("Could not open file %s for read", path.c_str()).c_str());
            victim->lastUse = 0;
            victim->path.clear();
            return nullptr;
        }
        victim->lastUse = use;
        victim->path = path;
        return &victim->file;
    }

    void CloseFile(const EngineString& path)
    {
        for (CachedFile& slot : m_Cache)
            if (slot.lastUse != 0 && slot.path == path)
                Release(slot);
    }

    void CloseAllFiles()
    {
        for (CachedFile& slot : m_Cache)
            if (slot.file.IsOpen())
                Release(slot);
    }

    static void Release(CachedFile& slot)
    {
        slot.file.Close();
        slot.path.clear();
        slot.lastUse = 0;
    }

    dynamic_array<AsyncReadRequest*> m_Pending;
    Mutex m_Mutex;
    Thread m_Thread;
    Semaphore m_Wakeups;
    // Touched only by the reading thread.
    CachedFile m_Cache[kCachedFiles];
    int m_UseCounter = 0;
};

AsyncReadManager* s_Manager;
} // namespace

void CreateAsyncReadManager()
{
    if (s_Manager == nullptr)
        s_Manager = ZentuNew<AsyncReadManager>(kMemFile);
}

void DestroyAsyncReadManager()
{
    ZentuDelete(s_Manager, kMemFile);
    s_Manager = nullptr;
}

void QueueAsyncRead(AsyncReadRequest& request)
{
    if (s_Manager == nullptr)
    {
        request.status = kAsyncReadFailed;
        return;
    }
    s_Manager->Queue(request);
}

void WaitForAsyncRead(AsyncReadRequest& request)
{
    if (s_Manager != nullptr)
        s_Manager->Wait(request);
}

void CloseAsyncReadFile(const char* path)
{
    // A local request is enough because the wait outlasts the thread's use of it. Reads queued
    // earlier are handled before the close.
    AsyncReadRequest request;
    request.path = path;
    request.kind = kAsyncCloseFile;
    QueueAsyncRead(request);
    WaitForAsyncRead(request);
}
