#pragma once
// GfxDeviceMetal: the graphics device on Metal (renderer 16), here on the CPU Metal stand-in
// (Platform/Metal). Device creation builds it through CreateGfxDeviceMetal when Metal was selected;
// every operation runs on the thread that drives the device (the main thread).
//
// One render command encoder is open at a time, for the current render targets: opened lazily by
// the first clear (whose values become the attachments' load actions) or draw, ended when the
// targets change, at read-backs and at present. State objects, pipelines, vertex buffers and
// textures are cached per encoder and re-sent only when they change; InvalidateState marks them all
// for re-sending when a new encoder starts. The GPU is waited for only by the read-backs.
//
// Frames: the shell calls BeginMetalDisplayFrame before the player loop (MetalFrameFunctions.h);
// BeginFrame takes the display's surfaces once per display frame; PresentFrame ends the encoder and
// tells the shell, which presents and commits the command buffer.
//
// Files: GfxDeviceMetal.cpp (creation, state, transforms, targets, encoder, frames),
// MetalDraw.cpp (draws, programs, constant data), MetalStateCaches.cpp, MetalDeviceResources.cpp
// (buffers, textures, surfaces), MetalReadback.cpp.
#include <map>

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Runtime/GfxDevice/GfxThreadableDevice.h"
#include "Runtime/GfxDevice/Metal/MetalBuffers.h"
#include "Runtime/GfxDevice/Metal/MetalFrameState.h"
#include "Runtime/GfxDevice/Metal/MetalStateCaches.h"
#include "Runtime/GfxDevice/Metal/MetalTextures.h"
#include "Runtime/GfxDevice/Metal/VertexDeclarationMetal.h"
#include "Runtime/GfxDevice/RenderStateCache.h"

class GpuProgramParameterTable;
struct GraphicsCaps;

// The frame statistics handed to the shell's present notification.
struct MetalFrameStatistics
{
    uint64_t frameTotals[2];
    uint32_t batches;
    uint32_t drawCalls;
    uint32_t triangles;
    uint32_t vertices;
    uint32_t setPassCalls;
    uint32_t renderTargetChanges;
};

class GfxDeviceMetal : public GfxThreadableDevice
{
public:
    explicit GfxDeviceMetal(mtl::Device& device);
    ~GfxDeviceMetal() override;

