#pragma once
// The lights one camera's cull found to matter, as the culling pipeline and the per-object light
// lists read them. The lighting library fills the set through LightCullingServices (it ranks above
// the camera library, so it plugs its light manager in at start-up); without it a cull has no lights.
//
// Main thread fills the set before the per-object light jobs are scheduled; the jobs only read it.
#include <cstddef>
#include <cstdint>

#include "Runtime/Camera/CullingKernels.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Threads/JobQueue.h"

class RenderEventCommandBufferLists;
struct CullResults;
struct SceneCullingParameters;

enum CulledLightType : uint8_t
{
    kCulledLightSpot = 0,
    kCulledLightDirectional = 1,
    kCulledLightPoint = 2
};

enum LightRenderMode : int32_t
{
    kLightRenderAuto = 0,
    kLightRenderImportant = 1,
    kLightRenderNotImportant = 2
};

// The groups of a CulledLightSet, back to back in this order.
enum CulledLightGroup
{
    kDirectionalLights = 0,
    kOnScreenSpotLights = 1,
    kOnScreenPointLights = 2,
    kOffScreenSpotLights = 3,
    kOffScreenPointLights = 4,
    kCulledLightGroupCount = 5
};

// One shadowed light of a cull; the shadow-caster culling fills the rest.
struct ShadowedLight
{
    uint32_t culledLightIndex;
    JobFence casterFence;
    // The casters, per renderer source; the cull results free them (kMemCulling).
    IndexList casterLists[kCullSourceCount];
    // The scene's culling values with the light's caster planes in place of the camera's.
    SceneCullingParameters cullParameters;
};

struct CulledLight
{
    const void* light; // the Light component
    ShadowedLight* shadowedLight;
    uint8_t castsShadows;     // the light has shadows within the shadow distance
    uint8_t shadowsOnScreen;  // its shadows can reach what the camera sees
    uint8_t hasShadowType;    // the light's shadow type is not none
    uint8_t type;             // CulledLightType
    int32_t bakeState;        // 1: baked, left out for lightmapped renderers
    int32_t renderMode;       // LightRenderMode
    uint32_t cullingMask;
    AABB bounds;
    Vector3f position;
    float range;
    float spotAngle; // degrees, full cone
    float baseImportance;
    Matrix4x4f worldToLocal;
    // Where the render loops place the light on screen; the light culling fills them.
    Vector4f screenRect;     // x, y, width, height in viewport units (0..1 spans the viewport)
    float fade;              // 1 on screen; off-screen lights fade out with their distance outside
    int32_t index;           // the light's index among the spot and point candidates
    uint8_t offScreen;       // in an off-screen group
    uint8_t hasCookie;
    uint8_t intersectsNear;  // the light's volume reaches in front of the near plane
    uint8_t intersectsFar;   // ... beyond the far plane
    // The light's command buffers: their temporaries go back when the camera's render ends.
    RenderEventCommandBufferLists* commandBuffers;
};

struct CulledLightSet
{
    explicit CulledLightSet(MemoryLabel label) : lights(label) {}
    size_t GetGroupStart(int group) const
    {
        size_t start = 0;
        for (int g = 0; g < group; ++g)
            start += groupSizes[g];
        return start;
    }

    dynamic_array<CulledLight> lights;
    uint8_t hasMainLight = 0;
    size_t groupSizes[kCulledLightGroupCount] = {};
    uint8_t directionalShadows = 0;
    // The lightmap settings' two realtime GI flags: probe-lit renderers then skip baked lights.
    uint8_t sceneGIFlags[2] = {};
};

// 1 / (1 + 25 d2 / range²): the light's strength at a squared distance.
inline float AttenuationAtSquaredDistance(float squaredDistance, float range)
{
    return 1.0f / (1.0f + 25.0f * squaredDistance / (range * range));
}

// What the lighting library provides to a cull. Each pointer may be null: no lights, no shadow casters.
struct LightCullingServices
{
    // How many lights the light manager holds.
    int (*countLights)();
    // Fills results.culledLights: the groups of CulledLightGroup, the main directional light first.
    void (*cullLights)(const SceneCullingParameters& parameters, CullResults& results);
    // Culls the casters of the shadowed lights created for culled lights [first, end).
    void (*cullShadowCasters)(const SceneCullingParameters& parameters, CullResults& results, size_t first,
                              size_t end, bool isForward);
};

// The lighting library's start-up sets them; null restores "no lights".
void SetLightCullingServices(const LightCullingServices* services);
const LightCullingServices& GetLightCullingServices();
