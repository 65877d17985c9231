#pragma once
// GfxDevice: the backend-neutral graphics device, the one interface through which every rendering
// subsystem issues GPU work. The OpenGL ES and Metal devices derive from it (through
// GfxThreadableDevice), and so does the recording client; all share the state block declared below.
//
// The virtual operations keep one fixed order (197 slots with the two destructor entries), shared
// by both backends and the client, whose command ids follow it; add new operations only at the end.
// Sections below follow that order:
//   lifetime and plug-in events | render state | transforms, viewport and scissor |
//   textures and GPU programs | buffers, draws, geometry jobs and batching | render targets and
//   surfaces | textures | frames, presentation and device loss | immediate mode |
//   read-back, statistics and debugging | compute and procedural drawing | stereo and the rest
//
// This class is also the device of a headless run without a rendering backend: every operation has
// a body, and where a backend would talk to the GPU the base keeps the state a caller can read back
// (matrices, viewport, scissor, render targets, state objects) and draws nothing. Operations a
// backend does not support do nothing or answer null, 0 or false; callers test GraphicsCaps.
//
// Threads: one thread at a time drives a device, the main thread in this engine (the render thread
// would own the real device behind a recording client). Texture and compute-buffer ids may be taken
// from any thread. Every allocation of a device is made under the GfxDevice memory label.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/BuiltinShaderValues.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/RenderStateCache.h"

namespace Fragscape
{
class PropertySheet;
}
class GfxDevice;
struct ImmediateModeState;
struct GeometryJobTable;
struct DynamicVBOChunkHandle;

// Called at the end of every PresentFrame; the application shell installs it to receive the frame
// (and read the frame statistics it wants).
typedef void (*GfxPresentCallback)();
// A native plug-in's render-event callback, given the device that really talks to the GPU.
typedef void (*GfxPluginEventCallback)(GfxDevice* device, int eventID);
// A geometry job: fills the mapped buffers described by its data.
typedef void (*GeometryJobFunc)(GeometryJobData* data);
// The three operations of a VR device interface (none is registered in this engine).
struct GfxVRDeviceEvents
{
    void (*eventA)(int value);
    void (*eventB)(int value);
    void (*eventC)(int value);
};

class GfxDevice
{
public:
    GfxDevice();
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    // ---- Lifetime, frame-independent state and plug-in events -------------------------------------
    // Ends all geometry jobs, deletes the dynamic vertex buffer and the buffer-list sentinels.
    virtual ~GfxDevice();
    // Forgets the cached render state: revert-backfacing off, no forced cull mode. Backends also
    // re-apply their GPU defaults.
    virtual void InvalidateState();
    // Bracket a native plug-in's callback, which may change any GPU state behind the device's back.
    virtual void BeginPluginEvent();
    virtual void EndPluginEvent();
    // The API level the context was made with (0 here).
    virtual int GetRendererLevel() const;
    virtual void SetReservedState(int value);
    // Clears the bound targets (flags: GfxClearFlags).
    virtual void Clear(uint32_t clearFlags, const ColorRGBA& color, float depth, int stencil);
    // When the value changes: flips the projection sign in _ProjectionParams and the y scale and
    // offset of the device projection.
    virtual void SetInvertProjectionMatrix(bool enable);
    virtual void BlendBarrier();