    void InvalidateState() override;
    void Clear(uint32_t clearFlags, const ColorRGBA& color, float depth, int stencil) override;
    void SetInvertProjectionMatrix(bool enable) override;

    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool) override {}
    bool GetSRGBWrite() override { return false; }
    void SetRevertBackfacing(bool enable) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool enable) override;
    bool GetWireframe() override { return m_Wireframe; }

    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() override;
    const Matrix4x4f& GetWorldMatrix() override { return m_WorldMatrix; }
    const Matrix4x4f& GetViewMatrix() override { return m_ViewMatrix; }
    const Matrix4x4f& GetProjectionMatrix() override { return m_ProjectionMatrix; }
    const Matrix4x4f& GetDeviceProjectionMatrix() override { return m_DeviceProjectionMatrix; }
    void SetInvertWinding(bool invert) override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() override { return m_UserViewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() override { return false; }
    RectInt GetScissorRect() override { return m_UserScissor; }

    void SetTextures(GpuProgramStage stage, int count, const GfxTextureBinding* bindings) override;
    void SetShaderPropertyBlock(const ShaderPropertyValues* block) override;
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrapMode, int anisoLevel, bool hasMipMaps,
                          int unused, float mipBias) override;
    bool IsShaderActive(GpuProgramStage stage) override;
    void RegisterConstantBuffer(int, int) override {}
    void SetShadersThreadable(const GpuProgramStageBinding* stages) override;
    void BeforeDrawCall() override;

    IndexBuffer* CreateIndexBuffer() override;
    void UpdateIndexBuffer(IndexBuffer* buffer, const IndexBufferData& data) override;
    void* BeginIndexBufferWrite(IndexBuffer* buffer, size_t offset, size_t size) override;
    void EndIndexBufferWrite(IndexBuffer*, size_t) override {}
    void DeleteIndexBuffer(IndexBuffer* buffer) override;
    VertexBuffer* CreateVertexBuffer() override;
    void UpdateVertexBuffer(VertexBuffer* buffer, const VertexBufferData& data) override;
    void* BeginVertexBufferWrite(VertexBuffer* buffer, size_t offset, size_t size) override;
    void EndVertexBufferWrite(VertexBuffer*, size_t) override {}
    void DeleteVertexBuffer(VertexBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override;
    DynamicVBO* CreateDynamicVBO() override;
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const VertexChannelBindings& bindings) override;

    void SetRenderTargets(const RenderTargetSetup& setup) override;
    RenderSurfaceBase* CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth,
                                                int dimension, int colorFormat, uint32_t flags) override;
    RenderSurfaceBase* CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int dimension,
                                                int depthFormat, uint32_t flags) override;
    void DestroyRenderSurface(RenderSurfaceBase* surface) override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceBase*, RenderSurfaceBase*) override {}
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() override;
    int GetActiveRenderTargetCount() override;
    int GetCurrentTargetWidth() override;
    int GetCurrentTargetHeight() override;
    RenderSurfaceBase* AllocRenderSurface(bool isColor) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    void SetSurfaceFlags(RenderSurfaceBase*, uint32_t, uint32_t) override {}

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

    bool ShouldPresentAtFrameEnd() override { return true; }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    bool IsValidState() override { return true; }
    void FinishRendering() override {}

    bool ReadPixelsRGBA32(int x, int y, int width, int height, uint8_t* destination) override;
    bool ReadbackImage(ImageView& image, int left, int bottom, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width,
                               int height) override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void SetTextureDebugLabel(TextureID texture, const char* label) override;
    void SetRenderSurfaceDebugLabel(RenderSurfaceBase* surface, const char* label) override;
    void SetIndexBufferDebugLabel(IndexBuffer* buffer, const char* label) override;
    void SetVertexBufferDebugLabel(VertexBuffer* buffer, const char* label) override;
    void SetGpuProgramDebugLabel(GpuProgram* program, const char* label) override;
    void ReloadResources() override {}
    void* GetNativeDevice() override;
    void* GetNativeTexturePointer(TextureID texture) override;
    int ReservedQueryZero() override { return 0; }
    int ReservedCommand(int) override { return 0; }

    // ---- Backend operations (the shell's Metal functions and the tests) ----------------------------
    // Ends the encoder and installs the setup without comparing or invalidating.
    void InstallRenderTargets(const RenderTargetSetup& setup);
    // Opens the render encoder on the active targets with these clear values (flags: GfxClearFlags).
    void BeginMetalRenderPass(uint32_t clearFlags, const ColorRGBA& color, float depth, int stencil);
    void EndMetalRenderPass();
    // Starts the frame's constant data (the shell's frame start).
    void StartConstantFrame();
    mtl::Device& GetMetalDevice() const { return *m_Device; }
    const ConstantBufferRing& GetConstantRing() const { return m_Constants; }
    uint8_t* GetConstantStageData(int stage) const { return m_Constants.StageData(stage); }
    size_t GetPipelineCacheSize() const { return m_PipelineCache.size(); }
    size_t GetDepthStencilCacheSize() const { return m_DepthStencilCache.size(); }
    size_t GetSamplerCacheSize() const { return m_SamplerCache.size(); }
    mtl::Buffer* GetDefaultAttributeBuffer() const { return m_DefaultAttributeBuffer.Get(); }

    // Pipeline, depth-stencil and sampler caches (MetalStateCaches.cpp).
    mtl::RenderPipelineState* GetPipelineStateMetal(const PipelineKeyMetal& key);
    mtl::DepthStencilState* GetDepthStencilStateMetal(const DepthStencilKeyMetal& key);
    mtl::SamplerState* GetSamplerStateMetal(const SamplerDescriptionMetal& description);
    // Fills the pipeline key of a draw (also used by the benchmarks).
    void BuildPipelineKey(PipelineKeyMetal& key, const VertexStreamSource* streams, int streamCount,
                          const VertexDeclarationMetal* declaration, const VertexChannelBindings& bindings) const;
    bool BindTextureMetal(int stage, int unit, int samplerIndex, TextureID texture);

    // Read-back helper: ends the encoder, commits and waits, and copies the region of the surface out
    // (rows top first); empty when there is nothing to read.
    struct ReadbackBytes
    {
        std::vector<uint8_t> bytes;
        int32_t format = 0;
        int32_t rowBytes = 0;
    };
    ReadbackBytes FinishForReadback(RenderSurfaceMetal* surface, int x, int y, int width, int height);
    void RenewCommandBuffer();

