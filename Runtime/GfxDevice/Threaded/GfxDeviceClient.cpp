// The recording client, one section per group of device operations (search for "==== <name>"):
//   Construction and the real device | Encoding | Lifetime and render state | Transforms, viewport and
//   scissor | Textures and GPU programs | Buffers, draws, geometry jobs and batching | Render targets
//   and surfaces | Textures | Frames, presentation and device loss | Immediate mode | Read-back,
//   statistics and debugging | Compute and procedural drawing | Stereo, VR and the rest | Display
//   lists | Start-up
// Each encoding operation writes exactly the fields its case in GfxDeviceWorker.cpp reads.
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/BillboardQuads.h"
#include "Runtime/GfxDevice/ComputeResources.h"
#include "Runtime/GfxDevice/GfxBufferData.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameterTable.h"
#include "Runtime/GfxDevice/ShaderPropertyValues.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandPayloads.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDynamicVBO.h"

// ==== Construction and the real device ===============================================================

GfxDeviceClient::GfxDeviceClient(bool threaded, uint32_t ringSize)
    : m_Threaded(threaded), m_Serialize(threaded), m_CurrentStream(&m_Ring)
{
    // The minimum is checked in direct mode too, although only a threaded client creates the ring
    // below.
    assert(ringSize >= kMinRingSize && "bulk data travels in pieces that must fit in the ring");
    // A direct client leaves the ring uncreated, so code that writes to m_Ring must first know
    // that the client is threaded or that m_Serialize is set.
    if (threaded)
        m_Ring.Create(CommandStream::kModeThreaded, ringSize);
    // The recording stream exists in both modes, because a direct client also encodes commands
    // while a display list is being recorded. It grows as needed, so it starts with no capacity.
    m_Recording.Create(CommandStream::kModeGrowable, 0);
    ResetTransformMirror();
    // The worker comes last because it is handed the address of the ring, which must be created by
    // then. A null ring tells it that there is no stream to read.
    m_Worker = ZentuNew<GfxDeviceWorker>(kMemGfxThread, kPlaybackCapacity, threaded ? &m_Ring : nullptr);
}

GfxDeviceClient::~GfxDeviceClient()
{
    // The dynamic buffer goes first, while the worker, the ring and the real device it may still
    // refer to exist.
    DestroyDynamicVBO();
    if (m_Threaded && m_RealDevice != nullptr)
    {
        // Ownership still held is given back level by level until the depth is 0. The last release
        // sends kGfxCmdTakeContextBack, so the render thread has the context again before it is
        // told to quit.
        while (m_OwnershipDepth > 0)
            ReleaseThreadOwnership();
        if (m_Worker->IsStopped())
        {
            // A stopped worker executes no further commands and would not reply, so the request is
            // made through the worker itself. The quit command is still published, but nothing
            // waits for it.
            m_Worker->RequestQuit();
            m_Ring.WriteValue(uint32_t(kGfxCmdQuit));
            m_Ring.PublishWrites();
        }
        else
        {
            // The quit command queues behind everything already sent, so the reply means that the
            // earlier commands have been executed too.
            m_Ring.WriteValue(uint32_t(kGfxCmdQuit));
            m_Ring.PublishWrites();
            m_Worker->WaitForReply();
        }
    }
    // The worker joins the render thread and destroys the real device, which owns the state objects
    // and declarations this client cached.
    ZentuDelete(m_Worker, kMemGfxThread);
}

bool GfxDeviceClient::CreateRealDevice(GfxRenderer renderer)
{
    // The worker creates the device and keeps it; this client holds a plain pointer. On null
    // nothing is attached, m_RealDevice stays null and the caller is expected to delete the
    // client.
    GfxThreadableDevice* device = m_Worker->CreateRealDevice(renderer, m_Threaded);
    if (device != nullptr)
        AttachRealDevice(device);
    return device != nullptr;
}

bool GfxDeviceClient::AdoptRealDevice(GfxThreadableDevice* device)
{
    // The same attachment as in CreateRealDevice for a device made elsewhere. When the worker
    // refuses it, the client records nothing about it.
    if (m_Worker->AdoptRealDevice(device, m_Threaded) == nullptr)
        return false;
    AttachRealDevice(device);
    return true;
}

// The render thread may already run; everything read here was set before it started.
void GfxDeviceClient::AttachRealDevice(GfxThreadableDevice* device)
{
    // From here on the client answers these queries from its own copies, since asking the real
    // device later could race with the render thread. Setters such as SetViewport and
    // SetRenderTargets must therefore update the copies themselves.
    m_RealDevice = device;
    m_Renderer = device->GetRenderer();
    m_Initialized = device->IsInitialized();
    m_VariantKey = device->GetVariantKey();
    m_BackBufferColor = device->GetBackBufferColorSurface();
    m_BackBufferDepth = device->GetBackBufferDepthSurface();
    for (int i = 0; i < kMaxColorRenderTargets; ++i)
        m_ActiveColor[i] = device->GetActiveRenderColorSurface(i);
    m_ActiveDepth = device->GetActiveRenderDepthSurface();
    m_ActiveColorCount = device->GetActiveRenderTargetCount();
    m_Viewport = device->GetViewport();
}

void GfxDeviceClient::ResetTransformMirror()
{
    // All matrices return to identity together, so the mirror stays consistent with itself.
    m_World.SetIdentity();
    m_View.SetIdentity();
    m_Projection.SetIdentity();
    m_DeviceProjection.SetIdentity();
    m_WorldView.SetIdentity();
    // The bits are 1 for world, 2 for view and 4 for projection, so 7 marks all three as changed
    // and the next GetWorldViewMatrix recomputes its product.
    m_TransformDirty = 7;
}

// Deliberately empty: whether the client is threaded is fixed in the constructor, where the ring
// and the worker are set up for it.
void GfxDeviceClient::SetIsThreaded(bool) {}

// ==== Encoding =========================================================================================

bool GfxDeviceClient::BeginCommand(GfxCommand command)
{
    // Commands to a stopped worker are dropped, as nobody would read them. On false the caller
    // must skip the payload as well, or the ring would hold fields without an id. A recording is
    // not affected, because its bytes go to its own stream.
    if (m_CurrentStream == &m_Ring && m_Worker->IsStopped())
        return false;
    m_CurrentStream->WriteValue(uint32_t(command));
    return true;
}

void GfxDeviceClient::WriteBytes(const void* data, uint32_t size)
{
    // An empty array reserves nothing, so the reader must likewise skip it when the count it read
    // is 0.
    if (size == 0)
        return;
    // The reservation is rounded up to 4 bytes to keep the stream aligned: 10 bytes take (10 + 3)
    // & ~3 = 12. Only the 10 are written; the padding has no defined content and must not be read
    // as data.
    std::memcpy(m_CurrentStream->ReserveWrite((size + 3) & ~3u), data, size);
}

void GfxDeviceClient::WriteDataBlock(const void* data, uint32_t size)
{
    // A block larger than half the stream is sent in pieces, so the reader can free room while the
    // writer is still copying. A recording has no reader to wait for and grows instead, so it
    // takes the block whole.
    if (size > m_CurrentStream->GetHalfCapacity() && !IsRecording())
    {
        m_CurrentStream->WriteChunked(data, size, 4, kGfxChunkPieceSize);
        return;
    }
    // Publishing first lets the reader work through what is already queued, which makes room if
    // the reservation below has to wait. The second publish hands over the block itself.
    Publish();
    WriteBytes(data, size);
    Publish();
}

void GfxDeviceClient::WriteLabel(const char* label, uint32_t length)
{
    // The size includes the NUL and is padded to 4: 3 characters take 4 bytes, while 4 characters
    // take 8. The reader computes the same size from the length in the header.
    char* bytes = static_cast<char*>(m_CurrentStream->ReserveWrite(GfxLabelBytes(length)));
    // Zeroing the whole area supplies both the terminating NUL and the padding, so only the
    // characters remain to be copied. For a null label the length is 0 and the copy is skipped.
    std::memset(bytes, 0, GfxLabelBytes(length));
    if (length > 0)
        std::memcpy(bytes, label, length);
}

void GfxDeviceClient::EncodeObjectLabel(GfxCommand command, const void* object, const char* label)
{
    // The length is taken before the command starts. A null label counts as 0 characters, so it
    // arrives on the other side as an empty string and not as null.
    const uint32_t length = label != nullptr ? uint32_t(std::strlen(label)) : 0;
    if (!BeginCommand(command))
        return;
    // The header carries the length with the NUL, as its field says, while WriteLabel takes it
    // without: "abc" sends 4 and then passes 3.
    Write(GfxObjectLabelBlock{ToWord(object), length + 1, 0});
    WriteLabel(label, length);
}

bool GfxDeviceClient::BeginRingCommand(GfxCommand command)
{
    // Unlike BeginCommand this writes to the ring even while a display list is being recorded. It
    // serves commands that must run once, now, and must not be repeated by each replay of the
    // list.
    if (m_Worker->IsStopped())
        return false;
    m_Ring.WriteValue(uint32_t(command));
    return true;
}

CommandStream& GfxDeviceClient::BeginWaitingCommand(GfxCommand command)
{
    // A command whose answer is needed now cannot be part of a replayable list, so an open
    // recording is given up. The command goes straight to the ring, and callers therefore use this
    // only on a threaded client.
    InvalidateRecording();
    m_Ring.WriteValue(uint32_t(command));
    return m_Ring;
}

void GfxDeviceClient::FinishWaitingCommand(CommandStream& stream)
{
    // The publish must come before the wait: an unpublished command is invisible to the worker,
    // and its reply would never arrive. Since the caller blocks here, payloads may hold addresses
    // of the caller's local variables.
    stream.PublishWrites();
    m_Worker->WaitForReply();
}

template <class Operation>
auto GfxDeviceClient::OnRealDevice(Operation operation)
    -> decltype(operation(*static_cast<GfxThreadableDevice*>(nullptr)))
{
    // What runs directly on the device leaves no trace in a recording, so a list being recorded
    // would lack it when replayed and is marked as not to be kept.
    InvalidateRecording();
    // The context is already on this thread in a direct client or inside an outer
    // AcquireThreadOwnership, so the operation runs without a handover.
    if (!m_Threaded || m_OwnershipDepth > 0)
        return operation(*m_RealDevice);
    // Borrowing drains the ring and costs two round trips to the render thread, one to take the
    // context and one to return it. Operations needed many times per frame are better encoded as
    // commands.
    AcquireThreadOwnership();
    struct Release
    {
        // The destructor returns the context after the operation's result has been formed, which
        // works for void and non-void operations alike and on every way out of the function.
        GfxDeviceClient* client;
        ~Release() { client->ReleaseThreadOwnership(); }
    } release{this};
    return operation(*m_RealDevice);
}

// The lambda returns the call's own value, so one macro serves void operations and those with a
// result. It captures by reference, which is enough because OnRealDevice runs it before returning.
#define ZENTU_ON_REAL(call) OnRealDevice([&](GfxThreadableDevice& real) { return real.call; })

