#pragma once
// The indirect lighting of one object as a render loop loads it before drawing: lightmap keywords
// and textures, the light-probe (spherical-harmonics) vectors and the two blended reflection probes.
// Each value goes to the device's built-in values and, where a RenderNodeBatcher is active, into its
// pending properties, so that a batched run carries it. The batcher is flushed first only when it
// holds nodes, so objects with equal lighting still batch up to the point where it changes.
//
// Main thread, inside a render loop.
#include <cstdint>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class LightmapSettings;
class RenderNodeBatcher;
struct ShaderGlobalState;

// Built-in keyword indices of the lightmap groups; each group is exclusive.
enum LightmapKeyword
{
    kKeywordLightmapOff = 13,
    kKeywordLightmapOn = 14,
    kKeywordDirLightmapOff = 15,
    kKeywordDirLightmapCombined = 16,
    kKeywordDirLightmapSeparate = 17,
    kKeywordDynamicLightmapOff = 18,
    kKeywordDynamicLightmapOn = 19
};


// A built-in vector into the device's values and, with a batcher, its pending properties.
void SetPerObjectVector(RenderNodeBatcher* batcher, int builtinIndex, const Vector4f& value);

// settings may be null (no lightmaps: the default entries, mode 0). lightmapIndices: static index in
// the low 16 bits, dynamic in the high 16.
void SetupLightmapKeywordsAndTextures(const LightmapSettings* settings, uint32_t lightmapIndices,
                                      ShaderGlobalState& global);
// "zentu_Lightmap_HDR" from the first baked lightmap's encoding, "zentu_DynamicLightmap_HDR" by colour
// space, into the global property sheet.
void SetLightmapHDRDecodeValues(const LightmapSettings* settings, ShaderGlobalState& global);

struct ReflectionProbeData
{
    Vector3f boxCentre;
    Vector3f boxExtents;
    TextureID cubemap; // 0: the built-in default cube
    Vector4f hdrDecode;
    Vector4f probePosition;
};
struct ReflectionProbePair
{
    ReflectionProbeData probes[2];
    float blend;
};

void SetupReflectionProbes(RenderNodeBatcher* batcher, const ReflectionProbePair& pair);
// The record becomes the default (all zero), then is applied.
void BeginReflectionProbes(ReflectionProbePair& record, RenderNodeBatcher* batcher);

// A renderer's two reflection probes come from the reflection-probe manager, which lives above this
// library: it fills the slot at start-up. Without it every renderer gets the all-zero record (the
// built-in default cube).
typedef void (*RendererReflectionProbesSource)(const BaseRenderer& renderer, const AABB& worldBounds,
                                               ReflectionProbePair& out);
void SetRendererReflectionProbesSource(RendererReflectionProbesSource source);
void GetRendererReflectionProbes(const BaseRenderer& renderer, const AABB& worldBounds, ReflectionProbePair& out);

// The seven SH vectors of 27 coefficients (channel c uses 9c .. 9c + 8).
void SetSHLighting(RenderNodeBatcher* batcher, const float* coefficients);
// The record becomes all zero, then is applied.
void BeginSHLighting(SphericalHarmonicsL2& record, RenderNodeBatcher* batcher);
