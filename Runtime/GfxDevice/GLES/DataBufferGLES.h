#pragma once
// DataBufferGLES and BufferManagerGLES: GL buffer objects handed out by a frame-aware pool.
//
// A buffer the GPU may still read (used by a draw in one of the last four frames) is never rewritten
// in place: its owner releases it to the pool and acquires another (renaming). The pool keeps a
// released buffer pending until four frames after its last use, then files it by size for reuse, and
// deletes buffers that stay idle: every tenth frame a buffer goes when its idle frames plus
// min(size / 6000, 50) reach 59, so large idle buffers go sooner than small ones.
//
// Owners (draw buffers, constant buffers, compute buffers) hold a plain pointer from Acquire and give
// it back with Release. The device marks every buffer a draw or binding reads (MarkUsed) and advances
// the pool once per frame (AdvanceFrame, from EndFrame).
//
// Threads: only the thread that owns the GL context; nothing here locks. Acquire and Release cost a
// map lookup; no GL call happens until storage is needed.
#include <cstdint>
#include <map>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/GfxDevice/GLES/GLApi.h"

class BufferManagerGLES;

// What a buffer holds; decides the GL usage hint and the binding target of its data operations.
enum DataBufferUsageGLES : int32_t
{
    kDataBufferStaticVertex = 0,
    kDataBufferDynamicVertex = 1,
    kDataBufferGPUVertex = 2, // written by the GPU (transform feedback)
    kDataBufferStaticIndex = 3,
    kDataBufferDynamicIndex = 4,
    kDataBufferUnused = 5,
    kDataBufferUniform = 6,
    kDataBufferCompute = 7,
    kDataBufferComputeCounter = 8,
    kDataBufferUsageCount = 9
};

// Frames a buffer stays pending after its last GPU use.
constexpr uint32_t kDataBufferFramesInFlight = 4;

class DataBufferGLES
{
public:
    // No GL call. A usage above 8 logs "ERROR: Invalid DataBufferGLES usage: %d" and uses GL_DYNAMIC_DRAW.
    DataBufferGLES(BufferManagerGLES& manager, int size, int usage);
    // Deletes the GL buffer when there is one.
    ~DataBufferGLES();
    DataBufferGLES(const DataBufferGLES&) = delete;
    DataBufferGLES& operator=(const DataBufferGLES&) = delete;

    // Creates storage of size bytes, with data when given (a name is generated first when none).
    void Allocate(int size, const void* data);
    // Allocate(size) when there is no storage or it is smaller than size.
    void EnsureStorage(int size);
    // Writes size bytes at offset; a buffer without storage gets it first (in one call for a whole write).
    void Upload(int offset, int size, const void* data);
    // Maps a range (storage made first when missing). Null when the driver refuses.
    void* Map(int offset, int size, uint32_t access);
    // Flushes part of an explicit-flush mapping, relative to the mapped range; only with range mapping.
    void FlushMappedRange(int offset, int size);
    void Unmap();
    // Copies size bytes from source on the GPU (copy buffers needed).
    void CopyFrom(const DataBufferGLES& source, int sourceOffset, int destinationOffset, int size);
    void MarkUsed();
    void MarkUpdated();
    // The GPU may still read it: used in one of the last four pool frames.
    bool IsInFlight() const;
    // Gives the buffer back to its pool; the caller forgets the pointer.
    void Release();

    GLuint GetName() const { return m_Name; }
    int GetSize() const { return m_Size; }
    int GetUsage() const { return m_Usage; }
    GLenum GetGLUsage() const { return m_GLUsage; }
    bool IsAllocated() const { return m_Allocated; }
    uint32_t GetLastUseFrame() const { return m_LastUseFrame; }
    uint32_t GetLastUpdateFrame() const { return m_LastUpdateFrame; }
    BufferManagerGLES& GetManager() const { return *m_Manager; }
    // The binding target of this buffer's data operations (a GLBufferTarget).
    int GetTarget() const;

private:
    friend class BufferManagerGLES;
    BufferManagerGLES* m_Manager;
    GLuint m_Name = 0;
    int32_t m_Size;
    int32_t m_Usage;
    GLenum m_GLUsage;
    bool m_Allocated = false;
    bool m_MappedReadOnly = false;
    uint32_t m_AllocFrame = 0;
    uint32_t m_LastUpdateFrame = 0;
    uint32_t m_LastUseFrame = 0;
};

class BufferManagerGLES
{
public:
    // The process-wide pool over the running device's GLApi, made on first use.
    static BufferManagerGLES& Get();
    // Destroys the process-wide pool with every GL buffer it holds (device shutdown).
    static void Destroy();

    explicit BufferManagerGLES(GLApi& api);
    // Deletes every pending and pooled buffer with its GL name.
    ~BufferManagerGLES();
    BufferManagerGLES(const BufferManagerGLES&) = delete;
    BufferManagerGLES& operator=(const BufferManagerGLES&) = delete;

    // A free buffer of that usage whose size is at least size and below twice size, else a new one
    // (without storage yet).
    DataBufferGLES* Acquire(int size, int usage);
    // Pending while in flight, else free for reuse.
    void Release(DataBufferGLES* buffer);
    // Once per device frame: files buffers that left flight, and every tenth frame deletes idle ones.
    void AdvanceFrame();
    // After a context loss: forgets every pooled and pending buffer without touching GL (their names
    // died with the context).
    void DropAll();
    // After a context loss: destroys a buffer its holder took from the pool, without touching GL.
    void Forget(DataBufferGLES* buffer);

    uint32_t GetFrame() const { return m_Frame; }
    GLApi& Api() const { return *m_Api; }
    size_t GetPendingCount() const { return m_Pending.size(); }
    size_t GetFreeCount() const;

private:
    void CollectGarbage();
    void DestroyAll(bool deleteNames);

    GLApi* m_Api;
    uint32_t m_Frame = 0;
    dynamic_array<DataBufferGLES*> m_Pending{kMemGfxDevice};
    std::multimap<int32_t, DataBufferGLES*> m_Free[kDataBufferUsageCount];
};
