#pragma once
// ComputeGLES: the OpenGL ES device's compute side: compute programs and their uniforms, compute
// buffers (structured data with an optional append/consume counter), random-write targets that draws
// and dispatches write into, and the memory-barrier bookkeeping that makes such writes visible to
// later reads.
//
// Barriers. A counter stamps time: a resource the GPU writes gets lastWrite = counter + 1, and a
// later read of kind k needs a barrier of that kind when the barrier was last issued before the
// write (barrierTime[k] < lastWrite). Reads schedule their barrier bits; the next draw or dispatch
// issues them all in one glMemoryBarrier, restricted to the kinds that step can need (the mask), so
// one write followed by many reads costs one barrier.
//
// Only devices whose capability record reports compute support (OpenGL ES 3.1 and desktop 4.3 up)
// create programs and buffers here; at the two levels this engine selects (ES 2 and ES 3) every
// creation answers null or does nothing, nothing schedules a barrier and no compute entry point is
// called.
//
// A kernel's resources come from reflecting its linked program through the program-interface queries
// of OpenGL ES 3.1: uniforms, uniform blocks with their members, storage blocks, samplers and images.
//
// Owned by GfxDeviceGLES; only the thread that owns the GL context.
#include <cstdint>
#include <map>

#include "Runtime/GfxDevice/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDeviceGLES;
class GpuProgramParameterTable;
struct ComputeUniformDescription;
struct ComputeResourceBindings;
struct ComputeKernelResources;
struct ComputeProgramResources;

// Barrier kinds: indices of the GL memory-barrier table.
enum GLBarrierKind : int32_t
{
    kBarrierVertexAttribute = 0,
    kBarrierElementArray = 1,
    kBarrierUniform = 2,
    kBarrierTextureFetch = 3,
    kBarrierShaderImageAccess = 4,
    kBarrierCommand = 5,
    kBarrierPixelBuffer = 6,
    kBarrierTextureUpdate = 7,
    kBarrierBufferUpdate = 8,
    kBarrierFramebuffer = 9,
    kBarrierTransformFeedback = 10,
    kBarrierAtomicCounter = 11,
    kBarrierShaderStorage = 12,
    kBarrierKindCount = 13
};

// The GL barrier bits each step may issue.
enum : uint32_t
{
    kBarrierMaskDraw = 0x3C2F,         // vertex, element, uniform, fetch, image, framebuffer, feedback, atomic, storage
    kBarrierMaskDispatch = 0x382C,     // uniform, fetch, image, feedback, atomic, storage
    kBarrierMaskIndirectDraw = 0x3C6F, // the draw mask and command
};

// Compute-buffer flags.
enum : uint32_t
{
    kComputeBufferAppend = 1u << 1,
    kComputeBufferCounter = 1u << 2,
    kComputeBufferIndirectArgs = 1u << 8,
};

enum
{
    kMaxRandomWriteTargets = 8
};

struct ComputeBufferGLES
{
    DataBufferGLES* data;
    DataBufferGLES* counter; // 4 bytes, with kComputeBufferAppend or kComputeBufferCounter
    uint32_t count;
    uint32_t stride;
    uint32_t flags;
    uint64_t lastWrite; // barrier-counter value of the last GPU write
};

// What a compute program handle points at.
struct ComputeProgramGLES
{
    GLuint program; // kGLInvalidName when it did not link
};

class ComputeGLES
{
public:
    explicit ComputeGLES(GfxDeviceGLES& device);
    ~ComputeGLES();
    ComputeGLES(const ComputeGLES&) = delete;
    ComputeGLES& operator=(const ComputeGLES&) = delete;

    // Counter 1, every barrier time 0, nothing pending, the draw mask, no random-write targets.
    void ResetBarriers();
    // Gives every compute buffer back to the pool (before the pool goes).
    void ReleaseBuffers();