// Encodes a command with single values when serializing, else calls the real device.
#define ZENTU_ENCODE_OR_FORWARD(command, call, ...)                                                              \
    do                                                                                                           \
    {                                                                                                            \
        if (!m_Serialize)                                                                                        \
        {                                                                                                        \
            m_RealDevice->call;                                                                                  \
            break;                                                                                               \
        }                                                                                                        \
        if (BeginCommand(command))                                                                               \
        {                                                                                                        \
            __VA_ARGS__                                                                                          \
        }                                                                                                        \
    } while (0)

// ==== Lifetime and render state ========================================================================

void GfxDeviceClient::InvalidateState()
{
    // The mirror is reset together with the device; otherwise GetWorldViewMatrix would go on
    // combining matrices set before the invalidation.
    ResetTransformMirror();
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdInvalidateState, InvalidateState(), );
}

void GfxDeviceClient::SetReservedState(int value)
{
    // The client keeps its own copy as well as passing the value on, because in threaded mode the
    // real device receives it only when the command is reached.
    m_ReservedState = value;
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdSetReservedState, SetReservedState(value), Write(int32_t(value)););
}

void GfxDeviceClient::Clear(uint32_t clearFlags, const ColorRGBA& color, float depth, int stencil)
{
    // The colour is copied into the block component by component to give the fixed 28-byte layout.
    // The publish lets the render thread start on the clear without waiting for more commands.
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdClear, Clear(clearFlags, color, depth, stencil),
                            Write(GfxClearBlock{clearFlags, {color.r, color.g, color.b, color.a}, depth, stencil});
                            Publish(););
}

void GfxDeviceClient::SetInvertProjectionMatrix(bool enable)
{
    // Setting the same value again costs no command. The base call stores the flag, which
    // SetProjectionMatrix reads when it converts a matrix, so set the flag before the projection
    // it is meant for.
    if (enable == m_InvertProjectionMatrix)
        return;
    GfxDevice::SetInvertProjectionMatrix(enable);
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdSetInvertProjectionMatrix, SetInvertProjectionMatrix(enable),
                            Write(uint32_t(enable)););
}

void GfxDeviceClient::BlendBarrier()
{
    // The command has no payload: its id alone tells the worker what to do.
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdBlendBarrier, BlendBarrier(), );
}

template <class Map, class Description, class Create>
auto* GfxDeviceClient::FindOrCreateState(Map& map, const Description& description, GfxCommand command, Create create)
{
    // Equal descriptions share one record, so a repeated request creates nothing and sends
    // nothing. Callers can thus compare states by address.
    auto found = map.find(description);
    if (found != map.end())
        return &found->second;
    // The address of the map's element is handed to callers and written into the stream, so the
    // map must keep its elements in place while it grows.
    auto* record = &map[description];
    // The description must be stored before the record's address is published, because the
    // executing side has nothing else to tell it which state to create.
    record->sourceState = description;
    // In direct mode the real object is stored before the record is returned. When serializing,
    // real is still null at this point and this thread must not rely on it.
    if (!m_Serialize)
        record->real = create(*m_RealDevice);
    else if (BeginCommand(command))
    {
        Write(ToWord(record));
        Publish();
    }
    return record;
}

const DeviceBlendState* GfxDeviceClient::CreateBlendState(const GfxBlendState& state)
{
    // The lambda is used only in direct mode. A serialized creation sends the record, and the
    // worker makes the matching call on the real device itself.
    return FindOrCreateState(m_BlendStates, state, kGfxCmdCreateBlendState,
                             [&](GfxThreadableDevice& real) { return real.CreateBlendState(state); });
}

const DeviceDepthState* GfxDeviceClient::CreateDepthState(const GfxDepthState& state)
{
    return FindOrCreateState(m_DepthStates, state, kGfxCmdCreateDepthState,
                             [&](GfxThreadableDevice& real) { return real.CreateDepthState(state); });
}

const DeviceStencilState* GfxDeviceClient::CreateStencilState(const GfxStencilState& state)
{
    return FindOrCreateState(m_StencilStates, state, kGfxCmdCreateStencilState,
                             [&](GfxThreadableDevice& real) { return real.CreateStencilState(state); });
}

const DeviceRasterState* GfxDeviceClient::CreateRasterState(const GfxRasterState& state)
{
    return FindOrCreateState(m_RasterStates, state, kGfxCmdCreateRasterState,
                             [&](GfxThreadableDevice& real) { return real.CreateRasterState(state); });
}

void GfxDeviceClient::SetBlendState(const DeviceBlendState* state)
{
    // A direct call passes the real object. A serialized one passes the record, since the render
    // thread may not have filled in its real pointer yet; the worker looks it up when the command
    // runs, after the creating command.
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdSetBlendState, SetBlendState(RealState(state)), Write(ToWord(state)););
}

void GfxDeviceClient::SetRasterState(const DeviceRasterState* state)
{
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdSetRasterState, SetRasterState(RealState(state)), Write(ToWord(state)););
}

void GfxDeviceClient::SetDepthState(const DeviceDepthState* state)
{
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdSetDepthState, SetDepthState(RealState(state)), Write(ToWord(state)););
}

void GfxDeviceClient::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    // The reference travels exactly as given. The bits from SetGlobalStencilRef are not added
    // here, as callers have already merged them.
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdSetStencilState, SetStencilState(RealState(state), stencilRef), Write(ToWord(state));
                            Write(int32_t(stencilRef)););
}

// Callers read the bits back from the client (they OR them into their references); never encoded.
void GfxDeviceClient::SetGlobalStencilRef(uint32_t bits)
{
    m_GlobalStencilRef = bits;
}

void GfxDeviceClient::SetSRGBWrite(bool enable)
{
    // The copy is updated before the command is encoded, so code on this thread sees the new value
    // at once even though the render thread may be far behind. The setters below follow the same
    // pattern.
    m_SRGBWrite = enable;
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdSetSRGBWrite, SetSRGBWrite(enable), Write(uint32_t(enable)););
}

void GfxDeviceClient::SetRevertBackfacing(bool enable)
{
    m_RevertBackfacing = enable;
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdSetRevertBackfacing, SetRevertBackfacing(enable), Write(uint32_t(enable)););
}

void GfxDeviceClient::SetForceCullMode(int cullMode)
{
    m_ForceCullMode = cullMode;
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdSetForceCullMode, SetForceCullMode(cullMode), Write(int32_t(cullMode)););
}

void GfxDeviceClient::SetWireframe(bool enable)
{
    m_Wireframe = enable;
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdSetWireframe, SetWireframe(enable), Write(uint32_t(enable)););
}

// ==== Transforms, viewport and scissor ===================================================================
// The mirror keeps what the getters answer and the built-in values the shader layer collects on this
// thread, with the same arithmetic as the backends.

void GfxDeviceClient::SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t transformType)
{
    SetWorldMatrix(matrix);
    // Bit 4 of the transform type selects inverted winding: a type of 5 gives 5 & 4 = 4 and
    // inverts, a type of 3 gives 0 and does not. Each call sends the winding, so an earlier
    // inversion does not linger.
    SetInvertWinding((transformType & 4) != 0);
}

void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix)
{
    // Only the world bit is set: the world matrix is part of the world-view product but not of the
    // view-projection product kept in the built-in values.
    m_TransformDirty |= 1;
    m_World = matrix;
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdSetWorldMatrix, SetWorldMatrix(matrix), Write(matrix););
}

void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix)
{
    // 3 marks both view and world, because setting the view also resets the world matrix below.
    m_TransformDirty |= 3;
    m_View = matrix;
    // A new view discards the world matrix, so callers must set the view first and the world
    // matrix after it. The reverse order would leave the mirror at identity.
    m_World.SetIdentity();
    m_BuiltinParamValues.matrices[kShaderMatView] = matrix;
    // This is the projection as converted for the device by SetProjectionMatrix, not the caller's
    // matrix. Multiplying it by the view on the right gives the product that shaders expect for
    // column vectors.
    Matrix4x4f viewProjection = m_BuiltinParamValues.matrices[kShaderMatProj];
    viewProjection.MultiplyInPlace(matrix);
    m_BuiltinParamValues.matrices[kShaderMatViewProj] = viewProjection;
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdSetViewMatrix, SetViewMatrix(matrix), Write(matrix););
}

void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    // The projection bit does not trigger work in GetWorldViewMatrix, which tests only the bits of
    // 3.
    m_TransformDirty |= 4;
    // Two versions are kept: the caller's matrix and the one converted to the device's
    // conventions, which goes into the built-in shader values.
    m_Projection = matrix;
    m_DeviceProjection = matrix;
    // This runs on the calling thread while the render thread may be drawing, so the real device's
    // conversion must be plain arithmetic on its arguments and must not touch the context. Before
    // a device is attached the matrix stays unconverted.
    if (m_RealDevice != nullptr)
        m_RealDevice->CalculateDeviceProjectionMatrix(m_DeviceProjection, m_Renderer != kGfxRendererMetal,
                                                      m_InvertProjectionMatrix);
    m_BuiltinParamValues.matrices[kShaderMatProj] = m_DeviceProjection;
    Matrix4x4f viewProjection = m_DeviceProjection;
    viewProjection.MultiplyInPlace(m_View);
    m_BuiltinParamValues.matrices[kShaderMatViewProj] = viewProjection;
    // The unconverted matrix is sent, just as a direct call would pass it. Sending
    // m_DeviceProjection would hand the device a matrix that has already been through the
    // conversion.
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdSetProjectionMatrix, SetProjectionMatrix(matrix), Write(matrix););
}

const Matrix4x4f& GfxDeviceClient::GetWorldViewMatrix()
{
    // The product is computed on demand, so several matrix changes between two reads cost one
    // multiplication.
    if (m_TransformDirty & 3)
    {
        m_WorldView = m_View;
        m_WorldView.MultiplyInPlace(m_World);
        // Only the world and view bits are cleared: after a reset the value goes from 7 to 4. The
        // returned reference is to a member, so it changes with a later recomputation; copy it if
        // it must last.
        m_TransformDirty &= ~3u;
    }
    return m_WorldView;
}

void GfxDeviceClient::SetLODFade(float fade)
{
    GfxDevice::SetLODFade(fade);
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdSetLODFade, SetLODFade(fade), Write(fade););
}

void GfxDeviceClient::SetInvertWinding(bool invert)
{
    // Unlike the neighbouring setters this keeps no copy in the client; the value exists only in
    // the command.
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdSetInvertWinding, SetInvertWinding(invert), Write(uint32_t(invert)););
}

void GfxDeviceClient::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdSetViewport, SetViewport(rect), Write(rect););
}

void GfxDeviceClient::SetScissorRect(const RectInt& rect)
{
    // The state and the rectangle are kept apart, so disabling the scissor later clears the state
    // and leaves the last rectangle readable.
    m_ScissorState = 1;
    m_Scissor = rect;
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdSetScissorRect, SetScissorRect(rect), Write(rect););
}

void GfxDeviceClient::DisableScissor()
{
    m_ScissorState = 0;
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdDisableScissor, DisableScissor(), );
}

// ==== Textures and GPU programs ==========================================================================

