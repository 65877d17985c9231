#pragma once
// GfxDeviceGLES: the graphics device that draws with OpenGL ES (ES 2 or ES 3 on Mesa here).
//
// It owns the embedded GLApi (entry points, state cache, translation tables), the records of the GL
// contexts it drew with (GLContextMap, each with its RenderTargetManagerGLES), the constant buffers,
// the vertex declarations and the four render-state caches, and keeps GLDeviceState: what it last
// sent (state objects, texture units, program, matrices, viewport and scissor). Every state call
// compares with that record first, and the GL state cache filters what is left, so redundant
// requests never reach the driver.
//
// The frame's back buffer is the main display's framebuffer: framebuffer 0 of a window, or the
// display framebuffer object of a surfaceless context (GetMainDisplayFramebuffer).
//
// Made by CreateGfxDeviceGLES on the main thread, which owns the main GL context; every call runs
// there. RegisterGfxDeviceGLES installs the creator and the GLSL program builder at start-up.
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/GLES/CapabilitiesGLES.h"
#include "Runtime/GfxDevice/GLES/ComputeShaderGLES.h"
#include "Runtime/GfxDevice/GLES/GLApi.h"
#include "Runtime/GfxDevice/GLES/GLConstantBufferSet.h"
#include "Runtime/GfxDevice/GLES/GLContextMap.h"
#include "Runtime/GfxDevice/GLES/VertexDeclarationGLES.h"
#include "Runtime/GfxDevice/GfxThreadableDevice.h"
#include "Runtime/GfxDevice/RenderStateCache.h"

class RenderTargetManagerGLES;
class GlslGpuProgramGLES;
class UniformValueCacheGLES;
class GpuProgramParameterTable;

// The device's render-state records: the description and what it becomes in GL.
struct DepthStateGLES : DeviceDepthState
{
    uint16_t glFunc;
};
struct BlendStateGLES : DeviceBlendState
{
    GLBlendState gl;
};
struct StencilStateGLES : DeviceStencilState
{
    GLStencilState gl;
};
struct RasterStateGLES : DeviceRasterState
{
};

// Dirty bits of GLDeviceState::dirty: which built-in matrices must be sent before the next draw.
enum MatrixDirtyGLES : uint32_t
{
    kWorldDirtyGLES = 1,
    kViewDirtyGLES = 2,
    kProjectionDirtyGLES = 4,
};

// What the device last sent, one record per device.
struct GLDeviceState
{
    struct TextureUnit
    {
        GLuint name;         // kGLInvalidName: unknown
        int32_t samplerMode; // 4: none; 0..3 one of the shared samplers
        int32_t dimension;
    };

    GLApi* api = nullptr;
    Matrix4x4f world, projection, worldView;
    uint32_t dirty = 7;
    TextureUnit units[kGLMaxTextureUnits];
    int usedUnits = 0;
    int activeUnit = -1;
    GLuint samplers[4] = {};

    GlslGpuProgramGLES* program = nullptr;
    GpuProgramParameterTable* params = nullptr;
    UniformValueCacheGLES* uniformCache = nullptr;
    const GpuProgramParameterTable* constantBufferTable = nullptr;

    const DepthStateGLES* depth = nullptr;
    const StencilStateGLES* stencil = nullptr;
    const BlendStateGLES* blend = nullptr;
    const RasterStateGLES* raster = nullptr;
    const DepthStateGLES* defaultDepth = nullptr;
    const BlendStateGLES* defaultBlend = nullptr;

    RectInt viewport = {0, 0, 0, 0};
    RectInt scissor = {0, 0, 0, 0};
    bool scissorEnabled = false;
    int stencilRef = -1;
    int invertWinding = 0;
    bool sRGBWrite = false;
};

class GfxDeviceGLES : public GfxThreadableDevice
{
public:
    // No GL call. caps and detection are the record the device fills and the way it fills it (the
    // process-wide record and the driver by default; tests pass their own).
    explicit GfxDeviceGLES(GraphicsCapsGLES& caps = GetGraphicsCapsGLES(),
                           const GLCapabilityDetection& detection = GetGLESCapabilityDetection());
    ~GfxDeviceGLES() override;

    // Takes the main GL context, loads GL and sets every default. False when there is no main GL
    // context: a device that cannot draw is not made.
    bool Init(int level);

    // ---- Lifetime and plug-in events
    void InvalidateState() override;
    void BeginPluginEvent() override;
    void EndPluginEvent() override;
    int GetRendererLevel() const override;
    void Clear(uint32_t clearFlags, const ColorRGBA& color, float depth, int stencil) override;
    void SetInvertProjectionMatrix(bool enable) override;
    void BlendBarrier() override;

