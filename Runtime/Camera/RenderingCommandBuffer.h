#pragma once
// RenderingCommandBuffer: a recorded list of rendering commands (draws of renderers, meshes and
// procedural geometry, render-target switches, blits, clears, temporary render textures, global
// shader properties, native render events) that cameras and lights run at fixed points of their
// rendering through their RenderEventCommandBufferLists. ExecuteCommandBuffer reads the stream and
// runs it on the device; the camera gives the temporaries back when its rendering ends.
//
// The command stream, as a recorder writes it:
//
//   +--------+---------+---------------------------+--------+---------+------
//   | id i32 | payload | [property block]          | id i32 | payload | ...
//   +--------+---------+---------------------------+--------+---------+------
//   each id and payload starts at the next 4-byte boundary (the plug-in event's payload at the next
//   8-byte one); the payload of every id is one of the records below. A property block follows a
//   draw payload only when both of its counts are non-zero: count1 ShaderPropertyEntry records of
//   16 bytes, then count2 value words of 4 bytes.
//
// Render targets are named by a RenderTargetIdentifier: a built-in type (1..14, the current camera's
// targets), else a temporary name id (-1: the texture of the instance ID, 0 = the screen).
//
// Failures are logged once per distinct text and skip the one command; an unknown command id also
// ends the execution. Main thread only; the reference count is atomic so that a list on another
// owner may drop its reference from the main thread without a lock.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDevice.h"

class DrawableMesh;
class Object;
class RenderTexture;
struct ShaderGlobalState;

enum RenderingCommandID : int32_t
{
    kRenderCommandDrawRenderer = 0,
    kRenderCommandDrawMesh = 1,
    kRenderCommandDrawProcedural = 2,
    kRenderCommandDrawProceduralIndirect = 3,
    kRenderCommandSetRenderTarget = 4,
    kRenderCommandSetMultipleRenderTargets = 5,
    kRenderCommandBlit = 6,
    kRenderCommandClearTarget = 7,
    kRenderCommandGetTemporaryRT = 8,
    kRenderCommandReleaseTemporaryRT = 9,
    kRenderCommandSetGlobalFloat = 10,
    kRenderCommandSetGlobalVector = 11,
    kRenderCommandSetGlobalMatrix = 12,
    kRenderCommandSetGlobalTexture = 13,
    kRenderCommandIssuePluginEvent = 14,
    kRenderCommandLast = kRenderCommandIssuePluginEvent
};

struct RenderTargetIdentifier
{
    int32_t instanceID;
    int32_t builtinType;
    int32_t nameID; // -1: not a temporary
};

// ---- Payloads, in stream order --------------------------------------------------------------------
struct DrawRendererCommand
{
    int32_t rendererID;
    int32_t materialID;
    int16_t subMeshIndex;
    int16_t pass; // -1: every pass
};
struct DrawMeshCommand
{
    float matrix[16];
    int32_t meshID;
    int32_t materialID;
    int16_t subMeshIndex;
    int16_t pass;
    int32_t propertyCount;
    int32_t valueCount;
};
struct DrawProceduralCommand
{
    float matrix[16];
    int32_t materialID;
    int32_t pass;
    int32_t topology;
    int32_t vertexCount;
    int32_t instanceCount;
    int32_t propertyCount;
    int32_t valueCount;
};
struct DrawProceduralIndirectCommand
{
    float matrix[16];
    int32_t materialID;
    int32_t pass;
    int32_t topology;
    uint32_t argumentBuffer;
    int32_t argumentOffset;
    int32_t propertyCount;
    int32_t valueCount;
};
struct SetRenderTargetCommand
{
    RenderTargetIdentifier target;
    int32_t mipLevel;
    int32_t cubeFace;
};
struct SetMultipleRenderTargetsCommand
{
    int32_t colorCount;
    int32_t colorInstanceIDs[8];
    int32_t colorBuiltinTypes[8];
    int32_t colorNameIDs[8];
    RenderTargetIdentifier depth;
    int32_t mipLevel;
    int32_t cubeFace;
};
struct BlitCommand
{
    RenderTargetIdentifier source;
    RenderTargetIdentifier destination;
    int32_t materialID;
    int16_t pass;
    int16_t unused;
};
struct ClearTargetCommand
{
    float color[4];
    int32_t clearFlags;
    float depth;
    int32_t stencil;
};
struct GetTemporaryRTCommand
{
    int32_t nameID;
    int32_t width;
    int32_t height;
    int32_t colorFormat;
    int32_t depthBits;
    int32_t filterMode;
    int32_t readWrite;
    int32_t antiAliasing;
};
struct ReleaseTemporaryRTCommand
{
    int32_t nameID;
};
struct SetGlobalFloatCommand
{
    int32_t nameID;
    float value;
};
struct SetGlobalVectorCommand
{
    int32_t nameID;
    float value[4];
};
struct SetGlobalMatrixCommand
{
    int32_t nameID;
    float value[16];
};
struct SetGlobalTextureCommand
{
    int32_t nameID;
    RenderTargetIdentifier texture;
};
struct IssuePluginEventCommand
{
    GfxPluginEventCallback callback;
    int32_t eventID;
    int32_t unused;
};

class RenderingCommandBuffer
{
public:
    struct Temporary
    {
        int32_t nameID;
        RenderTexture* texture;
    };

    // The creator holds the first reference.
    explicit RenderingCommandBuffer(const char* name);
    RenderingCommandBuffer(const RenderingCommandBuffer&) = delete;
    RenderingCommandBuffer& operator=(const RenderingCommandBuffer&) = delete;

    void AddReference() { m_ReferenceCount.fetch_add(1, std::memory_order_seq_cst); }
    // The release that brings the count to 0 destroys the buffer.
    void Release();
    int GetReferenceCount() const { return m_ReferenceCount.load(); }

    dynamic_array<uint8_t>& GetCommands() { return m_Commands; }
    const dynamic_array<uint8_t>& GetCommands() const { return m_Commands; }
    dynamic_array<Temporary>& GetTemporaries() { return m_Temporaries; }
    const EngineString& GetName() const { return m_Name; }

    // Gives every temporary back to the pool and frees the array.
    void ReleaseTempRenderTextures();

private:
    ~RenderingCommandBuffer() = default;

    dynamic_array<uint8_t> m_Commands;
    dynamic_array<Temporary> m_Temporaries;
    EngineString m_Name;
    std::atomic<int32_t> m_ReferenceCount{1};
};

// Runs the stream with the pass context's keywords and global property sheet, which the SetGlobal
// commands write into. The device's matrices, the stencil switch and (when a command changed them)
// the render targets are as before afterwards.
void ExecuteCommandBuffer(RenderingCommandBuffer& buffer, ShaderGlobalState& context);

// 0 gives none; else the object of the instance-ID map, else the one loaded from its file.
Object* FindObjectByInstanceIDForCommandBuffer(int instanceID);

// The mesh module installs this: the drawable form of the mesh with the instance ID, null when there
// is no such mesh. Without it DrawMesh commands find no mesh and skip.
typedef DrawableMesh* (*CommandBufferMeshResolver)(int instanceID);
void SetCommandBufferMeshResolver(CommandBufferMeshResolver resolver);
// The installed resolver's answer; null without one.
DrawableMesh* ResolveCommandBufferMesh(int instanceID);
