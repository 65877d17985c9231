/*
 * Replays a recorded byte stream of rendering commands on the graphics device.
 * ExecuteCommandBuffer saves the device state, lets RunCommands read one id after another, and
 * restores that state at the end. Each id picks a runner from a table; the runner copies its
 * payload out of the stream, turns ids into live objects and issues the device calls. The runners
 * share an ExecutionState, whose flag tells whether render targets must be put back. Temporary
 * textures are listed in the buffer itself, so they outlive one execution until they are released
 * by name or all together.
 */
#include "Runtime/Camera/RenderingCommandBuffer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Blit.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Fragscape/PassApply.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"
#include "Runtime/Shaders/ShaderTextureInfo.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

// Payloads are copied out of the stream byte for byte, so these sizes are part of the stream
// format. DrawRendererCommand, for instance, is 4 + 4 + 2 + 2 = 12 bytes; a field added on one
// side would shift every command after it.
static_assert(sizeof(DrawRendererCommand) == 12);
static_assert(sizeof(DrawMeshCommand) == 84);
static_assert(sizeof(DrawProceduralCommand) == 92);
static_assert(sizeof(DrawProceduralIndirectCommand) == 92);
static_assert(sizeof(SetRenderTargetCommand) == 20);
static_assert(sizeof(SetMultipleRenderTargetsCommand) == 120);
static_assert(sizeof(BlitCommand) == 32);
static_assert(sizeof(ClearTargetCommand) == 28);
static_assert(sizeof(GetTemporaryRTCommand) == 32);
static_assert(sizeof(SetGlobalMatrixCommand) == 68);
static_assert(sizeof(SetGlobalTextureCommand) == 16);
static_assert(sizeof(IssuePluginEventCommand) == 16 && alignof(IssuePluginEventCommand) == 8);
static_assert(sizeof(ShaderPropertyEntry) == 16);
static_assert(sizeof(Matrix4x4f) == 16 * sizeof(float));

