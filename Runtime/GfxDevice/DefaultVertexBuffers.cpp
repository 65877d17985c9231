#include "Runtime/GfxDevice/GfxDevice.h"

// The two buffers live in the shared device state so that the common clean-up can delete them; the
// backend that uploads vertex buffers creates them and grows them to the draw's vertex count. The
// device without a backend never has one, and callers skip a null stream.
VertexStreamSource GfxDevice::GetDefaultVertexBuffer(int kind, uint32_t /*vertexCount*/)
{
    VertexStreamSource source;
    source.buffer = (kind == 0 || kind == 1) ? m_ConstantChannelBuffers[kind] : nullptr;
    source.stride = 8;
    return source;
}