    // ---- Render state (RenderStateDescriptions.h, RenderStateCache.h) ----------------------------------
    // The same description always yields the same object, alive until the device ends.
    virtual const DeviceBlendState* CreateBlendState(const GfxBlendState& state);
    virtual const DeviceDepthState* CreateDepthState(const GfxDepthState& state);
    virtual const DeviceStencilState* CreateStencilState(const GfxStencilState& state);
    virtual const DeviceRasterState* CreateRasterState(const GfxRasterState& state);
    virtual void SetBlendState(const DeviceBlendState* state);
    // Applies the device-wide rules first (global depth bias, forced cull mode; ResolveRasterState).
    virtual void SetRasterState(const DeviceRasterState* state);
    virtual void SetDepthState(const DeviceDepthState* state);
    // Does nothing when both the state and the reference equal the current ones.
    virtual void SetStencilState(const DeviceStencilState* state, int stencilRef);
    // Bits that render loops OR into the reference values they pass to SetStencilState.
    virtual void SetGlobalStencilRef(uint32_t bits);
    virtual void SetSRGBWrite(bool enable);
    virtual bool GetSRGBWrite();
    virtual void SetRevertBackfacing(bool enable);
    // A cull mode that overrides every raster state's own, or -1 for none; re-applies the current
    // raster state when it changes.
    virtual void SetForceCullMode(int cullMode);
    virtual void SetWireframe(bool enable);
    virtual bool GetWireframe();

