#pragma once
// The render state of a runtime pass: blend, depth, raster and stencil values, each a literal or a
// material property, turned into device state objects once the property values are known. Objects
// are cached per property-value key (key 0 is made at build time from the global values), so a draw
// whose state names no undeclared property only selects an entry.
//
// Main thread (build, material key preparation and drawing). The state objects belong to the device.
#include <cstdint>

#include "Runtime/GfxDevice/RenderStateDescriptions.h"
#include "Runtime/Shaders/Fragscape/ParserRecords.h"

class GfxDevice;
struct ShaderGlobalState;
struct GpuProgramNameCollection;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceRasterState;
struct DeviceStencilState;

namespace Fragscape
{
class PropertySheet;

struct PassStateCacheEntry
{
    int32_t key;
    const DeviceBlendState* blend;
    const DeviceDepthState* depth;
    const DeviceRasterState* raster;
    const DeviceStencilState* stencil;
    // The descriptions the objects were made from (what support tests and tests read).
    GfxBlendState blendDesc;
    GfxDepthState depthDesc;
    GfxRasterState rasterDesc;
    GfxStencilState stencilDesc;
};

// Stencil operations of one face group, in the order compare, pass, fail, depth-fail.
struct PassStencilGroup
{
    FloatOrProperty compare = FloatOrProperty::Literal(8.0f);
    FloatOrProperty pass, fail, depthFail;
    bool IsDefault() const
    {
        return compare.IsLiteral(8.0f) && pass.IsLiteral(0.0f) && fail.IsLiteral(0.0f) && depthFail.IsLiteral(0.0f);
    }
};

struct RuntimePassState
{
    enum BlendSlot
    {
        kSrcColor,
        kDstColor,
        kSrcAlpha,
        kDstAlpha,
        kOpColor,
        kOpAlpha,
        kColorMask,
        kAlphaToMask,
        kBlendSlotCount
    };

    ParserList<PassStateCacheEntry> stateCache;
    FloatOrProperty stencilRef;
    bool unsupported = false;
    ParserList<int32_t> stateProperties;
    bool needsPerDrawKey = false;
    FloatOrProperty blend[kBlendSlotCount];
    FloatOrProperty depthWrite, depthCompare;
    FloatOrProperty cull, depthBias, slopeDepthBias;
    FloatOrProperty stencilReadMask = FloatOrProperty::Literal(255.0f);
    FloatOrProperty stencilWriteMask = FloatOrProperty::Literal(255.0f);
    PassStencilGroup stencilGeneral, stencilFront, stencilBack;
    int32_t gpuProgramID = -1;

    // The entry of the key, else the first (key 0 always exists after the build).
    const PassStateCacheEntry* FindEntry(int32_t key) const;
};

// A literal's value, or the property's float from the material sheet, else the global values.
float EvaluateFloatValue(const FloatOrProperty& value, const PropertySheet* material, const ShaderGlobalState& global);

// Fills state from the parsed pass and prepares key 0 from the global values. A stencil reference
// that names a property adds it to usedProperties (when given). device may be null: the cache entry
// then holds the descriptions without device objects.
void ConvertParsedPassState(RuntimePassState& state, const ParserPass& parsed, GpuProgramNameCollection* usedProperties,
                            GfxDevice* device);
// Makes sure the cache has an entry for key, building the four descriptions from the values.
void PreparePassRenderState(RuntimePassState& state, int32_t key, const PropertySheet* material,
                            const ShaderGlobalState& global, GfxDevice* device);
// Lists the properties the state reads and whether a draw must compute a key (a property the
// shader does not declare as a float); appends the new ones to the shader's list.
void CollectPassStateProperties(RuntimePassState& state, const PropertySheet* defaultSheet,
                                ParserList<int32_t>& shaderProperties);
// Whether the device can blend as the key-0 entry asks.
bool IsPassBlendStateSupported(const RuntimePassState& state);
} // namespace Fragscape
