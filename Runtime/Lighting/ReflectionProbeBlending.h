#pragma once
// The two reflection cubemaps a renderer samples and the blend between them: chosen among the
// registered cube probes by overlap with the renderer's bounds, importance and distance, or the
// default reflection when no probe touches the renderer. The render loops hand the result to the
// per-object set-up (zentu_SpecCube0 / zentu_SpecCube1 and their decode, box and position values).
//
// Main thread only.
#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class BaseRenderer;

// One cubemap a renderer samples.
struct ReflectionProbeBlendSlot
{
    Vector3f boxCentre;
    Vector3f boxExtents;
    TextureID textureID; // the device texture
    Vector4f hdrDecode;
    Vector3f position;
    float boxProjection; // 1 or 0
};

struct ReflectionProbeBlendData
{
    ReflectionProbeBlendSlot slots[2];
    float blendFactor; // the weight of slot 0
};
static_assert(sizeof(ReflectionProbeBlendData) == 31 * 4, "31 values of 32 bits");

// Renderer reflection-probe usage.
enum ReflectionProbeUsage : int32_t
{
    kReflectionProbesOff = 0,
    kReflectionProbesBlendProbes = 1,
    kReflectionProbesBlendProbesAndSkybox = 2,
    kReflectionProbesSimple = 3
};

// The volume of the intersection of a and b (at least 1e-5), or -1 when they do not intersect.
float ProbeOverlapVolume(const AABB& a, const AABB& b);

// The weight of the first probe: w0 and w1 are the probes' overlaps with the renderer's box; a second
// probe is absent when w1 is 0.
float ProbeBlendFactor(int importance0, const AABB& box0, int importance1, const AABB& box1, const AABB& rendererBox,
                       int usage, float w0, float w1);

// Usage above 0: the blended probes of the renderer's anchor or bounds; otherwise the default data.
void GetRendererReflectionProbeData(const BaseRenderer& renderer, const AABB& worldBounds,
                                    const ReflectionProbeBlendData& defaultData, ReflectionProbeBlendData& out);
