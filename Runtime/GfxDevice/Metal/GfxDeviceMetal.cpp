// The Metal device: creation, capabilities, render state, transforms, viewport and scissor, render
// targets and the encoder, clears and the frame cycle. Draws and programs are in MetalDraw.cpp,
// resources in MetalDeviceResources.cpp, read-backs in MetalReadback.cpp.
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"

#include <cstddef>
#include <cstring>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Metal/MetalShell.h"
#include "Runtime/GfxDevice/RenderStateDescriptions.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

namespace
{
// Null until SetMetalShell is called, and not deleted here. Code that uses it has to cope with
// null, as the device can also make its own command queue.
MetalShell* s_Shell = nullptr;

// An unchecked cast: it relies on every surface handed to this device being a RenderSurfaceMetal.
// Null stays null.
RenderSurfaceMetal* AsMetal(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceMetal*>(surface);
}
} // namespace

void SetMetalShell(MetalShell* shell)
{
    s_Shell = shell;
}

MetalShell* GetMetalShell()
{
    return s_Shell;
}

// ==== Creation and capabilities =====================================================================

void InitMetalCapabilities(GraphicsCaps& caps, const mtl::Device& device, int physicalMemoryMB)
{
    PrintToConsole("Initializing Metal device caps\n");
    caps.rendererString = device.Name().c_str();
    caps.vendorString = "Apple";
    caps.versionString = "Metal";
    caps.fixedVersionString = "Metal";
    caps.driverVersionString = "Metal";
    caps.shaderLevel = 30;
    caps.maxTextureSize = 4096;
    caps.maxCubeMapSize = 4096;
    caps.maxRenderTextureSize = 4096;
    caps.maxRenderTextureSamples = 4;
    caps.maxMRTs = 4;
    caps.maxAnisotropy = 16;
    caps.hasAnisoFilter = true;
    // Rounds the physical memory up to a power of two and reports a quarter of it as video memory:
    // 3000 MB becomes 4096 and gives 1024, while 1024 MB stays and gives 256. An unknown size (0
    // or less) reports 16.
    uint32_t memory = 1;
    while (physicalMemoryMB > 0 && memory < uint32_t(physicalMemoryMB))
        memory <<= 1;
    caps.videoMemoryMB = physicalMemoryMB > 0 ? float(memory) / 4.0f : 16.0f;
    caps.npotTextureLevel = 2;
    caps.npotRenderTextureLevel = 2;
    caps.has3DTextures = true;
    caps.usesOpenGLConventions = false;
    caps.hasRenderTextures = true;
    caps.hasRenderTextureMipMaps = true;
    caps.hasRenderToCubemap = true;
    caps.hasDepthTextures = true;
    caps.hasDepthStencilFormatTextures = true;
    caps.hasSeparateAlphaBlend = true;
    caps.hasBlendSubtract = true;
    caps.hasBlendMinMax = true;
    caps.hasWireframe = true;
    caps.hasLinearColorSpace = true;
    caps.hasNativeQuads = false;
    caps.levelIsES = caps.levelIsES2 = caps.levelNotES2 = false;
    caps.levelIsDesktopA = caps.levelIsDesktopB = false;
    // The table is cleared before the supported formats are switched on, so nothing from an
    // earlier fill of the caps survives.
    for (uint8_t& supported : caps.textureFormatSupported)
        supported = 0;
    for (int f : {14, 15, 16, 17, 18, 19, 20, 30, 31, 32, 33, 41, 42, 43, 44, 45, 46, 47})
        caps.textureFormatSupported[f] = 1;
    caps.textureFormatSupported[9] = 0;
    for (bool& supported : caps.renderTextureFormatSupported)
        supported = false;
    for (int f : {0, 1, 2, 3, 4, 5, 6, 8, 11, 12, 13, 14, 15, 16, 17, 18, 19})
        caps.renderTextureFormatSupported[f] = true;
    // Called last, when the format tables and the depth texture flags it can draw on are filled
    // in.
    DeriveShadowCapabilities(caps);
}

