#pragma once
// GPU memory of the Metal device: index and vertex buffers (BufferMetal, handed out as the opaque
// IndexBuffer and VertexBuffer of the device interface) and the per-draw constant data
// (ConstantBufferRing). All Metal buffers are shared CPU/GPU storage, so the CPU writes them
// directly and nothing is flushed.
//
// The CPU must not overwrite memory the GPU may still read for an earlier frame; nothing here ever
// waits for the GPU instead:
//   - a dynamic buffer (updated with a non-static usage) keeps three Metal buffers and moves to the
//     next one at its first mapped write of a display frame;
//   - a static buffer gets a new Metal buffer on every update;
//   - the constant ring holds four 512 KiB buffers and reuses one only when the frame that last took
//     it has completed, else it replaces it.
//
// Main thread (the thread that drives the device); the ring reads the completed frame number the
// completion thread writes (a stale read only allocates a new buffer).
#include <cstdint>

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"

struct BufferMetal
{
    GfxDevice::BufferListNode listNode; // the device's buffer list
    uint32_t mode = 0;                  // usage of the last update (0 static)
    uint32_t secondValue = 0;           // the count handed over with the update
    size_t size = 0;                    // bytes
    mtl::Ref<mtl::Buffer> buffers[3];
    bool isDynamic = false;
    int32_t current = 0;
    int32_t lastWriteFrame = 0;
    bool isIndexBuffer = false;

    mtl::Buffer* CurrentBuffer() const { return buffers[current].Get(); }
};
inline BufferMetal* ToBufferMetal(IndexBuffer* buffer)
{
    return reinterpret_cast<BufferMetal*>(buffer);
}
inline BufferMetal* ToBufferMetal(VertexBuffer* buffer)
{
    return reinterpret_cast<BufferMetal*>(buffer);
}

// Replaces or refills the Metal buffers of buffer for an update (see the header comment).
void UpdateBufferMetal(mtl::Device& device, BufferMetal& buffer, uint32_t mode, uint32_t secondValue, const void* data,
                       size_t size);
// The mapped write: moves a dynamic buffer on at its first write of frame frameNumber; returns the
// current buffer's memory at offset (null when the write does not fit).
void* BeginBufferWriteMetal(BufferMetal& buffer, int32_t frameNumber, size_t offset, size_t size);

// The per-draw constant block: stage data of the vertex and fragment programs, laid out when the
// programs are set and bound at each draw. Blocks live back to back in the current ring buffer.
class ConstantBufferRing
{
public:
    static constexpr uint32_t kBufferSize = 524288;
    static constexpr int kBufferCount = 4;

    // The frame's first buffer (the next in the ring), offsets cleared.
    void StartFrame(mtl::Device& device, int32_t frameNumber, int32_t completedFrame);
    void BeginLayout();
    void AddStage(int stage, uint32_t size);
    // Rounds the block up to 64 bytes; moves to the next buffer when it does not fit.
    void EndLayout(mtl::Device& device, int32_t frameNumber, int32_t completedFrame);
    uint8_t* StageData(int stage) const { return m_Mapped + m_BlockStart + m_StageOffset[stage]; }
    // Binds the stage's part of the block at buffer index 0 of its function.
    void BindStage(int stage, mtl::RenderCommandEncoder& encoder) const;
    // Moves past the block just drawn with, copying it forward so the next draw only writes changes.
    void AdvanceAfterDraw(mtl::Device& device, int32_t frameNumber, int32_t completedFrame);
    void Release();

    uint32_t BlockStart() const { return m_BlockStart; }
    uint32_t BlockSize() const { return m_BlockSize; }
    int Index() const { return m_Index; }
    mtl::Buffer* CurrentBuffer() const { return m_Buffers[m_Index].Get(); }

private:
    void NextBuffer(mtl::Device& device, int32_t frameNumber, int32_t completedFrame);

    uint32_t m_BlockStart = 0;
    uint32_t m_StageOffset[kGpuProgramStageCount] = {};
    uint32_t m_BlockSize = 0;
    mtl::Ref<mtl::Buffer> m_Buffers[kBufferCount];
    uint8_t* m_Mapped = nullptr;
    int m_Index = kBufferCount - 1; // the first NextBuffer takes buffer 0
    int32_t m_UsedInFrame[kBufferCount] = {};
};
