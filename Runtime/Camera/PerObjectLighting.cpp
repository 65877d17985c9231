/*
 * Loads the lightmaps, reflection probes and light-probe vectors of an object into the device's
 * built-in values before it is drawn. Probe and SH values also go into the batcher's pending
 * properties when there is a batcher, after it has been flushed; lightmap textures go to the
 * device alone, with the matching keywords set in the global state. The two Begin functions zero
 * the caller's record and apply it, so record and device start out in agreement. Reflection probes
 * are fetched through a replaceable function pointer.
 */
#include "Runtime/Camera/PerObjectLighting.h"

#include <cstring>

#include "Runtime/Camera/RenderNodeBatcher.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/BuiltinShaderValues.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Player/LightmapSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/PropertySheetTexEnv.h"
#include "Runtime/Shaders/ShaderGlobalState.h"

namespace
{
enum
{
    kTexture2D = 2,
    kTextureCube = 4
};

// Built-in indices.
constexpr int kVecSHAr = 63;
// A probe takes four vectors in a row, 108 to 111 for the first and 112 to 115 for the second, so
// these bases must stay at least four apart.
constexpr int kVecSpecCube0HDR = 108;
constexpr int kVecSpecCube1HDR = 112;
constexpr int kTexLightmap = 10;
constexpr int kTexLightmapInd = 11;
constexpr int kTexDynamicLightmap = 12;
constexpr int kTexDynamicDirectionality = 13;
constexpr int kTexDynamicNormal = 14;
constexpr int kTexSpecCube0 = 19;
constexpr int kTexSpecCube1 = 20;

struct LightmapDecodeNames
{
    FastPropertyName lightmap, dynamicLightmap;
    LightmapDecodeNames()
    {
        lightmap.Init("zentu_Lightmap_HDR");
        dynamicLightmap.Init("zentu_DynamicLightmap_HDR");
    }
};
// Queued until the name registry starts, like every static name.
const LightmapDecodeNames s_LightmapDecodeNames;
// While this is null, GetRendererReflectionProbes returns all-zero records.
RendererReflectionProbesSource s_RendererReflectionProbes = nullptr;

// Clears the whole index range before enabling one, which keeps the group exclusive. It relies on
// the group's keywords being numbered without gaps.
void SelectKeyword(ShaderKeywordSet& keywords, int first, int last, int chosen)
{
    for (int keyword = first; keyword <= last; ++keyword)
        keywords.Disable(keyword);
    keywords.Enable(chosen);
}

void SetBuiltinTexture(BuiltinShaderValues& values, int index, int dimension, TextureID texture)
{
    BuiltinTextureEnv& env = values.textures[index];
    env.assignedDimension = dimension;
    env.textureID = texture;
    env.effectiveTextureID = texture;
}

// The name is put together from the built-in flag and the index, with no lookup by string.
FastPropertyName BuiltinVectorName(int index)
{
    FastPropertyName name;
    name.index = kFastPropertyBuiltinVector | index;
    return name;
}

FastPropertyName BuiltinTextureName(int index)
{
    FastPropertyName name;
    name.index = kFastPropertyBuiltinTexture | index;
    return name;
}

void SetObjectVector(GfxDevice&, RenderNodeBatcher* batcher, int index, const Vector4f& value)
{
    SetPerObjectVector(batcher, index, value);
}

void SetObjectCube(GfxDevice& device, RenderNodeBatcher* batcher, int index, TextureID texture)
{
    SetBuiltinTexture(device.GetBuiltinParamValues(), index, kTextureCube, texture);
    if (batcher != nullptr)
        batcher->GetPendingProperties().SetTexture(BuiltinTextureName(index), kTextureCube, texture);
}

// Fills four vectors from firstVector on: HDR decode values, the box's upper corner, its lower
// corner and the probe position. The w of the lower corner carries minW, which is the blend factor
// for the first probe and 1 for the second.
void SetupProbe(GfxDevice& device, RenderNodeBatcher* batcher, const ReflectionProbeData& probe, int textureIndex,
                int firstVector, float minW)
{
    SetObjectCube(device, batcher, textureIndex, probe.cubemap);
    SetObjectVector(device, batcher, firstVector, probe.hdrDecode);
    SetObjectVector(device, batcher, firstVector + 1, Vector4f(probe.boxCentre + probe.boxExtents, 1.0f));
    SetObjectVector(device, batcher, firstVector + 2, Vector4f(probe.boxCentre - probe.boxExtents, minW));
    SetObjectVector(device, batcher, firstVector + 3, probe.probePosition);
}
} // namespace

