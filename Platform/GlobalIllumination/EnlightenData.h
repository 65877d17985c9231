#pragma once
// The kit's precomputed data: the objects its readers build from the seven file kinds, the readers
// themselves, and the queries the program makes on them. Every file of a kit kind starts with the
// magic 0xAD105174 and the kind's version, then a fixed head, then data blocks (uint16 tag, uint16
// reserved, int32 length, length bytes). Blocks live in 16-byte aligned kit allocations.
//
// Contents (little-endian):
// - input workspace (version 15): head int32 point count, 12 bytes 0; main block point count x
//   InputPoint; five optional blocks of the precompute's own.
// - visibility (no framing): int32 length, one byte per input point (255 = fully visible).
// - albedo workspace (version 3): head int32 albedo width, height, material count, 0; main block one
//   uint32 material identifier per albedo texel; one optional block of the precompute's own.
// - system core (version 32): head GUID, int32 output width, height, albedo width, height, input point
//   count, 12 bytes 0; main block width x height OutputTexel then the links they index; two optional
//   blocks of the precompute's own. Input point i takes its albedo from albedo texel i.
// - probe-set core (version 27): head GUID, int32 probe count, 108 bytes 0; five optional blocks,
//   the first (selection bit 0) the probe positions, three floats each.
#include <cstdint>

#include "Platform/GlobalIllumination/GeoBase.h"

namespace Enlighten
{
constexpr uint32_t kDataMagic = 0xAD105174u;
constexpr uint32_t kInputWorkspaceVersion = 15;
constexpr uint32_t kAlbedoWorkspaceVersion = 3;
constexpr uint32_t kRadSystemCoreVersion = 32;
constexpr uint32_t kRadProbeSetCoreVersion = 27;

// A block as read: null data for an empty or unselected block.
struct DataBlock
{
    void* data = nullptr;
    int32_t length = 0;
};

struct InputPoint
{
    float position[3];
    float normal[3];
};

struct OutputTexel
{
    float position[3];
    float normal[3];
    int32_t firstLink;
    int32_t linkCount;
};

struct FormFactorLink
{
    int32_t inputPoint;
    float formFactor;
};

struct InputWorkspace
{
    int32_t pointCount = 0;
    uint8_t head[12] = {};
    DataBlock main;
    DataBlock optional[5];
    const InputPoint* GetPoints() const { return static_cast<const InputPoint*>(main.data); }
};

struct VisibilityData
{
    DataBlock block;
};

struct AlbedoWorkspace
{
    int32_t albedoWidth = 0;
    int32_t albedoHeight = 0;
    int32_t materialCount = 0;
    int32_t reserved = 0;
    DataBlock main;
    DataBlock optional;
    const uint32_t* GetTexelMaterials() const { return static_cast<const uint32_t*>(main.data); }
};

struct RadSystemCore
{
    Geo::GeoGuid guid;
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
    int32_t albedoWidth = 0;
    int32_t albedoHeight = 0;
    int32_t inputPointCount = 0;
    uint8_t reserved[12] = {};
    DataBlock main;
    DataBlock optional[2];
    int32_t linkCount = 0; // links after the texels of the main block
    const OutputTexel* GetTexels() const { return static_cast<const OutputTexel*>(main.data); }
    const FormFactorLink* GetLinks() const
    {
        return reinterpret_cast<const FormFactorLink*>(GetTexels() + int64_t(outputWidth) * outputHeight);
    }
};

struct RadProbeSetCore
{
    Geo::GeoGuid guid;
    int32_t probeCount = 0;
    uint8_t reserved[108] = {};
    DataBlock blocks[5]; // in file order
    const float* GetPositions() const { return static_cast<const float*>(blocks[0].data); }
};

// Readers answer null for a wrong magic or version, a block that does not fit what is left of the
// stream, contents that disagree with the head, or a stream that is not ok at the end. Selection bit
// i keeps optional block i (for the probe-set core, its blocks in file order are bits 0, 3, 1, 2, 4).
InputWorkspace* ReadInputWorkspace(Geo::IGeoStream& stream, uint32_t selection);
VisibilityData* ReadVisibilityData(Geo::IGeoStream& stream);
AlbedoWorkspace* ReadAlbedoWorkspace(Geo::IGeoStream& stream, uint32_t selection);
RadSystemCore* ReadRadSystemCore(Geo::IGeoStream& stream, uint32_t selection);
RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoStream& stream, uint32_t selection);

// Null does nothing.
void FreeData(InputWorkspace* data);
void FreeData(VisibilityData* data);
void FreeData(AlbedoWorkspace* data);
void FreeData(RadSystemCore* data);
void FreeData(RadProbeSetCore* data);

bool GetTextureAlbedoSize(const RadSystemCore& core, int32_t& width, int32_t& height);
// Scratch bytes UpdateMaterialInAlbedoTextures needs; -1 for a workspace without texels.
int32_t CalcMaterialGuidsLookupWorkspaceSize(const AlbedoWorkspace& workspace);
// Writes colour (RGBA bytes) into every albedo texel of the material, albedo and emission alike when
// both are given. False for sizes that disagree with the workspace or a missing scratch.
bool UpdateMaterialInAlbedoTextures(const AlbedoWorkspace& workspace, uint8_t* albedo, uint8_t* emission,
                                    int32_t width, int32_t height, uint32_t materialId, const uint8_t colour[4],
                                    void* workspaceMemory);

int32_t GetNumberOfPointsInInputWorkspace(const InputWorkspace& workspace);
// False for an index outside the workspace.
bool GetInputWorkspaceDebugPoint(const InputWorkspace& workspace, int32_t index, InputPoint& point);
} // namespace Enlighten