// Returns null when there is no shell or the shell has no Metal device, and the caps are then left
// untouched. The display surfaces are created before the device is requested, and the caps are
// filled before the constructor runs, so the device starts with valid caps.
GfxDevice* CreateGfxDeviceMetal()
{
    MetalShell* shell = GetMetalShell();
    uint32_t width = 0, height = 0;
    if (shell != nullptr)
        shell->CreateMainDisplaySurfaces(width, height);
    PrintToConsole("Init: screen size %ux%u\n", width, height);
    mtl::Device* device = shell != nullptr ? shell->GetMetalDevice() : nullptr;
    if (device == nullptr)
        return nullptr;
    InitMetalCapabilities(GetGraphicsCaps(), *device, shell->PhysicalMemoryMB());
    return ZentuNew<GfxDeviceMetal>(kMemGfxDevice, *device);
}

// Besides its own members the constructor sets up the shared MetalFrameState, which the draw,
// resource and read-back code also works on. The back buffer surfaces live in that state, and the
// device only points at them. Until BeginFrame copies the shell's surfaces in, they are empty
// records with one sample and the back buffer mark.
GfxDeviceMetal::GfxDeviceMetal(mtl::Device& device)
    : m_Device(&device), m_WorldMatrix(Matrix4x4f::identity), m_ProjectionMatrix(Matrix4x4f::identity),
      m_WorldViewMatrix(Matrix4x4f::identity), m_ViewMatrix(Matrix4x4f::identity),
      m_DeviceProjectionMatrix(Matrix4x4f::identity)
{
    MetalFrameState& state = GetMetalFrameState();
    state.device = m_Device;
    state.backBufferColor = RenderSurfaceMetal();
    state.backBufferColor.samples = 1;
    state.backBufferColor.isBackBuffer = 1;
    state.backBufferColor.isColor = 1;
    state.backBufferDepth = RenderSurfaceMetal();
    state.backBufferDepth.samples = 1;
    state.backBufferDepth.isBackBuffer = 1;
    m_BackBufferColor = &state.backBufferColor;
    m_BackBufferDepth = &state.backBufferDepth;
    // Needs m_Device and the frame numbers of the shared state, so it comes after both are in
    // place.
    StartConstantFrame();
    InvalidateState();
    ResetFrameStats();
    m_Renderer = kGfxRendererMetal;
    m_ReservedState = -1;
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    m_RevertBackfacing = false;
    m_Initialized = true;
    m_ReservedState2 = 2;
    const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    m_DefaultAttributeBuffer = m_Device->NewBuffer(ones, sizeof(ones));
}

GfxDeviceMetal::~GfxDeviceMetal()
{
    // Frames still on the simulated GPU run completion handlers that reach into this device's state.
    mtl::WaitForCommittedCommandBuffers();
    // Ending the pass reads the shared state and may still encode mipmaps, so it precedes the
    // release of resources.
    EndMetalRenderPass();
    DestroyDynamicVBO();
    CommonCleanup();
    m_VertexDeclarations.Clear();
    m_Constants.Release();
    m_SamplerCache.clear();
    m_PipelineCache.clear();
    m_DepthStencilCache.clear();
    m_DefaultAttributeBuffer.Reset();
    m_BackBufferColor = nullptr;
    m_BackBufferDepth = nullptr;
    // Reset comes last because the steps above still use the shared state; it also drops the
    // surfaces the two back buffer pointers referred to.
    GetMetalFrameState().Reset();
}

// Returns null when no device exists or another renderer is active, so the cast is made only for a
// Metal device.
GfxDeviceMetal* GetMetalDeviceForCurrentThread()
{
    GfxDevice* device = PeekRealGfxDevice();
    return device != nullptr && device->GetRenderer() == kGfxRendererMetal ? static_cast<GfxDeviceMetal*>(device)
                                                                           : nullptr;
}

void* GfxDeviceMetal::GetNativeDevice()
{
    return m_Device.Get();
}

// ==== Render state ==================================================================================

