#include "Runtime/Objects/PluginMessageQueue.h"

#include <cstring>
#include <new>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ScriptComponentHooks.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
char* CopyText(const char* text, int32_t& length)
{
    if (text == nullptr)
        text = "";
    length = int32_t(std::strlen(text));
    char* copy = static_cast<char*>(AllocateWithLabel(size_t(length) + 1, 16, kMemNewDelete));
    if (copy == nullptr)
    {
        length = 0;
        return nullptr;
    }
    std::memcpy(copy, text, size_t(length) + 1);
    return copy;
}

void FreeRequest(PluginMessageRequest& request)
{
    FreeWithLabel(request.gameObjectName, kMemNewDelete);
    FreeWithLabel(request.methodName, kMemNewDelete);
    FreeWithLabel(request.payload, kMemNewDelete);
}

void Deliver(const PluginMessageRequest& request)
{
    const char* name = request.gameObjectName != nullptr ? request.gameObjectName : "";
    const char* method = request.methodName != nullptr ? request.methodName : "";
    const char* payload = request.payload != nullptr ? request.payload : "";
    Transform* receiver = FindActiveTransformByPath(name);
    if (receiver == nullptr || receiver->GetGameObjectPtr() == nullptr)
    {
        PrintToConsole("SendMessage: object %s not found!\n", name);
        return;
    }
    if (!CallScriptMethodByName(receiver->GetGameObject(), method, payload, request.payloadLength))
        PrintToConsole("SendMessage: object %s does not have receiver for function %s!\n", name, method);
}
} // namespace

PluginMessageQueue::PluginMessageQueue() : m_Requests(kMemNewDelete)
{
}

void PluginMessageQueue::Queue(const char* gameObjectName, const char* methodName, const char* payload)
{
    PluginMessageRequest request;
    request.gameObjectName = CopyText(gameObjectName, request.gameObjectNameLength);
    request.methodName = CopyText(methodName, request.methodNameLength);
    request.payload = CopyText(payload, request.payloadLength);
    ScopedMutexLock lock(m_Mutex);
    m_Requests.push_back(request);
}

void PluginMessageQueue::Drain()
{
    ScopedMutexLock lock(m_Mutex);
    // A delivered method may queue more on this thread, which grows the array: each request is copied
    // out before its delivery, and the count is read again after each one.
    for (size_t i = 0; i < m_Requests.size(); ++i)
    {
        PluginMessageRequest request = m_Requests[i];
        Deliver(request);
    }
    for (PluginMessageRequest& request : m_Requests)
        FreeRequest(request);
    m_Requests.clear();
}

size_t PluginMessageQueue::GetPendingCount()
{
    ScopedMutexLock lock(m_Mutex);
    return m_Requests.size();
}

PluginMessageQueue& GetPluginMessageQueue()
{
    // A local static is initialised exactly once even when plugin threads and the main thread ask at
    // the same moment; an unguarded "create when null" could make two queues and lose messages. The
    // queue is never destroyed, so plugin threads may still queue during shutdown.
    alignas(PluginMessageQueue) static unsigned char storage[sizeof(PluginMessageQueue)];
    static PluginMessageQueue* queue = new (storage) PluginMessageQueue();
    return *queue;
}

void DrainPluginMessageQueue(PluginMessageQueue& queue)
{
    queue.Drain();
}

extern "C" void QueuePluginMessage(const char* gameObjectName, const char* methodName, const char* message)
{
    GetPluginMessageQueue().Queue(gameObjectName, methodName, message);
}
