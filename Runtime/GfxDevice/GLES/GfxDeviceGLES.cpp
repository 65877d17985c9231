// GfxDeviceGLES: creation, initialisation, contexts, frames and presentation, device loss, buffers,
// render targets, textures and read-back. Render state, matrices, programs and draws are in
// GfxDeviceGLESDraw.cpp.
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include <cstring>

#include "Platform/Host/GLContext.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/GLES/DrawBufferGLES.h"
#include "Runtime/GfxDevice/GenericDynamicVBO.h"
#include "Runtime/GfxDevice/GLES/GLBlitHelper.h"
#include "Runtime/GfxDevice/GLES/GLIncludes.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/GLES/RenderTargetManagerGLES.h"
#include "Runtime/GfxDevice/GLES/TextureFormatsGLES.h"
#include "Runtime/GfxDevice/GLES/TransformFeedbackSkinningGLES.h"
#include "Runtime/GfxDevice/GfxBufferData.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramCreation.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

namespace
{
// Both pointers are set by Init once the context exists and cleared by the destructor, so the
// getters below answer null outside that span.
GLDeviceState* s_DeviceState = nullptr;
GfxDeviceGLES* s_RunningDevice = nullptr;

// Indices into the label object-type table.
enum
{
    // Positions in GLTranslationTables::objectType, which has the same order for the KHR and the
    // EXT constants; a change there must be matched here.
    kLabelBuffer = 0,
    kLabelProgram = 2,
    kLabelTexture = 8,
    kLabelRenderbuffer = 9,
};

// The device's buffers: the pooled draw buffer and the node of the device's buffer list.
template <class Buffer> struct BufferRecordGLES
{
    // The handle given out as IndexBuffer or VertexBuffer is the address of this whole record, not
    // of the buffer member, so each use has to go back through Of.
    GfxDevice::BufferListNode node;
    Buffer buffer;
    explicit BufferRecordGLES(BufferManagerGLES& manager) : buffer(manager) {}
};
using IndexRecordGLES = BufferRecordGLES<IndexBufferGLES>;
using VertexRecordGLES = BufferRecordGLES<VertexBufferGLES>;

// Undoes the cast made in CreateIndexBuffer. It checks nothing: the handle must come from this
// device, and a null one has to be caught before the record is used.
IndexRecordGLES* Of(IndexBuffer* buffer)
{
    return reinterpret_cast<IndexRecordGLES*>(buffer);
}
VertexRecordGLES* Of(VertexBuffer* buffer)
{
    return reinterpret_cast<VertexRecordGLES*>(buffer);
}

// An unchecked downcast: every surface passed to this device must have been made as a
// RenderSurfaceGLES.
RenderSurfaceGLES* AsGLES(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceGLES*>(surface);
}

// Looks up without creating: null when there is no map yet or the id has no record. The upload
// path uses GetOrCreateTextureRecord instead.
TextureRecordGLES* FindTextureRecord(TextureID id)
{
    TextureIdMap* map = GetTextureIdMap();
    return map != nullptr ? static_cast<TextureRecordGLES*>(map->Find(id)) : nullptr;
}

// The renderer argument is ignored; the level alone decides which GL the device runs on.
GfxDevice* CreateForRenderer(GfxRenderer, int level)
{
    return CreateGfxDeviceGLES(level);
}

GpuProgram* BuildGlslProgram(const char* text, GpuProgramCreateOutput& output)
{
    return ZentuNew<GlslGpuProgramGLES>(kMemGfxDevice, text, output);
}
} // namespace

GLDeviceState* GetGLDeviceState()
{
    return s_DeviceState;
}

GfxDeviceGLES* GetRunningGfxDeviceGLES()
{
    return s_RunningDevice;
}

// ==== Creation and initialisation =============================================================================

GfxDevice* CreateGfxDeviceGLES(int level)
{
    // Level 4 gives way to the selected rendering API when that is 2 to 5: API 2 becomes level 1,
    // 3 becomes 2, and 5 stays 4. With any other API the requested level stands.
    if (level == 4)
    {
        const int api = GetSelectedRenderingAPI();
        if (api >= 2 && api <= 5)
            level = api - 1;
    }
    GfxDeviceGLES* device = ZentuNew<GfxDeviceGLES>(kMemGfxDevice);
    // After a failed Init the destructor finds m_ContextMade still false and skips the GL cleanup,
    // so the half-made device can simply be deleted.
    if (device->Init(level))
        return device;
    ZentuDelete(device, kMemGfxDevice);
    return nullptr;
}

void RegisterGfxDeviceGLES()
{
    // Creates nothing yet: it hands over two functions, one to make the device and one to build
    // GLSL programs, which are called later.
    RegisterRealGfxDeviceCreator(kRealGfxDeviceOpenGLES, &CreateForRenderer);
    SetGLSLProgramBuilder(&BuildGlslProgram);
}

// There is no GL context at this point, Init makes it, so the members are merely wired together
// here.
GfxDeviceGLES::GfxDeviceGLES(GraphicsCapsGLES& caps, const GLCapabilityDetection& detection)
    : m_Caps(caps), m_Detection(detection), m_Api(caps), m_ConstantBuffers(m_Api)
{
}