    // ---- Render state
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    void SetRevertBackfacing(bool enable) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool enable) override;
    bool GetWireframe() override;

    // ---- Transforms, viewport and scissor
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() override;
    const Matrix4x4f& GetWorldMatrix() override;
    const Matrix4x4f& GetViewMatrix() override;
    const Matrix4x4f& GetProjectionMatrix() override;
    const Matrix4x4f& GetDeviceProjectionMatrix() override;
    void SetInvertWinding(bool invert) override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() override;
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() override;
    RectInt GetScissorRect() override;

    // ---- Textures and GPU programs
    void SetTextures(GpuProgramStage stage, int count, const GfxTextureBinding* bindings) override;
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrapMode, int anisoLevel, bool hasMipMaps,
                          int unused, float mipBias) override;
    bool IsShaderActive(GpuProgramStage stage) override;
    void SetShaderPropertyBlock(const ShaderPropertyValues* block) override;
    void RegisterConstantBuffer(int nameID, int size) override;
    void SetShadersThreadable(const GpuProgramStageBinding* stages) override;

    // ---- Buffers and draws
    IndexBuffer* CreateIndexBuffer() override;
    void UpdateIndexBuffer(IndexBuffer* buffer, const IndexBufferData& data) override;
    void* BeginIndexBufferWrite(IndexBuffer* buffer, size_t offset, size_t size) override;
    void EndIndexBufferWrite(IndexBuffer* buffer, size_t bytesWritten) override;
    void DeleteIndexBuffer(IndexBuffer* buffer) override;
    VertexBuffer* CreateVertexBuffer() override;
    void UpdateVertexBuffer(VertexBuffer* buffer, const VertexBufferData& data) override;
    void* BeginVertexBufferWrite(VertexBuffer* buffer, size_t offset, size_t size) override;
    void EndVertexBufferWrite(VertexBuffer* buffer, size_t bytesWritten) override;
    void DeleteVertexBuffer(VertexBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override;
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const VertexChannelBindings& bindings) override;
    // GPU skinning through transform feedback (TransformFeedbackSkinningGLES.h); pose buffers only
    // where the capability record reports it.
    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override;
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer) override;
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* bones, int boneCount) override;
    void SkinOnGPU(const VertexStreamSource& source, VertexBuffer* boneInfluences, GPUSkinPoseBuffer* pose,
                   VertexBuffer* destination, int vertexCount, int bonesPerVertex, uint32_t channelMask,
                   bool flush) override;

    // ---- Render targets and surfaces
    void SetRenderTargets(const RenderTargetSetup& setup) override;
    RenderSurfaceBase* CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth,
                                                int dimension, int colorFormat, uint32_t flags) override;
    RenderSurfaceBase* CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int dimension,
                                                int depthFormat, uint32_t flags) override;
    void DestroyRenderSurface(RenderSurfaceBase* surface) override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    void DiscardContents(RenderSurfaceBase* surface) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() override;
    int GetActiveRenderTargetCount() override;
    int GetCurrentTargetWidth() override;
    int GetCurrentTargetHeight() override;
    RenderSurfaceBase* AllocRenderSurface(bool isColor) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;

    // ---- Textures
    void RegisterNativeTexture(TextureID texture, void* nativeTexture) override;
    void DeleteTexture(TextureID texture) override;
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t dataSize, int width, int height,
                         int format, int mipCount, uint32_t uploadFlags, int usageMode, int colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y,
                                int width, int height, int format, int colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize, int size,
                           int format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height, int depth,
                         int format, int mipCount, uint32_t uploadFlags) override;
    void DestroyTexture(TextureID texture) override;

    // ---- Frames, presentation and device loss
    void BeginFrame() override;
    void EndFrame() override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void FinishRendering() override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;

    // ---- Read-back, statistics and debugging
    bool ReadPixelsRGBA32(int x, int y, int width, int height, uint8_t* destination) override;
    bool ReadbackImage(ImageView& image, int left, int bottom, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width,
                               int height) override;
    void BeforeDrawCall() override;
    void ResetStateCache(int mode) override;
    void SetTextureDebugLabel(TextureID texture, const char* label) override;
    void SetRenderSurfaceDebugLabel(RenderSurfaceBase* surface, const char* label) override;
    void SetIndexBufferDebugLabel(IndexBuffer* buffer, const char* label) override;
    void SetVertexBufferDebugLabel(VertexBuffer* buffer, const char* label) override;
    void SetGpuProgramDebugLabel(GpuProgram* program, const char* label) override;
    void ReloadResources() override;
    int GetDefaultRenderTextureFormat() override;
    int GetDefaultHDRRenderTextureFormat() override;
    void* GetNativeTexturePointer(TextureID texture) override;

    // ---- Compute and procedural drawing (ComputeShaderGLES.cpp; inert without compute support)
    void SetComputeBufferData(ComputeBufferID id, const void* data, size_t size) override;
    void GetComputeBufferData(ComputeBufferID id, void* destination, size_t size) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t size) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void ResolveComputeProgramResources(ComputeProgramHandle program, ComputeKernelResources& kernel,
                                        ComputeProgramResources& shared, bool update) override;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes,
                                      ComputeConstantBufferHandle* outBuffers) override;
    void DestroyComputeConstantBuffers(int count, ComputeConstantBufferHandle* buffers) override;
    void CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID id) override;
    void SetComputeUniform(ComputeProgramHandle program, const ComputeUniformDescription& uniform, size_t size,
                           const void* data) override;
    void UpdateComputeConstantBuffers(int count, ComputeConstantBufferHandle* buffers, uint32_t dirtyMask,
                                      const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                      const int* bindPoints) override;
    void UpdateComputeResources(const ComputeResourceBindings& bindings) override;
    void DispatchComputeProgram(ComputeProgramHandle program, int threadGroupsX, int threadGroupsY,
                                int threadGroupsZ) override;
    void DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    void DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID argumentBuffer,
                                uint32_t argumentOffset) override;

    // ---- The rest
    void SetStereoTarget(int eye) override;
    DynamicVBO* CreateDynamicVBO() override;

    // ---- Own operations
    // Clears through the given states: colour with the current blend state at write mask 15, depth
    // with writes on, stencil with write mask 255. The substituted states stay current.
    void ClearWithState(bool clearColor, bool clearDepth, bool clearStencil, const ColorRGBA& color, float depth,
                        int stencil);
    // Binds a texture on a unit through the device's unit records (samplerMode 4: no sampler object).
    void SetTextureUnit(GLuint name, int dimension, int unit, int samplerMode);
    // Makes a program current; with tessellation also sets the patch size. Marks the matrices dirty.
    void UseProgram(GLuint program, bool tessellated, uint32_t patchVertices);
    void SetLineSmoothing(bool enable);
    uint32_t GetContextFramebufferTag() const { return m_FramebufferTag; }

    GLApi& Api() { return m_Api; }
    GLDeviceState& State() { return m_State; }
    RenderTargetManagerGLES& RenderTargets();
    GLContextMap& Contexts() { return *m_Contexts; }
    GLConstantBufferSet& ConstantBuffers() { return m_ConstantBuffers; }
    ComputeGLES& Compute() { return m_Compute; }

