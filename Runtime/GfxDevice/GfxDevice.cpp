/*
 * Implements a graphics device that runs without a backend, plus the process-wide pointers to the
 * devices in use. Uploads and draws do nothing and buffer creation returns null, while setters
 * record their values and render states come from a cache. View and projection setters also
 * refresh the builtin shader values, and raster states pass through ResolveRasterState, which adds
 * the global bias and the forced cull mode. The device owns its geometry job table, DynamicVBO and
 * immediate mode state and frees them in its destructor. A main device and an optional real device
 * are tracked together with the thread that drives them.
 */
#include "Runtime/GfxDevice/GfxDevice.h"

#include <atomic>
#include <cmath>
#include <ctime>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/AtomicOps.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Player/ModuleInterfaces.h"

namespace
{
// Owned: SetGfxDevice deletes the previous device when it is given another one.
GfxDevice* s_MainDevice;
// Null while no separate real device is set; GetRealGfxDevice then falls back to the main device.
GfxDevice* s_RealDevice;
// Written by the thread that takes the device (the main thread, then a render thread when it starts)
// while other threads may ask, hence atomic.
std::atomic<ThreadID> s_GraphicsThread;
// Tells whether s_GraphicsThread holds an id yet, as a thread id has no portable value that means
// none.
std::atomic<bool> s_HasGraphicsThread;
GfxThreadingMode s_ThreadingMode = kGfxThreadingNone;
// Borrowed: the table must outlive its registration. Null when nobody listens.
const GfxVRDeviceEvents* s_VRDeviceEvents;

// Process-wide id counters: the incremented value is the id, so 0 is never handed out.
volatile int s_TextureIDCounter;
volatile int s_ComputeBufferIDCounter;

// The monotonic clock does not jump when the system time is set, so differences between two calls
// are usable as durations. 12 s and 500000000 ns give 12.5.
double MonotonicSeconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

const Matrix4x4f kIdentity(Matrix4x4f::IdentityTag{});
} // namespace

// ==== Construction and destruction ===========================================================================

GfxDevice::GfxDevice()
    : m_WorldMatrix(kIdentity), m_ViewMatrix(kIdentity), m_ProjectionMatrix(kIdentity),
      m_DeviceProjectionMatrix(kIdentity), m_WorldViewMatrix(kIdentity)
{
    for (BuiltinMatrixParam& param : m_OwnBuiltinMatrixParams)
        param = BuiltinMatrixParam{-1, 0, 0, 0};
    m_IndexBufferList = ZentuNew<BufferListNode>(kMemGfxDevice);
    m_VertexBufferList = ZentuNew<BufferListNode>(kMemGfxDevice);
    // An empty list is a sentinel linked to itself. LinkBuffer and CountBuffers rely on this and
    // have no case for null neighbours.
    m_IndexBufferList->prev = m_IndexBufferList->next = m_IndexBufferList;
    m_VertexBufferList->prev = m_VertexBufferList->next = m_VertexBufferList;
    const GraphicsCaps& caps = GetGraphicsCaps();
    m_Immediate = ZentuNew<ImmediateModeState>(kMemGfxDevice, caps.immediateUsesHighAttributeSlots,
                                               caps.useDynamicVBOForImmediate);
    m_GeometryJobs = CreateGeometryJobTable();
    ResetCommonState();
}

GfxDevice::~GfxDevice()
{
    // Open jobs may still hold a chunk of the DynamicVBO and an entry in the table, so they are
    // ended before either is destroyed.
    EndAllGeometryJobs();
    DestroyGeometryJobTable(m_GeometryJobs);
    DestroyDynamicVBO();
    ZentuDelete(m_Immediate, kMemGfxDevice);
    // Buffers still linked belong to their owners; the lists only forget them.
    for (BufferListNode* sentinel : {m_IndexBufferList, m_VertexBufferList})
    {
        // Unlinking moves sentinel->next on to the following node, so the loop ends when the
        // sentinel points at itself again.
        while (sentinel->next != sentinel)
            UnlinkBuffer(*sentinel->next);
        ZentuDelete(sentinel, kMemGfxDevice);
    }
}

// Puts the shared state back to its starting values. It does not touch the matrices, the job table
// or the immediate mode state, which the constructor sets up itself.
void GfxDevice::ResetCommonState()
{
    m_Stats.ResetCounters();
    m_SavedStats.ResetCounters();
    for (RenderSurfaceBase*& surface : m_ActiveRenderColorSurfaces)
        surface = nullptr;
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    m_GlobalStencilRef = 0;
    m_ActiveRenderTargetIndex = -1;
    m_InsideFrame = false;
    m_StateByte = false;
    m_Initialized = false;
    m_InvertProjectionMatrix = false;
    m_RevertBackfacing = false;
    // kCullUnknown stands for no forced mode, so ResolveRasterState keeps the cull mode of the
    // state it is given.
    m_ForceCullMode = kCullUnknown;
    m_ReservedState2 = 0;
    // The pointers start at the device's own table, so they can be followed before anything else
    // sets them.
    for (const BuiltinMatrixParam*& params : m_BuiltinMatrixParams)
        params = m_OwnBuiltinMatrixParams;
    // The pointers are dropped without deleting buffers. If there are any, CommonCleanup has to
    // come first or they are lost.
    m_ConstantChannelBuffers[0] = m_ConstantChannelBuffers[1] = nullptr;
}

