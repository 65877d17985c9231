#pragma once
// GPU skinning on the OpenGL ES device through transform feedback: a small generated vertex program
// reads each source vertex with its bone indices and weights, blends the bone matrices and writes the
// skinned position (and normal and tangent) into the destination vertex buffer, with rasterisation
// switched off. The device's four skinning slots land here.
//
// Bone matrices reach the program one of three ways (TFMethod), chosen per pose buffer from the
// capability record: a uniform array when the vertex stage has room for it, else a uniform block when
// the driver allows bones in one, else a ring of three float textures, one bone per row. A bone takes
// 12 floats (48 bytes): rows 0, 1 and 2 of its matrix; the program takes row 3 as (0, 0, 0, 1).
// Bone counts are rounded up to multiples of 8 so that similar pose buffers share programs and
// storage is not remade at every small change.
//
// Programs are built on first use of a configuration (bones per vertex, channel mask, method, rounded
// bone count) and cached process-wide until ReleaseGPUSkinningResources (device loss or shutdown).
// Requests wait in a process-wide queue until one comes with flush; then all run in one batch,
// grouped by program so that each program is made current once.
//
// Threads: only the thread that owns the GL context; the cache and the queue are not locked.
#include <cstdint>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/GfxDevice/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/GPUSkinPoseBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDeviceGLES;
class Matrix4x4f;

// How the bone matrices reach the program.
enum TFMethodKind : int32_t
{
    kTFMethodUniform = 0,
    kTFMethodUniformBuffer = 1,
    kTFMethodTexture = 2,
};

// Floats per bone: the first three rows of its matrix.
constexpr uint32_t kSkinningFloatsPerBone = 12;

class TFMethod
{
public:
    explicit TFMethod(TFMethodKind kind) : m_Kind(kind) {}
    virtual ~TFMethod() = default;
    TFMethod(const TFMethod&) = delete;
    TFMethod& operator=(const TFMethod&) = delete;

    // Room for floatCount floats of bone rows, written by the caller before Upload.
    virtual float* GetWritePointer(uint32_t floatCount) = 0;
    virtual void Upload() = 0;
    // Hands the matrices to the current program (location: its uniform or block, when the method needs one).
    virtual void Bind(int location) = 0;
    virtual void AfterDraw() = 0;
    // The method can carry that many (rounded) bones on this device.
    virtual bool CanHandle(uint32_t boneCount) const = 0;
    // After a context loss: drops the GL objects without deleting them (their names died with the
    // context and may already name new objects); the next upload makes fresh ones.
    virtual void ForgetGLObjects() {}

    TFMethodKind GetKind() const { return m_Kind; }

private:
    TFMethodKind m_Kind;
};

// Bones in a plain uniform array: three vec4 per bone.
class UniformTFMethod : public TFMethod
{
public:
    explicit UniformTFMethod(GLApi& api) : TFMethod(kTFMethodUniform), m_Api(api) {}
    float* GetWritePointer(uint32_t floatCount) override;
    void Upload() override {}
    void Bind(int location) override;
    void AfterDraw() override {}
    bool CanHandle(uint32_t boneCount) const override;

    const dynamic_array<float>& GetValues() const { return m_Values; }

private:
    GLApi& m_Api;
    dynamic_array<float> m_Values{kMemGfxDevice};
};

// Bones in the uniform block "MtxBlock" at binding 0, a fresh pooled buffer per upload so that no
// upload waits for the GPU to finish reading the previous pose.
class UniformBufferTFMethod : public TFMethod
{
public:
    explicit UniformBufferTFMethod(GLApi& api) : TFMethod(kTFMethodUniformBuffer), m_Api(api) {}
    ~UniformBufferTFMethod() override;
    float* GetWritePointer(uint32_t floatCount) override;
    void Upload() override;
    void Bind(int location) override;
    void AfterDraw() override;
    bool CanHandle(uint32_t boneCount) const override;
    void ForgetGLObjects() override;

    DataBufferGLES* GetDataBuffer() const { return m_DataBuffer; }

private:
    GLApi& m_Api;
    DataBufferGLES* m_DataBuffer = nullptr;
};

