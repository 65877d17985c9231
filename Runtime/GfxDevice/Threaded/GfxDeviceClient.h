#pragma once
// GfxDeviceClient: the device the engine talks to when rendering may run on a render thread. It puts
// itself in front of the real device (OpenGL ES or Metal) owned by its GfxDeviceWorker and runs every
// device operation in one of two modes, fixed at construction:
//
//   direct   - each operation is carried out at once on the real device, on the calling thread;
//   threaded - the frequent operations (state objects, transforms, targets, programs, draws, the
//              dynamic buffer, dynamic batches, immediate mode, frames, buffer contents, texture
//              uploads of every shape, GPU skinning, compute dispatches with their buffers, targets
//              and resources, procedural draws, labels) are encoded into an 8 MiB ring that the
//              render thread executes in order; bulk data (batched meshes included) is copied into
//              the ring, so callers may reuse their memory at once; ending geometry jobs and
//              releasing shared data go the same way. Every other operation (creation of buffers,
//              surfaces, pose buffers, compute programs and constant buffers; scheduling geometry
//              jobs; the shell's present callback) borrows the graphics context (the render thread
//              finishes what was sent and gives it up), runs on the real device on the calling thread
//              and gives the context back. Getters answer from a mirror of the state and never wait.
//
// Cost: an encoded operation is a few stores into the ring (a publish after those that carry data
// or draw); a borrowed one is two round trips to the render thread and two context switches, so
// borrowed operations belong to loading, not to the frame.
//
// Resources (buffers, surfaces, programs, declarations) are the real device's own objects: the client
// hands them out as they are, so callers and both sides see one object; buffers and surfaces are made
// with the context borrowed. State objects are this client's records, cached by description, so one
// description is created once; the executing side substitutes the real device's object.
//
// Display lists: between BeginRecording and EndRecording operations are recorded into a growable
// stream instead; operations that cannot be replayed (uploads, buffer contents and deletions, dynamic
// buffer chunks, GPU programs, anything that borrows the context or waits) make the recording invalid,
// and EndRecording then yields no list. Program values that are not the material's own are recorded
// with patches, so each call of the list can fetch them again (ThreadedDisplayList).
//
// Thread: only the main thread calls the client. Start-up makes it through CreateGfxDeviceClient when
// the player asks for the threaded path (RegisterThreadedGfxDeviceClient).
#include <cstdint>
#include <map>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Threads/CommandStream.h"
#include "Runtime/GfxDevice/GfxThreadableDevice.h"
#include "Runtime/GfxDevice/RenderStateCache.h"
#include "Runtime/GfxDevice/Threaded/ClientStateRecords.h"
#include "Runtime/GfxDevice/RenderStateDescriptions.h"
#include "Runtime/GfxDevice/VertexChannelLayout.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"

class GfxDeviceWorker;
class GfxDisplayList;
class ThreadedDisplayList;
class ThreadedDynamicVBO;

class GfxDeviceClient : public GfxThreadableDevice
{
public:
    static constexpr uint32_t kRingSize = 0x800000;
    static constexpr int kPlaybackCapacity = 4;

    // ringSize: the threaded ring's capacity (tests use small rings to exercise wrapping); at least
    // kMinRingSize, so that bulk data pieces always fit.
    static constexpr uint32_t kMinRingSize = 4 * kGfxChunkPieceSize;
    GfxDeviceClient(bool threaded, uint32_t ringSize = kRingSize);
    ~GfxDeviceClient() override;

    // Opens a recording; false when one is open already (recordings do not nest).
    virtual bool BeginRecording();
    // Closes the recording and plays it once (nothing recorded has run yet). False, with no list, when
    // the recording holds an operation that cannot be replayed. The caller owns one reference.
    virtual bool EndRecording(GfxDisplayList** outList);

    // Makes the real device on the worker and attaches it; false when the backend cannot start.
    bool CreateRealDevice(GfxRenderer renderer);
    // The same with a device made by the caller (tests), which the worker then owns.
    bool AdoptRealDevice(GfxThreadableDevice* device);

    bool IsThreaded() const { return m_Threaded; }
    bool IsSerializing() const { return m_Serialize; }
    bool IsRecording() const { return m_RecordingDepth > 0; }
    GfxDeviceWorker& GetWorker() { return *m_Worker; }
    GfxThreadableDevice* GetRealDevice() const { return m_RealDevice; }
    CommandStream& GetCurrentStream() { return *m_CurrentStream; }
    // Sends a display list by address into the current stream (ThreadedDisplayList::Call), followed by
    // its patch values (GetPatchValueSize bytes).
    void EncodeDisplayListCall(ThreadedDisplayList* list, const uint8_t* values);

