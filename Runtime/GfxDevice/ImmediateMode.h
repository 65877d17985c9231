#pragma once
// The state of a device's immediate mode (GfxDevice::ImmediateBegin ... ImmediateEnd): vertices given
// one at a time are collected as 88-byte vertices and drawn in chunks of 768. One record per device,
// made by the device constructor; the thread that drives the device uses it.
#include <cstdint>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/GfxDevice/VertexChannelLayout.h"

struct ImmediateModeVertex
{
    float position[3];
    float normal[3];
    float color[4];
    float texCoords[4][3];
};
static_assert(sizeof(ImmediateModeVertex) == 88, "immediate vertices are 88 bytes");

enum
{
    kImmediateChunkVertices = 768,
    kImmediateChunkBytes = kImmediateChunkVertices * sizeof(ImmediateModeVertex), // 67,584
    kImmediateQuadIndexCount = 1152,                                              // 192 quads
    kImmediateTexCoordUnits = 4,
};

struct ImmediateModeState
{
    VertexChannelBindings bindings;
    VertexChannelBindings defaultBindings;
    VertexChannelLayout format;
    VertexBuffer* vertexBuffer = nullptr;   // own buffer, when the DynamicVBO is not used
    IndexBuffer* quadIndexBuffer = nullptr; // quads as triangles, made on first use
    uint8_t* write = nullptr;               // null while no primitive is open
    DynamicVBOChunkHandle chunk;            // being written, with the DynamicVBO
    ImmediateModeVertex current;
    ImmediateModeVertex carryOver; // a triangle strip's second-last vertex, continued into the next chunk
    GfxPrimitiveType type = kPrimitiveTriangles;
    bool useDynamicVBO = false;
    uint32_t count = 0;

    // Bindings for the caps' attribute layout, the 88-byte format.
    explicit ImmediateModeState(bool highAttributeSlots, bool dynamicVBO);
    void ResetCurrentVertex();
};

// The 1,152 indices of the quad index buffer: quad f becomes (f+1, f+2, f) and (f+2, f+3, f).
void FillImmediateQuadIndices(uint16_t* indices);