// Bones as rows of three float RGBA texels, sampled from texture unit 0. Consecutive draws use the
// three textures of a ring in turn, so an upload never rewrites a texture a pending draw reads.
class TextureTFMethod : public TFMethod
{
public:
    explicit TextureTFMethod(GLApi& api);
    ~TextureTFMethod() override;
    float* GetWritePointer(uint32_t floatCount) override;
    // A ring texture whose height is not the row count is made again: the program addresses row i at
    // (i + 0.5) / rows, so a taller texture left from a larger pose would be sampled at the wrong rows.
    void Upload() override;
    void Bind(int location) override;
    void AfterDraw() override;
    bool CanHandle(uint32_t boneCount) const override;
    void ForgetGLObjects() override;

    GLuint GetTexture(int index) const { return m_Textures[index]; }
    int GetCurrent() const { return m_Current; }
    uint32_t GetTextureRows(int index) const { return m_TextureRows[index]; }

private:
    GLApi& m_Api;
    dynamic_array<float> m_Values{kMemGfxDevice};
    GLuint m_Textures[3] = {};
    int m_Current = 0;
    uint32_t m_Rows = 0;
    uint32_t m_TextureRows[3] = {};
};

// The device's pose buffer. The bone count is that of the last upload rounded up to a multiple of 8.
class TransformFeedbackSkinPoseBuffer : public GPUSkinPoseBuffer
{
public:
    // Live pose buffers are known to the skinning state, so that a context loss reaches their GL objects.
    TransformFeedbackSkinPoseBuffer();
    ~TransformFeedbackSkinPoseBuffer() override;

    // Stores the first min(rounded, count) bones' rows; chooses a method on the first upload and
    // replaces it when it cannot carry the new rounded count.
    void Update(GLApi& api, const Matrix4x4f* bones, uint32_t count);
    TFMethod* GetMethod() const { return m_Method; }

private:
    TFMethod* m_Method = nullptr;
};

// The bone count rounded up to a multiple of 8.
uint32_t RoundSkinningBoneCount(uint32_t count);
// The method a pose buffer of that rounded count gets on this device.
TFMethodKind ChooseTFMethod(const GraphicsCapsGLES& caps, uint32_t roundedBoneCount);

// One skinning request (GfxDevice::SkinOnGPU).
struct SkinningRequestGLES
{
    VertexStreamSource source;
    VertexBuffer* boneInfluences;
    TransformFeedbackSkinPoseBuffer* pose;
    VertexBuffer* destination;
    int vertexCount;
    int bonesPerVertex;   // 1, 2 or 4
    uint32_t channelMask; // ShaderChannelMask: the normal and the tangent are skinned when present
};

// Queues the request (building its program on first use) and, with flush, runs every queued request.
// A request whose program cannot be built is dropped (the build is tried again by the next request).
void SkinOnGPUWithTransformFeedback(GfxDeviceGLES& device, const SkinningRequestGLES& request, bool flush);
// Deletes every cached program with its vertex shader, and the shared fragment shader.
void ReleaseGPUSkinningResources(GLApi& api);
// After a context loss, without a GL call: forgets the cached programs, the queued requests (their
// programs are gone) and every pose buffer's GL objects; poses upload into fresh objects next time.
void ForgetGPUSkinningAfterContextLoss();
// Forgets queued requests that read or write these objects (null matches nothing): they are being
// deleted, and a later flush must not reach them.
void DropQueuedSkinningFor(const GPUSkinPoseBuffer* pose, const VertexBuffer* buffer);
// Forgets every queued request (the device that made their buffers is going).
void ClearQueuedSkinning();

// The generated texts, for the cache and for tests.
extern const char kSkinningFragmentShaderText[];
EngineString BuildSkinningVertexShaderText(int bonesPerVertex, uint32_t channelMask, TFMethodKind kind,
                                           uint32_t boneCount);
// Bytes of one output record: 12, plus 12 with the normal, plus 16 with the tangent.
uint32_t GetSkinningOutputStride(uint32_t channelMask);
// Bytes per vertex of the bone-influence stream (4, 16 or 32), 0 for an unsupported count.
uint32_t GetBoneInfluenceStride(int bonesPerVertex);

size_t GetSkinningProgramCount();
size_t GetQueuedSkinningJobCount();
