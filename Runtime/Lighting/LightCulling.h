#pragma once
// Light culling for one camera: from the LightManager's list to a CulledLightSet holding the
// directional lights (the main one first), then the spot and point lights on screen, then those just
// off screen, each with the bounds, screen rectangle, shadow flags and fade the render loops read.
// The camera's cull reaches it through LightCullingServices (InstallLightCullingServices).
//
// Main thread; the per-light visibility test and screen rectangle run as jobs over ranges of at
// least 16 lights, which read the lights while the main thread waits.
#include <cstdint>

#include "Runtime/Camera/CulledLights.h"
#include "Runtime/Camera/CullingKernels.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Memory/dynamic_array.h"

class Light;
class LightManager;

// False for area lights, baked-only lightmapped lights, lights outside the layer mask, intensity below
// 0.001 and lights without a usable shape.
bool IsLightCandidate(const Light& light, uint32_t layerMask);
// The index of the brightest light (intensity-weighted luminance, ×16 with shadows) whose render mode
// is not "not important"; the earlier light wins a tie. -1 when none qualifies.
int FindMainDirectionalLightIndex(Light* const* lights, int count);

// The candidates of the manager in list order: directional lights, and spot and point lights with a
// bounding sphere each.
void CullLights(LightManager& manager, uint32_t layerMask, dynamic_array<Light*>& directional,
                dynamic_array<Light*>& local, dynamic_array<Sphere>& spheres);
// Appends the directional records, the main light first; sets the main-light, shadowed-directional
// and directional-count fields of the set.
void SelectMainDirectionalLight(Light* const* lights, int count, CulledLightSet& set);

// The light's hull projected to the viewport: x, y, width, height. False when nothing of it is in front
// of the near plane.
bool ComputeLightScreenRect(const Light& light, const SceneCullingParameters& camera, Vector4f& rect);

// What the visibility jobs leave for FinishLightCulling: the visible candidates with their rectangles,
// and the candidates just outside the view with their fades, each in candidate order.
struct LightVisibility
{
    explicit LightVisibility(MemoryLabel label)
        : visible(label), rects(label), rectValid(label), nearLights(label), fades(label)
    {
    }
    dynamic_array<int32_t> visible;
    dynamic_array<Vector4f> rects;
    dynamic_array<uint8_t> rectValid;
    dynamic_array<int32_t> nearLights;
    dynamic_array<float> fades;
};

// Sizes the output for every candidate, then schedules the jobs after dependency into fence. Nothing is
// scheduled without candidates. The inputs and output must live until the fence is synced.
void ScheduleLightVisibilityJobs(JobFence& fence, const JobFence& dependency, const SceneCullingParameters& camera,
                                 Light* const* lights, const Sphere* spheres, int count, LightVisibility& output);

// Appends the spot and point records: on-screen ones, then off-screen ones (and visible lights without
// a rectangle) with their fades; stores the four local counts.
void FinishLightCulling(const SceneCullingParameters& camera, Light* const* lights, const Sphere* spheres,
                        const LightVisibility& visibility, CulledLightSet& set);

// The whole light cull of one camera into set (cleared first).
void CullLightsForCamera(LightManager& manager, const SceneCullingParameters& camera, CulledLightSet& set);

// Plugs the light manager into the camera's cull. Start-up of the lighting module.
void InstallLightCullingServices();
