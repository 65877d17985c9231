#pragma once
// Billboard geometry as the tree billboard batcher hands it to the device: the billboard data of up to
// four prototypes (one per slot of a batch) and a run of instances, each expanded into a copy of its
// slot's billboard mesh. The vertex shader spreads the copies out around the instance position.
//
// Billboard vertex, 40 bytes (channels position, colour, first and second texture coordinate; mask 29):
//
//   0          12        16              24                                    40
//   | position | colour  | uv0 (x, y)    | uv1 (p0, p1, p2, p3)                |
//   | instance | 0,0,0,s | mesh vertex   | the instance's parameters           |
//
// s is the instance's slot. Main thread, or the render thread behind a CPU fence.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"

// The billboard of one tree prototype. Its arrays belong to the record (FreeBillboardData).
struct BillboardData
{
    float size0, size1, size2;
    float* imageTexCoords; // u, v, width, height per image
    uint8_t* imageFlags;   // per image; non-zero: width and height reach the shader negated
    uint64_t imageCount;
    float* vertices; // x, y per vertex, in billboard space
    uint64_t vertexCount;
    uint16_t* indices; // triangles
    uint64_t indexCount;
    int32_t material; // instance ID of the prototype's billboard material
};
static_assert(sizeof(BillboardData) == 80, "a slot data record takes 80 bytes");

constexpr int kBillboardSlotCount = 4;
constexpr uint32_t kBillboardChannelMask = 29;
constexpr uint32_t kBillboardVertexStride = 40;
// Floats per instance: position, slot word, p0..p3.
constexpr size_t kBillboardInstanceFloats = 8;

// One dynamic batch of billboards (GfxDevice::DynamicBatchBillboards).
struct BillboardInstanceData
{
    const BillboardData* slots; // kBillboardSlotCount records, unused ones zeroed
    int slotCount;
    const float* instances;
    size_t floatCount;
};

// Appends an instance; the slot goes into the top byte of the fourth word.
void AppendBillboardInstance(dynamic_array<float>& instances, float x, float y, float z, uint32_t slot, float p0,
                             float p1, float p2, float p3);

// Writes every instance's indices (its slot mesh's indices + the running base vertex, which grows by
// the slot mesh's vertex count per instance), then every instance's vertices. An instance whose slot
// is not one of the records writes nothing. Returns the vertices and indices written.
struct BillboardWriteCounts
{
    uint32_t vertices;
    uint32_t indices;
};
BillboardWriteCounts WriteBillboardQuads(uint8_t* vertexOut, uint16_t* indexOut, uint32_t baseVertex,
                                         const BillboardData* slots, int slotCount, const float* instances,
                                         size_t floatCount);