void SetPerObjectVector(RenderNodeBatcher* batcher, int builtinIndex, const Vector4f& value)
{
    // Written even when a batcher is active, so callers flush the batcher before they change a
    // value.
    GetGfxDevice()->GetBuiltinParamValues().GetVector(builtinIndex) = value;
    if (batcher != nullptr)
        batcher->GetPendingProperties().SetVector(BuiltinVectorName(builtinIndex), value.GetPtr());
}

void SetupLightmapKeywordsAndTextures(const LightmapSettings* settings, uint32_t lightmapIndices,
                                      ShaderGlobalState& global)
{
    // For example, 0x00020005 means static lightmap 5 and dynamic lightmap 2.
    const uint16_t staticIndex = uint16_t(lightmapIndices & 0xFFFF);
    const uint16_t dynamicIndex = uint16_t(lightmapIndices >> 16);
    const int mode = settings != nullptr ? settings->GetLightmapsMode() : 0;
    ShaderKeywordSet& keywords = global.keywords;

    int directional = kKeywordDirLightmapOff;
    // The directional keyword follows the lightmap mode only if the object has a static or a
    // dynamic lightmap; otherwise it is off whatever the mode.
    if (!(IsStaticLightmapIndexNone(staticIndex) && IsDynamicLightmapIndexNone(dynamicIndex)))
        directional = mode == 2 ? kKeywordDirLightmapSeparate
                                : mode == 1 ? kKeywordDirLightmapCombined : kKeywordDirLightmapOff;
    SelectKeyword(keywords, kKeywordDirLightmapOff, kKeywordDirLightmapSeparate, directional);

    BuiltinShaderValues& values = GetGfxDevice()->GetBuiltinParamValues();
    // Without a static lightmap only the keyword changes; the texture slots keep their last
    // values.
    if (IsStaticLightmapIndexNone(staticIndex))
        SelectKeyword(keywords, kKeywordLightmapOff, kKeywordLightmapOn, kKeywordLightmapOff);
    else
    {
        SelectKeyword(keywords, kKeywordLightmapOff, kKeywordLightmapOn, kKeywordLightmapOn);
        // An index past the table gives the default entry: no textures, so the built-in defaults bind.
        const LightmapSettings::LightmapTextureIDs textures =
            settings != nullptr ? settings->GetLightmapTextureIDs(staticIndex) : LightmapSettings::LightmapTextureIDs(0, 0);
        SetBuiltinTexture(values, kTexLightmap, kTexture2D, textures.first);
        SetBuiltinTexture(values, kTexLightmapInd, kTexture2D, textures.second);
    }

    if (dynamicIndex == kLightmapIndexNone)
    {
        SelectKeyword(keywords, kKeywordDynamicLightmapOff, kKeywordDynamicLightmapOn, kKeywordDynamicLightmapOff);
        return;
    }
    SelectKeyword(keywords, kKeywordDynamicLightmapOff, kKeywordDynamicLightmapOn, kKeywordDynamicLightmapOn);
    const LightmapSettings::RealtimeLightmapTextureIDs dynamic =
        settings != nullptr ? settings->GetRealtimeLightmapTextureIDs(dynamicIndex)
                            : LightmapSettings::RealtimeLightmapTextureIDs{0, 0, 0};
    SetBuiltinTexture(values, kTexDynamicLightmap, kTexture2D, dynamic[0]);
    // Mode 0 binds just the dynamic lightmap, mode 1 adds the directionality texture and mode 2
    // the normal texture as well. Slots not bound here keep what they held.
    if (mode != 0)
        SetBuiltinTexture(values, kTexDynamicDirectionality, kTexture2D, dynamic[1]);
    if (mode == 2)
        SetBuiltinTexture(values, kTexDynamicNormal, kTexture2D, dynamic[2]);
}

