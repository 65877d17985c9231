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
// Patches: program values that did not come from the material's own sheet (global and built-in values,
// names found nowhere) were recorded with a patch naming the value and its place in the recorded
// bytes. A call with a value source fetches each patched value again: threaded, the values follow the
// call in the stream and the render thread writes them into the bytes before it plays the list;
// direct, they are written at once. A call without a source replays the values of the recording.
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"

class GfxDeviceClient;
class GpuProgramValueSource;

class GfxDisplayList : public ThreadSharedObject
{
public:
    // Plays the list; values are fetched again from source when one is given.
    virtual void Call(const GpuProgramValueSource* source = nullptr) = 0;
};

// A recorded value that a call fetches again.
struct DisplayListPatch
{
    enum Kind : int32_t
    {
        kFloat = 0,   // 16 bytes: the value and three zeros
        kVector = 1,  // 16 bytes
        kMatrix = 2,  // 68 bytes: a float count of 16, then the matrix
        kTexture = 3, // 12 bytes: a GfxTextureBinding
        kBuffer = 4   // 4 bytes: a buffer id
    };
    Kind kind;
    int32_t nameID;
    uint32_t offset;    // in the recorded bytes
    int32_t dimension;  // textures: the dimension the program samples
    int32_t unit;       // textures: the unit the program reads
};

// Bytes a patch's value takes in the recorded bytes and in the stream.
uint32_t DisplayListPatchSize(DisplayListPatch::Kind kind);

class ThreadedDisplayList : public GfxDisplayList
{
public:
    // Copies size bytes of recorded commands (ending with the end-of-list command) and takes over
    // the references of the lists those commands call.
    ThreadedDisplayList(GfxDeviceClient& client, const void* data, uint32_t size,
                        dynamic_array<ThreadedDisplayList*>& calledLists, dynamic_array<DisplayListPatch>& patches);
    ~ThreadedDisplayList() override;

    void Call(const GpuProgramValueSource* source = nullptr) override;

    const uint8_t* GetData() const { return m_Data.data(); }
    uint32_t GetSize() const { return uint32_t(m_Data.size()); }
    const dynamic_array<DisplayListPatch>& GetPatches() const { return m_Patches; }
    // Bytes of the values of every patch, in patch order.
    uint32_t GetPatchValueSize() const { return m_PatchValueSize; }
    // The current value of every patch from source, packed in patch order (GetPatchValueSize bytes).
    void WriteValues(const GpuProgramValueSource& source, uint8_t* out) const;
    // Writes packed values into the recorded bytes; only the thread that plays the list.
    void ApplyValues(const uint8_t* values);

private:
    GfxDeviceClient& m_Client;
    dynamic_array<uint8_t> m_Data;

    dynamic_array<ThreadedDisplayList*> m_CalledLists; // one reference each, for as long as this list lives
    dynamic_array<DisplayListPatch> m_Patches;
    uint32_t m_PatchValueSize = 0;
    dynamic_array<uint8_t> m_RecordedValues; // the patched values as recorded, packed; never changed
};
