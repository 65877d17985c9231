/*
 * Creates GL storage for buffers on demand and recycles the buffers through a pool driven by a
 * frame counter. Acquire may hand out a buffer without storage; Allocate, directly or through
 * Upload, Map and CopyFrom, makes it later. Release files a buffer under its usage and size, or
 * parks it in the pending list until AdvanceFrame finds it old enough. All age tests compare the
 * pool's frame with the stamp left by MarkUsed, so GPU reads have to be marked and the frame
 * advanced for reuse to be correct.
 */
#include "Runtime/GfxDevice/GLES/DataBufferGLES.h"

#include <algorithm>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GLES/GLIncludes.h"

namespace
{
BufferManagerGLES* s_BufferManager = nullptr;

// Indexed by DataBufferUsageGLES, so the order must follow the enum: usage 2, written by the GPU,
// gets GL_STATIC_COPY.
const GLenum kGLUsages[kDataBufferUsageCount] = {GL_STATIC_DRAW,  GL_DYNAMIC_DRAW, GL_STATIC_COPY,
                                                 GL_STATIC_DRAW,  GL_DYNAMIC_DRAW, GL_STATIC_DRAW,
                                                 GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW};

// Idle frames plus a size bonus at which the collection deletes a free buffer.
constexpr float kCollectAge = 59.0f;
constexpr float kCollectSizeFactor = 0.00016666666f; // a frame per 6000 bytes
constexpr float kCollectMaxSizeBonus = 50.0f;
constexpr uint32_t kCollectEveryFrames = 10;
} // namespace

// ---- DataBufferGLES ------------------------------------------------------------------------------------

DataBufferGLES::DataBufferGLES(BufferManagerGLES& manager, int size, int usage)
    : m_Manager(&manager), m_Size(size), m_Usage(usage)
{
    // m_Usage keeps the invalid value, which is how the pool later knows to delete the buffer
    // instead of filing it.
    if (usage < 0 || usage >= kDataBufferUsageCount)
    {
        PrintToConsole("ERROR: Invalid DataBufferGLES usage: %d", usage);
        m_GLUsage = GL_DYNAMIC_DRAW;
    }
    else
        m_GLUsage = kGLUsages[usage];
}

DataBufferGLES::~DataBufferGLES()
{
    // The pool zeroes m_Name after a context loss, which turns this into a plain memory release
    // without a GL call.
    if (m_Name != 0)
        m_Manager->Api().DeleteBuffer(m_Name);
}

int DataBufferGLES::GetTarget() const
{
    const GraphicsCapsGLES& caps = m_Manager->Api().Caps();
    const int copyTarget = caps.hasCopyBuffer ? kGLBufferCopyWrite : kGLBufferArray;
    if (!caps.useRealBufferTargets)
        return copyTarget;
    // Only vertex and index usages have a target of their own here; GPU-written vertices, uniform
    // and compute buffers still go through the copy target.
    switch (m_Usage)
    {
    case kDataBufferStaticVertex: case kDataBufferDynamicVertex: return kGLBufferArray;
    case kDataBufferStaticIndex: case kDataBufferDynamicIndex: return kGLBufferElementArray;
    default: return copyTarget;
    }
}

void DataBufferGLES::Allocate(int size, const void* data)
{
    GLApi& api = m_Manager->Api();
    // An existing name is kept and only its storage is replaced, so the old contents are gone even
    // when data is null. The update frame is not stamped here; callers that write contents do
    // that.
    if (m_Name == 0)
        m_Name = api.CreateBuffer(GetTarget(), static_cast<size_t>(size), data, m_GLUsage);
    else
        api.BufferData(m_Name, GetTarget(), static_cast<size_t>(size), data, m_GLUsage);
    m_Size = size;
    m_AllocFrame = m_Manager->GetFrame();
    m_Allocated = true;
}

void DataBufferGLES::EnsureStorage(int size)
{
    // Growing discards the old contents, so a caller that needs them must copy them elsewhere
    // first.
    if (!m_Allocated || m_Size < size)
        Allocate(size, nullptr);
}