void GfxDeviceMetal::InvalidateState()
{
    // Forgets what is believed to be bound, so that the next draw sets everything again. This is
    // needed whenever a new encoder will be used, since a Metal render encoder inherits no state
    // from the one before it. Null and -1 are chosen to differ from a real buffer and offset.
    m_RasterDirty = true;
    m_DepthStencilDirty = true;
    m_TexturesDirty = true;
    for (int i = 0; i < 4; ++i)
    {
        m_BoundVertexBuffers[i] = nullptr;
        m_BoundVertexOffsets[i] = -1;
    }
    m_LastPipeline = nullptr;
    // With -1 here SetStencilState does not return early for a real reference value, even if the
    // state pointer is the same as before.
    m_StencilRef = -1;
}

// The base call has to come first, as it updates the flag and the built-in projection that is
// copied back below.
void GfxDeviceMetal::SetInvertProjectionMatrix(bool enable)
{
    if (enable == m_InvertProjectionMatrix)
        return;
    GfxDevice::SetInvertProjectionMatrix(enable);
    // The base flipped its copy of the device projection; the one the built-in matrices use follows.
    m_DeviceProjectionMatrix = m_BuiltinParamValues.matrices[kShaderMatProj];
    m_TransformDirty |= 4;
    // Flipping the picture vertically turns clockwise triangles into counter-clockwise ones, so
    // the state that depends on front and back faces is set again.
    m_RasterDirty = true;
    m_DepthStencilDirty = true;
}

// The four Create methods hand out descriptions from shared tables. The setters below compare such
// pointers, not contents, to see whether a state has changed.
const DeviceBlendState* GfxDeviceMetal::CreateBlendState(const GfxBlendState& state)
{
    return m_StateDescriptions.blend.FindOrCreate(state);
}
const DeviceDepthState* GfxDeviceMetal::CreateDepthState(const GfxDepthState& state)
{
    return m_StateDescriptions.depth.FindOrCreate(state);
}
const DeviceStencilState* GfxDeviceMetal::CreateStencilState(const GfxStencilState& state)
{
    return m_StateDescriptions.stencil.FindOrCreate(state);
}
const DeviceRasterState* GfxDeviceMetal::CreateRasterState(const GfxRasterState& state)
{
    return m_StateDescriptions.raster.FindOrCreate(state);
}

// Stored without a comparison or a dirty flag, unlike the raster, depth and stencil states; a draw
// has to look at m_BlendState itself.
void GfxDeviceMetal::SetBlendState(const DeviceBlendState* state)
{
    m_BlendState = state;
}

void GfxDeviceMetal::SetRasterState(const DeviceRasterState* state)
{
    if (state == m_RasterState)
        return;
    m_RasterState = state;
    m_RasterDirty = true;
}

void GfxDeviceMetal::SetDepthState(const DeviceDepthState* state)
{
    if (state == m_DepthState)
        return;
    m_DepthState = state;
    m_DepthStencilDirty = true;
}

// The reference value is part of the comparison, so the same state with another reference still
// marks depth and stencil for the next draw.
void GfxDeviceMetal::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    if (state == m_StencilState && stencilRef == m_StencilRef)
        return;
    m_StencilState = state;
    m_StencilRef = stencilRef;
    m_DepthStencilDirty = true;
}

void GfxDeviceMetal::SetRevertBackfacing(bool enable)
{
    if (enable == m_RevertBackfacing)
        return;
    m_RevertBackfacing = enable;
    m_RasterDirty = true;
}

void GfxDeviceMetal::SetForceCullMode(int cullMode)
{
    if (cullMode == m_ForceCullMode)
        return;
    m_ForceCullMode = cullMode;
    m_RasterDirty = true;
}

void GfxDeviceMetal::SetWireframe(bool enable)
{
    if (enable == m_Wireframe)
        return;
    m_Wireframe = enable;
    m_RasterDirty = true;
}

void GfxDeviceMetal::SetInvertWinding(bool invert)
{
    if (invert == m_InvertWinding)
        return;
    m_InvertWinding = invert;
    m_RasterDirty = true;
}

// Marks the raster state on every call, even with equal values; the other raster switches return
// early when nothing changes.
void GfxDeviceMetal::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_GlobalDepthBias = bias;
    m_GlobalSlopeDepthBias = slopeBias;
    m_RasterDirty = true;
}