// Deletes the buffers that the shared code created through the device. It reads m_Immediate, so it
// must run before the destructor frees that. Pointers are nulled afterwards, which makes a second
// call harmless.
void GfxDevice::CommonCleanup()
{
    if (m_Immediate->vertexBuffer != nullptr)
        DeleteVertexBuffer(m_Immediate->vertexBuffer);
    if (m_Immediate->quadIndexBuffer != nullptr)
        DeleteIndexBuffer(m_Immediate->quadIndexBuffer);
    m_Immediate->vertexBuffer = nullptr;
    m_Immediate->quadIndexBuffer = nullptr;
    // The capacities go to zero with the buffers, so that no recorded size outlives its storage.
    m_ConstantChannelCapacity[0] = m_ConstantChannelCapacity[1] = 0;
    for (VertexBuffer*& buffer : m_ConstantChannelBuffers)
    {
        if (buffer != nullptr)
            DeleteVertexBuffer(buffer);
        buffer = nullptr;
    }
}

// ==== Lifetime, frame-independent state and plug-in events ===================================================

void GfxDevice::InvalidateState()
{
    // Code outside the device may have changed the state, so remembered values are dropped here.
    // The forced cull mode is written directly, without the new resolve that SetForceCullMode
    // does; the current raster state stays as it is until the next SetRasterState.
    m_Immediate->ResetCurrentVertex();
    m_RevertBackfacing = false;
    m_ForceCullMode = kCullUnknown;
}

// State is invalidated both before and after a plug-in's callback, so neither side relies on what
// the other left behind.
void GfxDevice::BeginPluginEvent()
{
    InvalidateState();
}

void GfxDevice::EndPluginEvent()
{
    InvalidateState();
}

int GfxDevice::GetRendererLevel() const
{
    return 0;
}

void GfxDevice::SetReservedState(int value)
{
    m_ReservedState = value;
}

void GfxDevice::Clear(uint32_t, const ColorRGBA&, float, int) {}

void GfxDevice::SetInvertProjectionMatrix(bool enable)
{
    // The flip below negates the stored matrix in place, so a repeated call with the same value
    // would undo it.
    if (enable == m_InvertProjectionMatrix)
        return;
    m_InvertProjectionMatrix = enable;
    // Shaders read the sign of the flip from x: -1 while the projection is inverted, 1 otherwise.
    m_BuiltinParamValues.vectors[kShaderVecProjectionParams].x = enable ? -1.0f : 1.0f;
    // The stored device projection flips its y scale and y offset (row 1, columns 1 and 3).
    Matrix4x4f& projection = m_BuiltinParamValues.matrices[kShaderMatProj];
    projection.Get(1, 1) = -projection.Get(1, 1);
    projection.Get(1, 3) = -projection.Get(1, 3);
}

void GfxDevice::BlendBarrier() {}

// ==== Render state =========================================================================================

const DeviceBlendState* GfxDevice::CreateBlendState(const GfxBlendState& state)
{
    // The mask is clamped on a copy before the lookup, so masks above kColorWriteAll share one
    // cached state with kColorWriteAll itself.
    GfxBlendState key = state;
    if (key.renderTargetWriteMask > kColorWriteAll)
        key.renderTargetWriteMask = kColorWriteAll;
    return m_StateCache.blend.FindOrCreate(key);
}

// The returned object belongs to the state cache and must not be deleted by the caller. The same
// holds for the other Create...State methods.
const DeviceDepthState* GfxDevice::CreateDepthState(const GfxDepthState& state)
{
    return m_StateCache.depth.FindOrCreate(state);
}

const DeviceStencilState* GfxDevice::CreateStencilState(const GfxStencilState& state)
{
    return m_StateCache.stencil.FindOrCreate(state);
}

const DeviceRasterState* GfxDevice::CreateRasterState(const GfxRasterState& state)
{
    return m_StateCache.raster.FindOrCreate(state);
}

// Keeps the pointer, not a copy, so the state must stay alive while it is current.
void GfxDevice::SetBlendState(const DeviceBlendState* state)
{
    m_CurrentBlendState = state;
}

// Turns a requested state into the one to use. Null asks for the current state again, and the
// result is null when there is none. Bias is applied first and the forced cull mode second, each
// as a new cached state, so the input object is not modified.
const DeviceRasterState* GfxDevice::ResolveRasterState(const DeviceRasterState* requested)
{
    const DeviceRasterState* state = requested != nullptr ? requested : m_CurrentRasterState;
    if (state == nullptr)
        return nullptr;
    // With both global values at zero the state passes through without a cache lookup.
    if (m_GlobalDepthBias != 0.0f || m_GlobalSlopeDepthBias != 0.0f)
    {
        const GfxRasterState& source = state->sourceState;
        // Truncation toward zero is what the backends have always applied: 1 + 0.5 gives 1 and
        // 1 - 1.5 gives 0.
        const int32_t bias = int32_t(float(source.depthBias) + m_GlobalDepthBias);
        state = CreateRasterState(
            GfxRasterState(source.cullMode, bias, source.slopeScaledDepthBias + m_GlobalSlopeDepthBias));
    }
    if (m_ForceCullMode != kCullUnknown)
    {
        // Reads from the state as it stands now, so a bias added above is carried over into the
        // state with the forced cull mode.
        const GfxRasterState& source = state->sourceState;
        state = CreateRasterState(GfxRasterState(m_ForceCullMode, source.depthBias, source.slopeScaledDepthBias));
    }
    return state;
}

// Stores the resolved state, which can be another object than the one passed in.
void GfxDevice::SetRasterState(const DeviceRasterState* state)
{
    m_CurrentRasterState = ResolveRasterState(state);
}

void GfxDevice::SetDepthState(const DeviceDepthState* state)
{
    m_CurrentDepthState = state;
}

void GfxDevice::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    // Both the state and the reference must match to skip the call: the same state with a new
    // reference still has to be stored.
    if (state == m_CurrentStencilState && stencilRef == m_CurrentStencilRef)
        return;
    m_CurrentStencilState = state;
    m_CurrentStencilRef = stencilRef;
}