void GfxDeviceClient::SetTextures(GpuProgramStage stage, int count, const GfxTextureBinding* bindings)
{
    // The count in the header tells the reader how many bindings follow. They are copied, so the
    // caller's array is free for reuse when this returns.
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdSetTextures, SetTextures(stage, count, bindings),
                            Write(GfxTexturesBlock{int32_t(stage), int32_t(count)});
                            WriteBytes(bindings, uint32_t(count) * sizeof(GfxTextureBinding)););
}

void GfxDeviceClient::SetTextureParams(TextureID texture, int dimension, int filter, int wrapMode, int anisoLevel,
                                       bool hasMipMaps, int unused, float mipBias)
{
    // The arguments are packed in the order of the block's fields, which differs from the
    // parameter order: mipBias comes before hasMipMaps in the block. Keep that in mind when
    // changing either.
    ZENTU_ENCODE_OR_FORWARD(
        kGfxCmdSetTextureParams, SetTextureParams(texture, dimension, filter, wrapMode, anisoLevel, hasMipMaps, unused, mipBias),
        Write(GfxTextureParamsBlock{texture, dimension, filter, wrapMode, anisoLevel, mipBias, uint8_t(hasMipMaps), {}, unused});
        Publish(););
}

// Renderers with their own property values set them before each of their draws: the entries and
// value words travel by value (an entry count of -1 stands for no block).
void GfxDeviceClient::SetShaderPropertyBlock(const ShaderPropertyValues* block)
{
    if (!m_Serialize)
        return m_RealDevice->SetShaderPropertyBlock(block);
    if (!BeginCommand(kGfxCmdSetShaderPropertyBlock))
        return;
    if (block == nullptr)
    {
        // The entry count -1 keeps "no block" distinct from a block with 0 entries. The reader
        // must not look for entries or values after it.
        Write(GfxPropertyBlockHeader{-1, 0});
        return;
    }
    const uint32_t entries = uint32_t(block->GetEntries().size());
    const uint32_t words = uint32_t(block->GetValues().size());
    // Both counts go first because the reader needs them to size the two arrays that follow. The
    // values are counted in 4-byte words, so 5 words take 20 bytes.
    Write(GfxPropertyBlockHeader{int32_t(entries), int32_t(words)});
    WriteBytes(block->GetEntries().data(), entries * uint32_t(sizeof(ShaderPropertyEntry)));
    WriteBytes(block->GetValues().data(), words * 4u);
}

GpuProgram* GfxDeviceClient::CreateGpuProgram(const GpuProgramSource& source, GpuProgramCreateOutput& output)
{
    // This tests ownership as well as threading: with the context borrowed, the render thread has
    // none to create the program with, so the call is made here.
    if (!m_Threaded || m_OwnershipDepth > 0)
    {
        InvalidateRecording();
        return m_RealDevice->CreateGpuProgram(source, output);
    }
    GpuProgram* result = nullptr;
    CommandStream& stream = BeginWaitingCommand(kGfxCmdCreateGpuProgram);
    // Three addresses travel instead of copies, one of them that of a local variable. That holds
    // because FinishWaitingCommand returns only after the worker has read the source and written
    // the output and the result.
    stream.WriteValue(GfxCreateProgramBlock{ToWord(&source), ToWord(&output), ToWord(&result)});
    FinishWaitingCommand(stream);
    return result;
}

// The shader layer collects every stage's values on this thread; they travel by value, so the
// caller's buffers may be reused at once.
void GfxDeviceClient::SetShadersThreadable(const GpuProgramStageBinding* stages)
{
    // Recorded on every path, since IsShaderActive answers from this array without asking the real
    // device.
    for (int i = 0; i < kGpuProgramStageCount; ++i)
        m_ShaderActive[i] = stages[i].program != nullptr;
    if (!m_Serialize)
    {
        m_RealDevice->SetShadersThreadable(stages);
        return;
    }
    if (!BeginCommand(kGfxCmdSetShaders))
        return;
    // Zeroing the block also gives its trailing padding a fixed content; its size is 120 bytes
    // although the fields end at 116.
    GfxShadersBlock block = {};
    for (int i = 0; i < kGpuProgramStageCount; ++i)
    {
        // Programs and parameter tables travel as addresses, so they must outlive the command.
        // Only the values are copied.
        block.programs[i] = ToWord(stages[i].program);
        block.tables[i] = ToWord(stages[i].parameters);
        // A stage needs both a table and values to have a size. With 0 the reader expects no bytes
        // for that stage, so this test and the skip in the loop below must agree.
        block.valueSizes[i] = stages[i].parameters != nullptr && stages[i].values != nullptr
                                  ? stages[i].parameters->GetValueSize()
                                  : 0;
    }
    Write(block);
    for (int i = 0; i < kGpuProgramStageCount; ++i)
    {
        if (block.valueSizes[i] == 0)
            continue;
        // The values are padded to 4 bytes and start on a 16-byte boundary. The reader has to ask
        // for the same size and alignment, or it would start reading at a different place.
        uint8_t* values = static_cast<uint8_t*>(m_CurrentStream->ReserveWrite((block.valueSizes[i] + 3) & ~3u, 16));
        if (IsRecording())
            RecordPatchedValues(stages[i], values);
        else
            std::memcpy(values, stages[i].values, block.valueSizes[i]);
    }
}

// A recording collects the values itself, noting every value a later call must fetch again; without
// the caller's value source the values could only be replayed stale, and the list is not kept.
void GfxDeviceClient::RecordPatchedValues(const GpuProgramStageBinding& stage, uint8_t* values)
{
    GpuProgramParameterTable& table = *stage.parameters;
    if (stage.source == nullptr)
    {
        // The bytes are still filled in although the list will not be kept, because the space is
        // already reserved and the command must be complete.
        std::memcpy(values, stage.values, table.GetValueSize());
        InvalidateRecording();
        return;
    }
    GpuProgramPatchRecord record;
    // The table writes the current values straight into the stream and lists in the record which
    // of them came from named properties and where they lie.
    table.CollectValues(*stage.source, values, &record, nullptr);
    // Entry offsets count from the start of this stage's values, patches from the start of the
    // recording. With values at byte 256, an entry at 16 becomes a patch at 272. Offsets, unlike
    // pointers, survive the buffer being moved or copied.
    const uint32_t base = uint32_t(values - static_cast<const uint8_t*>(m_CurrentStream->GetBuffer()));
    for (const GpuProgramPatchRecord::Entry& entry : record.vectors)
    {
        // The table tells a single number from a vector, so a replay fetches the right kind of
        // property and does not overwrite the value's neighbours. A name the table does not know
        // is treated as a vector.
        const GpuProgramValueParam* param = table.FindParam(entry.nameID);
        const bool single = param != nullptr && param->columns == 1;
        m_RecordingPatches.push_back(DisplayListPatch{single ? DisplayListPatch::kFloat : DisplayListPatch::kVector,
                                                      entry.nameID, base + entry.offset, 0, 0});
    }
    for (const GpuProgramPatchRecord::Entry& entry : record.matrices)
        m_RecordingPatches.push_back(DisplayListPatch{DisplayListPatch::kMatrix, entry.nameID, base + entry.offset, 0, 0});
    for (const GpuProgramPatchRecord::Entry& entry : record.textures)
    {
        // The binding just written is copied out to learn its unit; the copy avoids reading the
        // raw bytes through a pointer of another type.
        GfxTextureBinding recorded;
        std::memcpy(&recorded, values + entry.offset, sizeof(recorded));
        // Name and unit must both match, because one texture property can be bound to several
        // units. If nothing matches, the dimension stays 0.
        int32_t dimension = 0;
        for (const GpuProgramTextureParam& param : table.GetTextureParams())
            if (param.nameID == entry.nameID && param.unit == recorded.unit)
                dimension = param.dimension;
        m_RecordingPatches.push_back(
            DisplayListPatch{DisplayListPatch::kTexture, entry.nameID, base + entry.offset, dimension, recorded.unit});
    }
    for (const GpuProgramPatchRecord::Entry& entry : record.buffers)
        m_RecordingPatches.push_back(DisplayListPatch{DisplayListPatch::kBuffer, entry.nameID, base + entry.offset, 0, 0});
}

bool GfxDeviceClient::IsShaderActive(GpuProgramStage stage)
{
    // The range test comes first, so a stage outside the array answers false instead of reading
    // beyond it. The answer reflects the last SetShadersThreadable call, not what the render
    // thread has reached.
    return stage >= 0 && stage < kGpuProgramStageCount && m_ShaderActive[stage];
}

void GfxDeviceClient::DestroySubProgram(ShaderSubProgram* subProgram)
{
    ZENTU_ON_REAL(DestroySubProgram(subProgram));
}

void GfxDeviceClient::DestroyGpuProgram(GpuProgram* program)
{
    // Borrowing the context first lets the render thread finish every command already sent, so no
    // queued draw still refers to the program when it is destroyed.
    ZENTU_ON_REAL(DestroyGpuProgram(program));
}

void GfxDeviceClient::RegisterConstantBuffer(int nameID, int size)
{
    ZENTU_ON_REAL(RegisterConstantBuffer(nameID, size));
}

// ==== Buffers, draws, geometry jobs and batching ===========================================================
// Buffer contents and geometry jobs need the context on the calling thread (mapped memory, uploads).

IndexBuffer* GfxDeviceClient::CreateIndexBuffer()
{
    // The buffer returned is the real device's own object. That is why later commands can carry
    // its address without the kind of record that render states need.
    return ZENTU_ON_REAL(CreateIndexBuffer());
}

// The contents are copied into the stream: the caller may reuse its memory at once.
void GfxDeviceClient::UpdateIndexBuffer(IndexBuffer* buffer, const IndexBufferData& data)
{
    InvalidateRecording();
    if (!m_Serialize)
        return m_RealDevice->UpdateIndexBuffer(buffer, data);
    if (!BeginCommand(kGfxCmdUpdateIndexBuffer))
        return;
    // Vertex and index updates share this block: here the count is in indices and the stride is 0.
    // The last field tells the reader whether a data block follows or just the size is to be
    // applied.
    Write(GfxUpdateBufferBlock{ToWord(buffer), uint64_t(data.size), data.indexCount, 0, uint32_t(data.usage),
                               data.indices != nullptr ? 1u : 0u});
    if (data.indices != nullptr)
        WriteDataBlock(data.indices, uint32_t(data.size));
    Publish();
}

// A buffer write keeps the context borrowed from Begin to End, since the caller writes mapped memory.
void GfxDeviceClient::BorrowForBufferWrite()
{
    InvalidateRecording();
    // The flag records whether this write took the context or found it already borrowed by an
    // outer caller, in which case the end must leave it alone.
    m_BufferWriteBorrowed = m_Threaded && m_OwnershipDepth == 0;
    // Writes must not nest: a second begin would see a depth of 1 and set the flag to false, and
    // then neither end would give the context back. Each begin needs its end before the next one.
    if (m_BufferWriteBorrowed)
        AcquireThreadOwnership();
}

void GfxDeviceClient::ReturnAfterBufferWrite()
{
    if (m_BufferWriteBorrowed)
        ReleaseThreadOwnership();
    m_BufferWriteBorrowed = false;
}