// ==== Transforms ====================================================================================

void GfxDeviceMetal::SetWorldMatrix(const Matrix4x4f& matrix)
{
    // Bits of m_TransformDirty: 1 for the world matrix, 2 for the view, 4 for the projection. The
    // products are worked out only when asked for, so several changes before a draw cost one
    // multiplication.
    m_WorldMatrix = matrix;
    m_TransformDirty |= 1;
}

// Setting the view also resets the world matrix to identity, so callers must set the view first
// and the world matrix after it. Both bits are raised (3 = 1 + 2) because both matrices have
// changed.
void GfxDeviceMetal::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetViewMatrix(matrix);
    m_ViewMatrix = matrix;
    m_TransformDirty |= 3;
    m_WorldMatrix = Matrix4x4f::identity;
}

void GfxDeviceMetal::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    // The matrix is kept twice: as given, and converted for the device with the current flip.
    // Shaders receive the converted one through the built-in values.
    m_ProjectionMatrix = matrix;
    m_DeviceProjectionMatrix = matrix;
    CalculateDeviceProjectionMatrix(m_DeviceProjectionMatrix, GetGraphicsCaps().usesOpenGLConventions,
                                    m_InvertProjectionMatrix);
    m_BuiltinParamValues.matrices[kShaderMatProj] = m_DeviceProjectionMatrix;
    // Must follow the assignment above, since the combined view-projection value is built from the
    // new projection.
    UpdateViewProjectionValue();
    m_TransformDirty |= 4;
}

// Recomputes the product only if the world or view bit is set, then clears those two and leaves
// the projection bit (4) for its own user. The reference points at a member, so its contents
// change once a matrix is set and this is called again.
const Matrix4x4f& GfxDeviceMetal::GetWorldViewMatrix()
{
    if (m_TransformDirty & 3)
    {
        m_WorldViewMatrix = m_ViewMatrix;
        m_WorldViewMatrix.MultiplyInPlace(m_WorldMatrix);
        m_TransformDirty &= ~3u;
    }
    return m_WorldViewMatrix;
}

// ==== Viewport and scissor ==========================================================================

RenderSurfaceMetal* GfxDeviceMetal::ColorTarget(int index) const
{
    // Reads the shared setup without checking the index. Slot 0 is null after a pass has ended
    // until targets are installed again, so callers test the result.
    return AsMetal(GetMetalFrameState().activeTargets.color[index]);
}

RenderSurfaceMetal* GfxDeviceMetal::DepthTarget() const
{
    return AsMetal(GetMetalFrameState().activeTargets.depth);
}

// Back-buffer rectangles are given bottom-up; the back buffer's rows are top-down.
void GfxDeviceMetal::SetFlippedRect(const RectInt& rect, int32_t out[4])
{
    out[0] = rect.x;
    out[1] = rect.y;
    out[2] = rect.width;
    out[3] = rect.height;
    const RenderSurfaceMetal* color = ColorTarget(0);
    if (color != nullptr && color->isBackBuffer)
    {
        // On a back buffer 1080 high, a rectangle with y 100 and height 200 starts at row 1080 -
        // 100 - 200 = 780. A rectangle reaching above the top would give a negative row and starts
        // at 0 instead. Other targets keep y as given.
        const int32_t y = color->height - rect.y - rect.height;
        out[1] = y < 0 ? 0 : y;
    }
}

void GfxDeviceMetal::ApplyViewport()
{
    MetalFrameState& state = GetMetalFrameState();
    // Without an encoder the rectangle just stays in the shared state; BeginMetalRenderPass
    // applies it once the next encoder exists.
    if (state.renderEncoder)
        state.renderEncoder->SetViewport({double(state.viewport[0]), double(state.viewport[1]),
                                          double(state.viewport[2]), double(state.viewport[3]), 0.0, 1.0});
}