void GfxDevice::SetGlobalStencilRef(uint32_t bits)
{
    m_GlobalStencilRef = bits;
}

void GfxDevice::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
}

bool GfxDevice::GetSRGBWrite()
{
    return m_SRGBWrite;
}

void GfxDevice::SetRevertBackfacing(bool enable)
{
    m_RevertBackfacing = enable;
}

// A new forced mode is applied to the current raster state at once.
void GfxDevice::SetForceCullMode(int cullMode)
{
    if (cullMode == m_ForceCullMode)
        return;
    m_ForceCullMode = cullMode;
    // Null makes ResolveRasterState start from the state that is already current.
    SetRasterState(nullptr);
}

void GfxDevice::SetWireframe(bool enable)
{
    m_Wireframe = enable;
}

bool GfxDevice::GetWireframe()
{
    return m_Wireframe;
}

// ==== Transforms, viewport and scissor ======================================================================

void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t transformType)
{
    // Sets the matrix and the winding that goes with it. An odd number of negative scale axes
    // mirrors the geometry, which turns its triangles around.
    SetWorldMatrix(matrix);
    const uint32_t kOddNegativeScale = 1u << 2;
    // Only bit 2 counts: a type of 6 (binary 110) inverts the winding and a type of 3 (binary 011)
    // does not.
    SetInvertWinding((transformType & kOddNegativeScale) != 0);
}

// Has no effect on the builtin shader values: the world matrix is kept in the device alone, and
// GetWorldViewMatrix combines it on request.
void GfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_WorldMatrix = matrix;
}

void GfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_ViewMatrix = matrix;
    // The shader value must be written before the update below, which reads the view matrix from
    // there.
    m_BuiltinParamValues.matrices[kShaderMatView] = matrix;
    UpdateViewProjectionValue();
}

// Keeps two copies: the matrix as passed in, returned by GetProjectionMatrix, and the one
// converted for the device, which the shader values use.
void GfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    m_DeviceProjectionMatrix = matrix;
    // Without a backend the device keeps the OpenGL convention, where both copies agree.
    CalculateDeviceProjectionMatrix(m_DeviceProjectionMatrix, true, m_InvertProjectionMatrix);
    m_BuiltinParamValues.matrices[kShaderMatProj] = m_DeviceProjectionMatrix;
    UpdateViewProjectionValue();
}

// Must follow each change of the view or projection shader value made by the setters. It combines
// the stored shader values, so the product contains the device projection rather than the caller's
// matrix.
void GfxDevice::UpdateViewProjectionValue()
{
    Matrix4x4f viewProjection = m_BuiltinParamValues.matrices[kShaderMatProj];
    viewProjection.MultiplyInPlace(m_BuiltinParamValues.matrices[kShaderMatView]);
    m_BuiltinParamValues.matrices[kShaderMatViewProj] = viewProjection;
}

// Computed on every call and returned by reference to one member, so a later call overwrites what
// an earlier reference shows. Copy the result to keep it.
const Matrix4x4f& GfxDevice::GetWorldViewMatrix()
{
    m_WorldViewMatrix = m_ViewMatrix;
    m_WorldViewMatrix.MultiplyInPlace(m_WorldMatrix);
    return m_WorldViewMatrix;
}

const Matrix4x4f& GfxDevice::GetWorldMatrix()
{
    return m_WorldMatrix;
}

const Matrix4x4f& GfxDevice::GetViewMatrix()
{
    return m_ViewMatrix;
}

const Matrix4x4f& GfxDevice::GetProjectionMatrix()
{
    return m_ProjectionMatrix;
}

const Matrix4x4f& GfxDevice::GetDeviceProjectionMatrix()
{
    return m_DeviceProjectionMatrix;
}

// Converts a projection from OpenGL conventions in place; with openGLStyle set the matrix is left
// alone, whatever invertY says. Applying it twice to one matrix would convert twice, so start from
// the original matrix each time.
void GfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool openGLStyle, bool invertY) const
{
    if (openGLStyle)
        return;
    if (invertY)
    {
        // Negating the whole of row 1 negates clip space y for any vertex.
        for (int column = 0; column < 4; ++column)
            matrix.Get(1, column) = -matrix.Get(1, column);
    }
    // Replaces z with (z + w) / 2, which maps the OpenGL depth range of -w to w onto 0 to w: z =
    // -w gives 0, z = 0 gives w / 2 and z = w stays w. Row 3 is read and not changed.
    for (int column = 0; column < 4; ++column)
        matrix.Get(2, column) = matrix.Get(2, column) * 0.5f + matrix.Get(3, column) * 0.5f;
}

void GfxDevice::SetLODFade(float fade)
{
    float steps = std::floor(fade * 16.0f);
    // Without the cap a fade of 1 would give 16 steps; it gives 15, so y ends at 0.9375. There is
    // no lower cap.
    if (steps > 15.0f)
        steps = 15.0f;
    m_BuiltinParamValues.vectors[kShaderVecLODFade] = Vector4f(fade, steps / 16.0f, 0.0f, 0.0f);
}

void GfxDevice::SetInvertWinding(bool invert)
{
    m_InvertWinding = invert;
}

void GfxDevice::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
}

RectInt GfxDevice::GetViewport()
{
    return m_Viewport;
}

// Setting a rectangle also turns the scissor test on; there is no separate call to enable it.
void GfxDevice::SetScissorRect(const RectInt& rect)
{
    m_ScissorRect = rect;
    m_ScissorEnabled = true;
}

// The rectangle is kept, so GetScissorRect still returns the last one while the test is off.
void GfxDevice::DisableScissor()
{
    m_ScissorEnabled = false;
}

