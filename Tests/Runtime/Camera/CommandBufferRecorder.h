#pragma once
// Writes command streams the way a recorder of command buffers would: every id and payload at the
// next 4-byte boundary (8 for the plug-in event), a draw's property block after its payload only
// when both counts are non-zero. Nothing in the product records commands; tests and benchmarks do.
#include <cstring>

#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"

class CommandBufferRecorder
{
public:
    explicit CommandBufferRecorder(RenderingCommandBuffer& buffer) : m_Stream(buffer.GetCommands()) {}

    template <typename T> void Add(int32_t id, const T& payload)
    {
        AddID(id);
        Write(&payload, sizeof(T), alignof(T) > 4 ? alignof(T) : 4);
    }
    void AddID(int32_t id) { Write(&id, sizeof(id), 4); }

    // A draw payload whose counts are taken from the block (null: none), followed by the block.
    template <typename T> void AddDraw(int32_t id, T payload, const ShaderPropertyBlock* block)
    {
        payload.propertyCount = block ? int32_t(block->GetEntries().size()) : 0;
        payload.valueCount = block ? int32_t(block->GetValues().size()) : 0;
        Add(id, payload);
        if (payload.propertyCount == 0 || payload.valueCount == 0)
            return;
        Write(block->GetEntries().data(), block->GetEntries().size() * sizeof(ShaderPropertyEntry), 4);
        Write(block->GetValues().data(), block->GetValues().size() * sizeof(float), 4);
    }

    static RenderTargetIdentifier Texture(int instanceID) { return {instanceID, 0, -1}; }
    static RenderTargetIdentifier Builtin(int type) { return {0, type, -1}; }
    static RenderTargetIdentifier Temporary(int nameID) { return {0, 0, nameID}; }

private:
    void Write(const void* bytes, size_t size, size_t alignment)
    {
        while (m_Stream.size() % alignment != 0)
            m_Stream.push_back(0);
        const size_t start = m_Stream.size();
        m_Stream.resize_uninitialized(start + size);
        std::memcpy(m_Stream.data() + start, bytes, size);
    }

    dynamic_array<uint8_t>& m_Stream;
};