void GfxDeviceMetal::ApplyScissor()
{
    MetalFrameState& state = GetMetalFrameState();
    // Negative values become 0 before the cast, because as unsigned numbers they would wrap: -5
    // would turn into 4,294,967,291.
    if (state.renderEncoder)
        state.renderEncoder->SetScissorRect({uint32_t(state.scissor[0] < 0 ? 0 : state.scissor[0]),
                                             uint32_t(state.scissor[1] < 0 ? 0 : state.scissor[1]),
                                             uint32_t(state.scissor[2] < 0 ? 0 : state.scissor[2]),
                                             uint32_t(state.scissor[3] < 0 ? 0 : state.scissor[3])});
}

void GfxDeviceMetal::SetViewport(const RectInt& rect)
{
    // The caller's rectangle is kept unflipped, while the shared state holds the one in the
    // target's own row order that the encoder gets.
    m_UserViewport = rect;
    SetFlippedRect(rect, GetMetalFrameState().viewport);
    ApplyViewport();
}

void GfxDeviceMetal::SetScissorRect(const RectInt& rect)
{
    m_UserScissor = rect;
    SetFlippedRect(rect, GetMetalFrameState().scissor);
    ApplyScissor();
}

// Metal has no switch for the scissor test, so it is turned off by setting the rectangle to the
// size of color target 0. Without a target the rectangle is empty. The caller's last rectangle
// stays in m_UserScissor.
void GfxDeviceMetal::DisableScissor()
{
    MetalFrameState& state = GetMetalFrameState();
    const RenderSurfaceMetal* color = ColorTarget(0);
    state.scissor[0] = state.scissor[1] = 0;
    state.scissor[2] = color != nullptr ? color->width : 0;
    state.scissor[3] = color != nullptr ? color->height : 0;
    ApplyScissor();
}

// ==== Render targets and the encoder ================================================================

RenderSurfaceBase* GfxDeviceMetal::GetActiveRenderColorSurface(int index)
{
    // An index outside the slots gives null, unlike ColorTarget, which expects a valid one.
    return index >= 0 && index < kMaxColorRenderTargets ? GetMetalFrameState().activeTargets.color[index] : nullptr;
}
RenderSurfaceBase* GfxDeviceMetal::GetActiveRenderDepthSurface()
{
    return GetMetalFrameState().activeTargets.depth;
}
int GfxDeviceMetal::GetActiveRenderTargetCount()
{
    return GetMetalFrameState().activeTargets.colorCount;
}
int GfxDeviceMetal::GetCurrentTargetWidth()
{
    const RenderSurfaceMetal* color = ColorTarget(0);
    return color != nullptr ? color->width : 0;
}
int GfxDeviceMetal::GetCurrentTargetHeight()
{
    const RenderSurfaceMetal* color = ColorTarget(0);
    return color != nullptr ? color->height : 0;
}

void GfxDeviceMetal::SetRenderTargets(const RenderTargetSetup& setup)
{
    // The hint bytes at the end are not compared: a change of hints alone does not end the pass.
    constexpr size_t kComparedBytes = offsetof(RenderTargetSetup, colorLoad);
    // Ending a pass nulls color slot 0 and the depth target in the shared setup, so asking for the
    // same surfaces after a present differs here and installs them again. When the call returns
    // early, the hints of the earlier setup remain in force.
    if (std::memcmp(&setup, &GetMetalFrameState().activeTargets, kComparedBytes) == 0)
        return;
    m_Stats.AddRenderTargetChange();
    InvalidateState();
    InstallRenderTargets(setup);
}

// Makes the setup current without opening a pass. The encoder state becomes None, and the pass is
// opened later, so that a Clear that comes first can be done through the load actions.
void GfxDeviceMetal::InstallRenderTargets(const RenderTargetSetup& setup)
{
    // Has to come before the new setup is stored: it finishes the old targets, including their
    // mipmaps, and would otherwise null the new ones.
    EndMetalRenderPass();
    MetalFrameState& state = GetMetalFrameState();
    state.activeTargets = setup;
    state.encoderState = kMetalEncoderNone;
    GfxDevice::SetRenderTargets(setup);
    const RenderSurfaceMetal* color = ColorTarget(0);
    const int32_t mip = setup.mipLevel < 0 ? 0 : setup.mipLevel;
    // The viewport and scissor start out covering the chosen mip level: a 1024 wide target at mip
    // 2 gives 1024 >> 2 = 256. Rectangles set for the previous targets are dropped.
    const int32_t width = color != nullptr ? color->width >> mip : 0;
    const int32_t height = color != nullptr ? color->height >> mip : 0;
    const int32_t rect[4] = {0, 0, width, height};
    std::memcpy(state.viewport, rect, sizeof(rect));
    std::memcpy(state.scissor, rect, sizeof(rect));
}