bool GfxDevice::IsScissorEnabled()
{
    return m_ScissorEnabled;
}

RectInt GfxDevice::GetScissorRect()
{
    return m_ScissorRect;
}

// ==== Textures and GPU programs ==============================================================================

void GfxDevice::SetTextures(GpuProgramStage, int, const GfxTextureBinding*) {}
void GfxDevice::SetTextureParams(TextureID, int, int, int, int, bool, int, float) {}
void GfxDevice::SetShaderPropertyBlock(const ShaderPropertyValues*) {}

// Only the source text is used here; the outcome beyond the returned program goes into output.
GpuProgram* GfxDevice::CreateGpuProgram(const GpuProgramSource& source, GpuProgramCreateOutput& output)
{
    return CreateGpuProgramFromSource(source.text, output);
}

void GfxDevice::SetShadersMainThread(const GpuProgramStageData*, const Fragscape::PropertySheet*,
                                     const Fragscape::PropertySheet*)
{
}

bool GfxDevice::IsShaderActive(GpuProgramStage)
{
    return false;
}

namespace
{
// A process-wide hook shared by all devices, null until SetSubProgramDestroyer is called.
GfxDevice::SubProgramDestroyer s_SubProgramDestroyer = nullptr;
}

void GfxDevice::SetSubProgramDestroyer(SubProgramDestroyer destroyer)
{
    s_SubProgramDestroyer = destroyer;
}

// Does nothing for a null program or while no destroyer is registered, so the hook has to be set
// before programs are destroyed and kept until the last one is gone.
void GfxDevice::DestroySubProgram(ShaderSubProgram* subProgram)
{
    if (subProgram != nullptr && s_SubProgramDestroyer != nullptr)
        s_SubProgramDestroyer(subProgram);
}

// Deletes with the kMemGfxDevice label, so the program must have been allocated under that label.
void GfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    ZentuDelete(program, kMemGfxDevice);
}

void GfxDevice::RegisterConstantBuffer(int, int) {}

// ==== Buffers, draws, geometry jobs and batching ===============================================================

IndexBuffer* GfxDevice::CreateIndexBuffer()
{
    return nullptr;
}
void GfxDevice::UpdateIndexBuffer(IndexBuffer*, const IndexBufferData&) {}
// Null tells the caller that nothing was mapped. ScheduleGeometryJobs then leaves the job's index
// output empty, and the job still runs.
void* GfxDevice::BeginIndexBufferWrite(IndexBuffer*, size_t, size_t)
{
    return nullptr;
}
void GfxDevice::EndIndexBufferWrite(IndexBuffer*, size_t) {}
void GfxDevice::DeleteIndexBuffer(IndexBuffer*) {}
VertexBuffer* GfxDevice::CreateVertexBuffer()
{
    return nullptr;
}
void GfxDevice::UpdateVertexBuffer(VertexBuffer*, const VertexBufferData&) {}
// As with indices, null means there is nothing to write to, and no matching EndVertexBufferWrite
// is due.
void* GfxDevice::BeginVertexBufferWrite(VertexBuffer*, size_t, size_t)
{
    return nullptr;
}
void GfxDevice::EndVertexBufferWrite(VertexBuffer*, size_t) {}
void GfxDevice::DeleteVertexBuffer(VertexBuffer*) {}
VertexDeclaration* GfxDevice::GetVertexDeclaration(const VertexChannelLayout&)
{
    return nullptr;
}
void GfxDevice::DrawBuffers(IndexBuffer*, const VertexStreamSource*, int, const DrawBuffersRange*, int,
                            VertexDeclaration*, const VertexChannelBindings&)
{
}

// The counts are converted to unsigned, so a negative argument would turn into a very large
// number.
void GfxDevice::AddStaticBatchStats(int triangles, int vertices, int objects)
{
    m_Stats.AddStaticBatch(uint32_t(triangles), uint32_t(vertices), uint32_t(objects));
}


void GfxDevice::AddDynamicBatchStats(int triangles, int vertices, int objects)
{
    m_Stats.AddDynamicBatch(uint32_t(triangles), uint32_t(vertices), uint32_t(objects));
}

void GfxDevice::CountSetPassCall()
{
    m_Stats.AddSetPassCall();
}

// This and the next two helpers accept null and differ in the memory label handed to Release, so
// the helper has to match the kind of object.
void GfxDevice::ReleaseSharedVertexData(ThreadSharedObject* data)
{
    if (data != nullptr)
        data->Release(kMemVertexData);
}

void GfxDevice::ReleaseSharedTextureData(ThreadSharedObject* data)
{
    if (data != nullptr)
        data->Release(kMemTexture);
}

void GfxDevice::ReleaseAsyncCommandArg(ThreadSharedObject* argument)
{
    if (argument != nullptr)
        argument->Release(kMemTempJobAlloc);
}

GPUSkinPoseBuffer* GfxDevice::CreateGPUSkinPoseBuffer()
{
    return nullptr;
}
void GfxDevice::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer*) {}
void GfxDevice::UpdateSkinPoseBuffer(GPUSkinPoseBuffer*, const Matrix4x4f*, int) {}
void GfxDevice::SkinOnGPU(const VertexStreamSource&, VertexBuffer*, GPUSkinPoseBuffer*, VertexBuffer*, int, int,
                          uint32_t, bool)
{
}

// ==== Render targets and surfaces ===============================================================================

