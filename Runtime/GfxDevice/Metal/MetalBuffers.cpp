/*
 * Keeps the CPU-written Metal memory for mesh data and per-draw constants. An update fills one
 * Metal buffer for static data or three copies for dynamic data, and mapped writes then move to
 * the next copy once per frame. The constant ring lays out a block with BeginLayout, AddStage for
 * each stage, then EndLayout. After a draw the block moves forward within its buffer, and
 * NextBuffer takes over when the end is reached.
 */
#include "Runtime/GfxDevice/Metal/MetalBuffers.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Utilities/Logging.h"

namespace
{
mtl::Ref<mtl::Buffer> ReuseOrNewBufferMetal(mtl::Device& device, mtl::Ref<mtl::Buffer> old, bool force,
                                            const void* data, size_t size)
{
    // Reuse needs the exact length, as a Metal buffer cannot be resized; with null data the old
    // contents stay.
    if (old && old->Length() == size && !force)
    {
        if (data != nullptr)
            std::memcpy(old->Contents(), data, size);
        return old;
    }
    return data != nullptr ? device.NewBuffer(data, size) : device.NewBuffer(size);
}
} // namespace

void UpdateBufferMetal(mtl::Device& device, BufferMetal& buffer, uint32_t mode, uint32_t secondValue, const void* data,
                       size_t size)
{
    const int count = mode != 0 ? 3 : 1;
    // Modes 1 and 2 refill buffers of the same size, but only while the mode stays the same; going
    // from 1 to 2, or any update in mode 0, makes new ones.
    const bool force = mode != buffer.mode || (mode != 1 && mode != 2);
    buffer.isDynamic = mode != 0;
    for (int i = 0; i < count; ++i)
    {
        buffer.buffers[i] = ReuseOrNewBufferMetal(device, buffer.buffers[i], force, data, size);
        buffer.size = buffer.buffers[i] ? buffer.buffers[i]->Length() : 0;
    }
    for (int i = count; i < 3; ++i)
        buffer.buffers[i].Reset();
    if (!buffer.isDynamic)
        buffer.current = 0;
    buffer.mode = mode;
    buffer.secondValue = secondValue;
}

void* BeginBufferWriteMetal(BufferMetal& buffer, int32_t frameNumber, size_t offset, size_t size)
{
    // Later writes in the same frame stay in the same copy; a new frame steps on, with copy 2
    // wrapping to 0.
    if (buffer.isDynamic && buffer.lastWriteFrame != frameNumber)
    {
        buffer.lastWriteFrame = frameNumber;
        buffer.current = (buffer.current + 1) % 3;
    }
    // Testing offset first keeps the subtraction below from wrapping: with 100 bytes, offset 90
    // leaves 10, so size 20 is refused.
    mtl::Buffer* storage = buffer.CurrentBuffer();
    // A write past the buffer's end would corrupt memory: refuse it.
    if (storage == nullptr || offset > storage->Length() || size > storage->Length() - offset)
    {
        ErrorString("Metal: buffer write outside the buffer");
        return nullptr;
    }
    return static_cast<uint8_t*>(storage->Contents()) + offset;
}

void ConstantBufferRing::NextBuffer(mtl::Device& device, int32_t frameNumber, int32_t completedFrame)
{
    m_Index = (m_Index + 1) % kBufferCount;
    // A slot taken in frame 7 is reused once frame 7 has completed; at completed frame 6 it gets a
    // new buffer.
    if (!m_Buffers[m_Index] || m_UsedInFrame[m_Index] > completedFrame)
    {
        m_Buffers[m_Index] = device.NewBuffer(kBufferSize);
        char label[32];
        std::snprintf(label, sizeof(label), "ConstBuffer_%i", frameNumber);
        m_Buffers[m_Index]->SetLabel(label);
    }
    m_UsedInFrame[m_Index] = frameNumber;
    m_Mapped = static_cast<uint8_t*>(m_Buffers[m_Index]->Contents());
    m_BlockStart = 0;
}

void ConstantBufferRing::StartFrame(mtl::Device& device, int32_t frameNumber, int32_t completedFrame)
{
    NextBuffer(device, frameNumber, completedFrame);
    std::memset(m_StageOffset, 0, sizeof(m_StageOffset));
    m_BlockSize = 0;
}

void ConstantBufferRing::BeginLayout()
{
    // Skips the previous block, which a recorded draw may still read.
    m_BlockStart += m_BlockSize;
    m_BlockSize = 0;
    std::memset(m_StageOffset, 0, sizeof(m_StageOffset));
}

void ConstantBufferRing::AddStage(int stage, uint32_t size)
{
    m_StageOffset[stage] = m_BlockSize;
    m_BlockSize += size;
}

void ConstantBufferRing::EndLayout(mtl::Device& device, int32_t frameNumber, int32_t completedFrame)
{
    // Rounding up takes 100 bytes to 128, so the next block starts on a 64-byte boundary.
    m_BlockSize = (m_BlockSize + 63u) & ~63u;
    if (m_BlockStart + m_BlockSize > kBufferSize)
        NextBuffer(device, frameNumber, completedFrame);
}

void ConstantBufferRing::BindStage(int stage, mtl::RenderCommandEncoder& encoder) const
{
    if (stage == kGpuProgramVertex)
        encoder.SetVertexBuffer(m_Buffers[m_Index].Get(), m_BlockStart + m_StageOffset[kGpuProgramVertex], 0);
    else
        encoder.SetFragmentBuffer(m_Buffers[m_Index].Get(), m_BlockStart + m_StageOffset[kGpuProgramFragment], 0);
}

void ConstantBufferRing::AdvanceAfterDraw(mtl::Device& device, int32_t frameNumber, int32_t completedFrame)
{
    if (m_BlockSize == 0)
        return;
    // The old buffer stays alive through the copy even when NextBuffer replaces its slot.
    mtl::Ref<mtl::Buffer> oldBuffer = m_Buffers[m_Index];
    // This address must be taken before NextBuffer changes m_Mapped and m_BlockStart.
    const uint8_t* old = m_Mapped + m_BlockStart;
    m_BlockStart += m_BlockSize;
    if (m_BlockStart + m_BlockSize > kBufferSize)
    {
        NextBuffer(device, frameNumber, completedFrame);
        std::memcpy(m_Mapped, old, m_BlockSize);
    }
    else
        std::memcpy(m_Mapped + m_BlockStart, old, m_BlockSize);
}

void ConstantBufferRing::Release()
{
    for (mtl::Ref<mtl::Buffer>& buffer : m_Buffers)
        buffer.Reset();
    m_Mapped = nullptr;
    m_BlockStart = m_BlockSize = 0;
    m_Index = kBufferCount - 1;
    std::memset(m_UsedInFrame, 0, sizeof(m_UsedInFrame));
    std::memset(m_StageOffset, 0, sizeof(m_StageOffset));
}
