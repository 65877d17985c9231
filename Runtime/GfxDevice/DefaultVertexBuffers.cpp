#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/GfxDevice/GfxBufferData.h"
#include "Runtime/GfxDevice/GfxDevice.h"

// The two buffers live in the shared device state so that the common clean-up can delete them. They
// grow in powers of two so that a run of slightly larger draws does not refill them every time.
VertexStreamSource GfxDevice::GetDefaultVertexBuffer(int kind, uint32_t vertexCount)
{
    VertexStreamSource source{nullptr, 8};
    if (kind != 0 && kind != 1)
        return source;
    if (m_ConstantChannelBuffers[kind] == nullptr)
    {
        m_ConstantChannelBuffers[kind] = CreateVertexBuffer();
        m_ConstantChannelCapacity[kind] = 0;
    }
    VertexBuffer* buffer = m_ConstantChannelBuffers[kind];
    if (buffer == nullptr)
        return source;
    if (m_ConstantChannelCapacity[kind] < vertexCount || m_ConstantChannelCapacity[kind] == 0)
    {
        uint32_t elements = 1;
        while (elements < vertexCount)
            elements <<= 1;
        // Kind 0: white colour and zero texture coordinates; kind 1: the default normal and tangent
        // in byte form.
        const uint32_t element[2][2] = {{0xFFFFFFFFu, 0u}, {0x00FF0000u, 0x000000FFu}};
        dynamic_array<uint32_t> data(size_t(elements) * 2, kMemTempAlloc);
        for (uint32_t i = 0; i < elements; ++i)
        {
            data[i * 2] = element[kind][0];
            data[i * 2 + 1] = element[kind][1];
        }
        UpdateVertexBuffer(buffer, VertexBufferData{data.begin(), size_t(elements) * 8, elements, 8, kGfxBufferStatic});
        m_ConstantChannelCapacity[kind] = elements;
    }
    source.buffer = buffer;
    return source;
}