void GfxDevice::SetRenderTargets(const RenderTargetSetup& setup)
{
    // Counts outside 0 to kMaxColorRenderTargets are clamped, since the loop below uses the count
    // to index setup.color.
    const int count = setup.colorCount < 0
                          ? 0
                          : (setup.colorCount > kMaxColorRenderTargets ? kMaxColorRenderTargets : setup.colorCount);
    // Runs over all slots, not just the used ones, so that targets of an earlier setup with more
    // colors do not stay bound.
    for (int i = 0; i < kMaxColorRenderTargets; ++i)
        m_ActiveRenderColorSurfaces[i] = i < count ? setup.color[i] : nullptr;
    m_ActiveDepthSurface = setup.depth;
    m_ActiveColorCount = count;
    // Slot 0 is the active one if there is any color target; -1 marks a setup with depth only or
    // with nothing.
    m_ActiveRenderTargetIndex = count > 0 ? 0 : -1;
}

// Fills in a description and creates no storage for pixels. The two unnamed arguments are ignored,
// and the result is null if no surface could be allocated.
RenderSurfaceBase* GfxDevice::CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth,
                                                       int, int, uint32_t flags)
{
    RenderSurfaceBase* surface = AllocRenderSurface(true);
    if (surface == nullptr)
        return nullptr;
    surface->textureID = texture;
    surface->width = width;
    surface->height = height;
    surface->depth = depth;
    surface->samples = samples;
    surface->flags = flags;
    return surface;
}

RenderSurfaceBase* GfxDevice::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int, int,
                                                       uint32_t flags)
{
    RenderSurfaceBase* surface = AllocRenderSurface(false);
    if (surface == nullptr)
        return nullptr;
    surface->textureID = texture;
    surface->width = width;
    surface->height = height;
    // Depth surfaces have a single slice; unlike the color version, this method takes no depth
    // argument.
    surface->depth = 1;
    surface->samples = samples;
    surface->flags = flags;
    return surface;
}

// Accepts null. The pointer is invalid afterwards, so callers must drop their own copies.
void GfxDevice::DestroyRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    // A destroyed surface must not stay bound.
    for (RenderSurfaceBase*& active : m_ActiveRenderColorSurfaces)
    {
        if (active == surface)
            active = nullptr;
    }
    if (m_ActiveDepthSurface == surface)
        m_ActiveDepthSurface = nullptr;
    DeallocRenderSurface(surface);
}

void GfxDevice::ResolveColorSurface(RenderSurfaceBase*, RenderSurfaceBase*) {}
void GfxDevice::ResolveDepthIntoTexture(RenderSurfaceBase*, RenderSurfaceBase*) {}

// Contents are not erased; the surface is only marked so that its next load need not bring them
// back.
void GfxDevice::DiscardContents(RenderSurfaceBase* surface)
{
    if (surface != nullptr)
        surface->loadHint = RenderSurfaceBase::kLoadDontCare;
}

void GfxDevice::ResetActiveSurfaceStates() {}
void GfxDevice::ResetSurfaceState(RenderSurfaceBase*) {}

// An index outside the array gives null, the same answer as an empty slot.
RenderSurfaceBase* GfxDevice::GetActiveRenderColorSurface(int index)
{
    return index >= 0 && index < kMaxColorRenderTargets ? m_ActiveRenderColorSurfaces[index] : nullptr;
}

RenderSurfaceBase* GfxDevice::GetActiveRenderDepthSurface()
{
    return m_ActiveDepthSurface;
}

int GfxDevice::GetActiveRenderTargetCount()
{
    return m_ActiveColorCount;
}

// The size is taken from color slot 0, so it is 0 when that slot is empty, even with a depth
// surface bound. GetCurrentTargetHeight works the same way.
int GfxDevice::GetCurrentTargetWidth()
{
    RenderSurfaceBase* surface = m_ActiveRenderColorSurfaces[0];
    return surface != nullptr ? surface->width : 0;
}

int GfxDevice::GetCurrentTargetHeight()
{
    RenderSurfaceBase* surface = m_ActiveRenderColorSurfaces[0];
    return surface != nullptr ? surface->height : 0;
}

// Null until SetBackBufferColorSurface has been called once.
RenderSurfaceBase* GfxDevice::GetBackBufferColorSurface()
{
    return m_BackBufferColor;
}

RenderSurfaceBase* GfxDevice::GetBackBufferDepthSurface()
{
    return m_BackBufferDepth;
}

// The back buffer lives in the device itself: the first call points at that member, and later
// calls overwrite its contents. Pointers handed out earlier thus stay valid and see the new
// description. A null surface makes the back buffer available without changing its description.
void GfxDevice::SetBackBufferColorSurface(RenderSurfaceBase* surface)
{
    if (m_BackBufferColor == nullptr)
        m_BackBufferColor = &m_OwnBackBufferColor;
    // Copies the description, so the device keeps no pointer to the caller's surface.
    if (surface != nullptr)
        CopyRenderSurfaceDesc(m_BackBufferColor, surface);
}

void GfxDevice::SetBackBufferDepthSurface(RenderSurfaceBase* surface)
{
    // Works as for the color surface, with a member of its own.
    if (m_BackBufferDepth == nullptr)
        m_BackBufferDepth = &m_OwnBackBufferDepth;
    if (surface != nullptr)
        CopyRenderSurfaceDesc(m_BackBufferDepth, surface);
}

// Returns a surface with its fields reset, except for the kind. Release it with
// DeallocRenderSurface, which uses the same memory label.
RenderSurfaceBase* GfxDevice::AllocRenderSurface(bool isColor)
{
    RenderSurfaceBase* surface = ZentuNew<RenderSurfaceBase>(kMemGfxDevice);
    if (surface == nullptr)
        return nullptr;
    *surface = RenderSurfaceBase{};
    surface->isColor = isColor ? 1 : 0;
    return surface;
}

void GfxDevice::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    *destination = *source;
}