void* GfxDeviceClient::BeginIndexBufferWrite(IndexBuffer* buffer, size_t offset, size_t size)
{
    // The context has to be here before the real device maps the buffer, and it stays here until
    // the end call, so commands issued in between go straight to the real device.
    BorrowForBufferWrite();
    return m_RealDevice->BeginIndexBufferWrite(buffer, offset, size);
}

void GfxDeviceClient::EndIndexBufferWrite(IndexBuffer* buffer, size_t bytesWritten)
{
    // The write is completed while the context is still on this thread; returning it first would
    // leave the real device to finish without one.
    m_RealDevice->EndIndexBufferWrite(buffer, bytesWritten);
    ReturnAfterBufferWrite();
}

void GfxDeviceClient::DeleteIndexBuffer(IndexBuffer* buffer)
{
    InvalidateRecording();
    // The deletion is queued in order, so draws sent earlier still find the buffer. The caller
    // must not use the pointer in later commands.
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdDeleteIndexBuffer, DeleteIndexBuffer(buffer), Write(ToWord(buffer)); Publish(););
}

VertexBuffer* GfxDeviceClient::CreateVertexBuffer()
{
    return ZENTU_ON_REAL(CreateVertexBuffer());
}

void GfxDeviceClient::UpdateVertexBuffer(VertexBuffer* buffer, const VertexBufferData& data)
{
    InvalidateRecording();
    if (!m_Serialize)
        return m_RealDevice->UpdateVertexBuffer(buffer, data);
    if (!BeginCommand(kGfxCmdUpdateVertexBuffer))
        return;
    // The same block as for indices, here with a count in vertices and a real stride.
    Write(GfxUpdateBufferBlock{ToWord(buffer), uint64_t(data.size), data.vertexCount, data.stride,
                               uint32_t(data.usage), data.data != nullptr ? 1u : 0u});
    if (data.data != nullptr)
        WriteDataBlock(data.data, uint32_t(data.size));
    Publish();
}

void* GfxDeviceClient::BeginVertexBufferWrite(VertexBuffer* buffer, size_t offset, size_t size)
{
    BorrowForBufferWrite();
    return m_RealDevice->BeginVertexBufferWrite(buffer, offset, size);
}

void GfxDeviceClient::EndVertexBufferWrite(VertexBuffer* buffer, size_t bytesWritten)
{
    m_RealDevice->EndVertexBufferWrite(buffer, bytesWritten);
    ReturnAfterBufferWrite();
}

void GfxDeviceClient::DeleteVertexBuffer(VertexBuffer* buffer)
{
    InvalidateRecording();
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdDeleteVertexBuffer, DeleteVertexBuffer(buffer), Write(ToWord(buffer)); Publish(););
}

// Looked up here first: only a new layout reaches the real device.
VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    auto found = m_Declarations.find(layout);
    if (found != m_Declarations.end())
        return found->second;
    // A miss borrows the context and gives up an open recording. Both happen once per layout, as
    // the result is kept for the life of the client and the real device goes on owning it.
    VertexDeclaration* real = ZENTU_ON_REAL(GetVertexDeclaration(layout));
    m_Declarations.emplace(layout, real);
    return real;
}

void GfxDeviceClient::DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                  const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                  const VertexChannelBindings& bindings)
{
    if (!m_Serialize)
    {
        m_RealDevice->DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, bindings);
        return;
    }
    if (!BeginCommand(kGfxCmdDrawBuffers))
        return;
    // At most 8 streams are sent, and the block carries the reduced count: with 10 streams it says
    // 8 and exactly 8 stream blocks follow. Writing the original count would make the reader take
    // the ranges for streams.
    const int count = streamCount < 8 ? streamCount : 8;
    Write(GfxDrawBuffersBlock{ToWord(indexBuffer), count, rangeCount, ToWord(declaration), bindings});
    // Streams are rewritten into a fixed layout with 64-bit addresses, one block each, in the
    // caller's order, which is the order the declaration refers to.
    for (int i = 0; i < count; ++i)
        Write(GfxStreamBlock{ToWord(streams[i].buffer), streams[i].stride, 0});
    // The ranges follow the streams directly, and the reader finds their number in the first
    // block. They are copied, so the caller's array need not outlive the call.
    WriteBytes(ranges, uint32_t(rangeCount) * sizeof(DrawBuffersRange));
    Publish();
}

GeometryJobFence GfxDeviceClient::ScheduleGeometryJobs(GeometryJobFunc function, GeometryJobData* jobs, int count,
                                                       uint32_t flags)
{
    return ZENTU_ON_REAL(ScheduleGeometryJobs(function, jobs, count, flags));
}

GeometryJobFence GfxDeviceClient::ScheduleDynamicVBOGeometryJobs(GeometryJobFunc function, GeometryJobData* jobs,
                                                                 int count, GfxPrimitiveType topology,
                                                                 DynamicVBOChunkHandle& chunk)
{
    // The chunk handle is an output written by the real device, so the call has to be complete
    // before this returns and cannot simply be queued.
    return ZENTU_ON_REAL(ScheduleDynamicVBOGeometryJobs(function, jobs, count, topology, chunk));
}

// Ending jobs runs where the context is; each frame ends them all, so this must not borrow it.
void GfxDeviceClient::EndGeometryJob(GeometryJobFence fence)
{
    if (!RendersOnWorker())
        return m_RealDevice->EndGeometryJob(fence);
    // The fence goes to the ring even during a recording, because ending a job is a one-time
    // event. It is not published here and goes out with the next publish.
    if (BeginRingCommand(kGfxCmdEndGeometryJob))
        m_Ring.WriteValue(uint32_t(fence));
}

void GfxDeviceClient::EndAllGeometryJobs()
{
    // The call is accepted before a real device is attached; there can be no jobs to end then.
    if (m_RealDevice == nullptr)
        return;
    if (!RendersOnWorker())
        return m_RealDevice->EndAllGeometryJobs();
    if (BeginRingCommand(kGfxCmdEndAllGeometryJobs))
        m_Ring.PublishWrites();
}

void GfxDeviceClient::AddStaticBatchStats(int triangles, int vertices, int objects)
{
    // This tests m_Threaded and not m_Serialize, so a direct client counts at once even while
    // recording. The counts describe the work of this frame and are not needed in its list.
    if (!m_Threaded)
        return m_RealDevice->AddStaticBatchStats(triangles, vertices, objects);
    if (BeginCommand(kGfxCmdAddStaticBatchStats))
    {
        Write(int32_t(triangles)), Write(int32_t(vertices)), Write(int32_t(objects));
    }
}

// Batching runs on the executing side, into the real device's dynamic buffer; the meshes' vertices and
// indices are copied into the stream, so callers may change or free them at once.
void GfxDeviceClient::BeginDynamicBatching(const VertexChannelBindings& bindings, uint32_t channelMask,
                                           uint32_t stride, VertexDeclaration* declaration, size_t maxVertices,
                                           size_t maxIndices, GfxPrimitiveType topology)
{
    // The stride is remembered because the mesh calls that follow do not pass it, yet need it to
    // know how many bytes of vertices to copy. BeginDynamicBatching must therefore come before
    // them.
    m_BatchStride = stride;
    if (!m_Serialize)
        return m_RealDevice->BeginDynamicBatching(bindings, channelMask, stride, declaration, maxVertices, maxIndices,
                                                  topology);
    if (BeginCommand(kGfxCmdBeginDynamicBatching))
        Write(GfxBeginBatchBlock{bindings, channelMask, stride, ToWord(declaration), uint64_t(maxVertices),
                                 uint64_t(maxIndices), int32_t(topology), 0});
}

void GfxDeviceClient::EncodeBatchMesh(const Matrix4x4f& matrix, const uint8_t* vertices, uint32_t vertexCount,
                                      const uint16_t* indices, uint32_t indexCount, uint16_t firstVertex,
                                      uint32_t channelMask, bool fast)
{
    if (!BeginCommand(fast ? kGfxCmdDynamicBatchMeshFast : kGfxCmdDynamicBatchMesh))
        return;
    GfxBatchMeshBlock block{{}, vertexCount, indexCount, channelMask, uint32_t(fast)};
    std::memcpy(block.matrix, matrix.GetPtr(), sizeof(block.matrix));
    // The matrix is copied as 16 floats, so the block does not depend on the layout of the matrix
    // class.
    Write(block);
    // With 100 vertices of 24 bytes and 150 indices, the vertices take 2400 bytes and the indices
    // 300, which makes one block of 2700.
    const size_t vertexBytes = size_t(vertexCount) * m_BatchStride;
    // Vertices and indices are joined in temporary memory so that they can go out as a single data
    // block, whole or in pieces.
    dynamic_array<uint8_t> data(vertexBytes + size_t(indexCount) * 2, kMemTempAlloc);
    if (vertexBytes > 0)
        std::memcpy(data.data(), vertices, vertexBytes);
    uint16_t* rebased = reinterpret_cast<uint16_t*>(data.data() + vertexBytes);
    // Indices are made relative to the first vertex sent: with a first vertex of 100, index 105
    // becomes 5. Every index must refer to a vertex in the copied range.
    for (uint32_t i = 0; i < indexCount; ++i)
        rebased[i] = uint16_t(indices[i] - firstVertex);
    WriteDataBlock(data.data(), uint32_t(data.size()));
}

void GfxDeviceClient::DynamicBatchMesh(const Matrix4x4f& matrix, const void* vertices, uint32_t firstVertex,
                                       uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount)
{
    if (!m_Serialize)
        return m_RealDevice->DynamicBatchMesh(matrix, vertices, firstVertex, vertexCount, indices, indexCount);
    // Only the mesh's own vertices travel; its indices are made relative to the first of them.
    EncodeBatchMesh(matrix, static_cast<const uint8_t*>(vertices) + size_t(firstVertex) * m_BatchStride, vertexCount,
                    indices, indexCount, uint16_t(firstVertex), 0, false);
}

void GfxDeviceClient::EndDynamicBatching(uint32_t transformType)
{
    // The batch is drawn with an identity world matrix, which stays set.
    m_World.SetIdentity();
    // The mirror follows the change of the world matrix, so the next GetWorldViewMatrix returns
    // the view alone until a new world matrix is set.
    m_TransformDirty |= 1;
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdEndDynamicBatching, EndDynamicBatching(transformType), Write(transformType);
                            Publish(););
}

void GfxDeviceClient::DynamicBatchBillboards(const BillboardInstanceData* instances, uint32_t vertexCount,
                                             uint32_t indexCount)
{
    if (!m_Serialize || instances == nullptr)
        return m_RealDevice->DynamicBatchBillboards(instances, vertexCount, indexCount);
    if (!BeginCommand(kGfxCmdDynamicBatchBillboards))
        return;
    // The slot table always holds kBillboardSlotCount records.
    const size_t slotBytes = instances->slots != nullptr ? kBillboardSlotCount * sizeof(BillboardData) : 0;
    const size_t floatBytes = instances->floatCount * sizeof(float);
    // The slot count and the presence of the table are sent separately: the table is copied whole
    // whatever the count, and the last field says whether the data begins with it.
    Write(GfxBatchBillboardsBlock{uint32_t(instances->slotCount), uint32_t(instances->floatCount), vertexCount,
                                  indexCount, uint32_t(slotBytes > 0)});
    // The slot table comes first and the floats follow it, so the reader finds the floats at
    // offset 0 when there is no table.
    dynamic_array<uint8_t> data(slotBytes + floatBytes, kMemTempAlloc);
    if (slotBytes > 0)
        std::memcpy(data.data(), instances->slots, slotBytes);
    if (floatBytes > 0)
        std::memcpy(data.data() + slotBytes, instances->instances, floatBytes);
    WriteDataBlock(data.data(), uint32_t(data.size()));
}