GfxDeviceGLES::~GfxDeviceGLES()
{
    // Set by Init once the context exists; without a context there is nothing to release through
    // GL.
    if (m_ContextMade)
    {
        // GL deletes act on the context current on this thread, so it is taken before any of the
        // releases below.
        AcquireMainGLContext();
        ClearQueuedSkinning();
        ReleaseGPUSkinningResources(m_Api);
        CommonCleanup();
        m_ConstantBuffers.Clear();
        m_Compute.ReleaseBuffers();
        // The dynamic vertex buffer gives its buffers back to the pool, so it has to go before the
        // pool itself is destroyed.
        DestroyDynamicVBO();
        BufferManagerGLES::Destroy();
        m_Declarations.Clear();
        // A zero marks a slot for which no sampler object was made.
        if (m_Caps.hasSamplerObjects)
            for (GLuint& sampler : m_State.samplers)
                if (sampler != 0)
                    m_Api.DeleteSampler(sampler);
        // The managers are keyed by the context records, so they go before the context map that
        // hands those records out.
        for (auto& entry : m_Managers)
            ZentuDelete(entry.second, kMemGfxDevice);
        m_Managers.clear();
        ZentuDelete(m_Contexts, kMemGfxDevice);
        m_Contexts = nullptr;
        ReleasePresentBlitHelper();
    }
    // Cleared only while it still points at this device, so that the pointer of a device started
    // in the meantime survives.
    if (s_DeviceState == &m_State)
        s_DeviceState = nullptr;
    if (s_RunningDevice == this)
        s_RunningDevice = nullptr;
    // The programs still alive belong to their shaders; they must not reach a dead GLApi.
    if (GetCurrentGLApi() == &m_Api)
        SetCurrentGLApi(nullptr);
}

bool GfxDeviceGLES::Init(int level)
{
    // A device without a context would call GL through nothing: creation fails instead, and the
    // shell reports the failed graphics start.
    if (!CreateMainGLContext(level == kGLLevelES2 ? 2 : 3))
    {
        ErrorString("OPENGL: no main GL context, the OpenGL ES device cannot start");
        return false;
    }
    // Set right after the context is made, so that the destructor cleans up from here on.
    m_ContextMade = true;
    s_DeviceState = &m_State;
    s_RunningDevice = this;
    // A level outside the three groups leaves m_Renderer as it was.
    if (level == kGLLevelES2)
        m_Renderer = kGfxRendererOpenGLES2;
    else if (level >= kGLLevelES3 && level <= kGLLevelES31AEP)
        m_Renderer = kGfxRendererOpenGLES3;
    else if (IsGLLevelDesktop(level))
        m_Renderer = kGfxRendererOpenGLCore;
    // Needed before ResetStateCache, which asks this map for the main context's record without a
    // null test.
    m_Contexts = ZentuNew<GLContextMap>(kMemGfxDevice, m_Api);
    m_Api.Init(level, m_Detection);
    m_State.api = &m_Api;
    // Hands over the address of the dirty bits, so the API object can mark the vertex input as
    // changed in the same word that InvalidateState sets.
    m_Api.SetVertexInputDirtyFlags(&m_State.dirty);
    // Mode 1 picks the main context. This call also sets m_CurrentManager and the back-buffer
    // surfaces, which the rest of Init and every frame rely on.
    ResetStateCache(1);
    if (m_Caps.hasDebugOutput)
    {
        // A negative length: the text ends at its terminator (a length of 0 would send nothing).
        GL_CALL_ON(m_Api, glDebugMessageInsert)
        (GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 0,
         m_Caps.hasKHRDebug ? GL_DEBUG_SEVERITY_NOTIFICATION : GL_DEBUG_SEVERITY_LOW, -1,
         "OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n");
    }
    PrintToConsole("OPENGL LOG: Creating OpenGL%s%d.%d graphics device\n", IsGLLevelES(level) ? " ES " : " ",
                   m_Caps.glMajorVersion, m_Caps.glMinorVersion);
    // Major x 10 + minor, so OpenGL ES 3.2 gives 32.
    m_RendererVersion = m_Caps.glMajorVersion * 10 + m_Caps.glMinorVersion;

    // ApplyDefaultState copies this pointer into the current depth state. The call made through
    // ResetStateCache came too early for it, which is one reason the defaults are applied again
    // below.
    m_State.defaultDepth = static_cast<const DepthStateGLES*>(CreateDepthState(GfxDepthState(false, kFuncDisabled)));
    GfxBlendState off;
    // A write mask of 0 leaves every colour channel untouched. This state is kept as defaultBlend;
    // ApplyDefaultState installs a default-constructed blend state instead.
    off.renderTargetWriteMask = 0;
    m_State.defaultBlend = static_cast<const BlendStateGLES*>(CreateBlendState(off));
    ApplyDefaultState(true);
    m_Compute.ResetBarriers();
    // Zero means "no sampler object" to the destructor, which deletes the other names.
    for (GLuint& sampler : m_State.samplers)
        sampler = 0;
    InvalidateState();
    m_Initialized = true;
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    return true;
}

// ==== State reset, contexts and plug-in events ==================================================================

