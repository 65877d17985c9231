/*
 * Appends blocks to the caller's buffer and fills them through a stack of contexts. Values and
 * pointers go in at the innermost block's write offset, and popping a context resumes the outer
 * block where it stopped. For a pointer, WriteOffsetPointer must run before the target's PushData,
 * and ReuseIdenticalData only once the target is complete, because it takes everything up to the
 * buffer's end as the target.
 */
#include "Runtime/Serialization/BlobWriter.h"

namespace
{
uint64_t RoundUp(uint64_t value, uint64_t alignment)
{
    // Works only for powers of two: 13 with alignment 8 gives 20 & ~7 = 16.
    return (value + alignment - 1) & ~(alignment - 1);
}
} // namespace

BlobWriter::BlobWriter(dynamic_array<uint8_t>& buffer, TransferFlags flags, int32_t targetPlatform)
    : m_Flags(flags), m_Buffer(&buffer), m_TargetPlatform(targetPlatform)
{
    m_Use64BitOffsets = targetPlatform == -2 || targetPlatform == 19 || targetPlatform == 24 || targetPlatform == 25;
    m_ByteSwap = (flags & kTransferByteSwapped) != 0;
}

void BlobWriter::PushData(uint64_t size, const void* source, uint64_t alignment)
{
    uint64_t start = RoundUp(m_Buffer->size(), alignment);
    m_Contexts.push_back(Context{start, 0, source, size});
    m_Buffer->ResizeWithValue(size_t(start + size), 0, false);
    // Cleared so that the fields transferred next land inside this block instead of each opening
    // its own.
    m_StartNewBlock = false;
}

void BlobWriter::PopContext()
{
    m_Contexts.pop_back();
}

void BlobWriter::AlignWriteOffset(uint64_t alignment)
{
    if (m_Contexts.empty())
        return;
    Context& context = m_Contexts.back();
    // The absolute position is aligned, not the offset within the block: block start 24, offset 4
    // and alignment 16 give 32 - 24 = 8.
    context.writeOffset = RoundUp(context.blockStart + context.writeOffset, alignment) - context.blockStart;
}

void BlobWriter::WriteAtCursor(const void* bytes, uint64_t size)
{
    Context& context = m_Contexts.back();
    uint64_t position = context.blockStart + context.writeOffset;
    // A structure whose blob form is larger than its memory form must not write past the buffer.
    if (position + size > m_Buffer->size())
        m_Buffer->ResizeWithValue(size_t(position + size), 0, true);
    std::memcpy(m_Buffer->data() + position, bytes, size);
    context.writeOffset += size;
}

void BlobWriter::WriteOffsetAt(uint64_t position, int64_t offset)
{
    uint64_t width = m_Use64BitOffsets ? 8 : 4;
    if (position + width > m_Buffer->size())
        m_Buffer->ResizeWithValue(size_t(position + width), 0, true);
    if (m_Use64BitOffsets)
    {
        if (m_ByteSwap)
            SwapEndianBytes(offset);
        std::memcpy(m_Buffer->data() + position, &offset, 8);
    }
    else
    {
        // The narrowing keeps the sign, so a backward distance such as -40 survives as long as it
        // fits 32 bits.
        int32_t low = int32_t(offset);
        if (m_ByteSwap)
            SwapEndianBytes(low);
        std::memcpy(m_Buffer->data() + position, &low, 4);
    }
}

void BlobWriter::WriteOffsetPointer(bool targetExists, BlobOffsetRange* range, uint64_t targetAlignment)
{
    m_StartNewBlock = targetExists;
    Context& context = m_Contexts.back();
    uint64_t pointer = context.blockStart + context.writeOffset;
    // The target goes at the aligned end of the buffer as it is now; the pointer's own bytes must be
    // inside the buffer before that end is taken.
    uint64_t width = m_Use64BitOffsets ? 8 : 4;
    if (pointer + width > m_Buffer->size())
        m_Buffer->ResizeWithValue(size_t(pointer + width), 0, true);
    // PushData later rounds the same buffer size with the same alignment, so nothing may be
    // appended in between. With a 4-byte pointer at 16 and a buffer of 20 bytes, the target starts
    // at 24 and the stored offset is 8.
    uint64_t target = RoundUp(m_Buffer->size(), targetAlignment);
    WriteOffsetAt(pointer, targetExists ? int64_t(target - pointer) : 0);
    if (range != nullptr)
    {
        if (targetExists)
            *range = BlobOffsetRange{pointer, target, m_Buffer->size()};
        else
            *range = BlobOffsetRange{};
    }
    context.writeOffset += width;
    if (IsTargetPlatformUnset())
        context.writeOffset += 8;
}

void BlobWriter::ReuseIdenticalData(const BlobOffsetRange& range, uint64_t step)
{
    if (!m_ReuseIdenticalData || range.targetStart == BlobOffsetRange::kNullTarget || range.targetStart == 0)
        return;
    // The length includes any nested targets written behind this one.
    uint64_t length = m_Buffer->size() - range.targetStart;
    const uint8_t* bytes = m_Buffer->data();
    for (uint64_t candidate = 0; candidate < range.targetStart; candidate += step)
    {
        if (candidate + length <= m_Buffer->size() &&
            std::memcmp(bytes + candidate, bytes + range.targetStart, length) == 0)
        {
            WriteOffsetAt(range.pointerPosition, int64_t(candidate) - int64_t(range.pointerPosition));
            // Cutting back to the size before the target also removes its alignment padding.
            m_Buffer->resize_uninitialized(size_t(range.sizeBefore));
            return;
        }
    }
}