private:
    void ResetDeviceState(bool resetGL);
    void ApplyDefaultState(bool resetGL);
    void ApplyBlend(const BlendStateGLES* state);
    void ApplyDepth(const DepthStateGLES* state);
    void ApplyRaster(const RasterStateGLES* state);
    void ApplyFrontFace();
    // Makes the current states write what a clear of those buffers must reach.
    void OpenWriteMasks(bool color, bool depth, bool stencil);
    void SendBuiltinMatrix(const BuiltinMatrixParam& slot, const Matrix4x4f& value);
    void BindVertexAttributes(const VertexAttributeSourcesGLES& sources, const VertexDeclarationGLES& layout,
                              const VertexStreamGLES* streams, uint32_t firstVertex, uint32_t streamCount,
                              uint32_t vertexCount, const VertexStreamGLES constants[2]);
    void UpdateBackBufferFromDisplay();
    RenderTargetManagerGLES* ManagerOf(GLContextRecord* record);

    GraphicsCapsGLES& m_Caps;
    GLCapabilityDetection m_Detection;
    GLContextMap* m_Contexts = nullptr;
    GLApi m_Api;
    VertexDeclarationCacheGLES m_Declarations;
    VertexAttributeBindingKey m_BoundAttributes{};
    RenderStateMap<GfxBlendState, BlendStateGLES> m_BlendStates;
    RenderStateMap<GfxDepthState, DepthStateGLES> m_DepthStates;
    RenderStateMap<GfxStencilState, StencilStateGLES> m_StencilStates;
    RenderStateMap<GfxRasterState, RasterStateGLES> m_RasterStates;
    GLDeviceState m_State;
    GLConstantBufferSet m_ConstantBuffers;
    ComputeGLES m_Compute{*this};
    // The render-target manager of each context record, owned here.
    std::map<GLContextRecord*, RenderTargetManagerGLES*> m_Managers;
    RenderTargetManagerGLES* m_CurrentManager = nullptr;
    // The raster state asked for, before the global bias and the forced cull mode were applied.
    const RasterStateGLES* m_RequestedRaster = nullptr;
    uint32_t m_DisplayFramebuffer = 0;
    int m_DisplayWidth = 0, m_DisplayHeight = 0;
    uint32_t m_FramebufferTag = 0;
    bool m_ContextMade = false;
};

// The draw buffers behind the device's opaque buffer handles (null for null).
const IndexBufferGLES* GetIndexBufferGLES(IndexBuffer* buffer);
const VertexBufferGLES* GetVertexBufferGLES(VertexBuffer* buffer);
// The same for the device's own writes into a vertex buffer (GPU skinning).
VertexBufferGLES* GetWritableVertexBufferGLES(VertexBuffer* buffer);

// The process-wide device state record of the running OpenGL ES device (null before its Init).
GLDeviceState* GetGLDeviceState();
// The running OpenGL ES device (the last one initialised and not yet destroyed), or null.
GfxDeviceGLES* GetRunningGfxDeviceGLES();

// A device of the requested level: 4 follows the interface the shell selected (ES 2 gives level 1,
// ES 3 level 2); other levels pass unchanged. Null when Init fails.
GfxDevice* CreateGfxDeviceGLES(int level);
// Installs CreateGfxDeviceGLES as the OpenGL ES family's creator and the GLSL program builder.
// Start-up, main thread.
void RegisterGfxDeviceGLES();