void GfxDeviceClient::DynamicBatchMeshFast(const Matrix4x4f& matrix, const void* vertices, uint32_t vertexCount,
                                           const uint16_t* indices, uint32_t indexCount, uint32_t channelMask)
{
    if (!m_Serialize)
        return m_RealDevice->DynamicBatchMeshFast(matrix, vertices, vertexCount, indices, indexCount, channelMask);
    // The fast form gets a pointer to its own first vertex, so the base is 0 and the indices keep
    // their values. Its channel mask travels with the mesh, where the other form sends 0.
    EncodeBatchMesh(matrix, static_cast<const uint8_t*>(vertices), vertexCount, indices, indexCount, 0, channelMask,
                    true);
}

void GfxDeviceClient::AddDynamicBatchStats(int triangles, int vertices, int objects)
{
    if (!m_Threaded)
        return m_RealDevice->AddDynamicBatchStats(triangles, vertices, objects);
    if (BeginCommand(kGfxCmdAddDynamicBatchStats))
    {
        Write(int32_t(triangles)), Write(int32_t(vertices)), Write(int32_t(objects));
    }
}

void GfxDeviceClient::CountSetPassCall()
{
    if (!m_Threaded)
        return m_RealDevice->CountSetPassCall();
    // The result can be ignored because no payload follows; on a stopped worker the count is
    // simply dropped.
    BeginCommand(kGfxCmdCountSetPassCall);
}

// Shared data is released after the commands sent before it, which may still read it; never from a
// recording, which would release it again at every call.
void GfxDeviceClient::ReleaseSharedVertexData(ThreadSharedObject* data)
{
    if (!RendersOnWorker())
        return m_RealDevice->ReleaseSharedVertexData(data);
    if (BeginRingCommand(kGfxCmdReleaseSharedVertexData))
        m_Ring.WriteValue(ToWord(data));
}

void GfxDeviceClient::ReleaseSharedTextureData(ThreadSharedObject* data)
{
    if (!RendersOnWorker())
        return m_RealDevice->ReleaseSharedTextureData(data);
    if (BeginRingCommand(kGfxCmdReleaseSharedTextureData))
        m_Ring.WriteValue(ToWord(data));
}

void GfxDeviceClient::ReleaseAsyncCommandArg(ThreadSharedObject* argument)
{
    if (!RendersOnWorker())
        return m_RealDevice->ReleaseAsyncCommandArg(argument);
    if (BeginRingCommand(kGfxCmdReleaseAsyncCommandArg))
        m_Ring.WriteValue(ToWord(argument));
}

GPUSkinPoseBuffer* GfxDeviceClient::CreateGPUSkinPoseBuffer()
{
    return ZENTU_ON_REAL(CreateGPUSkinPoseBuffer());
}

void GfxDeviceClient::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer)
{
    ZENTU_ON_REAL(DeleteGPUSkinPoseBuffer(buffer));
}

// The bones are copied into the stream: skinning runs every frame and must not borrow the context.
void GfxDeviceClient::UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* bones, int boneCount)
{
    if (!m_Serialize || bones == nullptr || boneCount < 0)
        return m_RealDevice->UpdateSkinPoseBuffer(buffer, bones, boneCount);
    if (!BeginCommand(kGfxCmdUpdateSkinPoseBuffer))
        return;
    // The pose buffer is the real device's object, so its address is enough. The count precedes
    // the matrices because the reader derives the size of the data block from it.
    Write(ToWord(buffer));
    Write(int32_t(boneCount));
    WriteDataBlock(bones, uint32_t(boneCount) * uint32_t(sizeof(Matrix4x4f)));
}

void GfxDeviceClient::SkinOnGPU(const VertexStreamSource& source, VertexBuffer* boneInfluences,
                                GPUSkinPoseBuffer* pose, VertexBuffer* destination, int vertexCount,
                                int bonesPerVertex, uint32_t channelMask, bool flush)
{
    if (!m_Serialize)
        return m_RealDevice->SkinOnGPU(source, boneInfluences, pose, destination, vertexCount, bonesPerVertex,
                                       channelMask, flush);
    if (!BeginCommand(kGfxCmdSkinOnGPU))
        return;
    // All buffers travel as addresses of real objects and must live until the command has run. The
    // publish lets the render thread start skinning while this thread carries on.
    Write(GfxSkinBlock{ToWord(source.buffer), source.stride, 0, ToWord(boneInfluences), ToWord(pose),
                       ToWord(destination), vertexCount, bonesPerVertex, channelMask, uint8_t(flush), {}});
    Publish();
}

// ==== Render targets and surfaces ==========================================================================

void GfxDeviceClient::SetRenderTargets(const RenderTargetSetup& setup)
{
    // The count is brought into the range of the array first: -1 becomes 0, and anything above
    // kMaxColorRenderTargets becomes that limit.
    const int count = setup.colorCount < 0                        ? 0
                      : setup.colorCount > kMaxColorRenderTargets ? int(kMaxColorRenderTargets)
                                                                  : setup.colorCount;
    // Slots beyond the count are cleared, so a setup with one target after one with four does not
    // leave three old surfaces in the getters.
    for (int i = 0; i < kMaxColorRenderTargets; ++i)
        m_ActiveColor[i] = i < count ? setup.color[i] : nullptr;
    m_ActiveDepth = setup.depth;
    m_ActiveColorCount = count;
    const RenderSurfaceBase* color = m_ActiveColor[0];
    // The back buffer is exempt from the size comparison. A mismatch is reported, but the targets
    // are still set.
    if (color != nullptr && !color->isBackBuffer && setup.depth != nullptr &&
        (setup.depth->width != color->width || setup.depth->height != color->height))
        ErrorString("Dimensions of color surface does not match dimensions of depth surface");
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdSetRenderTargets, SetRenderTargets(setup), Write(setup); Publish(););
}

RenderSurfaceBase* GfxDeviceClient::CreateRenderColorSurface(TextureID texture, int width, int height, int samples,
                                                             int depth, int dimension, int colorFormat,
                                                             uint32_t flags)
{
    return ZENTU_ON_REAL(
        CreateRenderColorSurface(texture, width, height, samples, depth, dimension, colorFormat, flags));
}

RenderSurfaceBase* GfxDeviceClient::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
                                                             int dimension, int depthFormat, uint32_t flags)
{
    return ZENTU_ON_REAL(CreateRenderDepthSurface(texture, width, height, samples, dimension, depthFormat, flags));
}

void GfxDeviceClient::DestroyRenderSurface(RenderSurfaceBase* surface)
{
    // The mirror forgets the surface before it is destroyed, so the getters cannot return a
    // pointer to freed memory.
    for (RenderSurfaceBase*& active : m_ActiveColor)
        if (active == surface)
            active = nullptr;
    if (m_ActiveDepth == surface)
        m_ActiveDepth = nullptr;
    // Taking the context waits for the commands already sent, so draws into the surface are
    // finished before it goes.
    ZENTU_ON_REAL(DestroyRenderSurface(surface));
}

void GfxDeviceClient::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    ZENTU_ON_REAL(ResolveColorSurface(source, destination));
}

void GfxDeviceClient::ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    ZENTU_ON_REAL(ResolveDepthIntoTexture(color, depth));
}

void GfxDeviceClient::DiscardContents(RenderSurfaceBase* surface)
{
    ZENTU_ON_REAL(DiscardContents(surface));
}

void GfxDeviceClient::ResetActiveSurfaceStates()
{
    ZENTU_ON_REAL(ResetActiveSurfaceStates());
}

void GfxDeviceClient::ResetSurfaceState(RenderSurfaceBase* surface)
{
    ZENTU_ON_REAL(ResetSurfaceState(surface));
}

RenderSurfaceBase* GfxDeviceClient::GetActiveRenderColorSurface(int index)
{
    return index >= 0 && index < kMaxColorRenderTargets ? m_ActiveColor[index] : nullptr;
}

int GfxDeviceClient::GetCurrentTargetWidth()
{
    // Without a first colour target the size is 0, also when a depth surface is set, so callers
    // that divide by it must check.
    return m_ActiveColor[0] != nullptr ? m_ActiveColor[0]->width : 0;
}

int GfxDeviceClient::GetCurrentTargetHeight()
{
    return m_ActiveColor[0] != nullptr ? m_ActiveColor[0]->height : 0;
}

void GfxDeviceClient::SetBackBufferColorSurface(RenderSurfaceBase* surface)
{
    ZENTU_ON_REAL(SetBackBufferColorSurface(surface));
    // The surface is read back from the real device instead of being assumed to be the one passed
    // in, so the copy matches whatever the device decided to use.
    m_BackBufferColor = m_RealDevice->GetBackBufferColorSurface();
}

void GfxDeviceClient::SetBackBufferDepthSurface(RenderSurfaceBase* surface)
{
    ZENTU_ON_REAL(SetBackBufferDepthSurface(surface));
    m_BackBufferDepth = m_RealDevice->GetBackBufferDepthSurface();
}

RenderSurfaceBase* GfxDeviceClient::AllocRenderSurface(bool isColor)
{
    return ZENTU_ON_REAL(AllocRenderSurface(isColor));
}

void GfxDeviceClient::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    ZENTU_ON_REAL(CopyRenderSurfaceDesc(destination, source));
}

void GfxDeviceClient::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    ZENTU_ON_REAL(DeallocRenderSurface(surface));
}

bool GfxDeviceClient::IsRenderTargetSizeSupported(int width, int height)
{
    // The real device is asked from this thread without borrowing the context, so its answer must
    // come from fixed limits and not from a graphics call.
    return m_RealDevice->IsRenderTargetSizeSupported(width, height);
}

void GfxDeviceClient::SetSurfaceFlags(RenderSurfaceBase* surface, uint32_t flags, uint32_t keepMask)
{
    ZENTU_ON_REAL(SetSurfaceFlags(surface, flags, keepMask));
}

// ==== Textures =================================================================================================

TextureID GfxDeviceClient::CreateTextureID()
{
    // The id is needed at once, while the texture itself is filled by a later command. The real
    // device must therefore hand out ids from this thread while the render thread is running,
    // without using the context.
    return m_RealDevice->CreateTextureID();
}

void GfxDeviceClient::FreeTextureID(TextureID texture)
{
    m_RealDevice->FreeTextureID(texture);
}

void GfxDeviceClient::RegisterNativeTexture(TextureID texture, void* nativeTexture)
{
    ZENTU_ON_REAL(RegisterNativeTexture(texture, nativeTexture));
}

