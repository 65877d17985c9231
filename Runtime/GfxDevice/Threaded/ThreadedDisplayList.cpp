/*
 * Keeps a recorded command stream as bytes, plus patches that mark where property values sit in
 * it. A call packs one value per patch, back to back in patch order, then either gives the packed
 * block to the client to encode or writes it into the bytes and plays the list through the worker.
 * Packing and unpacking both advance by DisplayListPatchSize, so they must visit the patches in
 * the same order.
 */
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"

#include <cstring>
#include <utility>

#include "Runtime/GfxDevice/GpuProgramParameterTable.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

uint32_t DisplayListPatchSize(DisplayListPatch::Kind kind)
{
    switch (kind)
    {
    case DisplayListPatch::kMatrix:
        return GpuProgramParameterTable::kMatrixValueSize;
    case DisplayListPatch::kTexture:
        return GpuProgramParameterTable::kTextureValueSize;
    case DisplayListPatch::kBuffer:
        return GpuProgramParameterTable::kBufferValueSize;
    // kFloat lands here with kVector: WriteValues copies four floats for either kind.
    default:
        return GpuProgramParameterTable::kVectorValueSize;
    }
}

ThreadedDisplayList::ThreadedDisplayList(GfxDeviceClient& client, const void* data, uint32_t size,
                                         dynamic_array<ThreadedDisplayList*>& calledLists,
                                         dynamic_array<DisplayListPatch>& patches)
    : m_Client(client), m_Data(size, kMemDynamicArray), m_CalledLists(kMemDynamicArray), m_Patches(kMemDynamicArray),
      m_RecordedValues(kMemDynamicArray)
{
    if (size > 0)
        std::memcpy(m_Data.data(), data, size);
    m_CalledLists = std::move(calledLists);
    m_Patches = std::move(patches);
    for (const DisplayListPatch& patch : m_Patches)
        m_PatchValueSize += DisplayListPatchSize(patch.kind);
    // Packs the values as recorded, so that a call without a source can restore them. For a float
    // patch followed by a matrix patch, the matrix starts at kVectorValueSize in the block,
    // wherever its offset lies in the stream.
    m_RecordedValues.resize_uninitialized(m_PatchValueSize);
    uint8_t* out = m_RecordedValues.data();
    for (const DisplayListPatch& patch : m_Patches)
    {
        std::memcpy(out, m_Data.data() + patch.offset, DisplayListPatchSize(patch.kind));
        out += DisplayListPatchSize(patch.kind);
    }
}

ThreadedDisplayList::~ThreadedDisplayList()
{
    // One reference is released per entry, so a list entered twice must hold two.
    for (ThreadedDisplayList* list : m_CalledLists)
        ThreadSharedObject::ReleaseWithDelete(list);
}

// Values written the way GpuProgramParameterTable::CollectValues writes them.
void ThreadedDisplayList::WriteValues(const GpuProgramValueSource& source, uint8_t* out) const
{
    for (const DisplayListPatch& patch : m_Patches)
    {
        switch (patch.kind)
        {
        case DisplayListPatch::kFloat:
        case DisplayListPatch::kVector:
        {
            float vector[4] = {};
            source.GetVector(patch.nameID, vector);
            // Only the first component counts for a float: (2, 5, 7, 1) is written as (2, 0, 0,
            // 0).
            if (patch.kind == DisplayListPatch::kFloat)
                vector[1] = vector[2] = vector[3] = 0.0f;
            std::memcpy(out, vector, sizeof(vector));
            break;
        }
        case DisplayListPatch::kMatrix:
        {
            float matrix[16] = {};
            source.GetMatrix(patch.nameID, matrix);
            // The element count precedes the floats, giving 4 + 64 = 68 bytes.
            const int32_t count = 16;
            std::memcpy(out, &count, 4);
            std::memcpy(out + 4, matrix, sizeof(matrix));
            break;
        }
        case DisplayListPatch::kTexture:
        {
            GfxTextureBinding binding{0, patch.unit, 0};
            source.GetTexture(patch.nameID, patch.dimension, binding.texture, binding.samplerState);
            std::memcpy(out, &binding, sizeof(binding));
            break;
        }
        case DisplayListPatch::kBuffer:
        {
            int32_t buffer = 0;
            source.GetBuffer(patch.nameID, buffer);
            std::memcpy(out, &buffer, 4);
            break;
        }
        }
        out += DisplayListPatchSize(patch.kind);
    }
}

void ThreadedDisplayList::ApplyValues(const uint8_t* values)
{
    for (const DisplayListPatch& patch : m_Patches)
    {
        const uint32_t size = DisplayListPatchSize(patch.kind);
        // A patch that would run past the end is skipped: offset 96 with size 16 does not fit in
        // 100 bytes. The read position still advances, which keeps later patches matched to their
        // values.
        if (size_t(patch.offset) + size <= m_Data.size())
            std::memcpy(m_Data.data() + patch.offset, values, size);
        values += size;
    }
}

// The recorded bytes may be in use on the render thread: this thread only reads the packed copies.
void ThreadedDisplayList::Call(const GpuProgramValueSource* source)
{
    // Declared at this scope because values may point into it until the call is encoded or
    // applied.
    dynamic_array<uint8_t> fetched(kMemTempAlloc);
    const uint8_t* values = m_RecordedValues.data();
    if (source != nullptr && m_PatchValueSize > 0)
    {
        fetched.resize_uninitialized(m_PatchValueSize);
        WriteValues(*source, fetched.data());
        values = fetched.data();
    }
    if (m_Client.IsSerializing())
        m_Client.EncodeDisplayListCall(this, values);
    else
    {
        // Needed even without a source, since an earlier direct call may have left other values in
        // the bytes.
        if (m_PatchValueSize > 0)
            ApplyValues(values);
        m_Client.GetWorker().CallDisplayList(this);
    }
}
