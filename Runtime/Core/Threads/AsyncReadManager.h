#pragma once
// One background thread, "AsyncReadManager", that reads byte ranges of files for other threads, so
// that disk reads overlap with parsing: the serialized-file reader queues its next block here and
// waits for it later. The thread keeps the last five files it used open, so consecutive blocks of a
// file do not reopen it. A request may also ask it to close the cached handle of one file or of all.
//
// The player start-up creates the one manager of the process; the persistent manager's shutdown
// destroys it. Any thread may queue and wait; one mutex guards the pending list and each request's
// status, and the reading thread never holds it while it reads.
#include <cstdint>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Threads/Semaphore.h"

enum AsyncReadStatus
{
    kAsyncReadDone = 0,
    kAsyncReadQueued = 1,
    kAsyncReadFailed = 2,
    kAsyncReadNeverQueued = 3
};

enum AsyncReadKind
{
    kAsyncReadBytes = 0,
    kAsyncCloseFile = 1,      // close the cached handle of the path
    kAsyncCloseAllFiles = 2   // close every cached handle
};

// Owned by the caller, who keeps it alive and unchanged from queueing until its status is no longer
// kAsyncReadQueued; the outcome is only in the status (a file that cannot be opened also logs).
struct AsyncReadRequest
{
    EngineString path;
    uint64_t offset = 0;
    uint64_t size = 0;
    void* buffer = nullptr; // at least size bytes
    int status = kAsyncReadNeverQueued;
    int kind = kAsyncReadBytes;
    bool waiting = false;
    Semaphore completion;
};

void CreateAsyncReadManager();
// Stops the thread after the batch it holds. Requests still queued then fail (status 2), so no
// waiter is left blocked; callers should stop queueing before the shutdown all the same.
void DestroyAsyncReadManager();

// Queues the request and returns at once. Without a manager the request fails at once.
void QueueAsyncRead(AsyncReadRequest& request);
// Blocks until the request is no longer queued; returns at once for one that is not. When this
// returns the reading thread is done with the request, which may then be destroyed.
void WaitForAsyncRead(AsyncReadRequest& request);
// When this returns the reading thread holds no handle of the file.
void CloseAsyncReadFile(const char* path);
