#pragma once
// Native code outside the engine (the platform bridges of the advertising and store packages) reports
// results to the game's scripts by naming a game object, a script method and a text. Such calls come
// on any thread at any time: they are queued here, and once per frame the player loop delivers them on
// the main thread by calling the named method on the named active game object's script behaviours.
//
// QueuePluginMessage may run on any thread; the queue's recursive mutex serialises it against other
// callers and against the drain, which holds it for the whole delivery. A message queued from inside
// a delivered method on the main thread is delivered in the same drain; one queued from another thread
// during a drain waits for the mutex and is delivered in the next frame's drain.
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"

// Each text is an owned, zero-terminated copy; a null text is stored as an empty one.
struct PluginMessageRequest
{
    char* gameObjectName;
    int32_t gameObjectNameLength;
    char* methodName;
    int32_t methodNameLength;
    char* payload;
    int32_t payloadLength;
};

class PluginMessageQueue
{
public:
    PluginMessageQueue();

    // Copies the texts and appends a request; no check is made here.
    void Queue(const char* gameObjectName, const char* methodName, const char* payload);
    // Delivers every request in arrival order (also those appended during the drain by the main thread),
    // then frees them. A missing receiver or method costs a console line and drops the request.
    void Drain();
    size_t GetPendingCount();

private:
    Mutex m_Mutex;
    dynamic_array<PluginMessageRequest> m_Requests ZENTU_GUARDED_BY(m_Mutex);
};

// The process-wide queue. It is created by the first caller on any thread, exactly once even when two
// threads ask at the same moment, and lives until the process ends.
PluginMessageQueue& GetPluginMessageQueue();
// The player loop's call, once per frame on the main thread, late in the frame after rendering.
void DrainPluginMessageQueue(PluginMessageQueue& queue);

// The entry point native plugin code calls, from any thread.
extern "C" void QueuePluginMessage(const char* gameObjectName, const char* methodName, const char* message);