// Frees the memory alone. DestroyRenderSurface is the call that also unbinds the surface first.
void GfxDevice::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    ZentuDelete(surface, kMemGfxDevice);
}

// Checks the upper limit for each side separately; zero and negative sizes pass.
bool GfxDevice::IsRenderTargetSizeSupported(int width, int height)
{
    const int maxSize = GetGraphicsCaps().maxRenderTextureSize;
    return width <= maxSize && height <= maxSize;
}

void GfxDevice::SetSurfaceFlags(RenderSurfaceBase*, uint32_t, uint32_t) {}

// ==== Textures ============================================================================================

TextureID GfxDevice::CreateTextureID()
{
    // The increment is atomic, so threads may ask for ids at the same time and still get different
    // ones.
    return AtomicIncrement(&s_TextureIDCounter);
}

// Ids are not collected for reuse: the counter just moves on.
void GfxDevice::FreeTextureID(TextureID) {}

// Ignored when there is no id map. Otherwise the map links the engine's id to the native object.
void GfxDevice::RegisterNativeTexture(TextureID texture, void* nativeTexture)
{
    if (TextureIdMap* map = GetTextureIdMap())
        map->Set(texture, nativeTexture);
}

// Removes the entry from the id map; the native object it pointed to is not released here.
void GfxDevice::DeleteTexture(TextureID texture)
{
    if (TextureIdMap* map = GetTextureIdMap())
        map->Erase(texture);
}

void GfxDevice::UploadTexture2D(TextureID, int, const uint8_t*, size_t, int, int, int, int, uint32_t, int, int) {}
void GfxDevice::UploadTextureSubData2D(TextureID, const uint8_t*, size_t, int, int, int, int, int, int, int) {}
void GfxDevice::UploadTextureCube(TextureID, const uint8_t*, size_t, size_t, int, int, int, uint32_t, int) {}
void GfxDevice::UploadTexture3D(TextureID, const uint8_t*, size_t, int, int, int, int, int, uint32_t) {}

void GfxDevice::DestroyTexture(TextureID texture)
{
    if (TextureIdMap* map = GetTextureIdMap())
        map->Erase(texture);
}

// Writes through both pointers unchecked, so neither may be null.
void GfxDevice::ReservedTextureQuery(TextureID, int, int, int, int, int, int32_t* outFirst, int32_t* outSecond)
{
    *outFirst = 1;
    *outSecond = 1;
}

void GfxDevice::ReservedTextureUpload(TextureID, int, int, int, const void*, size_t, int) {}

// ==== Frames, presentation and device loss =====================================================================

bool GfxDevice::ShouldPresentAtFrameEnd()
{
    return true;
}

// The flag set here is cleared by EndFrame. Calls do not nest: one EndFrame ends the frame however
// often BeginFrame ran.
void GfxDevice::BeginFrame()
{
    m_InsideFrame = true;
}

void GfxDevice::EndFrame()
{
    m_InsideFrame = false;
}

void GfxDevice::PresentFrame()
{
    // Counted before the callback runs, so a callback that looks at the counter sees this frame
    // included.
    ++m_PresentedFrameCount;
    if (m_PresentCallback)
        m_PresentCallback();
}

// The target is ignored, and the call counts as an ordinary present.
void GfxDevice::PresentToTarget(RenderSurfaceBase*)
{
    PresentFrame();
}

// Chunk handles of the frame become invalid here, so chunks must be released and drawn before this
// call. GetDynamicVBO may create the buffer on this path; a null result just skips the recycling.
void GfxDevice::EndDynamicVBOFrame()
{
    if (DynamicVBO* buffer = GetDynamicVBO())
        buffer->RecycleFrameBuffers();
}

bool GfxDevice::IsValidState()
{
    return true;
}

// True reports that the device can go on; there is no device to lose here.
bool GfxDevice::HandleInvalidState()
{
    return true;
}

void GfxDevice::ReservedRealDeviceHook() {}
void GfxDevice::FinishRendering() {}

// Fences are all 0 here, and WaitOnCPUFence returns at once, as there is no GPU work to wait for.
uint32_t GfxDevice::InsertCPUFence()
{
    return 0;
}

uint32_t GfxDevice::GetNextCPUFence()
{
    return 0;
}

void GfxDevice::WaitOnCPUFence(uint32_t) {}
void GfxDevice::AcquireThreadOwnership() {}
void GfxDevice::ReleaseThreadOwnership() {}

// ==== Read-back, statistics and debugging ======================================================================

bool GfxDevice::ReadPixelsRGBA32(int, int, int, int, uint8_t*)
{
    // False tells the caller that no pixels were written, so the destination must not be used as
    // an image.
    return false;
}

bool GfxDevice::ReadbackImage(ImageView&, int, int, int, int, int, int)
{
    return false;
}

void GfxDevice::GrabIntoRenderTexture(RenderSurfaceBase*, RenderSurfaceBase*, int, int, int, int) {}
void GfxDevice::BeforeDrawCall() {}
void GfxDevice::ReservedDrawHook() {}
void GfxDevice::ResetStateCache(int) {}

void GfxDevice::ResetFrameStats()
{
    m_Stats.ResetCounters();
}

// Pairs with EndFrameStats. Both take their time from the same monotonic clock, so the difference
// is the frame's duration.
void GfxDevice::BeginFrameStats()
{
    m_Stats.BeginFrameTiming(MonotonicSeconds());
}

void GfxDevice::EndFrameStats()
{
    m_Stats.EndFrameTiming(MonotonicSeconds());
}

// There is one saved copy: a second save before RestoreStats overwrites the first. It allows work
// in between to stay out of the counters.
void GfxDevice::SaveStats()
{
    m_SavedStats.CopyCountersFrom(m_Stats);
}

