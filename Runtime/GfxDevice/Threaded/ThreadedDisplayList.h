#pragma once
// ThreadedDisplayList: device commands recorded once by the recording client
// (GfxDeviceClient::BeginRecording / EndRecording) and replayed any number of times without being
// encoded again. The list owns an exact copy of the recorded bytes; calling it either sends the list
// by address into the client's current stream (the render thread plays it) or, when the client calls
// the real device directly, plays it at once on the calling thread through the client's worker.
//
// Reference counted across threads: the caller holds one reference; every call that goes through
// the ring takes one more, which the render thread drops when it reaches the list's end command; a
// list that calls another while it is recorded holds a reference on it for its own lifetime. The last
// release deletes the list, on whichever thread drops it.
//
// Values that change between calls (global shader values) are not patched: a recording that sets GPU
// programs yields no list (GfxDeviceClient::EndRecording answers false).
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"

class GfxDeviceClient;

class GfxDisplayList : public ThreadSharedObject
{
public:
    virtual void Call() = 0;
};

class ThreadedDisplayList : public GfxDisplayList
{
public:
    // Copies size bytes of recorded commands (ending with the end-of-list command) and takes over
    // the references of the lists those commands call.
    ThreadedDisplayList(GfxDeviceClient& client, const void* data, uint32_t size,
                        dynamic_array<ThreadedDisplayList*>& calledLists);
    ~ThreadedDisplayList() override;

    void Call() override;

    const uint8_t* GetData() const { return m_Data.data(); }
    uint32_t GetSize() const { return uint32_t(m_Data.size()); }

private:
    GfxDeviceClient& m_Client;
    dynamic_array<uint8_t> m_Data;
    dynamic_array<ThreadedDisplayList*> m_CalledLists; // one reference each, for as long as this list lives
};
