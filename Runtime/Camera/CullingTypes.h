#pragma once
// The records one camera's cull exchanges with the renderer scene and the level-of-detail managers:
// the renderer sources culling walks, the visible index lists it produces, and the per-manager LOD
// selections. Plain data; the culling call owns the storage behind every pointer.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"

struct SceneNode;

// The five renderer sources, in the fixed order of every per-source array.
enum RendererCullSource
{
    kCullSourceStaticScene = 0,       // the renderer scene's static part (always empty here)
    kCullSourceDynamicScene = 1,      // the renderer scene's dynamic part
    kCullSourceSceneIntermediate = 2, // one-frame renderers that belong to no camera
    kCullSourceCameraIntermediate = 3,
    kCullSourceTerrainRenderers = 4,
    kCullSourceCount = 5
};

// Parallel node and bounds arrays of one source.
struct RendererCullData
{
    const AABB* bounds;
    const SceneNode* nodes;
    size_t count;
};

// Indices into one source's arrays; the list never grows past its reserved size.
struct IndexList
{
    int32_t* indices;
    int32_t size;
    int32_t reservedSize;
};

// One camera's visible lists, by source. The dynamic scene's indices count from the start of the
// dynamic part.
struct CullingOutput
{
    IndexList visible[kCullSourceCount];
    uint8_t useOcclusionCulling;
    void* occlusionVisibility;
};

// What level-of-detail selection needs of the camera.
struct LODParameters
{
    uint8_t isOrthographic;
    Vector3f cameraPosition;
    float fieldOfView; // degrees, vertical
    float orthoSize;
    int32_t cameraPixelHeight;
};

// One manager's selection for one camera: a mask and a fade per group. All zero for a manager that
// does not exist.
struct CameraLODData
{
    const uint8_t* masks;
    const float* fades;
    size_t count;
};