    // ---- Transforms, viewport and scissor ----------------------------------------------------------------
    // The world matrix, and the winding from bit 2 of the transform type (odd negative scale).
    virtual void SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t transformType);
    virtual void SetWorldMatrix(const Matrix4x4f& matrix);
    // Also writes "zentu_MatrixV" and "zentu_MatrixVP" of the built-in values.
    virtual void SetViewMatrix(const Matrix4x4f& matrix);
    // Keeps the plain projection and the device's copy; writes "glstate_matrix_projection" and
    // "zentu_MatrixVP".
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix);
    virtual const Matrix4x4f& GetWorldViewMatrix();
    virtual const Matrix4x4f& GetWorldMatrix();
    virtual const Matrix4x4f& GetViewMatrix();
    virtual const Matrix4x4f& GetProjectionMatrix();
    // The projection in the backend's clip-space convention.
    virtual const Matrix4x4f& GetDeviceProjectionMatrix();
    // Shared by all devices: an OpenGL-style device leaves the matrix alone; otherwise row 1 is
    // negated when invertY is set and depth is mapped from -1..1 to 0..1 (row 2 = (row 2 + row 3) / 2).
    virtual void CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool openGLStyle, bool invertY) const;
    // "zentu_LODFade" = (fade, floor(fade x 16) / 16 at most 15/16, 0, 0).
    virtual void SetLODFade(float fade);
    // Front faces are clockwise exactly when this equals the revert-backfacing flag.
    virtual void SetInvertWinding(bool invert);
    virtual void SetViewport(const RectInt& rect);
    virtual RectInt GetViewport();
    virtual void SetScissorRect(const RectInt& rect);
    virtual void DisableScissor();
    virtual bool IsScissorEnabled();
    virtual RectInt GetScissorRect();

    // ---- Textures and GPU programs -----------------------------------------------------------------------
    virtual void SetTextures(GpuProgramStage stage, int count, const GfxTextureBinding* bindings);
    virtual void SetTextureParams(TextureID texture, int dimension, int filter, int wrapMode, int anisoLevel,
                                  bool hasMipMaps, int unused, float mipBias);
    virtual void SetShaderPropertyBlock(const ShaderPropertyValues* block);
    // Null when this device cannot build programs from source.
    virtual GpuProgram* CreateGpuProgram(const GpuProgramSource& source, GpuProgramCreateOutput& output);
    virtual void SetShadersMainThread(const GpuProgramStageData* stages, const Fragscape::PropertySheet* materialSheet,
                                      const Fragscape::PropertySheet* globalSheet);
    virtual bool IsShaderActive(GpuProgramStage stage);
    // Destroys a shader layer's sub-program record (through the destroyer the shader layer installs);
    // a device that still uses the record on its own thread may override this to defer it.
    virtual void DestroySubProgram(ShaderSubProgram* subProgram);
    typedef void (*SubProgramDestroyer)(ShaderSubProgram* subProgram);
    static void SetSubProgramDestroyer(SubProgramDestroyer destroyer);
    // Deletes the program; null is ignored.
    virtual void DestroyGpuProgram(GpuProgram* program);
    virtual void RegisterConstantBuffer(int nameID, int size);

    // ---- Buffers, draws, geometry jobs and batching ---------------------------------------------------
    virtual IndexBuffer* CreateIndexBuffer();
    virtual void UpdateIndexBuffer(IndexBuffer* buffer, const IndexBufferData& data);
    virtual void* BeginIndexBufferWrite(IndexBuffer* buffer, size_t offset, size_t size);
    virtual void EndIndexBufferWrite(IndexBuffer* buffer, size_t bytesWritten);
    virtual void DeleteIndexBuffer(IndexBuffer* buffer);
    virtual VertexBuffer* CreateVertexBuffer();
    virtual void UpdateVertexBuffer(VertexBuffer* buffer, const VertexBufferData& data);
    virtual void* BeginVertexBufferWrite(VertexBuffer* buffer, size_t offset, size_t size);
    virtual void EndVertexBufferWrite(VertexBuffer* buffer, size_t bytesWritten);
    virtual void DeleteVertexBuffer(VertexBuffer* buffer);
    virtual VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout);
    virtual void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                             const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                             const VertexChannelBindings& bindings);
    virtual GeometryJobFence ScheduleGeometryJobs(GeometryJobFunc function, GeometryJobData* jobs, int count,
                                                  uint32_t flags);
    // All records share one DynamicVBO chunk of the topology, handed out in chunk (kept alive by the
    // caller); returns the fence of the first record, whose ending releases the chunk. Draw it
    // afterwards with DynamicVBO::DrawChunk.
    virtual GeometryJobFence ScheduleDynamicVBOGeometryJobs(GeometryJobFunc function, GeometryJobData* jobs, int count,
                                                            GfxPrimitiveType topology, DynamicVBOChunkHandle& chunk);
    virtual void EndGeometryJob(GeometryJobFence fence);
    // Waits for all geometry jobs and ends their buffer writes.
    virtual void EndAllGeometryJobs();
    // Static-batching statistics += (1 batch, objects, triangles, vertices).
    virtual void AddStaticBatchStats(int triangles, int vertices, int objects);
    virtual void BeginDynamicBatching(const VertexChannelBindings& bindings, uint32_t channelMask, uint32_t stride,
                                      VertexDeclaration* declaration, size_t maxVertices, size_t maxIndices,
                                      GfxPrimitiveType topology);
    virtual void DynamicBatchMesh(const Matrix4x4f& matrix, const void* vertices, uint32_t firstVertex,
                                  uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount);
    virtual void EndDynamicBatching(uint32_t transformType);
    // Writes billboard instances (BillboardQuads.h) at the running vertex offset; nothing when the totals
    // do not fit the chunk or the batch is not of triangles.
    virtual void DynamicBatchBillboards(const BillboardInstanceData* instances, uint32_t vertexCount,
                                        uint32_t indexCount);
    virtual void DynamicBatchMeshFast(const Matrix4x4f& matrix, const void* vertices, uint32_t vertexCount,
                                      const uint16_t* indices, uint32_t indexCount, uint32_t channelMask);
    // Dynamic-batching statistics += (1 batch, objects, triangles, vertices).
    virtual void AddDynamicBatchStats(int triangles, int vertices, int objects);
    // One more shader pass set up this frame.
    virtual void CountSetPassCall();
    // Drop the reference an upload handed over ("VertexData", "Texture", "TempJobAlloc" labels).
    virtual void ReleaseSharedVertexData(ThreadSharedObject* data);
    virtual void ReleaseSharedTextureData(ThreadSharedObject* data);
    virtual void ReleaseAsyncCommandArg(ThreadSharedObject* argument);
    virtual GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer();
    virtual void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer);
    virtual void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* bones, int boneCount);
    // Skins vertexCount vertices of source (positions, and the normals and tangents channelMask
    // names) with the bone influences and the pose into destination. Without flush the request only
    // waits in the device's queue; with flush every waiting request runs, this one included.
    virtual void SkinOnGPU(const VertexStreamSource& source, VertexBuffer* boneInfluences, GPUSkinPoseBuffer* pose,
                           VertexBuffer* destination, int vertexCount, int bonesPerVertex, uint32_t channelMask,
                           bool flush);

    // ---- Render targets and surfaces --------------------------------------------------------------------
    virtual void SetRenderTargets(const RenderTargetSetup& setup);
    // Null when the surface cannot be made.
    virtual RenderSurfaceBase* CreateRenderColorSurface(TextureID texture, int width, int height, int samples,
                                                        int depth, int dimension, int colorFormat, uint32_t flags);
    virtual RenderSurfaceBase* CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
                                                        int dimension, int depthFormat, uint32_t flags);
    virtual void DestroyRenderSurface(RenderSurfaceBase* surface);
    virtual void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination);
    virtual void ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    // The surface's earlier contents need not be kept.
    virtual void DiscardContents(RenderSurfaceBase* surface);
    virtual void ResetActiveSurfaceStates();
    virtual void ResetSurfaceState(RenderSurfaceBase* surface);
    virtual RenderSurfaceBase* GetActiveRenderColorSurface(int index);
    virtual RenderSurfaceBase* GetActiveRenderDepthSurface();
    virtual int GetActiveRenderTargetCount();
    // Size of active colour surface 0 (0 when none is bound).
    virtual int GetCurrentTargetWidth();
    virtual int GetCurrentTargetHeight();
    virtual RenderSurfaceBase* GetBackBufferColorSurface();
    virtual RenderSurfaceBase* GetBackBufferDepthSurface();
    // Copy the given record into the device's back-buffer record (CopyRenderSurfaceDesc).
    virtual void SetBackBufferColorSurface(RenderSurfaceBase* surface);
    virtual void SetBackBufferDepthSurface(RenderSurfaceBase* surface);
    virtual RenderSurfaceBase* AllocRenderSurface(bool isColor);
    virtual void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source);
    virtual void DeallocRenderSurface(RenderSurfaceBase* surface);
    // Both sizes at most GraphicsCaps::maxRenderTextureSize.
    virtual bool IsRenderTargetSizeSupported(int width, int height);
    virtual void SetSurfaceFlags(RenderSurfaceBase* surface, uint32_t flags, uint32_t keepMask);

    // ---- Textures ---------------------------------------------------------------------------------------
    // The next id of the process-wide counter (atomic; any thread); never 0.
    virtual TextureID CreateTextureID();
    virtual void FreeTextureID(TextureID texture);
    // Makes the id stand for an outside texture in the texture-id map (inserts or overwrites).
    virtual void RegisterNativeTexture(TextureID texture, void* nativeTexture);
    // Removes the id from the texture-id map.
    virtual void DeleteTexture(TextureID texture);
    virtual void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t dataSize, int width,
                                 int height, int format, int mipCount, uint32_t uploadFlags, int usageMode,
                                 int colorSpace);
    virtual void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel, int x,
                                        int y, int width, int height, int format, int colorSpace);
    virtual void UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize,
                                   int size, int format, int mipCount, uint32_t uploadFlags, int colorSpace);
    virtual void UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height,
                                 int depth, int format, int mipCount, uint32_t uploadFlags);
    // Unbinds, frees the device texture and removes the id from the map.
    virtual void DestroyTexture(TextureID texture);
    virtual void ReservedTextureQuery(TextureID texture, int a, int b, int c, int d, int e, int32_t* outFirst,
                                      int32_t* outSecond);
    virtual void ReservedTextureUpload(TextureID texture, int x, int y, int level, const void* data, size_t size,
                                       int stride);

    // ---- Frames, presentation and device loss ---------------------------------------------------------
    // True: the player loop presents right after EndFrame (and resets the frame statistics there).
    virtual bool ShouldPresentAtFrameEnd();
    // BeginFrame sets the inside-frame flag, EndFrame clears it.
    virtual void BeginFrame();
    virtual void EndFrame();
    // Presents the frame through the shell, then calls the present callback.
    virtual void PresentFrame();
    virtual void PresentToTarget(RenderSurfaceBase* target);
    // Creates the dynamic vertex buffer if needed and ends its frame.
    virtual void EndDynamicVBOFrame();
    // True when the device can render.
    virtual bool IsValidState();
    // Tries to bring a lost device back; true on success.
    virtual bool HandleInvalidState();
    virtual void ReservedRealDeviceHook();
    // Lets the device finish its pending GPU work.
    virtual void FinishRendering();
    // CPU fences order the main thread against a render thread; without one they are all 0.
    virtual uint32_t InsertCPUFence();
    virtual uint32_t GetNextCPUFence();
    virtual void WaitOnCPUFence(uint32_t fence);
    virtual void AcquireThreadOwnership();
    virtual void ReleaseThreadOwnership();

    // ---- Immediate mode -----------------------------------------------------------------------------------
    virtual void ImmediateShape(float x, float y, float z, float scale, int shape);
    virtual void ImmediateVertex(float x, float y, float z);
    virtual void ImmediateNormal(float x, float y, float z);
    virtual void ImmediateColor(float r, float g, float b, float a);
    virtual void ImmediateTexCoordAll(float x, float y, float z);
    virtual void ImmediateTexCoord(int unit, float x, float y, float z);
    virtual void ImmediateBegin(GfxPrimitiveType type, const VertexChannelBindings* bindings);
    virtual void ImmediateEnd();

    // ---- Read-back, statistics and debugging -------------------------------------------------------------
    // False when nothing could be read.
    virtual bool ReadPixelsRGBA32(int x, int y, int width, int height, uint8_t* destination);
    virtual bool ReadbackImage(ImageView& image, int left, int bottom, int width, int height, int destX, int destY);
    virtual void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width,
                                       int height);
    // Uploads pending transform and parameter state before a draw.
    virtual void BeforeDrawCall();
    virtual void ReservedDrawHook();
    virtual void ResetStateCache(int mode);
    // Clears the frame counters; the screen parameters and the render time stay.
    virtual void ResetFrameStats();
    // Bracket a render step's work for the render-time total.
    virtual void BeginFrameStats();
    virtual void EndFrameStats();
    // Saved record <- current record, and back.
    virtual void SaveStats();
    virtual void RestoreStats();
    virtual void SynchronizeStats();
    // Added by the backends to every raster state's own bias.
    virtual void SetGlobalDepthBias(float bias, float slopeBias);
    virtual void SetTextureDebugLabel(TextureID texture, const char* label);
    virtual void SetRenderSurfaceDebugLabel(RenderSurfaceBase* surface, const char* label);
    virtual void SetIndexBufferDebugLabel(IndexBuffer* buffer, const char* label);
    virtual void SetVertexBufferDebugLabel(VertexBuffer* buffer, const char* label);
    virtual void SetGpuProgramDebugLabel(GpuProgram* program, const char* label);
    // Rebuilds every GPU resource after a context loss.
    virtual void ReloadResources();
    virtual void FlushCommands();
    virtual int GetDefaultRenderTextureFormat();
    virtual int GetDefaultHDRRenderTextureFormat();
    virtual void* GetNativeDevice();
    virtual void* GetNativeTexturePointer(TextureID texture);
    // Each native plug-in's render-event callback, in list order, bracketed on the real device; nothing
    // when no main-thread device exists. The list is read again after each call: a callback may add
    // plug-ins.
    virtual void IssuePluginEventToAll(int eventID);
    virtual void IssuePluginEvent(GfxPluginEventCallback callback, int eventID);

    // ---- Compute and procedural drawing ------------------------------------------------------------------
    // The next id of the process-wide compute-buffer counter (atomic; any thread); never 0.
    virtual ComputeBufferID CreateComputeBufferID();
    virtual void FreeComputeBufferID(ComputeBufferID id);
    virtual void SetComputeBufferData(ComputeBufferID id, const void* data, size_t size);
    virtual void GetComputeBufferData(ComputeBufferID id, void* destination, size_t size);
    virtual void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset);
    virtual void SetRandomWriteTargetTexture(int index, TextureID texture);
    virtual void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer);
    virtual void ClearRandomWriteTargets();
    virtual ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t size);
    virtual void DestroyComputeProgram(ComputeProgramHandle& program);
    // Reflects the program into the kernel's records and the shader's shared lists; with update the
    // kernel's existing entries only take their new bind points.
    virtual void ResolveComputeProgramResources(ComputeProgramHandle program, ComputeKernelResources& kernel,
                                                ComputeProgramResources& shared, bool update);
    virtual void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeConstantBufferHandle* outBuffers);
    virtual void DestroyComputeConstantBuffers(int count, ComputeConstantBufferHandle* buffers);
    virtual void CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags);
    virtual void DestroyComputeBuffer(ComputeBufferID id);
    virtual void SetComputeUniform(ComputeProgramHandle program, const ComputeUniformDescription& uniform, size_t size,
                                   const void* data);
    virtual void UpdateComputeConstantBuffers(int count, ComputeConstantBufferHandle* buffers, uint32_t dirtyMask,
                                              const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                              const int* bindPoints);
    virtual void UpdateComputeResources(const ComputeResourceBindings& bindings);
    virtual void ReservedComputeHook(ComputeProgramHandle& program);
    virtual void DispatchComputeProgram(ComputeProgramHandle program, int threadGroupsX, int threadGroupsY,
                                        int threadGroupsZ);
    virtual void DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount);
    virtual void DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID argumentBuffer,
                                        uint32_t argumentOffset);

    // ---- Stereo, VR and the rest ---------------------------------------------------------------------------
    virtual void SetStereoTarget(int eye);
    // Passed to the registered VR device interface's operations, when one is registered.
    virtual void SendVRDeviceEventA(int value);
    virtual void SendVRDeviceEventB(int value);
    virtual void SendVRDeviceEventC(int value);
    virtual bool ReservedQueryTrue();
    // Mixed into callers' cache keys; 0 in every device.
    virtual int GetVariantKey();
    virtual int ReservedQueryZero();
    virtual int ReservedCommand(int value);
    // The device's dynamic vertex buffer, made on first use by GetDynamicVBO. Null here: a device
    // without a backend has no buffers to serve.
    virtual DynamicVBO* CreateDynamicVBO();

    // ---- Non-virtual access to the shared state -----------------------------------------------------------
    GfxRenderer GetRenderer() const { return m_Renderer; }
    // The API version the context runs, 10 x major + minor (32 for OpenGL ES 3.2); 0 without one.
    int GetRendererVersion() const { return m_RendererVersion; }
    bool IsInsideFrame() const { return m_InsideFrame; }
    bool IsInitialized() const { return m_Initialized; }
    BuiltinShaderValues& GetBuiltinParamValues() { return m_BuiltinParamValues; }
    GfxDeviceStats& GetFrameStats() { return m_Stats; }
    const GfxDeviceStats& GetSavedStats() const { return m_SavedStats; }
    uint32_t GetGlobalStencilRef() const { return m_GlobalStencilRef; }
    float GetGlobalDepthBias() const { return m_GlobalDepthBias; }
    float GetGlobalSlopeDepthBias() const { return m_GlobalSlopeDepthBias; }
    bool GetInvertProjectionMatrix() const { return m_InvertProjectionMatrix; }
    bool GetRevertBackfacing() const { return m_RevertBackfacing; }
    int GetForceCullMode() const { return m_ForceCullMode; }
    int GetReservedState() const { return m_ReservedState; }
    // The front-face rule every backend applies.
    bool IsFrontFaceClockwise() const { return m_InvertWinding == m_RevertBackfacing; }
    const DeviceRasterState* GetCurrentRasterState() const { return m_CurrentRasterState; }
    const DeviceStencilState* GetCurrentStencilState() const { return m_CurrentStencilState; }
    int GetCurrentStencilRef() const { return m_CurrentStencilRef; }
    int GetActiveRenderTargetIndex() const { return m_ActiveRenderTargetIndex; }

    // The constant-channel vertex buffer of a kind (0: colour and texture coordinates, 1: normal and
    // tangent) that draws read for channels a mesh lacks, with its stride of 8 bytes, holding at least
    // vertexCount elements: made on first use and refilled when too small. Null for another kind or
    // when the device makes no buffers (the device without a backend).
    VertexStreamSource GetDefaultVertexBuffer(int kind, uint32_t vertexCount);

    // A fence for geometry-job records (GeometryJobs.h); ended by EndGeometryJob.
    GeometryJobFence CreateGeometryJobFence();

    // The device's dynamic vertex buffer, made through CreateDynamicVBO on first use (may be null).
    DynamicVBO* GetDynamicVBO();
    void DestroyDynamicVBO();

    // Every buffer a backend creates is linked into its list (unlinked first when it is in one);
    // deleting a buffer unlinks it. The node is the backend's, kept inside its buffer record.
    struct BufferListNode
    {
        BufferListNode* prev = nullptr;
        BufferListNode* next = nullptr;
    };
    void LinkIndexBuffer(BufferListNode& node) { LinkBuffer(*m_IndexBufferList, node); }
    void LinkVertexBuffer(BufferListNode& node) { LinkBuffer(*m_VertexBufferList, node); }
    static void UnlinkBuffer(BufferListNode& node);
    size_t CountIndexBuffers() const { return CountBuffers(*m_IndexBufferList); }
    size_t CountVertexBuffers() const { return CountBuffers(*m_VertexBufferList); }

    void SetPresentCallback(GfxPresentCallback callback) { m_PresentCallback = callback; }
    GfxPresentCallback GetPresentCallback() const { return m_PresentCallback; }
    // Frames presented since the device was created.
    uint64_t GetPresentedFrameCount() const { return m_PresentedFrameCount; }