void GfxDeviceClient::DeleteTexture(TextureID texture)
{
    // The deletion keeps its place behind the draws already encoded, so those can still use the
    // texture.
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdDeleteTexture, DeleteTexture(texture), Write(int32_t(texture)); Publish(););
}

// The pixels are copied into the stream, so the caller may free them at once; uploads cannot be
// replayed by a display list.
void GfxDeviceClient::UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t dataSize,
                                      int width, int height, int format, int mipCount, uint32_t uploadFlags,
                                      int usageMode, int colorSpace)
{
    InvalidateRecording();
    // The upload block has no field for missing data, so a call without pixels cannot be encoded
    // and is made on the real device with the context borrowed.
    if (!m_Serialize || data == nullptr)
    {
        ZENTU_ON_REAL(UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount,
                                      uploadFlags, usageMode, colorSpace));
        return;
    }
    if (!BeginCommand(kGfxCmdUploadTexture2D))
        return;
    Write(GfxUploadTexture2DBlock{uint32_t(texture), uint32_t(dimension), uint32_t(dataSize), uint32_t(width),
                                  uint32_t(height), uint32_t(format), uint32_t(mipCount), uploadFlags,
                                  uint32_t(usageMode), uint32_t(colorSpace)});
    // The reader finds the length in the block just written and decides from it, by the same rule
    // as WriteDataBlock, whether the pixels come whole or in pieces.
    WriteDataBlock(data, uint32_t(dataSize));
}

void GfxDeviceClient::UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel,
                                             int x, int y, int width, int height, int format, int colorSpace)
{
    InvalidateRecording();
    if (!m_Serialize || data == nullptr)
    {
        ZENTU_ON_REAL(
            UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height, format, colorSpace));
        return;
    }
    if (!BeginCommand(kGfxCmdUploadTextureSubData2D))
        return;
    Write(GfxUploadSubData2DBlock{uint32_t(texture), uint32_t(dataSize), uint32_t(mipLevel), uint32_t(x), uint32_t(y),
                                  uint32_t(width), uint32_t(height), uint32_t(format), uint32_t(colorSpace)});
    WriteDataBlock(data, uint32_t(dataSize));
}

void GfxDeviceClient::UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize,
                                        int size, int format, int mipCount, uint32_t uploadFlags, int colorSpace)
{
    InvalidateRecording();
    if (!m_Serialize || data == nullptr)
    {
        ZENTU_ON_REAL(UploadTextureCube(texture, data, dataSize, faceDataSize, size, format, mipCount, uploadFlags,
                                        colorSpace));
        return;
    }
    if (!BeginCommand(kGfxCmdUploadTextureCube))
        return;
    // The total size and the size of one face are both sent: the first is the length of the data
    // block, the second lets the device find each face within it.
    Write(GfxUploadTextureCubeBlock{uint32_t(texture), uint32_t(dataSize), uint32_t(faceDataSize), uint32_t(size),
                                    uint32_t(format), uint32_t(mipCount), uploadFlags, uint32_t(colorSpace)});
    WriteDataBlock(data, uint32_t(dataSize));
}

void GfxDeviceClient::UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height,
                                      int depth, int format, int mipCount, uint32_t uploadFlags)
{
    InvalidateRecording();
    if (!m_Serialize || data == nullptr)
    {
        ZENTU_ON_REAL(UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount, uploadFlags));
        return;
    }
    if (!BeginCommand(kGfxCmdUploadTexture3D))
        return;
    Write(GfxUploadTexture3DBlock{uint32_t(texture), uint32_t(dataSize), uint32_t(width), uint32_t(height),
                                  uint32_t(depth), uint32_t(format), uint32_t(mipCount), uploadFlags});
    WriteDataBlock(data, uint32_t(dataSize));
}

void GfxDeviceClient::DestroyTexture(TextureID texture)
{
    // Nothing is published here, so the command waits in the stream for the next one that
    // publishes or for FlushCommands.
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdDestroyTexture, DestroyTexture(texture), Write(int32_t(texture)););
}

void GfxDeviceClient::ReservedTextureQuery(TextureID texture, int a, int b, int c, int d, int e, int32_t* outFirst,
                                           int32_t* outSecond)
{
    *outFirst = 1;
    *outSecond = 1;
    // Both outputs were set to 1 beforehand, so the caller reads a defined value even where the
    // real device writes none.
    ZENTU_ON_REAL(ReservedTextureQuery(texture, a, b, c, d, e, outFirst, outSecond));
}

void GfxDeviceClient::ReservedTextureUpload(TextureID texture, int x, int y, int level, const void* data, size_t size,
                                            int stride)
{
    ZENTU_ON_REAL(ReservedTextureUpload(texture, x, y, level, data, size, stride));
}

// ==== Frames, presentation and device loss =======================================================================

bool GfxDeviceClient::ShouldPresentAtFrameEnd()
{
    // A threaded client answers true without asking the real device; only in direct mode does the
    // device's own answer count.
    return m_Threaded || m_RealDevice->ShouldPresentAtFrameEnd();
}

// Keeps the main thread at most one presented frame ahead of the render thread.
void GfxDeviceClient::BeginFrame()
{
    m_InsideFrame = true;
    // The wait matches the signal requested by the first present since the last frame began. If no
    // present is pending, no signal will come and waiting would block for good.
    if (m_Serialize && m_PresentPending)
    {
        m_Worker->WaitOnSemaphore(GfxDeviceWorker::kWaitPresent);
        m_PresentPending = false;
    }
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdBeginFrame, BeginFrame(), );
    // The key is read anew each frame, so the client's copy picks up a change made since the
    // previous frame.
    m_VariantKey = m_RealDevice->GetVariantKey();
}

void GfxDeviceClient::EndFrame()
{
    // An end without a begin is ignored, which lets HandleInvalidState end the frame early without
    // a second end command following later.
    if (!m_InsideFrame)
        return;
    m_InsideFrame = false;
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdEndFrame, EndFrame(), );
}

void GfxDeviceClient::PresentFrame()
{
    PresentToTarget(nullptr);
}

// The shell's present callback reads the display on this thread, so it runs once the render thread
// has presented, with the context borrowed; without a callback nothing waits here.
void GfxDeviceClient::PresentToTarget(RenderSurfaceBase* target)
{
    if (!m_Serialize || target != nullptr)
    {
        ZENTU_ON_REAL(PresentToTarget(target));
        // The qualified call runs the base version. An unqualified one would reach this class's
        // PresentFrame, which calls PresentToTarget again.
        GfxDevice::PresentFrame();
        return;
    }
    // BeginFrame waits once however many presents came before it, so only the first of them may
    // signal. Of two presents in a row the first sends 1 and the second 0; a second signal would
    // stay behind and let a later frame start too early.
    const bool wasPending = m_PresentPending;
    m_PresentPending = true;
    ++m_PresentCounter;
    if (BeginCommand(kGfxCmdPresent))
    {
        Write(GfxPresentBlock{uint8_t(wasPending ? 0 : 1), 0, {}, m_PresentCounter});
        Publish();
    }
    if (GetPresentCallback() != nullptr && !IsRecording())
        OnRealDevice([this](GfxThreadableDevice&) { GfxDevice::PresentFrame(); });
    else
        GfxDevice::PresentFrame();
}

void GfxDeviceClient::EndDynamicVBOFrame()
{
    if (!m_Threaded)
        return m_RealDevice->EndDynamicVBOFrame();
    if (BeginCommand(kGfxCmdEndDynamicVBOFrame))
        Publish();
}

bool GfxDeviceClient::IsValidState()
{
    // Before a device is attached the state counts as valid, so HandleInvalidState does nothing
    // then.
    return m_RealDevice == nullptr || m_RealDevice->IsValidState();
}

bool GfxDeviceClient::HandleInvalidState()
{
    if (IsValidState())
        return true;
    const bool wasInFrame = m_InsideFrame;
    // The frame is closed before the device is restored and opened again only on success. After a
    // failure the client is outside any frame, and the caller's own EndFrame has no effect.
    if (wasInFrame)
        EndFrame();
    const bool restored = ZENTU_ON_REAL(HandleInvalidState());
    if (wasInFrame && restored)
        BeginFrame();
    return restored;
}

void GfxDeviceClient::ReservedRealDeviceHook()
{
    m_RealDevice->ReservedRealDeviceHook();
}

void GfxDeviceClient::FinishRendering()
{
    // A direct client that is recording has m_Serialize set but no ring to wait on, hence the
    // second test; the real device is then called here and the recording given up.
    if (!m_Serialize || (!m_Threaded))
    {
        InvalidateRecording();
        return m_RealDevice->FinishRendering();
    }
    FinishWaitingCommand(BeginWaitingCommand(kGfxCmdFinishRendering));
}

uint32_t GfxDeviceClient::InsertCPUFence()
{
    if (!m_Threaded)
        return 0;
    InvalidateRecording();
    m_Ring.WriteValue(uint32_t(kGfxCmdInsertCPUFence));
    m_Ring.PublishWrites();
    // The command carries no number, so client and worker must count fences alike: the third fence
    // sent is number 3 on both sides. A direct client returns 0 and has nothing to wait for.
    return ++m_FenceCounter;
}

void GfxDeviceClient::WaitOnCPUFence(uint32_t fence)
{
    if (!m_Threaded)
        return;
    // The signed difference keeps the comparison right when the counter wraps. With a counter of
    // 5, fence 6 gives 1 and is refused as not yet issued; with a counter of 2 after a wrap, fence
    // 0xFFFFFFFF gives -3 and is waited for.
    if (int32_t(fence - m_FenceCounter) > 0)
    {
        ErrorString("CPU fence is invalid or very old!");
        return;
    }
    m_Worker->WaitOnCPUFence(fence);
}

// The render thread finishes what was sent and gives the context up; until the matching release the
// client calls the real device directly on this thread.
void GfxDeviceClient::AcquireThreadOwnership()
{
    if (!m_Threaded || m_RealDevice == nullptr)
        return;
    // Only the outermost call moves the context; inner ones just raise the depth, so every acquire
    // needs exactly one release.
    if (m_OwnershipDepth++ > 0)
        return;
    // The order matters: a context can be current on one thread at a time, so the render thread
    // must have given it up and replied before the real device takes it here.
    m_Ring.WriteValue(uint32_t(kGfxCmdGiveContextUp));
    m_Ring.PublishWrites();
    m_Worker->WaitForReply();
    m_RealDevice->AcquireThreadOwnership();
    SetGraphicsThreadToCurrent();
    // From now on encoding operations call the real device directly. Commands left in the ring
    // would not run until the context is returned, out of order with these calls.
    m_Serialize = false;
}

void GfxDeviceClient::ReleaseThreadOwnership()
{
    // A release without a matching acquire is ignored, so the depth cannot drop below 0.
    if (!m_Threaded || m_RealDevice == nullptr || m_OwnershipDepth == 0)
        return;
    if (--m_OwnershipDepth > 0)
        return;
    // This thread lets go of the context before the render thread is told to take it. The wait
    // that follows makes sure it has done so before the caller goes on.
    m_RealDevice->ReleaseThreadOwnership();
    m_Serialize = true;
    m_Ring.WriteValue(uint32_t(kGfxCmdTakeContextBack));
    m_Ring.PublishWrites();
    m_Worker->WaitForReply();
}

