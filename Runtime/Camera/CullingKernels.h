#pragma once
// The parameters one camera's cull hands to its jobs, and the per-node tests and list filters the
// renderer-culling jobs run. Every filter reads nodes, bounds and parameters only and writes the
// indices that pass into an IndexList in place, keeping their order, so jobs that own disjoint
// ranges of one list never touch each other's memory.
//
// Any thread; pure functions over the caller's arrays, no allocation.
#include <cstdint>

#include "Runtime/Camera/CullingTypes.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"

struct SceneNode;

enum LayerCullMode : int32_t
{
    kLayerCullNone = 0,
    kLayerCullPlanar = 1,
    kLayerCullSpherical = 2
};

// Called by every renderer-culling job on its range after the built-in tests.
typedef void (*CustomCullCallback)(const SceneNode* nodes, const AABB* bounds, IndexList& list, void* userData);

constexpr int kMaxCullingPlanes = 10;
constexpr int kPreparedPlaneFloats = 3 * 16; // three groups of four planes (x0-3, y0-3, z0-3, d0-3)
constexpr int kFarCullingPlane = 5;

struct SceneCullingParameters
{
    LODParameters lodParameters;
    Plane cullingPlanes[kMaxCullingPlanes];
    int32_t cullingPlaneCount;
    uint32_t cullingMask;
    float layerCullDistances[32];
    int32_t layerCullMode;
    float preparedPlanes[kPreparedPlaneFloats];
    int32_t preparedPlaneCount; // the padded count PackPlanesForSIMD answered
    Matrix4x4f worldToClipMatrix;
    Vector3f cullingPosition;
    // The camera's view direction, clip distances and shadow distance, for the light culling.
    Vector3f cullingForward;
    float nearClip;
    float farClip;
    float shadowDistance;
    RendererCullData renderers[kCullSourceCount];
    const CameraLODData* lodData;
    size_t lodDataCount;
    uint8_t isForward;
    uint8_t cullLights;
    uint32_t renderingPath;
    CullingOutput* cullingOutput;
    void* occlusionData;
    void* occlusionQuery;
    void* occlusionExtra;
    uint32_t occlusionExtraValue;
    CustomCullCallback customCull;
    void* customCullUserData;
};

// Packs the first plane-count culling planes into the prepared form.
void PrepareCullingPlanes(SceneCullingParameters& parameters);

// A renderer that is not being removed, in a visible layer, and (when LOD-controlled) in a level its
// group currently shows. A group of a manager without data counts as showing nothing.
bool PassesLayerAndLOD(const SceneNode& node, const SceneCullingParameters& parameters);
bool PassesLayerCullDistance(const SceneNode& node, const AABB& bounds, const SceneCullingParameters& parameters);

// Nodes [first, end) that pass PassesLayerAndLOD; the list's storage must hold end - first indices.
void FilterNodesByLayerAndLOD(const SceneCullingParameters& parameters, const SceneNode* nodes, int first, int end,
                              IndexList& list);
void FilterIndicesByFrustum(const SceneCullingParameters& parameters, const AABB* bounds, IndexList& list);
void FilterIndicesByLayerCullDistance(const SceneCullingParameters& parameters, const SceneNode* nodes,
                                      const AABB* bounds, IndexList& list);
void CompactIndicesByCullTest(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* bounds,
                              IndexList& list);
// Bounds [first, end) not outside any prepared plane.
void FrustumCullRange(IndexList& list, const SceneCullingParameters& parameters, const AABB* bounds, int first,
                      int end);