protected:
    // The raster rules of every backend: with a global depth or slope bias, the cached state with the
    // same cull mode, depth bias = trunc(float(bias) + global bias) and slope bias + global slope bias;
    // then, with a forced cull mode, the cached state with that cull mode and those biases. Null
    // requested means the current state.
    const DeviceRasterState* ResolveRasterState(const DeviceRasterState* requested);
    // Writes "zentu_MatrixVP" from the stored view and device projection.
    void UpdateViewProjectionValue();
    // Backends call this before they are destroyed: drops the two constant-channel vertex buffers.
    void CommonCleanup();

    // Shared state of every device, in the order the client and the backends rely on.
    BuiltinShaderValues m_BuiltinParamValues;
    GfxDeviceStats m_Stats;
    GfxDeviceStats m_SavedStats;
    bool m_InsideFrame = false;
    bool m_StateByte = false;
    bool m_Initialized = false;
    RenderSurfaceBase* m_ActiveRenderColorSurfaces[kMaxColorRenderTargets] = {};
    int m_ActiveRenderTargetIndex = -1;
    VertexBuffer* m_ConstantChannelBuffers[2] = {};
    const BuiltinMatrixParam* m_BuiltinMatrixParams[kGpuProgramStageCount];
    BuiltinMatrixParam m_OwnBuiltinMatrixParams[kBuiltinPerObjectMatrixCount];
    float m_GlobalDepthBias = 0.0f;
    float m_GlobalSlopeDepthBias = 0.0f;
    uint32_t m_GlobalStencilRef = 0;
    bool m_InvertProjectionMatrix = false;
    bool m_RevertBackfacing = false;
    int m_ForceCullMode = kCullUnknown;
    GfxRenderer m_Renderer = kGfxRendererNone;
    int m_RendererVersion = 0;
    int m_ReservedState = 0;
    int m_ReservedState2 = 0;
    RenderSurfaceBase* m_BackBufferColor = nullptr;
    RenderSurfaceBase* m_BackBufferDepth = nullptr;