void GfxDevice::RestoreStats()
{
    m_Stats.CopyCountersFrom(m_SavedStats);
}

void GfxDevice::SynchronizeStats() {}

// Stores the values without resolving the current raster state again; they are applied when
// SetRasterState next runs.
void GfxDevice::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_GlobalDepthBias = bias;
    m_GlobalSlopeDepthBias = slopeBias;
}

void GfxDevice::SetTextureDebugLabel(TextureID, const char*) {}
void GfxDevice::SetRenderSurfaceDebugLabel(RenderSurfaceBase*, const char*) {}
void GfxDevice::SetIndexBufferDebugLabel(IndexBuffer*, const char*) {}
void GfxDevice::SetVertexBufferDebugLabel(VertexBuffer*, const char*) {}
void GfxDevice::SetGpuProgramDebugLabel(GpuProgram*, const char*) {}
void GfxDevice::ReloadResources() {}
void GfxDevice::FlushCommands() {}

int GfxDevice::GetDefaultRenderTextureFormat()
{
    return 0;
}

int GfxDevice::GetDefaultHDRRenderTextureFormat()
{
    return 2;
}

void* GfxDevice::GetNativeDevice()
{
    return nullptr;
}

void* GfxDevice::GetNativeTexturePointer(TextureID)
{
    return nullptr;
}

// Runs the event for each registered plug-in on the real device. Does nothing when no main device
// exists.
void GfxDevice::IssuePluginEventToAll(int eventID)
{
    if (!GfxDeviceExists())
        return;
    GfxDevice* real = GetRealGfxDevice();
    // Plug-ins are numbered from 0 without gaps, and the first null ends the loop.
    for (int index = 0; const NativePlugin* plugin = GetNativePlugin(index); ++index)
    {
        // A plug-in without a render callback is passed over, and the loop goes on to the next.
        if (plugin->renderEvent == nullptr)
            continue;
        // Each callback gets its own begin and end, so one plug-in's state changes are dropped
        // before the next one runs.
        real->BeginPluginEvent();
        plugin->renderEvent(real, eventID);
        real->EndPluginEvent();
    }
}

// Runs one callback on this very device, in contrast to IssuePluginEventToAll. The callback is
// called unchecked and must not be null.
void GfxDevice::IssuePluginEvent(GfxPluginEventCallback callback, int eventID)
{
    BeginPluginEvent();
    callback(this, eventID);
    EndPluginEvent();
}

// ==== Compute and procedural drawing ===========================================================================

ComputeBufferID GfxDevice::CreateComputeBufferID()
{
    // Counts separately from texture ids, so the same number can name both a texture and a compute
    // buffer.
    return AtomicIncrement(&s_ComputeBufferIDCounter);
}

void GfxDevice::FreeComputeBufferID(ComputeBufferID) {}
void GfxDevice::SetComputeBufferData(ComputeBufferID, const void*, size_t) {}
void GfxDevice::GetComputeBufferData(ComputeBufferID, void*, size_t) {}
void GfxDevice::CopyComputeBufferCount(ComputeBufferID, ComputeBufferID, uint32_t) {}
void GfxDevice::SetRandomWriteTargetTexture(int, TextureID) {}
void GfxDevice::SetRandomWriteTargetBuffer(int, ComputeBufferID) {}
void GfxDevice::ClearRandomWriteTargets() {}

ComputeProgramHandle GfxDevice::CreateComputeProgram(const uint8_t*, size_t)
{
    // A null handle stands for no program; the compute methods below accept it because they do
    // nothing.
    return nullptr;
}

void GfxDevice::DestroyComputeProgram(ComputeProgramHandle&) {}
void GfxDevice::ResolveComputeProgramResources(ComputeProgramHandle, ComputeKernelResources&,
                                               ComputeProgramResources&, bool)
{
}
void GfxDevice::CreateComputeConstantBuffers(int, const uint32_t*, ComputeConstantBufferHandle*) {}
void GfxDevice::DestroyComputeConstantBuffers(int, ComputeConstantBufferHandle*) {}
void GfxDevice::CreateComputeBuffer(ComputeBufferID, size_t, size_t, uint32_t) {}
void GfxDevice::DestroyComputeBuffer(ComputeBufferID) {}
void GfxDevice::SetComputeUniform(ComputeProgramHandle, const ComputeUniformDescription&, size_t, const void*) {}
void GfxDevice::UpdateComputeConstantBuffers(int, ComputeConstantBufferHandle*, uint32_t, const uint8_t*,
                                             const uint32_t*, const uint32_t*, const int*)
{
}
void GfxDevice::UpdateComputeResources(const ComputeResourceBindings&) {}
void GfxDevice::ReservedComputeHook(ComputeProgramHandle&) {}
void GfxDevice::DispatchComputeProgram(ComputeProgramHandle, int, int, int) {}
void GfxDevice::DrawProcedural(GfxPrimitiveType, int, int) {}
void GfxDevice::DrawProceduralIndirect(GfxPrimitiveType, ComputeBufferID, uint32_t) {}

// ==== Stereo, VR and the rest ==================================================================================

void GfxDevice::SetStereoTarget(int) {}

// Both the table and its single entries may be missing, so a listener can fill in just the events
// it wants. The other two senders follow the same rule.
void GfxDevice::SendVRDeviceEventA(int value)
{
    if (s_VRDeviceEvents != nullptr && s_VRDeviceEvents->eventA != nullptr)
        s_VRDeviceEvents->eventA(value);
}

void GfxDevice::SendVRDeviceEventB(int value)
{
    if (s_VRDeviceEvents != nullptr && s_VRDeviceEvents->eventB != nullptr)
        s_VRDeviceEvents->eventB(value);
}