// ==== Immediate mode ===============================================================================================

void GfxDeviceClient::ImmediateShape(float x, float y, float z, float scale, int shape)
{
    GfxDevice::ImmediateShape(x, y, z, scale, shape);
}

void GfxDeviceClient::ImmediateVertex(float x, float y, float z)
{
    // The commas between the writes become comma operators once the macro is expanded, and those
    // evaluate from left to right, so x, y and z reach the stream in that order.
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdImmediateVertex, ImmediateVertex(x, y, z), Write(x), Write(y), Write(z); Publish(););
}

void GfxDeviceClient::ImmediateNormal(float x, float y, float z)
{
    // Normals, colours and texture coordinates are not published on their own; they go out with
    // the vertex that follows, which does publish.
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdImmediateNormal, ImmediateNormal(x, y, z), Write(x), Write(y), Write(z););
}

void GfxDeviceClient::ImmediateColor(float r, float g, float b, float a)
{
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdImmediateColor, ImmediateColor(r, g, b, a), Write(r), Write(g), Write(b),
                            Write(a););
}

void GfxDeviceClient::ImmediateTexCoordAll(float x, float y, float z)
{
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdImmediateTexCoordAll, ImmediateTexCoordAll(x, y, z), Write(x), Write(y),
                            Write(z););
}

void GfxDeviceClient::ImmediateTexCoord(int unit, float x, float y, float z)
{
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdImmediateTexCoord, ImmediateTexCoord(unit, x, y, z), Write(int32_t(unit)),
                            Write(x), Write(y), Write(z););
}

void GfxDeviceClient::ImmediateBegin(GfxPrimitiveType type, const VertexChannelBindings* bindings)
{
    // The flag in the block tells the reader whether channel bindings follow. They are copied, so
    // the caller's object may go out of scope before ImmediateEnd.
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdImmediateBegin, ImmediateBegin(type, bindings),
                            Write(GfxImmediateBeginBlock{int32_t(type), bindings != nullptr ? 1u : 0u});
                            if (bindings != nullptr) Write(*bindings);
                            Publish(););
}

void GfxDeviceClient::ImmediateEnd()
{
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdImmediateEnd, ImmediateEnd(), Publish(););
}

// ==== Read-back, statistics and debugging ===========================================================================

bool GfxDeviceClient::ReadPixelsRGBA32(int x, int y, int width, int height, uint8_t* destination)
{
    if (!m_Serialize || !m_Threaded)
    {
        InvalidateRecording();
        return m_RealDevice->ReadPixelsRGBA32(x, y, width, height, destination);
    }
    uint32_t result = 0;
    CommandStream& stream = BeginWaitingCommand(kGfxCmdReadPixels);
    // The render thread writes the pixels straight into the caller's memory and the outcome into
    // the local variable. Both addresses stay valid because this thread waits for the reply.
    stream.WriteValue(GfxReadPixelsBlock{x, y, width, height, ToWord(destination), ToWord(&result)});
    FinishWaitingCommand(stream);
    return result != 0;
}

bool GfxDeviceClient::ReadbackImage(ImageView& image, int left, int bottom, int width, int height, int destX,
                                    int destY)
{
    return ZENTU_ON_REAL(ReadbackImage(image, left, bottom, width, height, destX, destY));
}

void GfxDeviceClient::GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y,
                                            int width, int height)
{
    ZENTU_ON_REAL(GrabIntoRenderTexture(color, depth, x, y, width, height));
}

void GfxDeviceClient::ResetStateCache(int mode)
{
    if (!m_Serialize || !m_Threaded)
    {
        InvalidateRecording();
        return m_RealDevice->ResetStateCache(mode);
    }
    CommandStream& stream = BeginWaitingCommand(kGfxCmdResetStateCache);
    // The mode is widened to 64 bits, so the worker has to read a 64-bit value here and not an
    // int.
    stream.WriteValue(uint64_t(mode));
    FinishWaitingCommand(stream);
}

void GfxDeviceClient::ResetFrameStats()
{
    // The base call handles this thread's own statistics and the command those of the device that
    // draws; each needs its reset.
    GfxDevice::ResetFrameStats();
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdResetFrameStats, ResetFrameStats(), );
}

void GfxDeviceClient::BeginFrameStats()
{
    GfxDevice::BeginFrameStats();
    // The stream's wait time is a running total, so its value at the start of the frame is kept to
    // get the frame's share at the end.
    m_WriterWaitAtFrameStart = m_CurrentStream->GetWriterWaitTime();
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdBeginFrameStats, BeginFrameStats(), );
}

// The main thread's frame time leaves out the time it spent waiting for room in the stream: that is
// the render thread's time, which its own statistics count.
void GfxDeviceClient::EndFrameStats()
{
    GfxDevice::EndFrameStats();
    // If the total stood at 5 when the frame began and stands at 8 now, 3 is taken off this
    // thread's frame time.
    if (m_Serialize)
        m_Stats.SubtractFrameTime(m_CurrentStream->GetWriterWaitTime() - m_WriterWaitAtFrameStart);
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdEndFrameStats, EndFrameStats(), );
}

void GfxDeviceClient::SaveStats()
{
    GfxDevice::SaveStats();
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdSaveStats, SaveStats(), );
}

void GfxDeviceClient::RestoreStats()
{
    GfxDevice::RestoreStats();
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdRestoreStats, RestoreStats(), );
}

// The counters live on the device that draws: direct, its current ones; threaded, the copy the
// render thread published at the previous synchronisation.
void GfxDeviceClient::SynchronizeStats()
{
    if (!m_Threaded)
    {
        m_Stats.CopyCountersFrom(m_RealDevice->GetFrameStats());
        return;
    }
    GfxDeviceStats published;
    m_Worker->GetLastFrameStats(published);
    m_Stats.CopyCountersFrom(published);
    // The request for a new copy is sent after the old one has been read, and nothing waits for
    // it. The counters seen here are therefore those of an earlier synchronisation.
    BeginCommand(kGfxCmdSynchronizeStats);
}

void GfxDeviceClient::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_GlobalDepthBias = bias;
    m_GlobalSlopeDepthBias = slopeBias;
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdSetGlobalDepthBias, SetGlobalDepthBias(bias, slopeBias), Write(bias);
                            Write(slopeBias););
}

void GfxDeviceClient::SetTextureDebugLabel(TextureID texture, const char* label)
{
    const uint32_t length = label != nullptr ? uint32_t(std::strlen(label)) : 0;
    // A texture is named by its id, so the fields are written singly and not as the address block
    // used for the other labels. The length again includes the NUL.
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdSetTextureDebugLabel, SetTextureDebugLabel(texture, label),
                            Write(int32_t(texture)); Write(length + 1); WriteLabel(label, length););
}

void GfxDeviceClient::SetRenderSurfaceDebugLabel(RenderSurfaceBase* surface, const char* label)
{
    if (!m_Serialize)
        return m_RealDevice->SetRenderSurfaceDebugLabel(surface, label);
    EncodeObjectLabel(kGfxCmdSetRenderSurfaceDebugLabel, surface, label);
}

void GfxDeviceClient::SetIndexBufferDebugLabel(IndexBuffer* buffer, const char* label)
{
    if (!m_Serialize)
        return m_RealDevice->SetIndexBufferDebugLabel(buffer, label);
    EncodeObjectLabel(kGfxCmdSetIndexBufferDebugLabel, buffer, label);
}

void GfxDeviceClient::SetVertexBufferDebugLabel(VertexBuffer* buffer, const char* label)
{
    if (!m_Serialize)
        return m_RealDevice->SetVertexBufferDebugLabel(buffer, label);
    EncodeObjectLabel(kGfxCmdSetVertexBufferDebugLabel, buffer, label);
}

void GfxDeviceClient::SetGpuProgramDebugLabel(GpuProgram* program, const char* label)
{
    if (!m_Serialize)
        return m_RealDevice->SetGpuProgramDebugLabel(program, label);
    EncodeObjectLabel(kGfxCmdSetGpuProgramDebugLabel, program, label);
}

void GfxDeviceClient::FlushCommands()
{
    // This makes commands visible that were encoded without a publish, such as plain state
    // changes. It does not wait for them to run; FinishRendering does.
    m_CurrentStream->PublishWrites();
}

int GfxDeviceClient::GetDefaultRenderTextureFormat()
{
    return m_RealDevice->GetDefaultRenderTextureFormat();
}

int GfxDeviceClient::GetDefaultHDRRenderTextureFormat()
{
    return m_RealDevice->GetDefaultHDRRenderTextureFormat();
}

void* GfxDeviceClient::GetNativeDevice()
{
    return ZENTU_ON_REAL(GetNativeDevice());
}

void* GfxDeviceClient::GetNativeTexturePointer(TextureID texture)
{
    return ZENTU_ON_REAL(GetNativeTexturePointer(texture));
}

void GfxDeviceClient::IssuePluginEventToAll(int eventID)
{
    ZENTU_ON_REAL(IssuePluginEventToAll(eventID));
}

void GfxDeviceClient::IssuePluginEvent(GfxPluginEventCallback callback, int eventID)
{
    // The callback runs on this thread with the context borrowed, after the render thread has
    // executed everything sent before, so a plugin sees the device state the caller expects.
    ZENTU_ON_REAL(IssuePluginEvent(callback, eventID));
}

// ==== Compute and procedural drawing ====================================================================================

ComputeBufferID GfxDeviceClient::CreateComputeBufferID()
{
    // As with texture ids, the id is handed out at once and the buffer is created by a later
    // command.
    return m_RealDevice->CreateComputeBufferID();
}

void GfxDeviceClient::FreeComputeBufferID(ComputeBufferID id)
{
    m_RealDevice->FreeComputeBufferID(id);
}

// Buffer contents are copied through the stream; a recording cannot replay them.
void GfxDeviceClient::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size)
{
    InvalidateRecording();
    if (!m_Serialize || data == nullptr)
        return m_RealDevice->SetComputeBufferData(id, data, size);
    if (!BeginCommand(kGfxCmdSetComputeBufferData))
        return;
    Write(int32_t(id));
    // The size is sent as a 64-bit value between the id and the data; the reader needs it to fetch
    // the block.
    Write(uint64_t(size));
    WriteDataBlock(data, uint32_t(size));
}

void GfxDeviceClient::GetComputeBufferData(ComputeBufferID id, void* destination, size_t size)
{
    if (!m_Serialize || !m_Threaded)
    {
        InvalidateRecording();
        return m_RealDevice->GetComputeBufferData(id, destination, size);
    }
    CommandStream& stream = BeginWaitingCommand(kGfxCmdGetComputeBufferData);
    stream.WriteValue(int32_t(id));
    stream.WriteValue(uint64_t(size));
    // The render thread copies the contents straight to the caller's memory, so the call has to
    // wait. It stalls until every earlier command has run, which makes it costly within a frame.
    stream.WriteValue(ToWord(destination));
    FinishWaitingCommand(stream);
}