private:
    // Immediate mode (ImmediateMode.cpp).
    void OpenImmediateChunk();
    void DrawImmediateChunk();

    static void LinkBuffer(BufferListNode& sentinel, BufferListNode& node);
    static size_t CountBuffers(const BufferListNode& sentinel);
    void ResetCommonState();

    DynamicVBO* m_DynamicVBO = nullptr;
    ImmediateModeState* m_Immediate = nullptr;
    uint32_t m_ConstantChannelCapacity[2] = {}; // elements in each constant-channel buffer
    GeometryJobTable* m_GeometryJobs = nullptr;
    BufferListNode* m_IndexBufferList = nullptr;
    BufferListNode* m_VertexBufferList = nullptr;

    // What the device without a backend keeps so that callers can read it back.
    RenderStateCache m_StateCache;
    const DeviceBlendState* m_CurrentBlendState = nullptr;
    const DeviceDepthState* m_CurrentDepthState = nullptr;
    const DeviceRasterState* m_CurrentRasterState = nullptr;
    const DeviceStencilState* m_CurrentStencilState = nullptr;
    int m_CurrentStencilRef = 0;
    bool m_InvertWinding = false;
    bool m_SRGBWrite = false;
    bool m_Wireframe = false;
    bool m_ScissorEnabled = false;
    Matrix4x4f m_WorldMatrix;
    Matrix4x4f m_ViewMatrix;
    Matrix4x4f m_ProjectionMatrix;
    Matrix4x4f m_DeviceProjectionMatrix;
    Matrix4x4f m_WorldViewMatrix;
    RectInt m_Viewport = {0, 0, 0, 0};
    RectInt m_ScissorRect = {0, 0, 0, 0};
    RenderSurfaceBase* m_ActiveDepthSurface = nullptr;
    int m_ActiveColorCount = 0;
    // The back-buffer records of a device whose backend set none.
    RenderSurfaceBase m_OwnBackBufferColor = {};
    RenderSurfaceBase m_OwnBackBufferDepth = {};

    GfxPresentCallback m_PresentCallback = nullptr;
    uint64_t m_PresentedFrameCount = 0;
};