void GfxDeviceGLES::ResetDeviceState(bool resetGL)
{
    // The invalid name equals no real texture, so a unit's record cannot be mistaken for a binding
    // that is still in place.
    for (GLDeviceState::TextureUnit& unit : m_State.units)
        unit = GLDeviceState::TextureUnit{kGLInvalidName, 4, 0};
    m_State.usedUnits = 0;
    m_State.program = nullptr;
    m_State.params = nullptr;
    m_State.uniformCache = nullptr;
    m_State.constantBufferTable = nullptr;
    // -1 is neither a texture unit nor a stencil reference, so both count as unknown until they
    // are set again.
    m_State.activeUnit = -1;
    m_State.stencilRef = -1;
    m_State.invertWinding = 0;
    m_State.sRGBWrite = false;
    // With resetGL false just the device's records change and GL is left alone; with true GL is
    // put into the matching state as well.
    ApplyDefaultState(resetGL);
}

void GfxDeviceGLES::ApplyDefaultState(bool resetGL)
{
    // The GL reset needs the vertex array of the current context, so it is skipped while there is
    // no context map or no current record. The records below are set either way.
    if (resetGL && m_Contexts != nullptr && m_Contexts->GetCurrentRecord() != nullptr)
        m_Api.ResetStateCache(m_Contexts->GetCurrentRecord()->vertexArray);
    // What ResetStateCache left in GL: depth writes off and compare never, colour writes on and
    // blending off, stencil off, back faces culled, no bias.
    m_State.depth = m_State.defaultDepth;
    // The states are fetched through the same Create functions that callers use, so the current
    // pointers are ordinary state records and never null placeholders.
    GfxBlendState blend;
    m_State.blend = static_cast<const BlendStateGLES*>(CreateBlendState(blend));
    GfxStencilState stencil;
    m_State.stencil = static_cast<const StencilStateGLES*>(CreateStencilState(stencil));
    m_State.raster = static_cast<const RasterStateGLES*>(CreateRasterState(GfxRasterState(kCullBack, 0, 0.0f)));
    m_State.scissorEnabled = false;
}

void GfxDeviceGLES::InvalidateState()
{
    GfxDevice::InvalidateState();
    // 7 sets the three lowest dirty bits, marking each of those groups to be sent again.
    m_State.dirty = 7;
    ResetDeviceState(true);
    // Has to follow ResetDeviceState, which has just set invertWinding back to 0; the front face
    // in GL must agree with that.
    ApplyFrontFace();
    // No manager exists until ResetStateCache has run. Afterwards its remembered rectangles and
    // prepared setup are dropped too, as GL may no longer match them.
    if (m_CurrentManager != nullptr)
    {
        m_CurrentManager->ForgetCachedRects();
        m_CurrentManager->ForgetPrepared();
    }
}

RenderTargetManagerGLES* GfxDeviceGLES::ManagerOf(GLContextRecord* record)
{
    // operator[] adds a null entry for a new record, and the reference writes the new manager into
    // that same slot. Each context needs its own manager because GL does not share framebuffer
    // objects between contexts.
    RenderTargetManagerGLES*& manager = m_Managers[record];
    if (manager == nullptr)
        manager = ZentuNew<RenderTargetManagerGLES>(kMemGfxDevice, m_Api);
    return manager;
}

RenderTargetManagerGLES& GfxDeviceGLES::RenderTargets()
{
    // Valid only after the first ResetStateCache; before that there is no manager to refer to.
    return *m_CurrentManager;
}

void GfxDeviceGLES::ResetStateCache(int mode)
{
    // Mode 1 means the main context; any other mode takes whichever context is current now, for
    // example after other code has switched it.
    void* context = mode == 1 ? GLContextMap::kMainContext : GetCurrentGLContext();
    GLContextRecord* record = m_Contexts->MakeCurrent(context);
    // Only the records are reset here. Init follows with ApplyDefaultState(true), and
    // InvalidateState is the call that also resets GL.
    ResetDeviceState(false);
    m_CurrentManager = ManagerOf(record);
    m_DisplayFramebuffer = GetMainDisplayFramebuffer(&m_DisplayWidth, &m_DisplayHeight);
    RenderSurfaceGLES* color = nullptr;
    RenderSurfaceGLES* depth = nullptr;
    // Must set both pointers: the loop below writes through them without a null test.
    m_CurrentManager->InitBackBuffer(color, depth, m_DisplayFramebuffer);
    for (RenderSurfaceGLES* surface : {color, depth})
    {
        surface->width = m_DisplayWidth;
        surface->height = m_DisplayHeight;
    }
    m_BackBufferColor = color;
    m_BackBufferDepth = depth;
}

// The display may be made or resized after the device started: the back buffer follows it.
void GfxDeviceGLES::UpdateBackBufferFromDisplay()
{
    int width = 0, height = 0;
    const uint32_t framebuffer = GetMainDisplayFramebuffer(&width, &height);
    // A new framebuffer name needs new back-buffer surfaces. A mere resize keeps the name, so the
    // surfaces stay and just their sizes are updated below.
    if (framebuffer != m_DisplayFramebuffer)
    {
        m_DisplayFramebuffer = framebuffer;
        RenderSurfaceGLES* color = nullptr;
        RenderSurfaceGLES* depth = nullptr;
        m_CurrentManager->InitBackBuffer(color, depth, framebuffer);
        m_BackBufferColor = color;
        m_BackBufferDepth = depth;
    }
    m_DisplayWidth = width;
    m_DisplayHeight = height;
    for (RenderSurfaceGLES* surface : {&BackBufferColorSurfaceGLES(), &BackBufferDepthSurfaceGLES()})
    {
        surface->width = width;
        surface->height = height;
    }
}

