/*
 * Works out which culled lights reach each visible node and gives the render loops one sorted list
 * per node. ScheduleObjectLightLists decides on the calling thread which nodes need lights, splits
 * the nodes into ranges and starts the jobs. A job tests its nodes against the lights, scores
 * those that reach and appends them to its own pair list, with offsets relative to that list. The
 * combine step rebases the offsets, joins the lists in job order and frees the job data. Light
 * set, node array and outputs are held by pointer, so they must stay in place until the fence
 * completes.
 */
#include "Runtime/Camera/ObjectLightLists.h"

#include <algorithm>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/Fragscape/RuntimeShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
constexpr int kLightNodeTestsPerJob = 500;
constexpr int kPairsPerNodeReserve = 5;
// Indexed by renderMode and added after the importance is scaled: mode 1 lifts a light above mode
// 0 lights and mode 2 drops it below them, as long as scaled importances stay well under 1000.
constexpr float kLightRenderModeBias[3] = {0.0f, 1000.0f, -1000.0f};

struct ObjectLightJobData
{
    MemoryLabel label;
    // One flag per node, filled before the jobs start, so the jobs themselves never look at
    // materials.
    dynamic_array<uint8_t> needsLights;
    const VisibleNode* nodes;
    VisibleNode* writableNodes;
    size_t nodeCount;
    const CulledLightSet* lights;
    int renderingPath;
    dynamic_array<uint32_t>* offsets;
    dynamic_array<ObjectLightPair>* indices;
    // Each job appends to its own list, which spares the jobs any locking.
    dynamic_array<ObjectLightPair> pairs[kMaxObjectLightJobs];
    // Where a node's pairs start within its own job's list; the combine step turns this into a
    // position in the joined list.
    dynamic_array<uint32_t> temporaryOffsets;
    JobRange ranges[kMaxObjectLightJobs];
    int jobCount;
};

bool MaterialNeedsObjectLights(const Material* material, int renderingPath)
{
    // An empty slot is judged by the default material; if that is null too, the slot asks for no
    // lights.
    if (material == nullptr)
        material = Material::GetDefaultMaterial();
    if (material == nullptr)
        return false;
    if (material->GetEffectiveRenderQueue() > 2500)
        return true;
    const Shader* shader = material->GetShader();
    const Fragscape::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    // Without runtime shader data no pass for the path can be found, so the lights are kept.
    if (runtime == nullptr)
        return true;
    const uint32_t pathBit = 1u << (renderingPath == Camera::kRenderPathLegacyDeferred ? kPathGroupPrePass
                                                                                        : kPathGroupDeferred);
    return (runtime->GetActiveSubShader().GetSummary().renderingPathMask & pathBit) == 0;
}

bool AABBsOverlap(const AABB& a, const AABB& b)
{
    const Vector3f d = a.m_Center - b.m_Center;
    const Vector3f e = a.m_Extent + b.m_Extent;
    // The comparison is strict: boxes that merely touch do not overlap.
    return std::fabs(d.x) < e.x && std::fabs(d.y) < e.y && std::fabs(d.z) < e.z;
}

// Adds up only the axes on which the point lies outside, so a point inside gives 0. With centre 0,
// extents 1 and point (3, 0.5, 0) only x counts: 3 - 1 = 2, giving 4.
float SquaredDistanceToAABB(const Vector3f& point, const AABB& box)
{
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float d = std::fabs(point[axis] - box.m_Center[axis]) - box.m_Extent[axis];
        if (d > 0.0f)
            sum += d * d;
    }
    return sum;
}

bool SpotLightReaches(const CulledLight& light, const TransformInfo& info)
{
    // The cheap box test comes first and spares distant renderers the matrix work below.
    if (!AABBsOverlap(info.worldAABB, light.bounds))
        return false;
    // The near plane follows the range but stays above zero: range 50 gives 0.0005, range 10 or
    // less gives 0.0001.
    const float nearPlane = std::max(light.range * 0.00001f, 0.0001f);
    Matrix4x4f projection;
    // The spot angle is the full cone in degrees, hence the half and the conversion to radians; 90
    // degrees gives a cotangent of 1.
    projection.SetPerspectiveCotan(1.0f / std::tan(light.spotAngle * 0.5f * 0.017453292f), nearPlane, light.range);
    // The test runs in the renderer's local space: the light's clip matrix taken back through it.
    Matrix4x4f clip = projection;
    clip.Scale(Vector3f(1.0f, 1.0f, -1.0f));
    clip.MultiplyInPlace(light.worldToLocal);
    clip.MultiplyInPlace(info.worldMatrix);
    Plane planes[kFrustumPlaneCount];
    ExtractFrustumPlanes(clip, planes);
    return IntersectAABBFrustum(info.localAABB, planes);
}