    // ---- GfxDevice ----------------------------------------------------------------------------------
    void InvalidateState() override;
    void BeginPluginEvent() override {}
    void EndPluginEvent() override {}
    int GetRendererLevel() const override { return 0; }
    void SetReservedState(int value) override;
    void Clear(uint32_t clearFlags, const ColorRGBA& color, float depth, int stencil) override;
    void SetInvertProjectionMatrix(bool enable) override;
    void BlendBarrier() override;

    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetGlobalStencilRef(uint32_t bits) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetRevertBackfacing(bool enable) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool enable) override;
    bool GetWireframe() override { return m_Wireframe; }

    void SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t transformType) override;
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() override;
    const Matrix4x4f& GetWorldMatrix() override { return m_World; }
    const Matrix4x4f& GetViewMatrix() override { return m_View; }
    const Matrix4x4f& GetProjectionMatrix() override { return m_Projection; }
    const Matrix4x4f& GetDeviceProjectionMatrix() override { return m_DeviceProjection; }
    void SetLODFade(float fade) override;
    void SetInvertWinding(bool invert) override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() override { return m_ScissorState == 1; }
    RectInt GetScissorRect() override { return m_Scissor; }

    void SetTextures(GpuProgramStage stage, int count, const GfxTextureBinding* bindings) override;
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrapMode, int anisoLevel, bool hasMipMaps,
                          int unused, float mipBias) override;
    void SetShaderPropertyBlock(const ShaderPropertyValues* block) override;
    GpuProgram* CreateGpuProgram(const GpuProgramSource& source, GpuProgramCreateOutput& output) override;
    void SetShadersThreadable(const GpuProgramStageBinding* stages) override;
    bool IsShaderActive(GpuProgramStage stage) override;
    void DestroySubProgram(ShaderSubProgram* subProgram) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void RegisterConstantBuffer(int nameID, int size) override;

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
    GeometryJobFence ScheduleGeometryJobs(GeometryJobFunc function, GeometryJobData* jobs, int count,
                                          uint32_t flags) override;
    GeometryJobFence ScheduleDynamicVBOGeometryJobs(GeometryJobFunc function, GeometryJobData* jobs, int count,
                                                    GfxPrimitiveType topology, DynamicVBOChunkHandle& chunk) override;
    void EndGeometryJob(GeometryJobFence fence) override;
    void EndAllGeometryJobs() override;
    void AddStaticBatchStats(int triangles, int vertices, int objects) override;
    void BeginDynamicBatching(const VertexChannelBindings& bindings, uint32_t channelMask, uint32_t stride,
                              VertexDeclaration* declaration, size_t maxVertices, size_t maxIndices,
                              GfxPrimitiveType topology) override;
    void DynamicBatchMesh(const Matrix4x4f& matrix, const void* vertices, uint32_t firstVertex, uint32_t vertexCount,
                          const uint16_t* indices, uint32_t indexCount) override;
    void EndDynamicBatching(uint32_t transformType) override;
    void DynamicBatchBillboards(const BillboardInstanceData* instances, uint32_t vertexCount,
                                uint32_t indexCount) override;
    void DynamicBatchMeshFast(const Matrix4x4f& matrix, const void* vertices, uint32_t vertexCount,
                              const uint16_t* indices, uint32_t indexCount, uint32_t channelMask) override;
    void AddDynamicBatchStats(int triangles, int vertices, int objects) override;
    void CountSetPassCall() override;
    void ReleaseSharedVertexData(ThreadSharedObject* data) override;
    void ReleaseSharedTextureData(ThreadSharedObject* data) override;
    void ReleaseAsyncCommandArg(ThreadSharedObject* argument) override;
    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override;
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer) override;
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* bones, int boneCount) override;
    void SkinOnGPU(const VertexStreamSource& source, VertexBuffer* boneInfluences, GPUSkinPoseBuffer* pose,
                   VertexBuffer* destination, int vertexCount, int bonesPerVertex, uint32_t channelMask,
                   bool flush) override;

    void SetRenderTargets(const RenderTargetSetup& setup) override;
    RenderSurfaceBase* CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth,
                                                int dimension, int colorFormat, uint32_t flags) override;
    RenderSurfaceBase* CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int dimension,
                                                int depthFormat, uint32_t flags) override;
    void DestroyRenderSurface(RenderSurfaceBase* surface) override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    void DiscardContents(RenderSurfaceBase* surface) override;
    void ResetActiveSurfaceStates() override;
    void ResetSurfaceState(RenderSurfaceBase* surface) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() override { return m_ActiveDepth; }
    int GetActiveRenderTargetCount() override { return m_ActiveColorCount; }
    int GetCurrentTargetWidth() override;
    int GetCurrentTargetHeight() override;
    RenderSurfaceBase* GetBackBufferColorSurface() override { return m_BackBufferColor; }
    RenderSurfaceBase* GetBackBufferDepthSurface() override { return m_BackBufferDepth; }
    void SetBackBufferColorSurface(RenderSurfaceBase* surface) override;
    void SetBackBufferDepthSurface(RenderSurfaceBase* surface) override;
    RenderSurfaceBase* AllocRenderSurface(bool isColor) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    bool IsRenderTargetSizeSupported(int width, int height) override;
    void SetSurfaceFlags(RenderSurfaceBase* surface, uint32_t flags, uint32_t keepMask) override;

    TextureID CreateTextureID() override;
    void FreeTextureID(TextureID texture) override;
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
    void ReservedTextureQuery(TextureID texture, int a, int b, int c, int d, int e, int32_t* outFirst,
                              int32_t* outSecond) override;
    void ReservedTextureUpload(TextureID texture, int x, int y, int level, const void* data, size_t size,
                               int stride) override;

    bool ShouldPresentAtFrameEnd() override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    void PresentToTarget(RenderSurfaceBase* target) override;
    void EndDynamicVBOFrame() override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void ReservedRealDeviceHook() override;
    void FinishRendering() override;
    uint32_t InsertCPUFence() override;
    uint32_t GetNextCPUFence() override { return m_Threaded ? m_FenceCounter + 1 : 0; }
    void WaitOnCPUFence(uint32_t fence) override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;

    void ImmediateShape(float x, float y, float z, float scale, int shape) override;
    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int unit, float x, float y, float z) override;
    void ImmediateBegin(GfxPrimitiveType type, const VertexChannelBindings* bindings) override;
    void ImmediateEnd() override;

    bool ReadPixelsRGBA32(int x, int y, int width, int height, uint8_t* destination) override;
    bool ReadbackImage(ImageView& image, int left, int bottom, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width,
                               int height) override;
    void BeforeDrawCall() override {}
    void ReservedDrawHook() override {}
    void ResetStateCache(int mode) override;
    void ResetFrameStats() override;
    void BeginFrameStats() override;
    void EndFrameStats() override;
    void SaveStats() override;
    void RestoreStats() override;
    void SynchronizeStats() override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void SetTextureDebugLabel(TextureID texture, const char* label) override;
    void SetRenderSurfaceDebugLabel(RenderSurfaceBase* surface, const char* label) override;
    void SetIndexBufferDebugLabel(IndexBuffer* buffer, const char* label) override;
    void SetVertexBufferDebugLabel(VertexBuffer* buffer, const char* label) override;
    void SetGpuProgramDebugLabel(GpuProgram* program, const char* label) override;
    void ReloadResources() override {}
    void FlushCommands() override;
    int GetDefaultRenderTextureFormat() override;
    int GetDefaultHDRRenderTextureFormat() override;
    void* GetNativeDevice() override;
    void* GetNativeTexturePointer(TextureID texture) override;
    void IssuePluginEventToAll(int eventID) override;
    void IssuePluginEvent(GfxPluginEventCallback callback, int eventID) override;

    ComputeBufferID CreateComputeBufferID() override;
    void FreeComputeBufferID(ComputeBufferID id) override;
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
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeConstantBufferHandle* outBuffers) override;
    void DestroyComputeConstantBuffers(int count, ComputeConstantBufferHandle* buffers) override;
    void CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID id) override;
    void SetComputeUniform(ComputeProgramHandle program, const ComputeUniformDescription& uniform, size_t size,
                           const void* data) override;
    void UpdateComputeConstantBuffers(int count, ComputeConstantBufferHandle* buffers, uint32_t dirtyMask,
                                      const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                      const int* bindPoints) override;
    void UpdateComputeResources(const ComputeResourceBindings& bindings) override;
    void ReservedComputeHook(ComputeProgramHandle& program) override;
    void DispatchComputeProgram(ComputeProgramHandle program, int threadGroupsX, int threadGroupsY,
                                int threadGroupsZ) override;
    void DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    void DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID argumentBuffer,
                                uint32_t argumentOffset) override;

    void SetStereoTarget(int eye) override;
    void SendVRDeviceEventA(int value) override;
    void SendVRDeviceEventB(int value) override;
    void SendVRDeviceEventC(int value) override;
    bool ReservedQueryTrue() override;
    int GetVariantKey() override { return m_VariantKey; }
    int ReservedQueryZero() override { return 0; }
    int ReservedCommand(int value) override;
    DynamicVBO* CreateDynamicVBO() override;

    void SetIsThreaded(bool threaded) override;