private:
    void ApplyViewport();
    void ApplyScissor();
    void EnsureCommandBuffer();
    void SetFlippedRect(const RectInt& rect, int32_t out[4]);
    RenderSurfaceMetal* ColorTarget(int index) const;
    RenderSurfaceMetal* DepthTarget() const;
    void ClearLoadHintsForReadback();
    void WriteBuiltinMatrices(int stage, const GpuProgramParameterTable& table);

    mtl::Ref<mtl::Device> m_Device;
    Matrix4x4f m_WorldMatrix;
    Matrix4x4f m_ProjectionMatrix;
    Matrix4x4f m_WorldViewMatrix;
    Matrix4x4f m_ViewMatrix;
    Matrix4x4f m_DeviceProjectionMatrix;
    uint32_t m_TransformDirty = 0;
    ConstantBufferRing m_Constants;
    GpuProgram* m_StagePrograms[kGpuProgramStageCount] = {};
    GpuProgramParameterTable* m_StageParams[kGpuProgramStageCount] = {};
    std::map<PipelineKeyMetal, mtl::Ref<mtl::RenderPipelineState>, KeyByteLess<PipelineKeyMetal>> m_PipelineCache;
    std::map<DepthStencilKeyMetal, mtl::Ref<mtl::DepthStencilState>, KeyByteLess<DepthStencilKeyMetal>>
        m_DepthStencilCache;
    std::map<uint64_t, mtl::Ref<mtl::SamplerState>> m_SamplerCache;
    const DeviceBlendState* m_BlendState = nullptr;
    const DeviceRasterState* m_RasterState = nullptr;
    const DeviceDepthState* m_DepthState = nullptr;
    const DeviceStencilState* m_StencilState = nullptr;
    bool m_RasterDirty = true;
    bool m_DepthStencilDirty = true;
    int32_t m_StencilRef = -1;
    mtl::Buffer* m_BoundVertexBuffers[4] = {};
    TextureID m_StageTextures[kGpuProgramStageCount][32] = {};
    bool m_TexturesDirty = true;
    int64_t m_BoundVertexOffsets[4] = {-1, -1, -1, -1};
    mtl::RenderPipelineState* m_LastPipeline = nullptr;
    RenderStateCache m_StateDescriptions;
    VertexDeclarationCacheMetal m_VertexDeclarations;
    RectInt m_UserViewport = {0, 0, 0, 0};
    RectInt m_UserScissor = {0, 0, 0, 0};
    mtl::Ref<mtl::Buffer> m_DefaultAttributeBuffer;
    ChannelInfo m_DefaultChannel = {kMetalDefaultAttributeStream, 0, kChannelFormatFloat, 4};
    int32_t m_LastAcquiredFrame = -1;
    bool m_InvertWinding = false;
    bool m_Wireframe = false;
};

// Device creation for renderer 16 (registered with RegisterMetalGfxDevice): null when the shell has
// no Metal device.
GfxDevice* CreateGfxDeviceMetal();
// Registers the device creator and the program builder with the device layer (start-up).
void RegisterMetalGfxDevice();
// Fills the capability record with the Metal values.
void InitMetalCapabilities(GraphicsCaps& caps, const mtl::Device& device, int physicalMemoryMB);
// The Metal device the device layer runs on (null without one).
GfxDeviceMetal* GetMetalDeviceForCurrentThread();