// The shell's queue is taken over on each call if there is one; the device makes its own queue
// only when none is set. A command buffer already begun is kept, so the passes of a frame collect
// in one buffer.
void GfxDeviceMetal::EnsureCommandBuffer()
{
    MetalFrameState& state = GetMetalFrameState();
    if (MetalShell* shell = GetMetalShell())
        if (mtl::CommandQueue* queue = shell->GetMainCommandQueue())
            state.commandQueue = mtl::Ref<mtl::CommandQueue>(queue);
    if (!state.commandQueue)
        state.commandQueue = m_Device->NewCommandQueue();
    if (!state.commandBuffer)
        state.commandBuffer = state.commandQueue->NewCommandBuffer();
}

// Opens an encoder on the active targets. The flags select which attachments are cleared as they
// load; color, depth and stencil values matter only for those. All color attachments share one
// clear color.
void GfxDeviceMetal::BeginMetalRenderPass(uint32_t flags, const ColorRGBA& color, float depth, int stencil)
{
    MetalFrameState& state = GetMetalFrameState();
    EnsureCommandBuffer();
    const RenderTargetSetup& targets = state.activeTargets;
    // The face is clamped to the six slices of a cube, so -1 becomes 0 and 7 becomes 5. It is used
    // only for cube textures; others take slice 0.
    const uint32_t slice = targets.cubeFace < 0 ? 0 : targets.cubeFace > 5 ? 5 : uint32_t(targets.cubeFace);
    const uint32_t level = targets.mipLevel < 0 ? 0 : uint32_t(targets.mipLevel);
    mtl::RenderPassDescriptor pass;
    for (int i = 0; i < targets.colorCount && i < kMaxColorRenderTargets; ++i)
    {
        const RenderSurfaceMetal* surface = AsMetal(targets.color[i]);
        // A skipped surface leaves its slot empty, and the others keep their index.
        if (surface == nullptr || !surface->texture)
            continue;
        mtl::RenderPassColorAttachmentDescriptor& a = pass.colorAttachments[i];
        a.texture = surface->texture;
        a.slice = surface->texture->GetTextureType() == mtl::TextureTypeCube ? slice : 0;
        a.level = level;
        a.clearColor = {double(color.r), double(color.g), double(color.b), double(color.a)};
        // A clear wins over the hint: the hint decides only between loading the old contents and
        // leaving them undefined.
        a.loadAction = (flags & kGfxClearColor)                                   ? mtl::LoadActionClear
                       : targets.colorLoad[i] == RenderSurfaceBase::kLoadDontCare ? mtl::LoadActionDontCare
                                                                                  : mtl::LoadActionLoad;
        a.storeAction = targets.colorStore[i] == RenderSurfaceBase::kStoreDontCare ? mtl::StoreActionDontCare
                                                                                   : mtl::StoreActionStore;
        // A multisampled target is always resolved, whatever its store hint.
        if (surface->samples >= 2)
        {
            // In a multisampled color surface secondTexture is the texture the samples are
            // resolved into; in a depth surface the same member holds the stencil texture.
            a.storeAction = mtl::StoreActionMultisampleResolve;
            a.resolveTexture = surface->secondTexture;
        }
    }
    const RenderSurfaceMetal* depthSurface = AsMetal(targets.depth);
    if (depthSurface != nullptr)
    {
        // Depth and stencil share one pair of hints, and with 2 or more samples neither is stored,
        // whatever the hint says.
        const bool dontStore = targets.depthStore == RenderSurfaceBase::kStoreDontCare || depthSurface->samples >= 2;
        const mtl::LoadAction hinted =
            targets.depthLoad == RenderSurfaceBase::kLoadDontCare ? mtl::LoadActionDontCare : mtl::LoadActionLoad;
        if (depthSurface->texture)
        {
            mtl::RenderPassDepthAttachmentDescriptor& d = pass.depthAttachment;
            d.texture = depthSurface->texture;
            d.slice = depthSurface->texture->GetTextureType() == mtl::TextureTypeCube ? slice : 0;
            d.clearDepth = depth;
            // Depth and stencil test their own flag, so clearing depth alone still loads the
            // stencil contents according to the hint.
            d.loadAction = (flags & kGfxClearDepth) ? mtl::LoadActionClear : hinted;
            d.storeAction = dontStore ? mtl::StoreActionDontCare : mtl::StoreActionStore;
        }
        if (depthSurface->secondTexture)
        {
            mtl::RenderPassStencilAttachmentDescriptor& s = pass.stencilAttachment;
            s.texture = depthSurface->secondTexture;
            s.slice = depthSurface->secondTexture->GetTextureType() == mtl::TextureTypeCube ? slice : 0;
            s.clearStencil = uint32_t(stencil);
            s.loadAction = (flags & kGfxClearStencil) ? mtl::LoadActionClear : hinted;
            s.storeAction = dontStore ? mtl::StoreActionDontCare : mtl::StoreActionStore;
        }
    }
    state.renderEncoder = state.commandBuffer->RenderCommandEncoderWithDescriptor(pass);
    state.encoderState = kMetalEncoderOpen;
    // A new encoder starts with Metal's default rectangles, so the stored ones are applied right
    // away.
    ApplyViewport();
    ApplyScissor();
}