namespace
{
// Null until SetCommandBufferMeshResolver installs a function; RunDrawMesh and
// ResolveCommandBufferMesh both test for that.
CommandBufferMeshResolver s_MeshResolver = nullptr;

// Every failure of a command buffer is logged once per distinct text: a broken buffer runs every
// frame and would otherwise flood the console.
void LogCommandBufferOnce(unsigned mode, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogCommandBufferOnce(unsigned mode, const char* format, ...)
{
    // Longer messages are cut to 1023 characters plus the terminator, so two texts that differ
    // only beyond that point count as the same one.
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    LogMessageOnce(text, mode, 0);
}

// Reads the stream; every read is checked against its end, so a cut stream stops the execution
// instead of reading past the array.
class CommandReader
{
public:
    // Pointer and size are taken once here, so the command array must not grow, shrink or be freed
    // while a reader works on it.
    explicit CommandReader(const dynamic_array<uint8_t>& stream) : m_Data(stream.data()), m_Size(stream.size()) {}

    bool AtEnd() const { return m_Position >= m_Size; }

    template <typename T> bool Read(T& out)
    {
        // Four is the smallest alignment used, even for a type that needs less. A type with a
        // stricter alignment, such as a payload holding a 64-bit pointer, raises it to its own.
        const uint8_t* bytes = Take(sizeof(T), alignof(T) > 4 ? alignof(T) : 4);
        if (bytes == nullptr)
            return false;
        // Copying avoids reading a T straight from raw bytes, since the alignment in the stream is
        // relative to the start of the array. T has to be trivially copyable.
        std::memcpy(&out, bytes, sizeof(T));
        return true;
    }

    // The block is present only when both counts are non-zero; it is borrowed from the stream.
    bool ReadPropertyBlock(int32_t propertyCount, int32_t valueCount, ShaderPropertyBlock*& block, uint8_t* storage)
    {
        block = nullptr;
        // One zero count is enough to mean no block, and then nothing is consumed. With counts 2
        // and 0 the next bytes are already the next command, so a recorder must not write the two
        // entries.
        if (propertyCount == 0 || valueCount == 0)
            return true;
        if (propertyCount < 0 || valueCount < 0)
            return false;
        // Entries come first, then values: counts of 2 and 5 take 32 bytes and then 20. The block
        // is built directly over these bytes, which is why the const is cast away.
        uint8_t* entries = const_cast<uint8_t*>(Take(size_t(propertyCount) * sizeof(ShaderPropertyEntry), 4));
        uint8_t* values = entries ? const_cast<uint8_t*>(Take(size_t(valueCount) * sizeof(float), 4)) : nullptr;
        if (values == nullptr)
            return false;
        block =
            new (storage) ShaderPropertyBlock(reinterpret_cast<ShaderPropertyEntry*>(entries), size_t(propertyCount),
                                              reinterpret_cast<float*>(values), size_t(valueCount));
        return true;
    }

private:
    const uint8_t* Take(size_t size, size_t alignment)
    {
        // Rounds the position up to the next multiple of the alignment, which must be a power of
        // two: position 5 with alignment 4 gives (5 + 3) & ~3 = 8.
        const size_t start = (m_Position + alignment - 1) & ~(alignment - 1);
        // The size is compared with the bytes left instead of being added to start, so a huge size
        // cannot wrap around and pass. Testing start first keeps the subtraction from going below
        // zero.
        if (start > m_Size || size > m_Size - start)
            return nullptr;
        // The position moves only on success; a refused read leaves the reader where it was.
        m_Position = start + size;
        return m_Data + start;
    }

    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

// A property block read from the stream, destroyed when the command is done.
class StreamPropertyBlock
{
public:
    StreamPropertyBlock() = default;
    // Not copyable, because m_Block points into this object's own m_Storage and a copy would
    // destroy the same block twice.
    StreamPropertyBlock(const StreamPropertyBlock&) = delete;
    StreamPropertyBlock& operator=(const StreamPropertyBlock&) = delete;
    ~StreamPropertyBlock()
    {
        // The block was constructed in place in m_Storage, so only its destructor runs here and no
        // memory is freed.
        if (m_Block != nullptr)
            m_Block->~ShaderPropertyBlock();
    }
    // Call this once per object: a second call would overwrite m_Block without destroying the
    // block it pointed to.
    bool Read(CommandReader& reader, int32_t propertyCount, int32_t valueCount)
    {
        return reader.ReadPropertyBlock(propertyCount, valueCount, m_Block, m_Storage);
    }
    const ShaderPropertyBlock* Get() const { return m_Block; }

private:
    ShaderPropertyBlock* m_Block = nullptr;
    alignas(ShaderPropertyBlock) uint8_t m_Storage[sizeof(ShaderPropertyBlock)];
};

// What the runners of one execution share. It holds references, so it must not outlive the
// ExecuteCommandBuffer call that fills it.
struct ExecutionState
{
    RenderingCommandBuffer& buffer;
    ShaderGlobalState& context;
    GfxDevice& device;
    // Set by the commands that bind other render targets, including blits; ExecuteCommandBuffer
    // restores the saved targets only when it is true.
    bool targetsChanged = false;
};

// What the device had bound when the execution started.
struct SavedTargets
{
    int colorCount;
    RenderSurfaceBase* colors[kMaxColorRenderTargets];
    RenderTextureTarget* owners[kMaxColorRenderTargets];
    RenderSurfaceBase* depth;
    int face;
};

SavedTargets SaveTargets(GfxDevice& device)
{
    SavedTargets saved = {};
    saved.colorCount = device.GetActiveRenderTargetCount();
    // Every slot is recorded, not just the first colorCount, so the arrays handed back in
    // RestoreTargets have no unset entries.
    for (int i = 0; i < kMaxColorRenderTargets; ++i)
    {
        saved.colors[i] = device.GetActiveRenderColorSurface(i);
        saved.owners[i] = GetActiveRenderTexture(i);
    }
    saved.depth = device.GetActiveRenderDepthSurface();
    saved.face = GetActiveRenderTargetFace();
    return saved;
}

void RestoreTargets(const SavedTargets& saved)
{
    SetRenderTargets(saved.colorCount, saved.colors, saved.depth, saved.owners, 0, saved.face, 0);
}

// A resolved target: the texture (null = the screen) as a texture and as a render target.
struct ResolvedTarget
{
    Texture* texture = nullptr;
    RenderTextureTarget* target = nullptr;
};

// With a current camera, the camera answers for every built-in type. Without one, only the current
// active type can yield a texture, the camera target means the screen, and any other type is
// reported and fails.
bool ResolveBuiltinTarget(const ExecutionState& state, int type, const char* operation, ResolvedTarget& out)
{
    Camera* camera = GetRenderManager().GetCurrentCamera();
    RenderTextureTarget* target = nullptr;
    if (camera != nullptr)
        target = camera->GetBuiltinRenderTarget(type);
    else if (type == kBuiltinTargetCurrentActive)
        target = GetActiveRenderTexture();
    // The active texture and the camera's own target may be the screen.
    if (target == nullptr && type != kBuiltinTargetCurrentActive && type != kBuiltinTargetCameraTarget)
    {
        LogCommandBufferOnce(kLogWarning,
                             "CommandBuffer: built-in render texture type %i not found while executing %s (%s)", type,
                             state.buffer.GetName().c_str(), operation);
        return false;
    }
    out.target = target;
    // A cast across to the other base class; it gives null for the screen, and also for a target
    // that is not a Texture.
    out.texture = dynamic_cast<Texture*>(target);
    return true;
}

// Searches from the front and returns the first match, so if a name was requested twice the
// earlier entry in the array is the one used.
RenderTexture* FindTemporary(RenderingCommandBuffer& buffer, int32_t nameID)
{
    for (const RenderingCommandBuffer::Temporary& temporary : buffer.GetTemporaries())
        if (temporary.nameID == nameID)
            return temporary.texture;
    return nullptr;
}

bool ResolveTarget(const ExecutionState& state, const RenderTargetIdentifier& identifier, const char* operation,
                   ResolvedTarget& out)
{
    out = ResolvedTarget();
    // The order of the tests sets the priority: a built-in type in range wins over both the name
    // and the instance ID, and the instance ID counts only when the name is -1.
    if (identifier.builtinType >= kBuiltinTargetCurrentActive && identifier.builtinType < kBuiltinTargetSlotCount)
        return ResolveBuiltinTarget(state, identifier.builtinType, operation, out);
    if (identifier.nameID == -1)
    {
        // This branch succeeds even when nothing is found: instance ID 0 leaves both pointers
        // null, which means the screen. An ordinary texture sets texture but leaves target null,
        // which is enough for a blit source or a global texture.
        out.texture = CastObjectTo<Texture>(FindObjectByInstanceIDForCommandBuffer(identifier.instanceID));
        out.target = dynamic_cast<RenderTextureTarget*>(out.texture);
        return true;
    }
    RenderTexture* temporary = FindTemporary(state.buffer, identifier.nameID);
    if (temporary == nullptr)
    {
        // Wraps the bare index only to get the property's readable name for the message.
        FastPropertyName name;
        name.index = identifier.nameID;
        LogCommandBufferOnce(kLogWarning,
                             "CommandBuffer: temporary render texture %s not found while executing %s (%s)",
                             name.GetName(), state.buffer.GetName().c_str(), operation);
        return false;
    }
    out.texture = temporary;
    out.target = temporary;
    return true;
}

// Null for instance ID 0. Draw commands then skip, while RunBlit falls back to a blit without a
// material.
Material* FindMaterial(int32_t instanceID)
{
    return CastObjectTo<Material>(FindObjectByInstanceIDForCommandBuffer(instanceID));
}

// Applies pass (-1: every pass in order) of the material and calls draw with the bindings of each
// pass that could be applied.
template <typename Draw>
void ForEachAppliedPass(ExecutionState& state, Material& material, int pass, const char* commandName, Draw draw)
{
    Shader* shader = material.GetShader();
    if (shader == nullptr)
        return;
    const int passCount = material.GetPassCount();
    // With three passes, -1 runs 0 to 2, 1 runs only pass 1, and 3 or -2 is reported and draws
    // nothing. With no passes at all, -1 gives last = -1 and the loop does not run.
    if (pass != -1 && (pass < 0 || pass >= passCount))
    {
        LogCommandBufferOnce(kLogError, "RenderingCommandBuffer: invalid pass index %i in %s", pass, commandName);
        return;
    }
    const int first = pass == -1 ? 0 : pass;
    const int last = pass == -1 ? passCount - 1 : pass;
    // Read once before the loop, so that all passes of this draw are applied with the same
    // sub-shader index.
    const int subShader = shader->GetActiveSubShaderIndex();
    for (int p = first; p <= last; ++p)
        if (const VertexChannelBindings* bindings = material.ApplyPass(p, state.context, subShader))
            draw(*bindings);
}

// Copies the 16 floats in the order they were recorded, without transposing; the size check on
// Matrix4x4f at the top makes the raw copy valid.
Matrix4x4f MatrixOf(const float values[16])
{
    Matrix4x4f matrix;
    std::memcpy(matrix.GetPtr(), values, sizeof(float) * 16);
    return matrix;
}

// ---- Commands ---------------------------------------------------------------------------------------

bool RunDrawRenderer(ExecutionState& state, CommandReader& reader)
{
    DrawRendererCommand command;
    // The rule for all runners: false means the payload could not be read and ends the execution,
    // while true means the reader stands at the next command, even if this one was skipped for a
    // missing object.
    if (!reader.Read(command))
        return false;
    BaseRenderer* renderer = dynamic_cast<BaseRenderer*>(FindObjectByInstanceIDForCommandBuffer(command.rendererID));
    Material* material = FindMaterial(command.materialID);
    if (renderer == nullptr || material == nullptr || material->GetShader() == nullptr)
        return true;
    // The box itself is not used. What matters is that it is requested before GetTransformInfo is
    // read below, while the renderer still reports its transform or bounds as dirty.
    if (renderer->IsTransformInfoDirty() || renderer->IsBoundsDirty())
    {
        AABB refreshed;
        renderer->GetWorldAABB(refreshed);
    }
    const TransformInfo& info = renderer->GetTransformInfo();
    state.device.SetWorldMatrixAndType(info.worldMatrix, info.transformType);
    const int subMesh = renderer->GetSubsetIndex(command.subMeshIndex);
    // The material comes from the command, not from the renderer, so the same renderer can be
    // drawn with a different material.
    ForEachAppliedPass(state, *material, command.pass, "DrawRenderer",
                       [&](const VertexChannelBindings& bindings) { renderer->Render(subMesh, bindings); });
    return true;
}

bool RunDrawMesh(ExecutionState& state, CommandReader& reader)
{
    DrawMeshCommand command;
    StreamPropertyBlock block;
    // The property block is consumed before any object is looked up. If the material or mesh turns
    // out to be missing, the reader has still passed the block and the next id is read from the
    // right place.
    if (!reader.Read(command) || !block.Read(reader, command.propertyCount, command.valueCount))
        return false;
    Material* material = FindMaterial(command.materialID);
    DrawableMesh* mesh = s_MeshResolver != nullptr && command.meshID != 0 ? s_MeshResolver(command.meshID) : nullptr;
    if (material == nullptr || mesh == nullptr)
        return true;
    state.device.SetWorldMatrixAndType(MatrixOf(command.matrix), 1);
    ForEachAppliedPass(state, *material, command.pass, "DrawMesh",
                       [&](const VertexChannelBindings& bindings)
                       {
                           // Set again for each pass, after ApplyPass has run for it and before
                           // the draw. The pointer is null when the command carried no block.
                           state.device.SetShaderPropertyBlock(block.Get());
                           DrawMeshSubset(state.device, bindings, *mesh, command.subMeshIndex);
                       });
    return true;
}

// A procedural draw: its property block, then the draw for every pass of its material that applies.
template <class Command, class Draw>
bool RunProceduralDraw(ExecutionState& state, CommandReader& reader, const char* what, Draw draw)
{
    // Command must have the matrix, materialID, pass, propertyCount and valueCount fields;
    // everything else in it is left to the draw callback.
    Command command;
    StreamPropertyBlock block;
    if (!reader.Read(command) || !block.Read(reader, command.propertyCount, command.valueCount))
        return false;
    Material* material = FindMaterial(command.materialID);
    if (material == nullptr)
        return true;
    state.device.SetWorldMatrixAndType(MatrixOf(command.matrix), 1);
    // The vertex bindings of the pass are ignored, because a procedural draw has no mesh to bind
    // them to.
    ForEachAppliedPass(state, *material, command.pass, what,
                       [&](const VertexChannelBindings&)
                       {
                           state.device.SetShaderPropertyBlock(block.Get());
                           draw(command);
                       });
    return true;
}

bool RunDrawProcedural(ExecutionState& state, CommandReader& reader)
{
    return RunProceduralDraw<DrawProceduralCommand>(
        state, reader, "DrawProcedural", [&](const DrawProceduralCommand& command)
        { DrawProcedural(state.device, GfxPrimitiveType(command.topology), command.vertexCount, command.instanceCount); });
}

// The payload carries no vertex or instance count, only the argument buffer and an offset into it.
bool RunDrawProceduralIndirect(ExecutionState& state, CommandReader& reader)
{
    return RunProceduralDraw<DrawProceduralIndirectCommand>(
        state, reader, "DrawProceduralIndirect", [&](const DrawProceduralIndirectCommand& command)
        {
            DrawProceduralIndirect(state.device, GfxPrimitiveType(command.topology), command.argumentBuffer,
                                   uint32_t(command.argumentOffset));
        });
}

bool RunSetRenderTarget(ExecutionState& state, CommandReader& reader)
{
    SetRenderTargetCommand command;
    if (!reader.Read(command))
        return false;
    ResolvedTarget resolved;
    // An unresolved target leaves the current one bound, so later draws in this buffer go to
    // whatever was active before.
    if (!ResolveTarget(state, command.target, "SetRenderTarget", resolved))
        return true;
    SetActiveRenderTexture(resolved.target, command.mipLevel, command.cubeFace);
    state.targetsChanged = true;
    return true;
}

// The surface of a resolved target (created on demand), the back buffer's for the screen.
RenderSurfaceBase* SurfaceOf(GfxDevice& device, RenderTextureTarget* target, bool color)
{
    // A target that cannot be created ends up with the back buffer's surface, just as a null one
    // does.
    if (target != nullptr && target->CreateIfNeeded())
        return color ? target->GetColorSurface() : target->GetDepthSurface();
    return color ? device.GetBackBufferColorSurface() : device.GetBackBufferDepthSurface();
}

bool RunSetMultipleRenderTargets(ExecutionState& state, CommandReader& reader)
{
    SetMultipleRenderTargetsCommand command;
    if (!reader.Read(command))
        return false;
    // Clamps the recorded count to the eight slots of the payload: -2 becomes 0 and 10 becomes 8.
    // The local arrays need kMaxColorRenderTargets to be at least 8.
    const int count = command.colorCount < 0 ? 0 : (command.colorCount > 8 ? 8 : command.colorCount);
    RenderSurfaceBase* colors[kMaxColorRenderTargets] = {};
    RenderTextureTarget* owners[kMaxColorRenderTargets] = {};
    bool resolvedAll = true;
    for (int i = 0; i < count; ++i)
    {
        // The payload stores the identifiers as three parallel arrays; slot i of each makes up one
        // identifier.
        const RenderTargetIdentifier identifier = {command.colorInstanceIDs[i], command.colorBuiltinTypes[i],
                                                   command.colorNameIDs[i]};
        ResolvedTarget resolved;
        if (!ResolveTarget(state, identifier, "SetRenderTarget color buffer", resolved))
        {
            // Goes on instead of returning, so that each missing target gets its own message.
            resolvedAll = false;
            continue;
        }
        owners[i] = resolved.target;
        colors[i] = SurfaceOf(state.device, resolved.target, true);
    }
    ResolvedTarget depth;
    // ResolveTarget stands left of the && so that the depth target is looked up, and reported if
    // missing, even after a color target has failed.
    resolvedAll = ResolveTarget(state, command.depth, "SetRenderTarget depth buffer", depth) && resolvedAll;
    // All or nothing: a single unresolved target keeps the previous binding, so no partial set is
    // ever bound.
    if (!resolvedAll)
        return true;
    SetRenderTargets(count, colors, SurfaceOf(state.device, depth.target, false), owners, command.mipLevel,
                     command.cubeFace, 0);
    state.targetsChanged = true;
    return true;
}

bool RunBlit(ExecutionState& state, CommandReader& reader)
{
    BlitCommand command;
    if (!reader.Read(command))
        return false;
    ResolvedTarget source, destination;
    // Both ends are resolved before either result is tested, so a blit missing both reports both.
    const bool haveSource = ResolveTarget(state, command.source, "Blit source", source);
    const bool haveDestination = ResolveTarget(state, command.destination, "Blit destination", destination);
    if (!haveSource || !haveDestination)
        return true;
    // Null for the screen and for a target that is not a RenderTexture.
    RenderTexture* target = dynamic_cast<RenderTexture*>(destination.target);
    // Without a material the recorded pass has no effect.
    if (Material* material = FindMaterial(command.materialID))
        BlitWithMaterial(source.texture, target, *material, command.pass, true, -1);
    else
        Blit(source.texture, target);
    state.targetsChanged = true;
    return true;
}

bool RunClearTarget(ExecutionState& state, CommandReader& reader)
{
    ClearTargetCommand command;
    if (!reader.Read(command))
        return false;
    const ColorRGBA color(command.color[0], command.color[1], command.color[2], command.color[3]);
    // Clears whatever is bound at this point, be it a target set by an earlier command or the one
    // active when the execution began.
    state.device.Clear(uint32_t(command.clearFlags), color, command.depth, command.stencil);
    return true;
}

void SetCommandGlobalTexture(ShaderGlobalState& context, int32_t nameID, Texture* texture)
{
    FastPropertyName name;
    name.index = nameID;
    if (texture == nullptr)
    {
        context.properties->SetTexture(name, nullptr);
        return;
    }
    // The description is taken from the texture as it is now, which is why RunGetTemporaryRT sets
    // the filter mode before it calls this function.
    const ShaderTextureInfo info = ShaderTextureInfoOf(*texture);
    context.properties->SetTexture(name, &info);
}

bool RunGetTemporaryRT(ExecutionState& state, CommandReader& reader)
{
    GetTemporaryRTCommand command;
    if (!reader.Read(command))
        return false;
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    RenderTexture* texture =
        pool != nullptr
            ? pool->GetTempBuffer(command.width, command.height, RenderTexture::DepthFormatForBits(command.depthBits),
                                  command.colorFormat, 0, command.readWrite, command.antiAliasing)
            : nullptr;
    // A refused request leaves the name without a texture: commands naming it later report it as
    // not found instead of drawing into nothing.
    if (texture == nullptr)
    {
        FastPropertyName name;
        name.index = command.nameID;
        LogCommandBufferOnce(
            kLogWarning, "CommandBuffer: temporary render texture %s (%ix%i) could not be created while executing %s",
            name.GetName(), command.width, command.height, state.buffer.GetName().c_str());
        return true;
    }
    texture->SetFilterMode(command.filterMode);
    // The name serves twice: shaders can sample the texture as a global property, and later
    // commands find it as a render target through the list below.
    SetCommandGlobalTexture(state.context, command.nameID, texture);
    state.buffer.GetTemporaries().push_back({command.nameID, texture});
    return true;
}

bool RunReleaseTemporaryRT(ExecutionState& state, CommandReader& reader)
{
    ReleaseTemporaryRTCommand command;
    if (!reader.Read(command))
        return false;
    dynamic_array<RenderingCommandBuffer::Temporary>& temporaries = state.buffer.GetTemporaries();
    for (size_t i = 0; i < temporaries.size(); ++i)
    {
        if (temporaries[i].nameID != command.nameID)
            continue;
        // The entry is removed even when there is no pool to take the texture back.
        if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
            pool->ReleaseTempBuffer(temporaries[i].texture);
        // Fills the gap with the last entry instead of shifting the rest: releasing A from A, B, C
        // leaves C, B. The order of the list therefore means nothing. A name that is not listed is
        // ignored without a message.
        temporaries[i] = temporaries[temporaries.size() - 1];
        temporaries.pop_back();
        break;
    }
    return true;
}

bool RunSetGlobalFloat(ExecutionState& state, CommandReader& reader)
{
    SetGlobalFloatCommand command;
    if (!reader.Read(command))
        return false;
    FastPropertyName name;
    name.index = command.nameID;
    // Written straight into the global sheet of the pass context. ExecuteCommandBuffer does not
    // undo this, so the value is still set after the buffer has run; the same holds for the other
    // SetGlobal commands.
    state.context.properties->SetFloat(name, command.value);
    return true;
}

bool RunSetGlobalVector(ExecutionState& state, CommandReader& reader)
{
    SetGlobalVectorCommand command;
    if (!reader.Read(command))
        return false;
    FastPropertyName name;
    name.index = command.nameID;
    state.context.properties->SetVector(
        name, Vector4f(command.value[0], command.value[1], command.value[2], command.value[3]));
    return true;
}

bool RunSetGlobalMatrix(ExecutionState& state, CommandReader& reader)
{
    SetGlobalMatrixCommand command;
    if (!reader.Read(command))
        return false;
    FastPropertyName name;
    name.index = command.nameID;
    state.context.properties->SetMatrix(name, MatrixOf(command.value));
    return true;
}

bool RunSetGlobalTexture(ExecutionState& state, CommandReader& reader)
{
    SetGlobalTextureCommand command;
    if (!reader.Read(command))
        return false;
    ResolvedTarget resolved;
    // If the identifier cannot be resolved, the property keeps its earlier value; if it resolves
    // to the screen, the property is set to null.
    if (ResolveTarget(state, command.texture, "SetGlobalTexture", resolved))
        SetCommandGlobalTexture(state.context, command.nameID, resolved.texture);
    return true;
}

bool RunIssuePluginEvent(ExecutionState& state, CommandReader& reader)
{
    // The payload is 8-aligned because it holds a pointer. With the id at offset 0 it starts at 8,
    // leaving a gap of 4 bytes; with the id at offset 4 it also starts at 8, with no gap.
    IssuePluginEventCommand command;
    if (!reader.Read(command))
        return false;
    if (command.callback != nullptr)
        state.device.IssuePluginEvent(command.callback, command.eventID);
    return true;
}

typedef bool (*CommandRunner)(ExecutionState& state, CommandReader& reader);
// Indexed by command id, so the order must match RenderingCommandID exactly. Too many entries fail
// to compile, but a missing one leaves a null pointer at the end that is only noticed when that id
// is run.
constexpr CommandRunner kCommandRunners[kRenderCommandLast + 1] = {
    RunDrawRenderer,
    RunDrawMesh,
    RunDrawProcedural,
    RunDrawProceduralIndirect,
    RunSetRenderTarget,
    RunSetMultipleRenderTargets,
    RunBlit,
    RunClearTarget,
    RunGetTemporaryRT,
    RunReleaseTemporaryRT,
    RunSetGlobalFloat,
    RunSetGlobalVector,
    RunSetGlobalMatrix,
    RunSetGlobalTexture,
    RunIssuePluginEvent,
};

// Runs commands until the end of the stream, an unknown id or a cut payload.
void RunCommands(ExecutionState& state)
{
    CommandReader reader(state.buffer.GetCommands());
    // Starts one past the last valid id, so a message naming 15 as the previous command means the
    // very first id was bad.
    int32_t previous = kRenderCommandLast + 1;
    while (!reader.AtEnd())
    {
        int32_t id = 0;
        // Fewer than four bytes left over at the end stop the loop without a message.
        if (!reader.Read(id))
            break;
        // The length of an unknown command's payload is not known, so there is no way to find the
        // next id and the rest of the stream is dropped.
        if (id < 0 || id > kRenderCommandLast)
        {
            LogCommandBufferOnce(kLogError, "Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s",
                                 id, previous, state.buffer.GetName().c_str());
            return;
        }
        // Besides a payload that runs past the end, a negative property or value count also lands
        // here, unless the other count is zero.
        if (!kCommandRunners[id](state, reader))
        {
            LogCommandBufferOnce(kLogError, "RenderingCommandBuffer: command %d cut short in %s", id,
                                 state.buffer.GetName().c_str());
            return;
        }
        previous = id;
    }
}
} // namespace

RenderingCommandBuffer::RenderingCommandBuffer(const char* name)
    : m_Commands(kMemRenderer), m_Temporaries(kMemRenderer), m_Name(name)
{
}

void RenderingCommandBuffer::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this call dropped the last
    // reference.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_seq_cst) != 1)
        return;
    // Destroyed in place, then freed under kMemRenderer, so the creator must allocate the buffer
    // with that label. The destructor does not hand temporaries back to the pool;
    // ReleaseTempRenderTextures has to run first.
    this->~RenderingCommandBuffer();
    DeleteWithLabel(this, kMemRenderer);
}

void RenderingCommandBuffer::ReleaseTempRenderTextures()
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    for (const Temporary& temporary : m_Temporaries)
        if (pool != nullptr)
            pool->ReleaseTempBuffer(temporary.texture);
    // Once the list is empty, these names are reported as not found until a new GetTemporaryRT
    // command runs.
    m_Temporaries.ClearAndDeallocate();
}