void GfxDeviceGLES::BeginPluginEvent()
{
    // A plug-in issues its own GL calls, so the requested targets, which may so far only be
    // pending, have to be bound before it runs.
    m_CurrentManager->PrepareForRendering();
}

void GfxDeviceGLES::EndPluginEvent()
{
    // What the plug-in changed in GL cannot be known, so all remembered state is dropped and GL is
    // set back to the defaults.
    InvalidateState();
}

int GfxDeviceGLES::GetRendererLevel() const
{
    return m_Caps.level;
}

// ==== Frames, presentation and device loss =======================================================================

void GfxDeviceGLES::BeginFrame()
{
    m_InsideFrame = true;
    // Runs before the back-buffer setup is selected, so that the frame starts with the display's
    // current framebuffer and size.
    UpdateBackBufferFromDisplay();
    m_CurrentManager->SelectSetup(RenderTargetManagerGLES::kBackBufferSetup, true);
}

void GfxDeviceGLES::EndFrame()
{
    RenderTargetManagerGLES& targets = *m_CurrentManager;
    if (m_Caps.hasInvalidateFramebuffer)
    {
        targets.SelectSetup(RenderTargetManagerGLES::kBackBufferSetup, false);
        // Invalidation acts on the framebuffer that is bound, so the selected back buffer is bound
        // first.
        targets.PrepareForRendering();
        // All false: no colour attachment is given up, since the image is still to be presented.
        // Depth is not needed after the frame and can be dropped, which spares tile-based GPUs
        // from writing it to memory.
        const bool noColors[kMaxColorRenderTargets] = {};
        targets.InvalidateAttachments(noColors, true);
    }
    targets.SelectSetup(RenderTargetManagerGLES::kBackBufferSetup, false);
    // Tells the buffer pool that a frame has ended; it belongs here, once per frame, and not in
    // code that may run several times within one.
    BufferManagerGLES::Get().AdvanceFrame();
    m_InsideFrame = false;
}

bool GfxDeviceGLES::IsValidState()
{
    return IsMainGLContextValid();
}

bool GfxDeviceGLES::HandleInvalidState()
{
    bool lost = false;
    // Three outcomes: nothing to handle gives false; a problem without a loss merely resets the
    // state; a real loss first rebuilds the resources. The last two return true.
    if (!CheckGLContextLost(&lost))
        return false;
    if (lost)
        ReloadResources();
    InvalidateState();
    return true;
}

void GfxDeviceGLES::FinishRendering()
{
    // Blocks until the GPU has completed every command issued so far, so it is costly inside a
    // frame.
    GL_CALL_ON(m_Api, glFinish)();
}

void GfxDeviceGLES::AcquireThreadOwnership()
{
    // A GL context can be current on one thread at a time, so the thread that holds it must call
    // ReleaseThreadOwnership before another one calls this.
    AcquireMainGLContext();
}

void GfxDeviceGLES::ReleaseThreadOwnership()
{
    ReleaseMainGLContext();
}

void GfxDeviceGLES::ReloadResources()
{
    // The names of the old context are forgotten, never deleted: the new context may already reuse them.
    ForgetGPUSkinningAfterContextLoss();
    ForgetTextureNamesAfterContextLoss();
    // The objects drop their device buffers first, and the dynamic buffer goes too, so that every
    // buffer they hand back to the pool is forgotten with it instead of being reused under an old name.
    InvalidateAllCachedGraphicsData();
    // Must come before DropAll: buffers returned afterwards would enter the emptied pool with
    // names from the dead context.
    DestroyDynamicVBO();
    BufferManagerGLES::Get().DropAll();
    // By now the pool is empty and the old texture names are forgotten, so whatever is reloaded
    // gets names from the new context.
    ReloadGfxResources(kGfxReloadAll);
    // The framebuffers died with the context: forget them without deleting, in every context.
    for (auto& entry : m_Managers)
        entry.second->ForgetFramebuffers();
    m_Contexts->ForgetAfterContextLoss();
    // Comes last, when the managers and context records hold no old names, so the GL reset works
    // on the new context's objects.
    InvalidateState();
}

DynamicVBO* GfxDeviceGLES::CreateDynamicVBO()
{
    // One buffer per chunk position: GL has no cheap way to write into part of a buffer the GPU may still read.
    return ZentuNew<GenericDynamicVBO>(kMemGfxDevice, *this, kDynamicVBOBufferPerChunk);
}

int GfxDeviceGLES::GetDefaultRenderTextureFormat()
{
    return m_Caps.backBufferFormat;
}

int GfxDeviceGLES::GetDefaultHDRRenderTextureFormat()
{
    // Format 2 is GL_RGBA16F in the render-texture format table. Without support for it, HDR
    // rendering falls back to the back buffer's own format.
    return GetGraphicsCaps().renderTextureFormatSupported[2] ? 2 : m_Caps.backBufferFormat;
}

