#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"

#include <cstring>
#include <utility>

#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

ThreadedDisplayList::ThreadedDisplayList(GfxDeviceClient& client, const void* data, uint32_t size,
                                         dynamic_array<ThreadedDisplayList*>& calledLists)
    : m_Client(client), m_Data(size, kMemDynamicArray), m_CalledLists(kMemDynamicArray)
{
    if (size > 0)
        std::memcpy(m_Data.data(), data, size);
    m_CalledLists = std::move(calledLists);
}

ThreadedDisplayList::~ThreadedDisplayList()
{
    for (ThreadedDisplayList* list : m_CalledLists)
        ThreadSharedObject::ReleaseWithDelete(list);
}

void ThreadedDisplayList::Call()
{
    if (m_Client.IsSerializing())
        m_Client.EncodeDisplayListCall(this);
    else
        m_Client.GetWorker().CallDisplayList(this);
}
