#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"

#include <cstring>

#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

ThreadedDisplayList::ThreadedDisplayList(GfxDeviceClient& client, const void* data, uint32_t size)
    : m_Client(client), m_Data(size, kMemDynamicArray)
{
    if (size > 0)
        std::memcpy(m_Data.data(), data, size);
}

void ThreadedDisplayList::Call()
{
    if (m_Client.IsSerializing())
        m_Client.EncodeDisplayListCall(this);
    else
        m_Client.GetWorker().CallDisplayList(this);
}