// Two stages: the world box rejects first, then a transform with bit 2 set gets a finer test
// against its local box.
bool PointLightReaches(const CulledLight& light, const TransformInfo& info)
{
    const float radiusSquared = light.range * light.range;
    if (SquaredDistanceToAABB(light.position, info.worldAABB) > radiusSquared)
        return false;
    if ((info.transformType & 2) == 0)
        return true;
    // Rotated or scaled renderers: the local box is tighter than the world box around it.
    const Matrix4x4f& world = info.worldMatrix;
    Matrix4x4f toLocal;
    // A matrix without an inverse rules out the finer test; the light stays, since the world box
    // already passed.
    if (!InvertMatrixFull(world, toLocal))
        return true;
    // The light's centre is clamped to the box in local space, then the result goes back to world
    // space, because the range is a world distance.
    const Vector3f localCenter = toLocal.MultiplyPoint3(light.position);
    Vector3f closest;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float low = info.localAABB.m_Center[axis] - info.localAABB.m_Extent[axis];
        const float high = info.localAABB.m_Center[axis] + info.localAABB.m_Extent[axis];
        closest[axis] = std::min(std::max(localCenter[axis], low), high);
    }
    const Vector3f delta = world.MultiplyPoint3(closest) - light.position;
    return Dot(delta, delta) <= radiusSquared;
}

// Renderers lit by lightmaps, or by probes and realtime GI data, already carry baked lights.
bool SkipsBakedLights(const BaseRenderer& renderer, int renderingPath, const CulledLightSet& lights)
{
    // Comes before the path check, so lightmapped renderers skip baked lights in vertex-lit too,
    // while the probe rule below does not apply there.
    if (renderer.GetLightmapIndex() < kLightmapIndexNoneButProbes)
        return true;
    if (renderingPath == Camera::kRenderPathVertexLit)
        return false;
    const int usage = renderer.GetLightProbeUsage();
    const bool probesWithGI = (usage == 1 && lights.sceneGIFlags[0]) || (usage == 2 && lights.sceneGIFlags[1]);
    return probesWithGI && HasNoLightmaps(renderer.GetLightmapIndex(), renderer.GetLightmapIndexDynamic());
}

// Writes only the node and offset entries of its own range and its own pair list. The light set is
// shared between jobs and only read.
void ObjectLightListJob(void* userData, unsigned jobIndex)
{
    ObjectLightJobData& data = *static_cast<ObjectLightJobData*>(userData);
    const JobRange& range = data.ranges[jobIndex];
    dynamic_array<ObjectLightPair>& pairs = data.pairs[jobIndex];
    const CulledLightSet& lights = *data.lights;
    size_t groupEnd[kCulledLightGroupCount];
    size_t end = 0;
    // Running ends of the light groups, which relies on the lights being stored group by group.
    // Sizes 1, 2 and 4 give ends 1, 3 and 7.
    for (int g = 0; g < kCulledLightGroupCount; ++g)
        groupEnd[g] = (end += lights.groupSizes[g]);
    const size_t offScreenStart = groupEnd[kOnScreenPointLights];

    for (int64_t n = range.start; n < range.start + range.count; ++n)
    {
        VisibleNode& node = data.writableNodes[n];
        // Recorded before the skip below, so a node without lights still gets a valid, empty
        // range.
        data.temporaryOffsets[size_t(n)] = uint32_t(pairs.size());
        if (!data.needsLights[size_t(n)])
        {
            node.litByOffScreenLights = 0;
            continue;
        }
        const BaseRenderer& renderer = *node.renderer;
        const bool skipBaked = SkipsBakedLights(renderer, data.renderingPath, lights);
        const uint32_t layerBit = 1u << (renderer.GetLayer() & 31);
        const TransformInfo& info = node.transformInfo;
        // Kept as an index, not a pointer, because push_back may move the list.
        const size_t first = pairs.size();
        bool offScreen = false;
        for (size_t i = 0; i < end; ++i)
        {
            const CulledLight& light = lights.lights[i];
            // A baked light is dropped only for renderers that already carry baked lighting; the
            // layer mask applies to all.
            if ((skipBaked && light.bakeState == 1) || (light.cullingMask & layerBit) == 0)
                continue;
            float importance = light.baseImportance;
            if (light.type == kCulledLightDirectional)
            {
                if (light.castsShadows)
                    importance *= 16.0f;
            }
            else
            {
                const bool reaches = light.type == kCulledLightSpot ? SpotLightReaches(light, info)
                                                                    : PointLightReaches(light, info);
                if (!reaches)
                    continue;
                // Importance fades with the distance to the box centre, while the reach tests use
                // the box itself, so a light touching just an edge is listed but ranks low.
                const Vector3f delta = info.worldAABB.m_Center - light.position;
                importance *= AttenuationAtSquaredDistance(Dot(delta, delta), light.range);
            }
            const int mode = light.renderMode >= 0 && light.renderMode <= 2 ? light.renderMode : 0;
            importance += kLightRenderModeBias[mode];
            pairs.push_back(ObjectLightPair{uint32_t(i), importance});
            offScreen = offScreen || i >= offScreenStart;
        }
        // Sorts from first onward only, leaving the lists of earlier nodes in this job alone.
        std::sort(pairs.begin() + first, pairs.end(),
                  [](const ObjectLightPair& a, const ObjectLightPair& b) { return a.importance > b.importance; });
        node.litByOffScreenLights = offScreen ? 1 : 0;
    }
}