// ==== Buffers ===================================================================================================

IndexBuffer* GfxDeviceGLES::CreateIndexBuffer()
{
    IndexRecordGLES* record = ZentuNew<IndexRecordGLES>(kMemGfxDevice, BufferManagerGLES::Get());
    // The node lives inside the record, so the list points into this allocation until
    // DeleteIndexBuffer unlinks it.
    LinkIndexBuffer(record->node);
    return reinterpret_cast<IndexBuffer*>(record);
}

void GfxDeviceGLES::UpdateIndexBuffer(IndexBuffer* buffer, const IndexBufferData& data)
{
    // Counts and sizes are narrowed to int here and in the functions below, so a buffer has to
    // stay under 2 GB.
    Of(buffer)->buffer.Update(int(data.usage), int(data.indexCount), int(data.size), data.indices);
}

void* GfxDeviceGLES::BeginIndexBufferWrite(IndexBuffer* buffer, size_t offset, size_t size)
{
    // The returned pointer is for writing until the matching EndIndexBufferWrite, which reports
    // how many bytes were really written.
    return Of(buffer)->buffer.BeginWrite(int(offset), int(size));
}

void GfxDeviceGLES::EndIndexBufferWrite(IndexBuffer* buffer, size_t bytesWritten)
{
    Of(buffer)->buffer.EndWrite(int(bytesWritten));
}

void GfxDeviceGLES::DeleteIndexBuffer(IndexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Unlink first: freeing the record with its node still in the list would leave the list
    // pointing at freed memory.
    UnlinkBuffer(Of(buffer)->node);
    ZentuDelete(Of(buffer), kMemGfxDevice);
}

VertexBuffer* GfxDeviceGLES::CreateVertexBuffer()
{
    VertexRecordGLES* record = ZentuNew<VertexRecordGLES>(kMemGfxDevice, BufferManagerGLES::Get());
    LinkVertexBuffer(record->node);
    return reinterpret_cast<VertexBuffer*>(record);
}

void GfxDeviceGLES::UpdateVertexBuffer(VertexBuffer* buffer, const VertexBufferData& data)
{
    Of(buffer)->buffer.Update(int(data.usage), int(data.vertexCount), int(data.size), data.data);
}

void* GfxDeviceGLES::BeginVertexBufferWrite(VertexBuffer* buffer, size_t offset, size_t size)
{
    return Of(buffer)->buffer.BeginWrite(int(offset), int(size));
}

void GfxDeviceGLES::EndVertexBufferWrite(VertexBuffer* buffer, size_t bytesWritten)
{
    Of(buffer)->buffer.EndWrite(int(bytesWritten));
}

void GfxDeviceGLES::DeleteVertexBuffer(VertexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Queued skinning requests hold plain pointers to vertex buffers, so those naming this one are
    // dropped before it is freed. Index buffers take no part in skinning and need no such step.
    DropQueuedSkinningFor(nullptr, buffer);
    UnlinkBuffer(Of(buffer)->node);
    ZentuDelete(Of(buffer), kMemGfxDevice);
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    // The declaration belongs to m_Declarations, which the destructor clears; callers must not
    // free the handle. The const_cast merely fits the opaque handle type.
    return reinterpret_cast<VertexDeclaration*>(
        const_cast<VertexDeclarationGLES*>(m_Declarations.GetDeclaration(layout)));
}

// The GL pieces DrawBuffers needs of the opaque buffer handles.
const IndexBufferGLES* GetIndexBufferGLES(IndexBuffer* buffer)
{
    // The result points into the record and is valid just as long as the handle is; a null handle
    // gives null.
    return buffer != nullptr ? &Of(buffer)->buffer : nullptr;
}

const VertexBufferGLES* GetVertexBufferGLES(VertexBuffer* buffer)
{
    return buffer != nullptr ? &Of(buffer)->buffer : nullptr;
}

VertexBufferGLES* GetWritableVertexBufferGLES(VertexBuffer* buffer)
{
    return buffer != nullptr ? &Of(buffer)->buffer : nullptr;
}

// ==== GPU skinning ===============================================================================================

GPUSkinPoseBuffer* GfxDeviceGLES::CreateGPUSkinPoseBuffer()
{
    // Null tells the caller that skinning on the GPU is not available. The update and delete
    // functions accept that null and do nothing.
    if (!m_Caps.hasGPUSkinning)
        return nullptr;
    return ZentuNew<TransformFeedbackSkinPoseBuffer>(kMemGfxDevice);
}

void GfxDeviceGLES::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Requests still queued with this pose would read freed memory later, so they are dropped
    // first.
    DropQueuedSkinningFor(buffer, nullptr);
    ZentuDelete(buffer, kMemGfxDevice);
}

void GfxDeviceGLES::UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* bones, int boneCount)
{
    // The negative test has to come before the cast to uint32_t below, which would turn -1 into
    // 4294967295 bones.
    if (buffer == nullptr || bones == nullptr || boneCount < 0)
        return;
    static_cast<TransformFeedbackSkinPoseBuffer*>(buffer)->Update(m_Api, bones, uint32_t(boneCount));
}