void GfxDevice::SendVRDeviceEventC(int value)
{
    if (s_VRDeviceEvents != nullptr && s_VRDeviceEvents->eventC != nullptr)
        s_VRDeviceEvents->eventC(value);
}

bool GfxDevice::ReservedQueryTrue()
{
    return true;
}

int GfxDevice::GetVariantKey()
{
    return 0;
}

int GfxDevice::ReservedQueryZero()
{
    return 0;
}

int GfxDevice::ReservedCommand(int)
{
    return 0;
}

// Null means that there is no DynamicVBO, and callers have to test for it, as
// ScheduleDynamicVBOGeometryJobs and EndDynamicVBOFrame do.
DynamicVBO* GfxDevice::CreateDynamicVBO()
{
    return nullptr;
}

// ==== Non-virtual helpers =====================================================================================

DynamicVBO* GfxDevice::GetDynamicVBO()
{
    // Created on first use and kept. When creation returns null nothing is remembered, so the next
    // call tries again.
    if (m_DynamicVBO == nullptr)
        m_DynamicVBO = CreateDynamicVBO();
    return m_DynamicVBO;
}

void GfxDevice::DestroyDynamicVBO()
{
    ZentuDelete(m_DynamicVBO, kMemGfxDevice);
    // Cleared so that GetDynamicVBO can create a new one later instead of returning a deleted
    // object.
    m_DynamicVBO = nullptr;
}

// Appends the node at the end of the circular list. The node is part of the buffer itself, so
// linking allocates nothing, and a node can be in one list at a time.
void GfxDevice::LinkBuffer(BufferListNode& sentinel, BufferListNode& node)
{
    // A linked node is taken out of its list first; overwriting its links would leave the old
    // neighbours pointing at it.
    if (node.next != nullptr)
        UnlinkBuffer(node);
    node.prev = sentinel.prev;
    node.next = &sentinel;
    // Has to come before sentinel.prev changes, as it needs the old last node. In an empty list
    // that is the sentinel, so both of its links end up at the new node.
    sentinel.prev->next = &node;
    sentinel.prev = &node;
}

void GfxDevice::UnlinkBuffer(BufferListNode& node)
{
    // A null next marks a node that is in no list, which makes a second unlink harmless.
    if (node.next == nullptr)
        return;
    node.prev->next = node.next;
    node.next->prev = node.prev;
    node.prev = node.next = nullptr;
}

// Walks the whole list, so the cost grows with the number of buffers; the sentinel is not counted.
size_t GfxDevice::CountBuffers(const BufferListNode& sentinel)
{
    size_t count = 0;
    for (const BufferListNode* node = sentinel.next; node != &sentinel; node = node->next)
        ++count;
    return count;
}

// ==== Process-wide device pointers ============================================================================

bool GfxDeviceExists()
{
    return s_MainDevice != nullptr;
}

GfxDevice* GetGfxDevice()
{
    return s_MainDevice;
}

GfxDevice* PeekGfxDevice()
{
    return s_MainDevice;
}

// Takes ownership of the device and deletes the previous one. Passing the current device again
// returns early, as it would otherwise be deleted and then kept.
void SetGfxDevice(GfxDevice* device)
{
    if (s_MainDevice == device)
        return;
    // When both pointers name the same device, the real one is cleared too, so it does not point
    // at deleted memory.
    if (s_RealDevice == s_MainDevice)
        s_RealDevice = nullptr;
    ZentuDelete(s_MainDevice, kMemGfxDevice);
    s_MainDevice = device;
}

GfxDevice* GetRealGfxDevice()
{
    return s_RealDevice != nullptr ? s_RealDevice : s_MainDevice;
}

GfxDevice* PeekRealGfxDevice()
{
    return GetRealGfxDevice();
}

// Call this on the thread that will drive the device, because the calling thread is recorded as
// the graphics thread. A previous real device is not deleted here.
void SetRealGfxDevice(GfxDevice* device)
{
    s_RealDevice = device;
    SetGraphicsThreadToCurrent();
}

void SetGraphicsThreadToCurrent()
{
    // The id is stored before the flag, and the flag with release order. A thread that loads the
    // flag as true with acquire order therefore also sees the id, which is why relaxed order is
    // enough for the id.
    s_GraphicsThread.store(GetCurrentThreadID(), std::memory_order_relaxed);
    s_HasGraphicsThread.store(true, std::memory_order_release);
}

// Until a graphics thread is recorded, the main thread counts as the graphics thread.
bool CurrentThreadIsGraphicsThread()
{
    return s_HasGraphicsThread.load(std::memory_order_acquire)
               ? pthread_equal(s_GraphicsThread.load(std::memory_order_relaxed), GetCurrentThreadID()) != 0
                               : CurrentThreadIsMainThread();
}

void DestroyRealGfxDevice()
{
    if (s_RealDevice == nullptr)
        return;
    ZentuDelete(s_RealDevice, kMemGfxDevice);
    s_RealDevice = nullptr;
}

GfxThreadingMode GetGfxThreadingMode()
{
    return s_ThreadingMode;
}

void SetGfxThreadingMode(GfxThreadingMode mode)
{
    s_ThreadingMode = mode;
}

// Replaces the table for the whole process; null turns the events off.
void SetGfxVRDeviceEvents(const GfxVRDeviceEvents* events)
{
    s_VRDeviceEvents = events;
}

// The base class itself serves as the null device. The caller receives it under the kMemGfxDevice
// label, the one SetGfxDevice uses to delete it.
GfxDevice* CreateNullGfxDevice()
{
    return ZentuNew<GfxDevice>(kMemGfxDevice);
}