// Node n's lights end up in indices from offsets[n] up to offsets[n + 1]. That holds because the
// lists are joined in job order and the ranges cover the nodes in ascending order.
void CombineObjectLightLists(void* userData)
{
    ObjectLightJobData* data = static_cast<ObjectLightJobData*>(userData);
    size_t total = 0;
    for (int j = 0; j < data->jobCount; ++j)
        total += data->pairs[j].size();
    dynamic_array<ObjectLightPair>& indices = *data->indices;
    dynamic_array<uint32_t>& offsets = *data->offsets;
    indices.Reserve(total);
    offsets.resize_uninitialized(data->nodeCount + 1);
    for (int j = 0; j < data->jobCount; ++j)
    {
        // Taken before this job's pairs are appended. If job 0 produced 7 pairs, a node at
        // temporary offset 3 in job 1 lands at 10.
        const uint32_t base = uint32_t(indices.size());
        const JobRange& range = data->ranges[j];
        for (int64_t n = range.start; n < range.start + range.count; ++n)
            offsets[size_t(n)] = data->temporaryOffsets[size_t(n)] + base;
        for (const ObjectLightPair& pair : data->pairs[j])
            indices.push_back(pair);
    }
    offsets[data->nodeCount] = uint32_t(total);
    // The job data ends here, so nothing may use it once this step has run.
    ZentuDelete(data, data->label);
}
} // namespace

// Rounds up: 10 lights and 120 nodes make 1200 tests, and 1699 / 500 gives 3 jobs.
int64_t ObjectLightJobTarget(int64_t lightCount, int64_t nodeCount)
{
    return (lightCount * nodeCount + kLightNodeTestsPerJob - 1) / kLightNodeTestsPerJob;
}

bool RendererNeedsObjectLights(const BaseRenderer& renderer, int renderingPath)
{
    if (renderingPath != Camera::kRenderPathLegacyDeferred && renderingPath != Camera::kRenderPathDeferredShading)
        return true;
    // One material that needs lights is enough; a renderer without material slots gets none in
    // these paths.
    for (int slot = 0; slot < renderer.GetMaterialCount(); ++slot)
    {
        const Material* material = PPtr<Material>(renderer.GetMaterial(slot));
        if (MaterialNeedsObjectLights(material, renderingPath))
            return true;
    }
    return false;
}

void ScheduleObjectLightLists(JobFence& fence, int renderingPath, dynamic_array<VisibleNode>& visibleNodes,
                              const CulledLightSet& lights, dynamic_array<uint32_t>& offsets,
                              dynamic_array<ObjectLightPair>& indices)
{
    const size_t nodeCount = visibleNodes.size();
    const size_t lightCount = lights.lights.size();
    // Returns before the outputs are touched, so they keep whatever the caller passed in.
    if (nodeCount == 0 || lightCount == 0)
        return;
    const int64_t target = ObjectLightJobTarget(int64_t(lightCount), int64_t(nodeCount));
    // At least one node per job: 120 nodes and a target of 3 give 40, while a target above the
    // node count would otherwise give 0.
    const int64_t minimumNodes = std::max<int64_t>(int64_t(nodeCount) / std::max<int64_t>(target, 1), 1);

    ObjectLightJobData* data = ZentuNew<ObjectLightJobData>(kMemCulling);
    data->label = kMemCulling;
    data->nodes = visibleNodes.data();
    data->writableNodes = visibleNodes.data();
    data->nodeCount = nodeCount;
    data->lights = &lights;
    data->renderingPath = renderingPath;
    data->offsets = &offsets;
    data->indices = &indices;
    data->jobCount = PrepareJobRanges(data->ranges, int64_t(nodeCount), minimumNodes);
    data->temporaryOffsets = dynamic_array<uint32_t>(nodeCount, kMemCulling);
    data->needsLights = dynamic_array<uint8_t>(nodeCount, kMemCulling);
    for (size_t n = 0; n < nodeCount; ++n)
        data->needsLights[n] = RendererNeedsObjectLights(*visibleNodes[n].renderer, renderingPath) ? 1 : 0;
    for (int j = 0; j < data->jobCount; ++j)
    {
        data->pairs[j] = dynamic_array<ObjectLightPair>(kMemCulling);
        data->pairs[j].Reserve(size_t(data->ranges[j].count) * kPairsPerNodeReserve);
    }
    // Must precede the scheduling: the combine step appends to indices and may run as soon as the
    // jobs are started.
    offsets.clear();
    indices.clear();
    ScheduleJobForEachWithCombine(fence, ObjectLightListJob, data, data->jobCount, CombineObjectLightLists);
}