// ---- Process-wide device pointers ------------------------------------------------------------------------
// Plain words written once at start-up (main thread).

// True when the main-thread device is set.
bool GfxDeviceExists();
// The main-thread device (the client when one exists, else the real device); null before start-up.
GfxDevice* GetGfxDevice();
GfxDevice* PeekGfxDevice();
// Stores the main-thread device and takes ownership; the device stored before is destroyed, and
// null destroys the current device.
void SetGfxDevice(GfxDevice* device);
// The render thread's real device when one is set, else the main-thread device.
GfxDevice* GetRealGfxDevice();
GfxDevice* PeekRealGfxDevice();
// Stores the render thread's real device and records the calling thread as the graphics thread.
void SetRealGfxDevice(GfxDevice* device);
void SetGraphicsThreadToCurrent();
bool CurrentThreadIsGraphicsThread();
// Destroys the render thread's real device when one exists.
void DestroyRealGfxDevice();
// The threading mode word: 0 no client, 1 client with a render thread, 2 client without one.
enum GfxThreadingMode
{
    kGfxThreadingNone = 0,
    kGfxThreadingThreaded = 1,
    kGfxThreadingClientOnly = 2,
};
GfxThreadingMode GetGfxThreadingMode();
void SetGfxThreadingMode(GfxThreadingMode mode);

// The VR device interface, none by default.
void SetGfxVRDeviceEvents(const GfxVRDeviceEvents* events);

// The device of a headless run without a rendering backend (this class itself).
GfxDevice* CreateNullGfxDevice();
