#pragma once
// Which renderers can cast shadows into what a camera sees, per shadowed light. Once per cull the
// camera's frustum and shadow distance become a ShadowCullData; each light turns it into at most ten
// caster planes (the frustum planes that face away from the light plus the silhouette edges between
// facing and non-facing planes, so that everything between the light and the visible region stays),
// and jobs filter the five renderer sources through them into the light's caster lists
// (ShadowedLight::casterLists).
//
// Set-up and scheduling on the main thread; the jobs run on workers, each range writing only its own
// slice of one caster list, and a combine per light moves the slices together. A spot or point light's
// jobs wait for the scene culling; a directional light's jobs wait for nothing.
#include <cstddef>
#include <cstdint>

#include "Runtime/Camera/CulledLights.h"
#include "Runtime/Camera/CullingKernels.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"

class Camera;
class Shader;
struct CullResults;

// Fewer nodes per job cost more in scheduling than the plane tests they run.
constexpr int kMinimumCastersPerJob = 4096;

struct ShadowCullData
{
    Matrix4x4f clipToWorld;
    Matrix4x4f shadowWorldToClip;
    Matrix4x4f cameraWorldToClip;
    Vector3f cullingPosition;
    Vector3f cameraForward;
    float pixelWidth, pixelHeight;
    float layerCullDistances[32]; // 0: no limit
    bool sphericalLayerCulling;
    float viewOriginTerm; // distance term of a backward-facing plane through the camera
    Plane cameraPlanes[kFrustumPlaneCount]; // far plane at the far clip
    Plane planes[kFrustumPlaneCount];       // far plane at the shadow distance
    Vector3f shadowSphereCenter;
    float shadowSphereRadius;
    float shadowSphereRadiusSquared;
    uint32_t hasShadowSphere;
    float shadowDistance;
    float nearClip, farClip;
    float shadowDistanceOverFar;
    bool orthographic;
    float fieldOfView;
    // With a camera: its projection from near to far clip and its camera-to-world matrix (cascades).
    Matrix4x4f cameraProjection;
    Matrix4x4f cameraToWorld;
    // The camera's replacement shader and tag (-1: none): shadow maps draw its passes instead.
    Shader* replacementShader;
    int32_t replacementTag;
};

// The camera's culling values (scene culling parameters) turned into the shadow-culling context.
// camera may be null: then pixel size, layer distances and the oblique-projection rebuild are skipped.
void PrepareShadowCasterCulling(const Camera* camera, const SceneCullingParameters& parameters,
                                ShadowCullData& data);

// The caster planes of a light: lightVector is the light's direction (directional, lightType 1) or its
// position (others). excluded may be null. Answers the plane count (at most kMaxCullingPlanes).
int CalculateShadowCasterCullingPlanes(bool orthographic, const Plane frustumPlanes[kFrustumPlaneCount],
                                       const Matrix4x4f& clipToWorld, const Vector3f& cameraPosition, int lightType,
                                       const Vector3f& lightVector, const uint8_t excluded[kFrustumPlaneCount],
                                       float nearScale, float farScale, Plane out[kMaxCullingPlanes]);

// 0.4 for an orthographic camera; else 0.4 (1 - fov / 180) clamped to [0, 0.4].
float GetShadowSphereShift(bool orthographic, float fieldOfView);
// With stable fit (shadowProjection not 0): the sphere that encloses the shadowed region, pushed
// forward by the shift. False (outputs untouched) with close fit.
bool CalculateShadowSphere(int shadowProjection, bool orthographic, float fieldOfView, const Vector3f& position,
                           const Vector3f& forward, float shadowDistance, Vector3f& center, float& radius);
// For zentu_ShadowFadeCenterAndType: (centre, 1 with a sphere else 0), and distance and radius for
// ComputeLightShadowData.
void CalculateShadowFadeCenterAndType(const Camera& camera, Vector4f& out, float& distance, float& radius);

int CountNonEmptyNodeLists(const RendererCullData lists[kCullSourceCount]);
// How many jobs cull a list of that many nodes: ranges of at least kMinimumCastersPerJob.
int ShadowCasterJobCount(int64_t nodes);

// What the per-node caster test needs of the light and camera.
struct ShadowCasterFilter
{
    uint32_t layerMask;   // light's culling mask AND camera's
    bool skipLightmapped; // renderers with a static lightmap take this light from the lightmap
    float layerCullDistances[32]; // 0: no limit
    bool sphericalLayerCulling;
    Vector3f cullingPosition;
    Vector3f farPlaneNormal;
    float viewOriginTerm;
};
bool PassesShadowCasterTest(const SceneNode& node, const AABB& bounds, const ShadowCasterFilter& filter);

// The light-culling service's caster culling: sets up and schedules the lights' jobs for the shadowed
// lights [first, end) of the results (directional ones first, then spot and point).
void CullShadowCasters(const SceneCullingParameters& parameters, CullResults& results, size_t first, size_t end,
                       bool isForward);