void DataBufferGLES::Upload(int offset, int size, const void* data)
{
    if (!m_Allocated)
    {
        // A first write of the full size creates and fills the storage in one call. Any other
        // first write, such as 256 bytes into a 1024-byte buffer, makes all 1024 bytes first and
        // then writes its part.
        if (offset == 0 && size == m_Size)
        {
            Allocate(size, data);
            m_LastUpdateFrame = m_Manager->GetFrame();
            return;
        }
        Allocate(m_Size, nullptr);
    }
    if (data != nullptr)
        m_Manager->Api().BufferSubData(m_Name, GetTarget(), static_cast<size_t>(offset), static_cast<size_t>(size),
                                       data);
    m_LastUpdateFrame = m_Manager->GetFrame();
}

void* DataBufferGLES::Map(int offset, int size, uint32_t access)
{
    if (!m_Allocated)
        EnsureStorage(m_Size);
    void* mapped = m_Manager->Api().MapBufferRange(m_Name, GetTarget(), static_cast<size_t>(offset),
                                                   static_cast<size_t>(size), access);
    // Remembered for Unmap, which leaves the update frame alone after a mapping that could only
    // read.
    m_MappedReadOnly = (access & GL_MAP_READ_BIT) != 0 && (access & GL_MAP_WRITE_BIT) == 0;
    return mapped;
}

void DataBufferGLES::FlushMappedRange(int offset, int size)
{
    if (m_Manager->Api().Caps().hasMapBufferRange)
        m_Manager->Api().FlushMappedBufferRange(m_Name, GetTarget(), static_cast<size_t>(offset),
                                                static_cast<size_t>(size));
}

void DataBufferGLES::Unmap()
{
    m_Manager->Api().UnmapBuffer(m_Name, GetTarget());
    if (!m_MappedReadOnly)
        m_LastUpdateFrame = m_Manager->GetFrame();
}

void DataBufferGLES::CopyFrom(const DataBufferGLES& source, int sourceOffset, int destinationOffset, int size)
{
    // The copy writes into existing storage, so the destination needs its full size first. The
    // source must already have storage, because its name is used as it is.
    if (!m_Allocated)
        EnsureStorage(m_Size);
    m_Manager->Api().CopyBufferSubData(source.m_Name, m_Name, static_cast<size_t>(sourceOffset),
                                       static_cast<size_t>(destinationOffset), static_cast<size_t>(size));
    m_LastUpdateFrame = m_Manager->GetFrame();
}

void DataBufferGLES::MarkUsed()
{
    m_LastUseFrame = m_Manager->GetFrame();
}

void DataBufferGLES::MarkUpdated()
{
    m_LastUpdateFrame = m_Manager->GetFrame();
}

bool DataBufferGLES::IsInFlight() const
{
    // Used in frame 10, a buffer is in flight in frames 10 to 13 and out of it in 14. The unsigned
    // difference stays right when the counter wraps. A buffer never marked keeps stamp 0 and so
    // counts as in flight only while the difference from 0 is below four.
    return m_Manager->GetFrame() - m_LastUseFrame < kDataBufferFramesInFlight;
}

void DataBufferGLES::Release()
{
    m_Manager->Release(this);
}

// ---- BufferManagerGLES ---------------------------------------------------------------------------------

BufferManagerGLES& BufferManagerGLES::Get()
{
    // The current GLApi is dereferenced here and kept by the pool, so it must exist before the
    // first call and outlive the pool.
    if (s_BufferManager == nullptr)
        s_BufferManager = ZentuNew<BufferManagerGLES>(kMemGfxDevice, *GetCurrentGLApi());
    return *s_BufferManager;
}

// Buffers still held by owners are in neither list and keep a pointer to the manager, so they have
// to be released before this call.
void BufferManagerGLES::Destroy()
{
    ZentuDelete(s_BufferManager, kMemGfxDevice);
    s_BufferManager = nullptr;
}

BufferManagerGLES::BufferManagerGLES(GLApi& api) : m_Api(&api)
{
}

BufferManagerGLES::~BufferManagerGLES()
{
    DestroyAll(true);
}