void ExecuteCommandBuffer(RenderingCommandBuffer& buffer, ShaderGlobalState& context)
{
    GfxDevice* device = GetGfxDevice();
    if (buffer.GetCommands().empty() || device == nullptr)
        return;
    // Nothing below refers to this object: it captures the matrices here and puts them back when
    // it goes out of scope, after the targets have been restored.
    SavedDeviceMatrices savedMatrices(*device);
    const SavedTargets savedTargets = SaveTargets(*device);
    // Command-buffer draws bring their own stencil use, whatever the render loop around them set.
    const bool savedStencil = Fragscape::g_ShaderPassStencilEnabled;
    Fragscape::g_ShaderPassStencilEnabled = true;

    ExecutionState state = {buffer, context, *device};
    // A bad id or cut payload just returns from here, so the restoring steps below also run for a
    // broken stream.
    RunCommands(state);

    if (state.targetsChanged)
        RestoreTargets(savedTargets);
    Fragscape::g_ShaderPassStencilEnabled = savedStencil;
}

Object* FindObjectByInstanceIDForCommandBuffer(int instanceID)
{
    return instanceID != 0 ? DereferenceInstanceID(instanceID) : nullptr;
}

void SetCommandBufferMeshResolver(CommandBufferMeshResolver resolver)
{
    // Replaces any earlier resolver; passing null removes it.
    s_MeshResolver = resolver;
}

DrawableMesh* ResolveCommandBufferMesh(int instanceID)
{
    // RunDrawMesh makes the same test on its own instead of calling this function, so a change to
    // the rule belongs in both places.
    return s_MeshResolver != nullptr && instanceID != 0 ? s_MeshResolver(instanceID) : nullptr;
}