void GfxDeviceGLES::SkinOnGPU(const VertexStreamSource& source, VertexBuffer* boneInfluences, GPUSkinPoseBuffer* pose,
                              VertexBuffer* destination, int vertexCount, int bonesPerVertex, uint32_t channelMask,
                              bool flush)
{
    // Filled by position, so the order must follow the fields of SkinningRequestGLES. The request
    // keeps plain pointers, not copies of the buffers.
    const SkinningRequestGLES request{source, boneInfluences, static_cast<TransformFeedbackSkinPoseBuffer*>(pose),
                                      destination, vertexCount, bonesPerVertex, channelMask};
    SkinOnGPUWithTransformFeedback(*this, request, flush);
}

// ==== Render targets and surfaces ================================================================================

void GfxDeviceGLES::SetRenderTargets(const RenderTargetSetup& requested)
{
    RenderTargetSetup setup;
    // The setups are compared byte by byte below, so padding and unused slots must hold the same
    // zeros each time; otherwise equal requests could look different.
    std::memset(&setup, 0, sizeof(setup));
    // Clamped to 0..kMaxColorRenderTargets: a count of -1 becomes 0, and one above the limit
    // becomes the limit, so the copy below stays inside the array.
    const int count = requested.colorCount < 0                        ? 0
                      : requested.colorCount > kMaxColorRenderTargets ? int(kMaxColorRenderTargets)
                                                                      : requested.colorCount;
    // Copies the used slots alone; a stale pointer beyond the requested count neither reaches the
    // manager nor makes the comparison fail.
    for (int i = 0; i < count; ++i)
        setup.color[i] = requested.color[i];
    setup.depth = requested.depth;
    setup.colorCount = count;
    setup.mipLevel = requested.mipLevel;
    setup.cubeFace = requested.cubeFace;
    // Asking for the targets that are already pending is free: it is not counted and leaves the
    // manager alone.
    if (std::memcmp(&setup, &m_CurrentManager->GetPendingSetup(), sizeof(setup)) == 0)
        return;
    // The change is counted on the real device when there is one, else on this one.
    GfxDevice* real = GetRealGfxDevice();
    (real != nullptr ? real : this)->GetFrameStats().AddRenderTargetChange();
    // Nothing is bound yet. PrepareForRendering does that when something needs the targets, so
    // several changes in a row cost one bind.
    m_CurrentManager->SetPendingSetup(setup);
}

RenderSurfaceBase* GfxDeviceGLES::CreateRenderColorSurface(TextureID texture, int width, int height, int samples,
                                                           int depth, int dimension, int colorFormat, uint32_t flags)
{
    // The order differs from this function's own parameters: the format comes first, and the sizes
    // travel together as width, height, depth, samples.
    return CreateColorSurface(m_Api, colorFormat, texture, dimension, flags,
                              RenderSurfaceSizeGLES{width, height, depth, samples, false});
}

RenderSurfaceBase* GfxDeviceGLES::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
                                                           int dimension, int depthFormat, uint32_t flags)
{
    // Depth surfaces have no depth extent of their own, so 1 is passed where the colour version
    // passes its depth.
    return CreateDepthSurface(m_Api, depthFormat, texture, dimension, flags,
                              RenderSurfaceSizeGLES{width, height, 1, samples, false});
}

void GfxDeviceGLES::DestroyRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    m_CurrentManager->DestroySurface(AsGLES(surface), true);
}

void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    if (source == nullptr || destination == nullptr || !source->isColor || !destination->isColor)
    {
        LogMessageWithSource("RenderTexture: Resolving non-color surfaces.", 0, __FILE__, __LINE__, kLogWarning, 0);
        return;
    }
    TextureRecordGLES* record = FindTextureRecord(destination->textureID);
    // The destination must be a texture that already has a GL name; the source may be a texture or
    // a renderbuffer, but needs one of them.
    if (record == nullptr || record->name == 0 || (source->textureID == 0 && AsGLES(source)->renderbuffer == 0))
    {
        LogMessageWithSource("RenderTexture: Resolving NULL buffers.", 0, __FILE__, __LINE__, kLogWarning, 0);
        return;
    }
    // Applies the pending setup first, so that the resolve starts from the targets the caller
    // asked for.
    m_CurrentManager->PrepareForRendering();
    m_CurrentManager->ResolveColor(*AsGLES(destination), AsGLES(source));
}

void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceBase*, RenderSurfaceBase* depth)
{
    if (depth == nullptr)
        return;
    // The colour argument is ignored: the depth surface alone tells what to resolve.
    m_CurrentManager->PrepareForRendering();
    m_CurrentManager->ResolveDepthIntoTexture(*AsGLES(depth));
}

void GfxDeviceGLES::DiscardContents(RenderSurfaceBase* surface)
{
    if (surface != nullptr)
        m_CurrentManager->DiscardContents(*AsGLES(surface));
}

RenderSurfaceBase* GfxDeviceGLES::GetActiveRenderColorSurface(int index)
{
    // Answers from the pending setup, so a target shows here right after SetRenderTargets, even
    // before GL has it bound.
    const RenderTargetSetup& pending = m_CurrentManager->GetPendingSetup();
    return index >= 0 && index < kMaxColorRenderTargets ? pending.color[index] : nullptr;
}