void BufferManagerGLES::DestroyAll(bool deleteNames)
{
    auto destroy = [deleteNames](DataBufferGLES* buffer) {
        // With the name zeroed, the destructor skips its GL delete.
        if (!deleteNames)
            buffer->m_Name = 0;
        ZentuDelete(buffer, kMemGfxDevice);
    };
    for (DataBufferGLES* buffer : m_Pending)
        destroy(buffer);
    m_Pending.clear();
    for (auto& list : m_Free)
    {
        for (auto& entry : list)
            destroy(entry.second);
        list.clear();
    }
}

void BufferManagerGLES::DropAll()
{
    DestroyAll(false);
}

void BufferManagerGLES::Forget(DataBufferGLES* buffer)
{
    // The buffer must not be pending or filed in the pool, since its entry there would be left
    // pointing at freed memory.
    buffer->m_Name = 0;
    ZentuDelete(buffer, kMemGfxDevice);
}

size_t BufferManagerGLES::GetFreeCount() const
{
    size_t count = 0;
    for (const auto& list : m_Free)
        count += list.size();
    return count;
}

DataBufferGLES* BufferManagerGLES::Acquire(int size, int usage)
{
    if (usage >= 0 && usage < kDataBufferUsageCount)
    {
        auto& list = m_Free[usage];
        // Finds the smallest free buffer that fits. A request for 1000 bytes accepts sizes 1000 to
        // 1999; the 64-bit doubling cannot overflow. A request for 0 bytes matches nothing and
        // gets a new buffer.
        auto found = list.lower_bound(size);
        // Below twice the request: storage is reused, never more than doubled.
        if (found != list.end() && static_cast<int64_t>(found->first) < 2 * static_cast<int64_t>(size))
        {
            // A reused buffer keeps its old size, contents and frame stamps, so GetSize may exceed
            // the request.
            DataBufferGLES* buffer = found->second;
            list.erase(found);
            return buffer;
        }
    }
    return ZentuNew<DataBufferGLES>(kMemGfxDevice, *this, size, usage);
}

void BufferManagerGLES::Release(DataBufferGLES* buffer)
{
    if (buffer == nullptr)
        return;
    // A buffer of an invalid usage has no free list to go to: it is deleted once out of flight.
    const bool filable = buffer->m_Usage >= 0 && buffer->m_Usage < kDataBufferUsageCount;
    // The size at this moment becomes the map key, so a released buffer must not be resized or
    // released again by its former owner.
    if (m_Frame - buffer->m_LastUseFrame >= kDataBufferFramesInFlight)
    {
        if (filable)
            m_Free[buffer->m_Usage].emplace(buffer->m_Size, buffer);
        else
            ZentuDelete(buffer, kMemGfxDevice);
    }
    else
        m_Pending.push_back(buffer);
}

void BufferManagerGLES::AdvanceFrame()
{
    ++m_Frame;
    for (size_t i = 0; i < m_Pending.size();)
    {
        DataBufferGLES* buffer = m_Pending[i];
        if (m_Frame - buffer->m_LastUseFrame >= kDataBufferFramesInFlight)
        {
            // Removal by moving the last element in is cheap and loses the order, which does not
            // matter here.
            m_Pending[i] = m_Pending.back();
            m_Pending.pop_back();
            // The same age test holds inside Release, so the buffer is filed or deleted and never
            // returns to m_Pending during this loop.
            Release(buffer);
            continue; // the element moved here is looked at next
        }
        ++i;
    }
    // Runs after the filing above. A buffer that has just left the pending list is 4 frames idle
    // with a bonus of at most 50, so it survives this pass.
    if (m_Frame % kCollectEveryFrames == 0)
        CollectGarbage();
}

void BufferManagerGLES::CollectGarbage()
{
    for (auto& list : m_Free)
    {
        for (auto it = list.begin(); it != list.end();)
        {
            DataBufferGLES* buffer = it->second;
            // A 600-byte buffer needs 59 idle frames. One of 600,000 bytes hits the bonus cap of
            // 50 and needs only 9, though it waits for the next collection pass.
            const float age = static_cast<float>(m_Frame - buffer->m_LastUseFrame) +
                              std::min(static_cast<float>(buffer->m_Size) * kCollectSizeFactor,
                                       kCollectMaxSizeBonus);
            if (age >= kCollectAge)
            {
                ZentuDelete(buffer, kMemGfxDevice);
                it = list.erase(it);
            }
            else
                ++it;
        }
    }
}