// Does nothing unless a pass is open, so it can be called at any point, also twice in a row.
void GfxDeviceMetal::EndMetalRenderPass()
{
    MetalFrameState& state = GetMetalFrameState();
    if (state.encoderState != kMetalEncoderOpen)
        return;
    // The encoder is ended and released before the blit below, as Metal allows only one open
    // encoder on a command buffer at a time.
    if (state.renderEncoder)
        state.renderEncoder->EndEncoding();
    state.renderEncoder.Reset();
    const RenderSurfaceMetal* color = ColorTarget(0);
    const uint32_t mipFlags = RenderSurfaceBase::kSurfaceMipMaps | RenderSurfaceBase::kSurfaceGenerateMips;
    // Only color target 0 is looked at, and both flags must be set: a surface that has mip levels
    // but does not ask for their generation is left as it is.
    if (color != nullptr && color->texture && (color->flags & mipFlags) == mipFlags && state.commandBuffer)
    {
        if (mtl::Ref<mtl::BlitCommandEncoder> blit = state.commandBuffer->BlitCommandEncoderNew())
        {
            blit->GenerateMipmaps(color->texture.Get());
            blit->EndEncoding();
        }
    }
    // Ended differs from None: the targets are gone, and Clear refuses to work until new ones are
    // installed. Nulling them also makes the comparison in SetRenderTargets see a change for the
    // same surfaces.
    state.encoderState = kMetalEncoderEnded;
    state.activeTargets.color[0] = nullptr;
    state.activeTargets.depth = nullptr;
}

