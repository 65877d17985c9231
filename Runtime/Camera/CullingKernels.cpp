/*
 * Decides which renderers a camera may see. PrepareCullingPlanes has to run first, since the
 * frustum tests read only the packed planes. After that, some functions start a list from a range
 * of nodes or bounds and others narrow an existing list. Narrowing works in place: the write
 * position never passes the read position, so no index is overwritten before it has been read.
 */
#include "Runtime/Camera/CullingKernels.h"

#include "Runtime/Camera/RendererScene.h"

void PrepareCullingPlanes(SceneCullingParameters& parameters)
{
    int count = parameters.cullingPlaneCount;
    if (count > kMaxCullingPlanes)
        count = kMaxCullingPlanes;
    // The clamp keeps the packer inside the cullingPlanes array. A count of zero or less skips
    // packing, so preparedPlanes keeps its old floats and only the count of 0 tells.
    parameters.preparedPlaneCount = count > 0 ? PackPlanesForSIMD(parameters.cullingPlanes, count, parameters.preparedPlanes) : 0;
}

bool PassesLayerAndLOD(const SceneNode& node, const SceneCullingParameters& parameters)
{
    if (node.renderer == nullptr || node.pendingRemoval)
        return false;
    if ((parameters.cullingMask & (1u << (node.layer & 31))) == 0)
        return false;
    // A zero mask means the node is not LOD-controlled. Otherwise one shared bit is enough: mask 2
    // against a group mask of 3 gives 2 and passes, against 1 it gives 0 and fails.
    if (node.lodMask == 0)
        return true;
    if (parameters.lodData == nullptr || node.lodManagerIndex >= parameters.lodDataCount)
        return false;
    const CameraLODData& data = parameters.lodData[node.lodManagerIndex];
    if (data.masks == nullptr || node.lodGroupIndex >= data.count)
        return false;
    return (node.lodMask & data.masks[node.lodGroupIndex]) != 0;
}

// Tests the box corner farthest along the normal. With normal (0,0,1), distance -10, centre z 8
// and extent z 1 the sum is 8 - 10 + 1 = -1, so behind; extent z 3 gives 1, so not.
static bool IsAABBBehindPlane(const AABB& box, const Vector3f& normal, float distance)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    return Dot(normal, c) + distance + std::fabs(normal.x) * e.x + std::fabs(normal.y) * e.y +
               std::fabs(normal.z) * e.z <
           0.0f;
}

bool PassesLayerCullDistance(const SceneNode& node, const AABB& bounds, const SceneCullingParameters& parameters)
{
    const float distance = parameters.layerCullDistances[node.layer & 31];
    if (parameters.layerCullMode == kLayerCullSpherical)
    {
        // Zero means no limit. Otherwise only the centre counts, compared squared to avoid a root:
        // limit 50 and offset (30,0,40) give 2500 <= 2500, which passes.
        if (distance == 0.0f)
            return true;
        const Vector3f delta = bounds.m_Center - parameters.cullingPosition;
        return Dot(delta, delta) <= distance * distance;
    }
    // Only the far plane's normal is used; the layer's distance replaces the plane's own.
    if (parameters.layerCullMode == kLayerCullPlanar)
        return !IsAABBBehindPlane(bounds, parameters.cullingPlanes[kFarCullingPlane].normal, distance);
    return true;
}

void FilterNodesByLayerAndLOD(const SceneCullingParameters& parameters, const SceneNode* nodes, int first, int end,
                              IndexList& list)
{
    int size = 0;
    for (int i = first; i < end; ++i)
    {
        if (PassesLayerAndLOD(nodes[i], parameters))
            list.indices[size++] = i;
    }
    list.size = size;
}

void FilterIndicesByFrustum(const SceneCullingParameters& parameters, const AABB* bounds, IndexList& list)
{
    int size = 0;
    for (int k = 0; k < list.size; ++k)
    {
        const int i = list.indices[k];
        if (IntersectAABBPackedPlanes(bounds[i], parameters.preparedPlanes, parameters.preparedPlaneCount))
            list.indices[size++] = i;
    }
    list.size = size;
}

void FilterIndicesByLayerCullDistance(const SceneCullingParameters& parameters, const SceneNode* nodes,
                                      const AABB* bounds, IndexList& list)
{
    if (parameters.layerCullMode != kLayerCullPlanar && parameters.layerCullMode != kLayerCullSpherical)
        return;
    int size = 0;
    for (int k = 0; k < list.size; ++k)
    {
        const int i = list.indices[k];
        if (PassesLayerCullDistance(nodes[i], bounds[i], parameters))
            list.indices[size++] = i;
    }
    list.size = size;
}

void CompactIndicesByCullTest(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* bounds,
                              IndexList& list)
{
    int size = 0;
    for (int k = 0; k < list.size; ++k)
    {
        const int i = list.indices[k];
        if (PassesLayerAndLOD(nodes[i], parameters) && PassesLayerCullDistance(nodes[i], bounds[i], parameters))
            list.indices[size++] = i;
    }
    list.size = size;
}

void FrustumCullRange(IndexList& list, const SceneCullingParameters& parameters, const AABB* bounds, int first,
                      int end)
{
    // Stores absolute indices from slot 0, so the storage must hold end - first entries.
    int size = 0;
    for (int i = first; i < end; ++i)
    {
        if (IntersectAABBPackedPlanes(bounds[i], parameters.preparedPlanes, parameters.preparedPlaneCount))
            list.indices[size++] = i;
    }
    list.size = size;
}
