/*
 * Turns the parsed render state of a pass into cached descriptions and device state objects.
 * ConvertParsedPassState copies the parsed values and prepares the entry under key 0;
 * PreparePassRenderState then evaluates literals and properties for further keys and appends an
 * entry for a new one. FindEntry picks an entry when a pass is applied, and
 * CollectPassStateProperties tells which properties a key has to cover. The blend support test
 * reads the key 0 entry, so it has to follow the conversion.
 */
#include "Runtime/Shaders/Fragscape/PassRenderState.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParameterTable.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/PropertyLookup.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobalState.h"

namespace Fragscape
{
namespace
{
// Literals have no valid property and fail the first test. Built-in names are left out as well, so
// they enter neither the used properties nor the key properties.
bool IsOrdinaryProperty(const FloatOrProperty& value)
{
    return value.property.IsValid() && !value.property.IsBuiltin();
}

// The fraction is cut off before clamping: with a maximum of 7, 7.9 gives 7, -3 gives 0 and 12
// gives 7. The value has to fit an int, because the conversion comes first.
uint8_t ClampedByte(float value, int maximum)
{
    return uint8_t(std::clamp(int(value), 0, maximum));
}

// Writes a face's stencil operations unless its group is at the default (which the description's
// defaults already say); true when written.
bool WriteFace(const PassStencilGroup& group, const PropertySheet* material, const ShaderGlobalState& global,
               uint8_t& func, uint8_t& pass, uint8_t& fail, uint8_t& depthFail)
{
    if (group.IsDefault())
        return false;
    // Compare functions run to 8 but operations to 7, so a property value of 9 becomes 8 here and
    // 7 in the three lines below.
    func = ClampedByte(EvaluateFloatValue(group.compare, material, global), 8);
    pass = ClampedByte(EvaluateFloatValue(group.pass, material, global), 7);
    fail = ClampedByte(EvaluateFloatValue(group.fail, material, global), 7);
    depthFail = ClampedByte(EvaluateFloatValue(group.depthFail, material, global), 7);
    return true;
}

PassStencilGroup GroupFrom(const ParserStencilOps& ops)
{
    PassStencilGroup group;
    group.compare = ops.compare;
    group.pass = ops.pass;
    group.fail = ops.fail;
    group.depthFail = ops.depthFail;
    return group;
}

// Every value of the state that can name a property, in a fixed order (the stencil reference is
// applied per draw and is not among them).
template <class Function>
void ForEachStateValue(RuntimePassState& state, Function function)
{
    // A value missing from this walk would not reach stateProperties, and a key built from that
    // list would stay the same when the property changes.
    for (FloatOrProperty& value : state.blend)
        function(value);
    function(state.depthWrite);
    function(state.depthCompare);
    function(state.cull);
    function(state.depthBias);
    function(state.slopeDepthBias);
    function(state.stencilReadMask);
    function(state.stencilWriteMask);
    // All three groups are visited, even one the cull mode makes irrelevant: cull may itself be a
    // property, so the groups in use can differ between keys.
    for (PassStencilGroup* group : {&state.stencilGeneral, &state.stencilFront, &state.stencilBack})
    {
        function(group->compare);
        function(group->pass);
        function(group->fail);
        function(group->depthFail);
    }
}
} // namespace

// The result points into stateCache, so do not keep it across PreparePassRenderState, which
// appends to that list.
const PassStateCacheEntry* RuntimePassState::FindEntry(int32_t key) const
{
    for (const PassStateCacheEntry& entry : stateCache)
        if (entry.key == key)
            return &entry;
    return stateCache.empty() ? nullptr : &stateCache.front();
}

float EvaluateFloatValue(const FloatOrProperty& value, const PropertySheet* material, const ShaderGlobalState& global)
{
    if (!value.property.IsValid())
        return value.value;
    return LookupFloatProperty(material, global, value.property, nullptr);
}

// Expects a state whose cache has no key 0 entry yet. The cache is not cleared here, so an
// existing entry would be kept and the new values would not reach it.
void ConvertParsedPassState(RuntimePassState& state, const ParserPass& parsed, GpuProgramNameCollection* usedProperties,
                            GfxDevice* device)
{
    const ParserRenderState& in = parsed.state.state;
    state.cull = in.cull;
    state.depthBias = in.offsetUnits;
    state.slopeDepthBias = in.offsetFactor;
    // "Offset 1, 1" is how shadow casters used to ask for the bias the shadow pass now applies itself.
    auto lightMode = parsed.state.tags.find(kShaderTagLightMode);
    // Both offsets must be the literal 1 and the light mode ShadowCaster. "Offset 1, 2" keeps its
    // values, as does "Offset 1, 1" in a pass with another light mode.
    if (in.offsetFactor.IsLiteral(1.0f) && in.offsetUnits.IsLiteral(1.0f) && !parsed.state.tags.empty() &&
        lightMode != parsed.state.tags.end() && lightMode->second == kShaderTagShadowCaster)
    {
        state.depthBias = FloatOrProperty::Literal(0.0f);
        state.slopeDepthBias = FloatOrProperty::Literal(0.0f);
    }
    // The order has to match BlendSlot, because PreparePassRenderState reads the copied values by
    // those slot names.
    const FloatOrProperty blend[RuntimePassState::kBlendSlotCount] = {
        in.blendSrcColor, in.blendDstColor, in.blendSrcAlpha, in.blendDstAlpha,
        in.blendOpColor,  in.blendOpAlpha,  in.colorMask,     in.alphaToMask};
    std::copy(std::begin(blend), std::end(blend), state.blend);
    state.depthWrite = in.depthWrite;
    state.depthCompare = in.depthTest;
    state.stencilRef = in.stencilRef;
    // ForEachStateValue skips the stencil reference, so its property is recorded here. The size
    // grows only when the insert reports success, so a property already listed is not counted
    // twice.
    if (usedProperties != nullptr && IsOrdinaryProperty(in.stencilRef) &&
        InsertSortedUniqueInt(usedProperties->nameIDs, in.stencilRef.property.index))
        usedProperties->valueSize += 4;
    state.stencilReadMask = in.stencilReadMask;
    state.stencilWriteMask = in.stencilWriteMask;
    state.stencilGeneral = GroupFrom(in.stencilGeneral);
    state.stencilFront = GroupFrom(in.stencilFront);
    state.stencilBack = GroupFrom(in.stencilBack);
    state.gpuProgramID = in.gpuProgramID;
    ShaderGlobalState& global = GetShaderGlobalState();
    // This has to come last, since the entry is computed from the fields filled above. The global
    // sheet stands in for the material.
    PreparePassRenderState(state, 0, global.properties, global, device);
}

void PreparePassRenderState(RuntimePassState& state, int32_t key, const PropertySheet* material,
                            const ShaderGlobalState& global, GfxDevice* device)
{
    // A known key returns without evaluating anything, so a key must stand for one set of values.
    // Changed values need a new key to take effect.
    for (const PassStateCacheEntry& entry : state.stateCache)
        if (entry.key == key)
            return;
    auto value = [&](const FloatOrProperty& v) { return EvaluateFloatValue(v, material, global); };
    // Value initialization leaves the four object pointers null and the stencil operations at the
    // defaults that WriteFace relies on.
    PassStateCacheEntry entry{};
    entry.key = key;

    GfxBlendState& blend = entry.blendDesc;
    blend.renderTargetWriteMask = ClampedByte(value(state.blend[RuntimePassState::kColorMask]), 15);
    blend.srcBlend = ClampedByte(value(state.blend[RuntimePassState::kSrcColor]), 10);
    blend.dstBlend = ClampedByte(value(state.blend[RuntimePassState::kDstColor]), 10);
    blend.srcBlendAlpha = ClampedByte(value(state.blend[RuntimePassState::kSrcAlpha]), 10);
    blend.dstBlendAlpha = ClampedByte(value(state.blend[RuntimePassState::kDstAlpha]), 10);
    blend.blendOp = ClampedByte(value(state.blend[RuntimePassState::kOpColor]), 35);
    blend.blendOpAlpha = ClampedByte(value(state.blend[RuntimePassState::kOpAlpha]), 35);
    // Any nonzero value switches this on, even 0.5, which ClampedByte would have cut to 0. Depth
    // write below follows the same rule.
    blend.alphaToMask = value(state.blend[RuntimePassState::kAlphaToMask]) != 0.0f ? 1 : 0;

    entry.depthDesc = GfxDepthState(value(state.depthWrite) != 0.0f,
                                    CompareFunction(ClampedByte(value(state.depthCompare), 8)));
    // The constant bias loses its fraction, so 1.5 becomes 1, while the slope bias is passed on as
    // evaluated.
    entry.rasterDesc = GfxRasterState(ClampedByte(value(state.cull), 2), int32_t(value(state.depthBias)),
                                      value(state.slopeDepthBias));

    GfxStencilState& stencil = entry.stencilDesc;
    // Masks wrap into a byte as the values are written.
    stencil.readMask = uint8_t(int32_t(value(state.stencilReadMask)));
    // Converting through int32_t makes negative values wrap too: -1 becomes 255 and 256 becomes 0.
    stencil.writeMask = uint8_t(int32_t(value(state.stencilWriteMask)));
    const PassStencilGroup* front = &state.stencilFront;
    const PassStencilGroup* back = &state.stencilBack;
    // A general group that is not at its default replaces the group of the face that stays
    // visible, or both when culling is off. The culled face keeps its own group.
    if (!state.stencilGeneral.IsDefault())
    {
        // Reads the evaluated cull mode, so the raster description has to be filled before this
        // point.
        switch (entry.rasterDesc.cullMode)
        {
        case kCullOff:
            front = back = &state.stencilGeneral;
            break;
        case kCullFront:
            back = &state.stencilGeneral;
            break;
        default:
            front = &state.stencilGeneral;
            break;
        }
    }
    bool enabled = WriteFace(*front, material, global, stencil.stencilFuncFront, stencil.stencilPassOpFront,
                             stencil.stencilFailOpFront, stencil.stencilZFailOpFront);
    // The |= matters: a short-circuiting || would skip the back face's values whenever the front
    // face had written its own.
    enabled |= WriteFace(*back, material, global, stencil.stencilFuncBack, stencil.stencilPassOpBack,
                         stencil.stencilFailOpBack, stencil.stencilZFailOpBack);
    // Masks alone do not enable the stencil test; at least one chosen group must differ from the
    // default.
    stencil.stencilEnable = enabled ? 1 : 0;

    // An entry made without a device keeps its null objects, because a later call with the same
    // key returns at the scan above.
    if (device != nullptr)
    {
        entry.blend = device->CreateBlendState(entry.blendDesc);
        entry.depth = device->CreateDepthState(entry.depthDesc);
        entry.raster = device->CreateRasterState(entry.rasterDesc);
        entry.stencil = device->CreateStencilState(entry.stencilDesc);
    }
    state.stateCache.push_back(entry);
}

void CollectPassStateProperties(RuntimePassState& state, const PropertySheet* defaultSheet,
                                ParserList<int32_t>& shaderProperties)
{
    // Starting afresh lets this run again on a pass that several subshaders share. The shader's
    // list is not cleared and gathers the ids of one pass after another.
    state.stateProperties.clear();
    state.needsPerDrawKey = false;
    ForEachStateValue(state, [&](const FloatOrProperty& value) {
        if (!IsOrdinaryProperty(value))
            return;
        const int32_t id = value.property.index;
        if (std::find(state.stateProperties.begin(), state.stateProperties.end(), id) == state.stateProperties.end())
            state.stateProperties.push_back(id);
        // Without a default sheet no property counts as declared, so a single ordinary property is
        // enough to require a key per draw.
        if (defaultSheet == nullptr || defaultSheet->FindFloat(value.property) < 0)
            state.needsPerDrawKey = true;
    });
    for (int32_t id : state.stateProperties)
        if (std::find(shaderProperties.begin(), shaderProperties.end(), id) == shaderProperties.end())
            shaderProperties.push_back(id);
}

bool IsPassBlendStateSupported(const RuntimePassState& state)
{
    if (state.unsupported)
        return false;
    const PassStateCacheEntry* entry = state.FindEntry(0);
    // FindEntry falls back to the first entry, so null means an empty cache, and there is nothing
    // to object to.
    if (entry == nullptr)
        return true;
    const GfxBlendState& blend = entry->blendDesc;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The capability matters only where a side is scaled by its own color. A destination factor of
    // source color, as in a multiply blend, does not need it.
    const bool colorFactors = blend.srcBlend == kBlendSrcColor || blend.srcBlend == kBlendOneMinusSrcColor ||
                              blend.dstBlend == kBlendDstColor || blend.dstBlend == kBlendOneMinusDstColor;
    if (colorFactors && !caps.hasBlendColorFactors)
        return false;
    // With one shared blend setup, alpha must use the same factors and operation as color.
    if (!caps.hasSeparateAlphaBlend && (blend.srcBlendAlpha != blend.srcBlend || blend.dstBlendAlpha != blend.dstBlend ||
                                        blend.blendOpAlpha != blend.blendOp))
        return false;
    for (uint8_t op : {blend.blendOp, blend.blendOpAlpha})
    {
        if ((op == kBlendOpSub || op == kBlendOpRevSub) && !caps.hasBlendSubtract)
            return false;
        if ((op == kBlendOpMin || op == kBlendOpMax) && !caps.hasBlendMinMax)
            return false;
    }
    if (blend.blendOp >= kBlendOpLogicalFirst && blend.blendOp <= kBlendOpLogicalLast && !caps.hasBlendLogicOps)
        return false;
    const bool advancedColor = blend.blendOp >= kBlendOpMultiply;
    const bool advancedAlpha = blend.blendOpAlpha >= kBlendOpMultiply;
    if (advancedColor && !caps.hasBlendAdvanced)
        return false;
    // Advanced operations must be equal for color and alpha. This also covers an advanced alpha
    // operation alone, since only the color one was tested against the capability.
    if ((advancedColor || advancedAlpha) && blend.blendOp != blend.blendOpAlpha)
        return false;
    return true;
}
} // namespace Fragscape