    // ---- Barriers
    void ScheduleBarrier(int kind);
    // Issues the barrier at once when the last write came after the last barrier of that kind.
    void IssueBarrierIfDue(uint64_t lastWrite, int kind);
    // Issues the pending bits the mask allows (the last step before a draw or dispatch); the mask
    // goes back to the draw mask.
    void IssuePendingBarriers();
    void SetBarrierMask(uint32_t mask) { m_Mask = mask; }
    uint64_t GetCounter() const { return m_Counter; }
    uint64_t GetBarrierTime(int kind) const { return m_BarrierTime[kind]; }
    uint32_t GetPendingBarriers() const { return m_Pending; }

    // ---- Compute buffers (the device slots of the same names)
    void CreateBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags);
    void DestroyBuffer(ComputeBufferID id);
    void SetBufferData(ComputeBufferID id, const void* data, size_t size);
    void GetBufferData(ComputeBufferID id, void* destination, size_t size);
    void CopyBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset);
    // Binds the data to the storage binding and, when counterBind is 0 or more, the counter to the
    // atomic-counter binding (set to 0 first with resetCounter).
    void BindStorageBuffer(ComputeBufferID id, int bind, int counterBind, bool resetCounter, bool markUsed,
                           bool asWriteTarget);
    ComputeBufferGLES* FindBuffer(ComputeBufferID id);

    // ---- Random-write targets
    void SetRandomWriteTexture(int index, TextureID texture);
    void SetRandomWriteBuffer(int index, ComputeBufferID buffer);
    void ClearRandomWriteTargets();
    // Before a draw: each target as image or storage buffer i (counter binding from the program's
    // buffer parameter i when it has one).
    void BindRandomWriteTargets(const GpuProgramParameterTable* program);
    // Binds a render texture as image unit (read-write, level 0, layered).
    void BindImageTexture(TextureID texture, int unit);
    int GetHighestRandomWriteIndex() const { return m_HighestTarget; }
    TextureID GetRandomWriteTexture(int index) const { return m_TargetTextures[index]; }
    ComputeBufferID GetRandomWriteBuffer(int index) const { return m_TargetBuffers[index]; }

    // ---- Programs, constant buffers and dispatches (the device slots of the same names)
    ComputeProgramHandle CreateProgram(const uint8_t* code, size_t size);
    void DestroyProgram(ComputeProgramHandle& program);
    void CreateConstantBuffers(int count, const uint32_t* sizes, ComputeConstantBufferHandle* outBuffers);
    void DestroyConstantBuffers(int count, ComputeConstantBufferHandle* buffers);
    void UpdateConstantBuffers(int count, ComputeConstantBufferHandle* buffers, uint32_t dirtyMask, const uint8_t* data,
                               const uint32_t* sizes, const uint32_t* offsets, const int* bindPoints);
    void SetUniform(ComputeProgramHandle program, const ComputeUniformDescription& uniform, size_t size,
                    const void* data);
    void UpdateResources(const ComputeResourceBindings& bindings);
    // Fills the kernel's records and the shared lists from the program's reflection (see
    // GfxDevice::ResolveComputeProgramResources).
    void ResolveResources(ComputeProgramHandle program, ComputeKernelResources& kernel,
                          ComputeProgramResources& shared, bool update);
    void Dispatch(ComputeProgramHandle program, int x, int y, int z);
    void DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID buffer, uint32_t offset);

private:
    bool Supported() const;

    GfxDeviceGLES& m_Device;
    uint64_t m_Counter = 1;
    uint64_t m_BarrierTime[kBarrierKindCount] = {};
    uint32_t m_Pending = 0;
    uint32_t m_Mask = kBarrierMaskDraw;
    TextureID m_TargetTextures[kMaxRandomWriteTargets] = {};
    ComputeBufferID m_TargetBuffers[kMaxRandomWriteTargets] = {};
    int m_HighestTarget = -1;
    std::map<ComputeBufferID, ComputeBufferGLES*> m_Buffers;
};