void GfxDeviceClient::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset)
{
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdCopyComputeBufferCount, CopyComputeBufferCount(source, destination, offset),
                            Write(int32_t(source)); Write(int32_t(destination)); Write(offset););
}

void GfxDeviceClient::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdSetRandomWriteTargetTexture, SetRandomWriteTargetTexture(index, texture),
                            Write(int32_t(index)); Write(int32_t(texture)););
}

void GfxDeviceClient::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdSetRandomWriteTargetBuffer, SetRandomWriteTargetBuffer(index, buffer),
                            Write(int32_t(index)); Write(int32_t(buffer)););
}

void GfxDeviceClient::ClearRandomWriteTargets()
{
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdClearRandomWriteTargets, ClearRandomWriteTargets(), );
}

ComputeProgramHandle GfxDeviceClient::CreateComputeProgram(const uint8_t* code, size_t size)
{
    return ZENTU_ON_REAL(CreateComputeProgram(code, size));
}

void GfxDeviceClient::DestroyComputeProgram(ComputeProgramHandle& program)
{
    // A null handle means that there is nothing to destroy, so repeated calls on the same variable
    // have no effect.
    if (program == nullptr)
        return;
    if (!m_Serialize)
        return m_RealDevice->DestroyComputeProgram(program);
    if (BeginCommand(kGfxCmdDestroyComputeProgram))
        Write(ToWord(program));
    // The worker receives the handle by value and cannot reach the caller's variable, so it is
    // cleared here, also when the command was dropped.
    program = nullptr;
}

void GfxDeviceClient::ResolveComputeProgramResources(ComputeProgramHandle program, ComputeKernelResources& kernel,
                                                     ComputeProgramResources& shared, bool update)
{
    ZENTU_ON_REAL(ResolveComputeProgramResources(program, kernel, shared, update));
}

void GfxDeviceClient::CreateComputeConstantBuffers(int count, const uint32_t* sizes,
                                                   ComputeConstantBufferHandle* outBuffers)
{
    ZENTU_ON_REAL(CreateComputeConstantBuffers(count, sizes, outBuffers));
}

void GfxDeviceClient::DestroyComputeConstantBuffers(int count, ComputeConstantBufferHandle* buffers)
{
    ZENTU_ON_REAL(DestroyComputeConstantBuffers(count, buffers));
}

void GfxDeviceClient::CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags)
{
    // Count and stride are widened to 64 bits while id and flags take 32, and the reader must use
    // the same widths.
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdCreateComputeBuffer, CreateComputeBuffer(id, count, stride, flags),
                            Write(int32_t(id)); Write(uint64_t(count)); Write(uint64_t(stride));
                            Write(int32_t(flags)););
}

void GfxDeviceClient::DestroyComputeBuffer(ComputeBufferID id)
{
    // An id of 0 stands for no buffer and is not worth a command.
    if (id == 0)
        return;
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdDestroyComputeBuffer, DestroyComputeBuffer(id), Write(int32_t(id)););
}

void GfxDeviceClient::SetComputeUniform(ComputeProgramHandle program, const ComputeUniformDescription& uniform,
                                        size_t size, const void* data)
{
    ZENTU_ON_REAL(SetComputeUniform(program, uniform, size, data));
}

void GfxDeviceClient::UpdateComputeConstantBuffers(int count, ComputeConstantBufferHandle* buffers, uint32_t dirtyMask,
                                                   const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                                   const int* bindPoints)
{
    ZENTU_ON_REAL(UpdateComputeConstantBuffers(count, buffers, dirtyMask, data, sizes, offsets, bindPoints));
}

void GfxDeviceClient::UpdateComputeResources(const ComputeResourceBindings& bindings)
{
    if (!m_Serialize)
        return m_RealDevice->UpdateComputeResources(bindings);
    if (!BeginCommand(kGfxCmdUpdateComputeResources))
        return;
    // Each of the three arrays is preceded by its own count. An empty one leaves just the 0 in the
    // stream, so the reader can walk through them in order without a total size.
    Write(int32_t(bindings.textureCount));
    WriteBytes(bindings.textures, uint32_t(bindings.textureCount) * sizeof(ComputeTextureBinding));
    Write(int32_t(bindings.bufferCount));
    WriteBytes(bindings.buffers, uint32_t(bindings.bufferCount) * sizeof(ComputeBufferBinding));
    Write(int32_t(bindings.randomWriteCount));
    WriteBytes(bindings.randomWrites, uint32_t(bindings.randomWriteCount) * sizeof(ComputeRandomWriteBinding));
}

void GfxDeviceClient::ReservedComputeHook(ComputeProgramHandle& program)
{
    ZENTU_ON_REAL(ReservedComputeHook(program));
}

void GfxDeviceClient::DispatchComputeProgram(ComputeProgramHandle program, int threadGroupsX, int threadGroupsY,
                                             int threadGroupsZ)
{
    // Without a program there is nothing to run, and no command is spent on it.
    if (program == nullptr)
        return;
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdDispatchComputeProgram,
                            DispatchComputeProgram(program, threadGroupsX, threadGroupsY, threadGroupsZ),
                            Write(ToWord(program)); Write(int32_t(threadGroupsX)); Write(int32_t(threadGroupsY));
                            Write(int32_t(threadGroupsZ)););
}

void GfxDeviceClient::DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdDrawProcedural, DrawProcedural(topology, vertexCount, instanceCount),
                            Write(int32_t(topology)); Write(int32_t(vertexCount)); Write(int32_t(instanceCount));
                            Publish(););
}

void GfxDeviceClient::DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID argumentBuffer,
                                             uint32_t argumentOffset)
{
    // The vertex and instance counts are read from the argument buffer when the draw is executed,
    // so commands that fill it must be encoded before this one.
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdDrawProceduralIndirect,
                            DrawProceduralIndirect(topology, argumentBuffer, argumentOffset),
                            Write(int32_t(topology)); Write(int32_t(argumentBuffer)); Write(argumentOffset);
                            Publish(););
}

// ==== Stereo, VR and the rest ===============================================================================================

void GfxDeviceClient::SetStereoTarget(int eye)
{
    ZENTU_ON_REAL(SetStereoTarget(eye));
}

void GfxDeviceClient::SendVRDeviceEventA(int value)
{
    ZENTU_ON_REAL(SendVRDeviceEventA(value));
}

void GfxDeviceClient::SendVRDeviceEventB(int value)
{
    ZENTU_ON_REAL(SendVRDeviceEventB(value));
}

void GfxDeviceClient::SendVRDeviceEventC(int value)
{
    ZENTU_ON_REAL(SendVRDeviceEventC(value));
}

bool GfxDeviceClient::ReservedQueryTrue()
{
    return m_RealDevice->ReservedQueryTrue();
}

int GfxDeviceClient::ReservedCommand(int value)
{
    ZENTU_ENCODE_OR_FORWARD(kGfxCmdReservedCommand, ReservedCommand(value), Write(int32_t(value)); Publish(););
    // The result is fixed, since the worker may not have reached the command yet and there is
    // nothing to report from it.
    return 1;
}

DynamicVBO* GfxDeviceClient::CreateDynamicVBO()
{
    // The dynamic buffer works through this client, not through the real device, so its geometry
    // enters the same stream as the draws around it. The destructor destroys it before the worker
    // for that reason.
    return ZentuNew<ThreadedDynamicVBO>(kMemGfxDevice, *this);
}

// ==== Display lists ================================================================================================

bool GfxDeviceClient::BeginRecording()
{
    // Recordings do not nest: a second begin fails and leaves the open recording untouched.
    if (m_RecordingDepth > 0)
        return false;
    m_RecordingDepth = 1;
    m_RecordingInvalid = false;
    m_RecordingPatches.clear();
    // The stream is emptied but keeps its memory, so repeated recordings need not grow it again.
    m_Recording.ResetCursors();
    m_CurrentStream = &m_Recording;
    // Setting this makes even a direct client encode its calls; otherwise they would run at once
    // and the list would stay empty.
    m_Serialize = true;
    return true;
}

bool GfxDeviceClient::EndRecording(GfxDisplayList** outList)
{
    *outList = nullptr;
    if (m_RecordingDepth == 0)
        return false;
    // The end marker must be the last command, as it tells the playback where to stop.
    m_Recording.WriteValue(uint32_t(kGfxCmdEndDisplayList));
    // The list must take over everything it needs in its constructor, since the recording stream
    // is reset right afterwards and reused by the next recording.
    ThreadedDisplayList* list = new ThreadedDisplayList(*this, m_Recording.GetBuffer(), m_Recording.GetDataSize(),
                                                        m_RecordedCalls, m_RecordingPatches);
    // The flag is saved before the state is reset, because the decision about the list is made
    // after the client is back in its normal mode.
    const bool invalid = m_RecordingInvalid;
    m_Recording.ResetCursors();
    m_RecordingDepth = 0;
    m_RecordingInvalid = false;
    // The usual rule applies again: commands are encoded only on a threaded client that does not
    // hold the context, so a direct client returns to calling its device.
    m_Serialize = m_Threaded && m_OwnershipDepth == 0;
    m_CurrentStream = &m_Ring;
    if (invalid)
    {
        // What it holds already ran outside the list or cannot be played again.
        ThreadSharedObject::ReleaseWithDelete(list);
        return false;
    }
    // The commands have only been recorded so far, so the list is played once to give them their
    // effect now. This must come after the switch back to the ring, or the call would be written
    // into the recording itself.
    list->Call();
    *outList = list;
    return true;
}

void GfxDeviceClient::EncodeDisplayListCall(ThreadedDisplayList* list, const uint8_t* values)
{
    if (!BeginCommand(kGfxCmdCallDisplayList))
        return;
    // The command holds a reference of its own, so the caller may release the list before the
    // render thread has played it.
    list->AddRef();
    // When one list is called from within another, the outer one must know which lists it refers
    // to. The collected pointers are handed to it in EndRecording.
    if (IsRecording())
        m_RecordedCalls.push_back(list);
    Write(ToWord(list));
    if (list->GetPatchValueSize() == 0)
        return;
    // The values fetched for this call travel by value behind the list's address, so several
    // queued calls of one list can each have their own. A list without patches sends the address
    // alone.
    std::memcpy(m_CurrentStream->ReserveWrite(list->GetPatchValueSize()), values, list->GetPatchValueSize());
}

// ==== Start-up =======================================================================================================

GfxDevice* CreateGfxDeviceClient(GfxRenderer renderer, uint32_t creationFlags)
{
    const bool threaded = (creationFlags & kGfxCreateThreaded) != 0;
    GfxDeviceClient* client = ZentuNew<GfxDeviceClient>(kMemGfxDevice, threaded);
    // When the device cannot be created the half-built client is deleted at once, and null tells
    // the caller that there is no device. The destructor copes with this case because m_RealDevice
    // is still null.
    if (!client->CreateRealDevice(renderer))
    {
        ZentuDelete(client, kMemGfxDevice);
        return nullptr;
    }
    return client;
}

void RegisterThreadedGfxDeviceClient()
{
    // Only a function pointer is handed over, so the general set-up code can create this client
    // without depending on the threaded classes.
    RegisterGfxDeviceClientCreator(&CreateGfxDeviceClient);
}