private:
    friend class ThreadedDynamicVBO;

    // Starts a command in the current stream, or answers false when the stream is stopped.
    bool BeginCommand(GfxCommand command);
    void Publish() { m_CurrentStream->PublishWrites(); }
    template <class T>
    void Write(const T& value)
    {
        m_CurrentStream->WriteValue(value);
    }
    void WriteBytes(const void* data, uint32_t size);
    // Bulk data, always copied: inline up to half the ring (and always inside a recording), else in
    // pieces through the ring.
    void WriteDataBlock(const void* data, uint32_t size);
    void WriteLabel(const char* label, uint32_t length);
    // Debug labels of objects that travel by address.
    void EncodeObjectLabel(GfxCommand command, const void* object, const char* label);
    // The render thread owns the context: commands that go to it whatever is recorded use the ring.
    bool RendersOnWorker() const { return m_Threaded && m_OwnershipDepth == 0; }
    // Starts a command in the ring even while a recording is open; false when the ring is stopped.
    bool BeginRingCommand(GfxCommand command);
    // A waiting command into the ring (never into a recording, which would wait for itself).
    CommandStream& BeginWaitingCommand(GfxCommand command);
    void FinishWaitingCommand(CommandStream& stream);
    // Runs an operation on the real device on this thread, borrowing the context when threaded.
    template <class Operation>
    auto OnRealDevice(Operation operation) -> decltype(operation(*static_cast<GfxThreadableDevice*>(nullptr)));
    void InvalidateRecording() { m_RecordingInvalid = m_RecordingDepth > 0 ? true : m_RecordingInvalid; }
    void AttachRealDevice(GfxThreadableDevice* device);
    // Finds or makes the record of a description; a new one is created on the real device (at once,
    // or by the command sent).
    template <class Map, class Description, class Create>
    auto* FindOrCreateState(Map& map, const Description& description, GfxCommand command, Create create);
    void BorrowForBufferWrite();
    void ReturnAfterBufferWrite();
    void ResetTransformMirror();
    void RecordPatchedValues(const GpuProgramStageBinding& stage, uint8_t* values);
    void EncodeBatchMesh(const Matrix4x4f& matrix, const uint8_t* vertices, uint32_t vertexCount,
                         const uint16_t* indices, uint32_t indexCount, uint16_t firstVertex, uint32_t channelMask,
                         bool fast);

    GfxThreadableDevice* m_RealDevice = nullptr;
    GfxDeviceWorker* m_Worker = nullptr;
    bool m_Threaded;
    bool m_Serialize;
    CommandStream m_Ring;
    CommandStream m_Recording;
    CommandStream* m_CurrentStream;
    int m_RecordingDepth = 0;
    bool m_RecordingInvalid = false;
    dynamic_array<ThreadedDisplayList*> m_RecordedCalls{kMemDynamicArray}; // lists the open recording calls
    dynamic_array<DisplayListPatch> m_RecordingPatches{kMemDynamicArray};   // values its calls fetch again
    int m_OwnershipDepth = 0;
    uint32_t m_BatchStride = 0; // of the open dynamic batch
    double m_WriterWaitAtFrameStart = 0; // the current stream's writer wait time at BeginFrameStats
    bool m_BufferWriteBorrowed = false;

    // Map nodes never move, so the records inside them are what callers and commands hold.
    std::map<GfxBlendState, ClientBlendState, DescriptionByteLess<GfxBlendState>> m_BlendStates;
    std::map<GfxDepthState, ClientDepthState, DescriptionByteLess<GfxDepthState>> m_DepthStates;
    std::map<GfxStencilState, ClientStencilState, DescriptionByteLess<GfxStencilState>> m_StencilStates;
    std::map<GfxRasterState, ClientRasterState, DescriptionByteLess<GfxRasterState>> m_RasterStates;
    std::map<VertexChannelLayout, VertexDeclaration*, DescriptionByteLess<VertexChannelLayout>> m_Declarations;

    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
    Matrix4x4f m_DeviceProjection;
    Matrix4x4f m_WorldView;
    uint32_t m_TransformDirty = 7;
    RectInt m_Viewport = {0, 0, 0, 0};
    RectInt m_Scissor = {0, 0, 0, 0};
    int m_ScissorState = -1;
    bool m_SRGBWrite = false;
    bool m_Wireframe = false;
    bool m_ShaderActive[kGpuProgramStageCount] = {};
    RenderSurfaceBase* m_ActiveColor[kMaxColorRenderTargets] = {};
    RenderSurfaceBase* m_ActiveDepth = nullptr;
    int m_ActiveColorCount = 1;
    bool m_PresentPending = false;
    uint32_t m_PresentCounter = 0;
    uint32_t m_FenceCounter = 0;
    int m_VariantKey = 0;
    ThreadedDynamicVBO* m_DynamicVBO = nullptr;
};

// Makes a client in front of a new real device for the renderer (threaded when asked); null, having
// destroyed what it made, when the backend cannot start. Start-up reaches it through
// RegisterGfxDeviceClientCreator.
GfxDevice* CreateGfxDeviceClient(GfxRenderer renderer, uint32_t creationFlags);
// Registers CreateGfxDeviceClient with device creation.
void RegisterThreadedGfxDeviceClient();