RenderSurfaceBase* GfxDeviceGLES::GetActiveRenderDepthSurface()
{
    return m_CurrentManager->GetPendingSetup().depth;
}

int GfxDeviceGLES::GetActiveRenderTargetCount()
{
    return m_CurrentManager->GetPendingSetup().colorCount;
}

int GfxDeviceGLES::GetCurrentTargetWidth()
{
    RenderSurfaceBase* surface = GetActiveRenderColorSurface(0);
    // Measured on colour slot 0; with no surface there, as when rendering depth alone, the width
    // is 0.
    return surface != nullptr ? surface->width : 0;
}

int GfxDeviceGLES::GetCurrentTargetHeight()
{
    RenderSurfaceBase* surface = GetActiveRenderColorSurface(0);
    return surface != nullptr ? surface->height : 0;
}

RenderSurfaceBase* GfxDeviceGLES::AllocRenderSurface(bool isColor)
{
    // The leading :: picks the free function; without it the method would call itself for ever.
    return ::AllocRenderSurface(isColor);
}

void GfxDeviceGLES::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    // The whole record, dimension included: a copy stands for the same attachment.
    *AsGLES(destination) = *static_cast<const RenderSurfaceGLES*>(source);
}

void GfxDeviceGLES::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    ::DeallocRenderSurface(AsGLES(surface));
}

// ==== Textures ===================================================================================================

void GfxDeviceGLES::RegisterNativeTexture(TextureID texture, void* nativeTexture)
{
    if (TextureRecordGLES* record = GetOrCreateTextureRecord(texture))
    {
        // The pointer is never dereferenced: its value is the GL texture name itself. The texture
        // is recorded as 2D whatever it really is.
        record->name = GLuint(reinterpret_cast<uintptr_t>(nativeTexture));
        record->dimension = 2;
    }
}

void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    TextureRecordGLES* record = FindTextureRecord(texture);
    if (record == nullptr)
        return;
    // Erased from the map before the record is freed, so a later lookup cannot find a dead
    // pointer. Unlike DestroyTexture, this neither clears the texture units nor goes through
    // DestroyTextureRecord.
    GetTextureIdMap()->Erase(texture);
    ZentuDelete(record, kMemGfxDevice);
}

namespace
{
TextureRecordGLES* TextureForUpload(GLApi& api, TextureID texture, int dimension)
{
    TextureRecordGLES* record = GetOrCreateTextureRecord(texture);
    if (record == nullptr)
        return nullptr;
    // Both values mean that there is no GL texture yet. A record that already has a name keeps it
    // together with its dimension, so uploading again refills the same texture.
    if (record->name == 0 || record->name == kGLInvalidName)
    {
        record->name = api.GenTexture(dimension);
        record->dimension = dimension;
    }
    return record;
}
} // namespace

void GfxDeviceGLES::UploadTexture2D(TextureID texture, int, const uint8_t* data, size_t, int width, int height,
                                    int format, int mipCount, uint32_t, int, int colorSpace)
{
    TextureRecordGLES* record = TextureForUpload(m_Api, texture, 2);
    if (record == nullptr)
        return;
    // The 0 is the face data size, which matters for cubes alone, and the 1 is the depth of a flat
    // image.
    UploadTextureImages(m_Api, GetGraphicsCaps(), record->name, 2, TextureFormat(format), data, 0, width, height, 1,
                        mipCount, colorSpace);
    // The upload bound the texture on unit 0 behind the unit records.
    m_State.units[0].name = kGLInvalidName;
}

void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t, int mipLevel, int x, int y,
                                           int width, int height, int format, int colorSpace)
{
    TextureRecordGLES* record = TextureForUpload(m_Api, texture, 2);
    if (record == nullptr)
        return;
    UploadTextureSubImage(m_Api, GetGraphicsCaps(), record->name, TextureFormat(format), data, mipLevel, x, y, width,
                          height, colorSpace);
    m_State.units[0].name = kGLInvalidName;
}

void GfxDeviceGLES::UploadTextureCube(TextureID texture, const uint8_t* data, size_t, size_t faceDataSize, int size,
                                      int format, int mipCount, uint32_t, int colorSpace)
{
    // Dimension 4 is the cube map. The edge length is passed below as both width and height, as
    // cube faces are square.
    TextureRecordGLES* record = TextureForUpload(m_Api, texture, 4);
    if (record == nullptr)
        return;
    UploadTextureImages(m_Api, GetGraphicsCaps(), record->name, 4, TextureFormat(format), data, faceDataSize, size,
                        size, 1, mipCount, colorSpace);
    m_State.units[0].name = kGLInvalidName;
}

void GfxDeviceGLES::UploadTexture3D(TextureID texture, const uint8_t* data, size_t, int width, int height, int depth,
                                    int format, int mipCount, uint32_t)
{
    TextureRecordGLES* record = TextureForUpload(m_Api, texture, 3);
    if (record == nullptr)
        return;
    // There is no colour space parameter for 3D textures, so 0 is passed.
    UploadTextureImages(m_Api, GetGraphicsCaps(), record->name, 3, TextureFormat(format), data, 0, width, height, depth,
                        mipCount, 0);
    m_State.units[0].name = kGLInvalidName;
}