// What a clear costs depends on the encoder state. With no pass begun it becomes the load action
// of the pass it opens; with a pass open that pass is ended and another begun; after a pass has
// ended there is nothing to clear and only a warning is given.
void GfxDeviceMetal::Clear(uint32_t flags, const ColorRGBA& color, float depth, int stencil)
{
    MetalFrameState& state = GetMetalFrameState();
    if (state.encoderState == kMetalEncoderNone)
    {
        BeginMetalRenderPass(flags, color, depth, stencil);
        return;
    }
    if (state.encoderState == kMetalEncoderEnded)
    {
        WarningString("Metal: Clear ignored: no render targets are installed since the last present");
        return;
    }
    // A clear inside a pass that has drawn: the CPU stand-in rasterises no clear quad, so the pass is
    // ended and a new one opened on the same targets that clears what the flags name and keeps the
    // rest.
    RenderTargetSetup targets = state.activeTargets;
    // The setup was copied above first, because this call nulls color slot 0 and the depth target
    // in the shared one.
    EndMetalRenderPass();
    // The load hints were meant for the start of the first pass; a don't-care hint left standing
    // would allow the new pass to drop what has been drawn.
    for (uint8_t& load : targets.colorLoad)
        load = 0;
    targets.depthLoad = 0;
    const int32_t viewport[4] = {state.viewport[0], state.viewport[1], state.viewport[2], state.viewport[3]};
    const int32_t scissor[4] = {state.scissor[0], state.scissor[1], state.scissor[2], state.scissor[3]};
    state.activeTargets = targets;
    state.encoderState = kMetalEncoderNone;
    std::memcpy(state.viewport, viewport, sizeof(viewport));
    std::memcpy(state.scissor, scissor, sizeof(scissor));
    // The bindings made for the old encoder do not carry over, so the next draw must set them all
    // again.
    InvalidateState();
    BeginMetalRenderPass(flags, color, depth, stencil);
}

// ==== Frames ========================================================================================

void GfxDeviceMetal::StartConstantFrame()
{
    // Passes the current and the last completed frame number, from which the constant memory can
    // tell which frames the GPU is done with. Both are atomic loads, since completion handlers run
    // while this thread goes on.
    MetalFrameState& state = GetMetalFrameState();
    m_Constants.StartFrame(*m_Device, state.frameNumber.load(), state.completedFrameNumber.load());
}

void GfxDeviceMetal::BeginFrame()
{
    MetalFrameState& state = GetMetalFrameState();
    const int32_t frame = state.frameNumber.load();
    // The shell is asked for its surfaces once per frame number; a second BeginFrame within the
    // same frame keeps those it has.
    if (m_LastAcquiredFrame != frame)
    {
        if (MetalShell* shell = GetMetalShell())
        {
            shell->StartFrameRenderingOnAllDisplays();
            // The shell's descriptions are copied into the state's own records instead of
            // replacing pointers, so setups and members that point at the back buffer stay valid
            // from frame to frame. Rendering on the displays is started before the surfaces are
            // read.
            if (RenderSurfaceBase* color = shell->MainDisplayColorSurface())
                CopyRenderSurfaceDesc(&state.backBufferColor, color);
            if (RenderSurfaceBase* depth = shell->MainDisplayDepthSurface())
                CopyRenderSurfaceDesc(&state.backBufferDepth, depth);
        }
        m_LastAcquiredFrame = frame;
    }
    GfxDevice::BeginFrame();
    EnsureCommandBuffer();
}

void GfxDeviceMetal::EndFrame()
{
    // Adds no Metal work: an open pass goes on until PresentFrame or a change of targets ends it.
    GfxDevice::EndFrame();
}

void GfxDeviceMetal::PresentFrame()
{
    // The encoder must be ended before the shell is notified, since a Metal command buffer cannot
    // be committed while an encoder on it is open.
    EndMetalRenderPass();
    // The counters come from the device that callers see, which need not be this object; its own
    // counters serve when there is none.
    const GfxDeviceStats::Counters& counters =
        GetGfxDevice() != nullptr ? GetGfxDevice()->GetFrameStats().GetCounters() : m_Stats.GetCounters();
    // The values are copied out here, ahead of the base class's present, so the shell receives the
    // totals of the frame just finished.
    MetalFrameStatistics statistics = {};
    statistics.frameTotals[0] = counters.frameTotals[0];
    statistics.frameTotals[1] = counters.frameTotals[1];
    statistics.batches = counters.batches;
    statistics.drawCalls = counters.draws.calls;
    statistics.triangles = counters.draws.triangles;
    statistics.vertices = counters.draws.vertices;
    statistics.setPassCalls = counters.setPassCalls;
    statistics.renderTargetChanges = counters.leading[0];
    if (MetalShell* shell = GetMetalShell())
        shell->NotifyPresent(statistics);
    // The next frame draws with a new encoder, so no binding of this frame may be taken as still
    // set.
    InvalidateState();
    GfxDevice::PresentFrame();
}