void SetLightmapHDRDecodeValues(const LightmapSettings* settings, ShaderGlobalState& global)
{
    if (global.properties == nullptr)
        return;
    const Vector4f baked = settings != nullptr ? settings->GetLightmapDecodeValues() : TextureHDRDecodeValues(0, 0);
    global.properties->SetVector(s_LightmapDecodeNames.lightmap, baked);
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    global.properties->SetVector(s_LightmapDecodeNames.dynamicLightmap,
                                 Vector4f(5.0f, linear ? 1.0f : 0.454545f, 0.0f, 0.0f));
}

void SetupReflectionProbes(RenderNodeBatcher* batcher, const ReflectionProbePair& pair)
{
    // Must come before the first write: nodes already collected belong to the old probes and have
    // to be drawn before the device's values change.
    if (batcher != nullptr)
        batcher->FlushBeforePerObjectValue();
    GfxDevice& device = *GetGfxDevice();
    SetupProbe(device, batcher, pair.probes[0], kTexSpecCube0, kVecSpecCube0HDR, pair.blend);
    SetupProbe(device, batcher, pair.probes[1], kTexSpecCube1, kVecSpecCube1HDR, 1.0f);
}

void BeginReflectionProbes(ReflectionProbePair& record, RenderNodeBatcher* batcher)
{
    // Zeroing also sets both cubemaps to 0, which selects the built-in default cube, and the blend
    // to 0.
    std::memset(&record, 0, sizeof(record));
    SetupReflectionProbes(batcher, record);
}

void SetRendererReflectionProbesSource(RendererReflectionProbesSource source)
{
    s_RendererReflectionProbes = source;
}

void GetRendererReflectionProbes(const BaseRenderer& renderer, const AABB& worldBounds, ReflectionProbePair& out)
{
    // A registered source has to fill the record itself; out is not cleared before the call.
    if (s_RendererReflectionProbes != nullptr)
        s_RendererReflectionProbes(renderer, worldBounds, out);
    else
        std::memset(&out, 0, sizeof(out));
}

// Packs nine coefficients per colour channel into seven vectors: 63 to 65 hold the linear and
// constant terms of the three channels, 66 to 68 four quadratic terms each, and 69 the last
// quadratic term of all three.
void SetSHLighting(RenderNodeBatcher* batcher, const float* p)
{
    if (batcher != nullptr)
        batcher->FlushBeforePerObjectValue();
    GfxDevice& device = *GetGfxDevice();
    for (int c = 0; c < 3; ++c)
    {
        const float* q = p + 9 * c;
        // Coefficient 6 belongs to the term 3z² - 1. Its constant part is folded into w here and
        // its z² part is tripled in the next vector: q[0] = 0.5 and q[6] = 0.1 give w = 0.4 and a
        // z² factor of 0.3.
        SetObjectVector(device, batcher, kVecSHAr + c, Vector4f(q[3], q[1], q[2], q[0] - q[6]));
        SetObjectVector(device, batcher, kVecSHAr + 3 + c, Vector4f(q[4], q[5], 3.0f * q[6], q[7]));
    }
    SetObjectVector(device, batcher, kVecSHAr + 6, Vector4f(p[8], p[17], p[26], 1.0f));
}

void BeginSHLighting(SphericalHarmonicsL2& record, RenderNodeBatcher* batcher)
{
    // Even with a zero record the last vector is sent with w = 1, as SetSHLighting fixes that
    // component.
    record.SetZero();
    SetSHLighting(batcher, record.sh);
}