void GfxDeviceGLES::DestroyTexture(TextureID texture)
{
    TextureRecordGLES* record = FindTextureRecord(texture);
    if (record == nullptr)
        return;
    // GL may give a deleted name to the next texture. A unit still recording the old name would
    // then seem to have the new texture bound, so matching units are reset before the delete.
    for (GLDeviceState::TextureUnit& unit : m_State.units)
        if (unit.name == record->name)
            unit = GLDeviceState::TextureUnit{kGLInvalidName, 4, 0};
    DestroyTextureRecord(m_Api, texture);
}

void* GfxDeviceGLES::GetNativeTexturePointer(TextureID texture)
{
    TextureRecordGLES* record = FindTextureRecord(texture);
    // The reverse of RegisterNativeTexture: the GL name dressed as a pointer, not an address to
    // read from. A name of 0 also comes out as null.
    return record != nullptr ? reinterpret_cast<void*>(uintptr_t(record->name)) : nullptr;
}

// ==== Read-back ===================================================================================================

bool GfxDeviceGLES::ReadPixelsRGBA32(int x, int y, int width, int height, uint8_t* destination)
{
    // Like the image read-back: the requested target must be bound before its pixels are read.
    m_CurrentManager->PrepareForRendering();
    // Index 0 is the draw framebuffer and 1 the read framebuffer. glReadPixels reads from the
    // latter, so the draw target is bound there for the call and the earlier binding is put back.
    const GLuint previousRead = m_Api.GetFramebuffer(1);
    m_Api.BindFramebuffer(1, m_Api.GetFramebuffer(0));
    // Writes 4 bytes per pixel, so destination needs width x height x 4 bytes: 8192 for 64 x 32.
    // GL's first row is the bottom one.
    GL_CALL_ON(m_Api, glReadPixels)(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, destination);
    m_Api.BindFramebuffer(1, previousRead);
    return true;
}

bool GfxDeviceGLES::ReadbackImage(ImageView& image, int left, int bottom, int width, int height, int destX, int destY)
{
    m_CurrentManager->PrepareForRendering();
    return m_CurrentManager->ReadbackImage(image, left, bottom, width, height, destX, destY);
}

void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase*, int x, int y, int width,
                                          int height)
{
    m_CurrentManager->PrepareForRendering();
    // The targets are prepared even when the destination is null or not a colour surface; just the
    // copy is skipped.
    if (color != nullptr && color->isColor)
        m_CurrentManager->GrabIntoTexture(*AsGLES(color), x, y, width, height);
}

// ==== Debug labels =================================================================================================

void GfxDeviceGLES::SetTextureDebugLabel(TextureID texture, const char* label)
{
    // The -1 says that the label ends at its terminator. A texture without a record is passed over
    // silently.
    if (TextureRecordGLES* record = FindTextureRecord(texture))
        m_Api.SetObjectLabel(kLabelTexture, record->name, -1, label);
}

void GfxDeviceGLES::SetRenderSurfaceDebugLabel(RenderSurfaceBase* surface, const char* label)
{
    if (!m_Caps.hasDebugLabel || surface == nullptr || (surface->flags & RenderSurfaceBase::kSurfacePlaceholder))
        return;
    // A surface backed by a texture is labelled through that texture; otherwise its GL object is a
    // renderbuffer, which lives in a separate namespace.
    if (surface->textureID != 0)
        SetTextureDebugLabel(surface->textureID, label);
    else
        m_Api.SetObjectLabel(kLabelRenderbuffer, AsGLES(surface)->renderbuffer, -1, label);
}

void GfxDeviceGLES::SetIndexBufferDebugLabel(IndexBuffer* buffer, const char* label)
{
    // Until data has been given to the buffer it may have no GL object behind it, and then there
    // is nothing to label.
    if (buffer != nullptr && Of(buffer)->buffer.GetDataBuffer() != nullptr)
        m_Api.SetObjectLabel(kLabelBuffer, Of(buffer)->buffer.GetDataBuffer()->GetName(), -1, label);
}

void GfxDeviceGLES::SetVertexBufferDebugLabel(VertexBuffer* buffer, const char* label)
{
    if (buffer != nullptr && Of(buffer)->buffer.GetDataBuffer() != nullptr)
        m_Api.SetObjectLabel(kLabelBuffer, Of(buffer)->buffer.GetDataBuffer()->GetName(), -1, label);
}

void GfxDeviceGLES::SetGpuProgramDebugLabel(GpuProgram* program, const char* label)
{
    // The kind is compared before the cast, because other program classes have no GetProgram; a
    // name of 0 means there is no GL program to label.
    if (program != nullptr && program->GetKind() == GlslGpuProgramGLES::kKind)
        if (GLuint name = static_cast<GlslGpuProgramGLES*>(program)->GetProgram())
            m_Api.SetObjectLabel(kLabelProgram, name, -1, label);
}

// ==== Stereo and the rest ==========================================================================================

void GfxDeviceGLES::SetStereoTarget(int eye)
{
    // Eye 0 is the left one; every other value selects the right back buffer.
    const GLenum buffer = eye == 0 ? GL_BACK_LEFT : GL_BACK_RIGHT;
    m_Api.SetDrawBuffers(1, &buffer);
}
