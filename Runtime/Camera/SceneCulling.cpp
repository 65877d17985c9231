/*
 * Culls one camera's view in a fixed sequence: CullScene fills the parameters, updates the
 * renderer scene, gathers the renderer sources and then schedules the work. Range jobs filter each
 * source's nodes into slices of one index list, a combine step closes the gaps, and a dependent
 * job turns the surviving indices into visible nodes. Lights are culled on the calling thread
 * meanwhile, and the output callbacks and will-render messages run only after both job stages are
 * finished. The jobs hold pointers into CullResults, so that record must stay in place until its
 * fences are synced.
 */
#include "Runtime/Camera/SceneCulling.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/ObjectLightLists.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
// Stands in when no services are set, so that the pointer below is never null and callers test
// just the single hooks.
const LightCullingServices kNoLightCullingServices = {nullptr, nullptr, nullptr};
const LightCullingServices* s_LightCullingServices = &kNoLightCullingServices;
WillRenderObjectSender s_WillRenderObjectSender = nullptr;
CullingGroupsProcessor s_CullingGroupsProcessor = nullptr;
const IntermediateRendererSource* s_IntermediateRendererSource = nullptr;

// Small ranges cost more in scheduling than the tests they run.
constexpr int kMinimumNodesPerCullingJob = 256;

// Overwrites the list without freeing it, so a list that owns memory must go through FreeIndexList
// first. A count of 0 gives a null pointer and no allocation.
void AllocateIndexList(IndexList& list, size_t count)
{
    list.indices = count > 0 ? static_cast<int32_t*>(AllocateWithLabel(count * sizeof(int32_t), 16, kMemCulling))
                             : nullptr;
    list.size = 0;
    list.reservedSize = int32_t(count);
}

void FreeIndexList(IndexList& list)
{
    if (list.indices != nullptr)
        FreeWithLabel(list.indices, kMemCulling);
    // Resetting the list makes a second free do nothing.
    list = IndexList{nullptr, 0, 0};
}

// Filters one range of one source. The first filter writes the indices of the nodes that pass, and
// the later ones shrink that slice in place, so the survivors end up packed at its front, where
// CombineRendererCullingJobs expects them.
void RendererCullingJob(void* userData, unsigned index)
{
    RendererCullingJobs& data = *static_cast<RendererCullingJobs*>(userData);
    RendererCullingJobs::Job& job = data.jobs[index];
    const SceneCullingParameters& parameters = *data.parameters;
    const RendererCullData& source = parameters.renderers[job.source];
    IndexList& output = parameters.cullingOutput->visible[job.source];
    // The job's slice starts at its first node, so no two jobs write the same index.
    IndexList slice{output.indices + job.first, 0, job.end - job.first};
    // The indices written are positions in the whole source, not in the slice:
    // CombineVisibleNodesJob uses them on the source's node array with no offset.
    FilterNodesByLayerAndLOD(parameters, source.nodes, job.first, job.end, slice);
    FilterIndicesByFrustum(parameters, source.bounds, slice);
    FilterIndicesByLayerCullDistance(parameters, source.nodes, source.bounds, slice);
    if (parameters.customCull != nullptr)
        parameters.customCull(source.nodes, source.bounds, slice, parameters.customCullUserData);
    job.passed = slice.size;
}

// Closes the gaps that the filters left between slices. If jobs over [0, 256) and [256, 512) pass
// 100 and 50 nodes, the second slice moves from 256 to 100 and the list ends with size 150. This
// needs the jobs of a source in order of rising start, as ScheduleRendererCulling lists them. Had
// the first job passed 250, source and target could overlap, hence memmove.
void CombineRendererCullingJobs(void* userData)
{
    RendererCullingJobs& data = *static_cast<RendererCullingJobs*>(userData);
    CullingOutput& output = *data.parameters->cullingOutput;
    for (int i = 0; i < data.jobCount; ++i)
    {
        const RendererCullingJobs::Job& job = data.jobs[i];
        IndexList& list = output.visible[job.source];
        // Slices only move towards the front, and each slice's start is at or past the list's size.
        std::memmove(list.indices + list.size, list.indices + job.first, size_t(job.passed) * sizeof(int32_t));
        list.size += job.passed;
    }
}

struct VisibleNodeJobData
{
    const SceneCullingParameters* parameters;
    CullResults* results;
};

// Runs once the index lists are compacted and appends one visible node for each surviving index,
// source by source. It only appends to arrays that ReserveVisibleLists has already sized.
void CombineVisibleNodesJob(void* userData)
{
    CullResults& results = *static_cast<CullResults*>(userData);
    const SceneCullingParameters& parameters = results.sceneCullParameters;
    const GlobalCallbacks& callbacks = GetGlobalCallbacks();
    // The listener counts are read once here, not once for each node. They must be the same as
    // when ReserveVisibleLists looked, because only types with listeners had room reserved.
    bool typeHasCallbacks[kRendererTypeCount];
    for (int t = 0; t < kRendererTypeCount; ++t)
        typeHasCallbacks[t] = callbacks.rendererTypeCulled[t].GetCount() > 0;
    for (int s = 0; s < kCullSourceCount; ++s)
    {
        const IndexList& list = results.cullingOutput.visible[s];
        const SceneNode* nodes = parameters.renderers[s].nodes;
        for (int k = 0; k < list.size; ++k)
        {
            const SceneNode& node = nodes[list.indices[k]];
            BaseRenderer* renderer = node.renderer;
            if (node.wantsWillRender)
                results.willRenderRenderers.push_back(renderer);
            const int type = renderer->GetRendererType();
            // A type past the table gets no list of its own, but its renderer still becomes a
            // visible node below.
            if (type < kRendererTypeCount && typeHasCallbacks[type])
                results.visibleByRendererType[type].push_back(renderer);
            // The transform info stays unset here: ScheduleSceneCulling copies it after the
            // will-render scripts, which may still move the object.
            VisibleNode& visible = results.visibleNodes.EmplaceBackSlot();
            visible.renderer = renderer;
            visible.lodFade = 0.0f;
            visible.litByOffScreenLights = 0;
            // A node with no LOD mask, or whose manager has no entry in the LOD data, keeps a fade
            // of 0.
            if (node.lodMask != 0 && node.lodManagerIndex < parameters.lodDataCount)
            {
                const CameraLODData& lod = parameters.lodData[node.lodManagerIndex];
                visible.lodFade = ComputeLODFade(node.lodGroupIndex, node.lodMask, lod.masks, lod.fades);
            }
        }
    }
}

// Room for every node that may become visible, so the combine job never allocates.
void ReserveVisibleLists(CullResults& results)
{
    // A list's reserved size is its source's node count, the most that can pass. Sources of 300
    // and 40 nodes therefore reserve 340 more slots, on top of what the arrays already hold.
    size_t total = 0;
    for (int s = 0; s < kCullSourceCount; ++s)
        total += size_t(results.cullingOutput.visible[s].reservedSize);
    results.visibleNodes.Reserve(results.visibleNodes.size() + total);
    results.willRenderRenderers.Reserve(results.willRenderRenderers.size() + total);
    const GlobalCallbacks& callbacks = GetGlobalCallbacks();
    for (int t = 0; t < kRendererTypeCount; ++t)
    {
        if (callbacks.rendererTypeCulled[t].GetCount() > 0)
            results.visibleByRendererType[t].Reserve(results.visibleByRendererType[t].size() + total);
    }
}
} // namespace

void SetLightCullingServices(const LightCullingServices* services)
{
    // Null brings back the empty services, which keeps GetLightCullingServices free to
    // dereference.
    s_LightCullingServices = services != nullptr ? services : &kNoLightCullingServices;
}

const LightCullingServices& GetLightCullingServices() { return *s_LightCullingServices; }
void SetWillRenderObjectSender(WillRenderObjectSender sender) { s_WillRenderObjectSender = sender; }
void SetCullingGroupsProcessor(CullingGroupsProcessor processor) { s_CullingGroupsProcessor = processor; }
void SetIntermediateRendererSource(const IntermediateRendererSource* source) { s_IntermediateRendererSource = source; }

// The arrays by renderer type are listed one by one to give each the culling label, so a change of
// kRendererTypeCount has to be matched in this list.
CullResults::CullResults()
    : cullingOutput{}, visibleNodes(kMemCulling), willRenderRenderers(kMemCulling),
      visibleByRendererType{dynamic_array<BaseRenderer*>(kMemCulling), dynamic_array<BaseRenderer*>(kMemCulling),
                            dynamic_array<BaseRenderer*>(kMemCulling), dynamic_array<BaseRenderer*>(kMemCulling),
                            dynamic_array<BaseRenderer*>(kMemCulling), dynamic_array<BaseRenderer*>(kMemCulling),
                            dynamic_array<BaseRenderer*>(kMemCulling), dynamic_array<BaseRenderer*>(kMemCulling),
                            dynamic_array<BaseRenderer*>(kMemCulling), dynamic_array<BaseRenderer*>(kMemCulling),
                            dynamic_array<BaseRenderer*>(kMemCulling)},
      culledLights(kMemCulling), lightCullingData(kMemCulling), objectLightIndices(kMemCulling),
      objectLightOffsets(kMemCulling), shadowedLights(kMemCulling), sceneCullParameters{}, lodData(kMemCulling),
      terrainNodes(kMemCulling), terrainBounds(kMemCulling), replacementShader(nullptr), replacementTag(-1),
      culled(0), rendererCullingJobs{}
{
}

// Waits before it frees, because running jobs still read and write the index lists. Those lists
// are raw allocations that nothing else releases, including the caster lists inside each shadowed
// light.
CullResults::~CullResults()
{
    SyncFence(rendererCullingFence);
    SyncFence(visibleNodeFence);
    SyncFences();
    for (IndexList& list : cullingOutput.visible)
        FreeIndexList(list);
    for (ShadowedLight& shadowed : shadowedLights)
    {
        for (IndexList& list : shadowed.casterLists)
            FreeIndexList(list);
    }
}

// The renderer culling and visible-node fences are left out: ScheduleSceneCulling waits for both
// before it returns, and the destructor syncs them itself.
void CullResults::SyncFences()
{
    SyncFence(occlusionFence);
    SyncFence(objectLightFence);
    SyncFence(shadowCasterFence);
    for (ShadowedLight& shadowed : shadowedLights)
        SyncFence(shadowed.casterFence);
}

// Fills the parameters in order of dependence: the clip matrix gives the planes, and the far plane
// then gives the planar layer distances. The renderer sources and LOD data are not set here but in
// PrepareRendererSources.
void PrepareCullingParameters(const CullingRequest& request, int renderingPath, CullResults& results)
{
    SceneCullingParameters& parameters = results.sceneCullParameters;
    Camera& camera = *request.camera;
    parameters.lodParameters = camera.GetLODParameters();
    parameters.worldToClipMatrix = camera.GetWorldToClipMatrix();
    ExtractFrustumPlanes(parameters.worldToClipMatrix, parameters.cullingPlanes);
    parameters.cullingPlaneCount = kFrustumPlaneCount;
    PrepareCullingPlanes(parameters);
    parameters.cullingMask = camera.GetCullingMask();
    parameters.cullingPosition = camera.GetPosition();
    const Matrix4x4f& worldToCamera = camera.GetWorldToCameraMatrix();
    // The third row of the world-to-camera matrix is the camera's z axis in world space, and the
    // camera looks down its negative z. An identity matrix gives the row (0, 0, 1) and so a
    // forward of (0, 0, -1).
    parameters.cullingForward = -Vector3f(worldToCamera.Get(2, 0), worldToCamera.Get(2, 1), worldToCamera.Get(2, 2));
    parameters.nearClip = camera.GetNear();
    parameters.farClip = camera.GetFar();
    const QualitySettings* quality = GetQualitySettingsOrNull();
    // Shadows never reach past the far plane: a quality distance of 150 with a far plane at 100
    // gives 100. Without quality settings the distance is 0.
    parameters.shadowDistance = std::min(quality != nullptr ? quality->GetCurrentShadowDistance() : 0.0f, camera.GetFar());
    const float* distances = camera.GetLayerCullDistances();
    if (camera.GetLayerCullSpherical())
    {
        parameters.layerCullMode = kLayerCullSpherical;
        // Copied as they are, zeros included, unlike the planar branch, which replaces a zero by
        // the far distance.
        std::memcpy(parameters.layerCullDistances, distances, sizeof(parameters.layerCullDistances));
    }
    else
    {
        // A plane parallel to the far plane, the layer's distance in front of the camera.
        parameters.layerCullMode = kLayerCullPlanar;
        // With a far plane normal that points back at the camera, offset plus distance is the
        // plane's constant. For a camera at z = 10 looking along +z, the normal is (0, 0, -1) and
        // the offset 10. A layer distance of 50 gives 60, and -z + 60 is zero at z = 60, which is
        // 50 in front of the camera.
        const float offset = -Dot(parameters.cullingPlanes[kFarCullingPlane].normal, parameters.cullingPosition);
        for (int layer = 0; layer < Camera::kLayerCount; ++layer)
        {
            // Zero means that the layer has no distance of its own.
            const float distance = distances[layer] != 0.0f ? distances[layer] : camera.GetFar();
            parameters.layerCullDistances[layer] = offset + distance;
        }
    }
    parameters.cullLights = (request.flags & kCullLights) != 0;
    parameters.isForward = renderingPath == Camera::kRenderPathForward;
    parameters.renderingPath = uint32_t(renderingPath);
    // The jobs reach the index lists through this pointer into the results.
    parameters.cullingOutput = &results.cullingOutput;
    parameters.occlusionData = nullptr;
    parameters.occlusionQuery = nullptr;
    parameters.occlusionExtra = request.occlusionExtra;
    parameters.occlusionExtraValue = request.occlusionExtraValue;
}

void ScheduleRendererCulling(const SceneCullingParameters& parameters, CullResults& results)
{
    RendererCullingJobs& data = results.rendererCullingJobs;
    // The jobs run after this function returns, so both the job table and the parameters must
    // outlive it. They live in CullResults, not on the stack.
    data.parameters = &parameters;
    data.jobCount = 0;
    for (int s = 0; s < kCullSourceCount; ++s)
    {
        const int64_t count = int64_t(parameters.renderers[s].count);
        if (count == 0)
            continue;
        // The job table has room for this many ranges from every source, so the appends below
        // cannot run past its end.
        JobRange ranges[RendererCullingJobs::kMaxJobsPerSource];
        const int rangeCount = PrepareJobRanges(ranges, count, kMinimumNodesPerCullingJob);
        for (int r = 0; r < rangeCount; ++r)
        {
            // Jobs are appended source by source and range by range, the order that the compaction
            // relies on.
            RendererCullingJobs::Job& job = data.jobs[data.jobCount++];
            job.source = s;
            job.first = int(ranges[r].start);
            // The end is exclusive: a range with start 256 and count 256 covers the nodes 256 to
            // 511.
            job.end = int(ranges[r].start + ranges[r].count);
            job.passed = 0;
        }
    }
    ScheduleJobForEachWithCombine(results.rendererCullingFence, RendererCullingJob, &data, data.jobCount,
                                  CombineRendererCullingJobs);
}

// Collects raw pointers into the scene's arrays, so pending renderer updates and dirty bounds have
// to be dealt with before this call, as CullScene does.
void PrepareRendererSources(Camera& camera, CullResults& results)
{
    SceneCullingParameters& parameters = results.sceneCullParameters;
    RendererScene* scene = GetRendererScenePtr();
    // Cleared first, so that a source without a scene or provider keeps a count of 0 and gets no
    // jobs.
    for (RendererCullData& source : parameters.renderers)
        source = RendererCullData{nullptr, nullptr, 0};
    if (scene != nullptr)
    {
        parameters.renderers[kCullSourceStaticScene] =
            RendererCullData{scene->GetBounds(), scene->GetNodes(), size_t(scene->GetStaticNodeCount())};
        parameters.renderers[kCullSourceDynamicScene] = RendererCullData{
            scene->GetDynamicBounds(), scene->GetDynamicNodes(), size_t(scene->GetDynamicNodeCount())};
    }
    if (s_IntermediateRendererSource != nullptr)
    {
        parameters.renderers[kCullSourceSceneIntermediate] = s_IntermediateRendererSource->sceneRenderers();
        parameters.renderers[kCullSourceCameraIntermediate] = s_IntermediateRendererSource->cameraRenderers(camera);
    }
    // The count comes from the nodes alone, so the bounds array must be just as long.
    parameters.renderers[kCullSourceTerrainRenderers] =
        RendererCullData{results.terrainBounds.data(), results.terrainNodes.data(), results.terrainNodes.size()};
    for (int s = 0; s < kCullSourceCount; ++s)
    {
        // Lists of an earlier cull are freed before new ones are allocated, since
        // AllocateIndexList drops the old pointer.
        FreeIndexList(results.cullingOutput.visible[s]);
        AllocateIndexList(results.cullingOutput.visible[s], parameters.renderers[s].count);
    }

    dynamic_array<LODGroupManager*> managers(kMemTempAlloc);
    CollectLODManagers(&camera, managers, 0);
    // Null managers keep an empty entry instead of being skipped, so that a node's lodManagerIndex
    // can index this array directly.
    results.lodData.ResizeWithValue(managers.size(), CameraLODData{nullptr, nullptr, 0});
    const float deltaTime = GetManagerInSlotOrNull(kTimeManagerSlot) != nullptr ? GetTimeManager().GetDeltaTime() : 0.0f;
    for (size_t i = 0; i < managers.size(); ++i)
    {
        if (managers[i] != nullptr)
            results.lodData[i] = managers[i]->ComputeCameraLOD(parameters.lodParameters, &camera, deltaTime);
    }
    // The address is taken after the resize. The array must not grow again while jobs read through
    // it.
    parameters.lodData = results.lodData.data();
    parameters.lodDataCount = results.lodData.size();
}

// Alternates jobs with main-thread work. Visible nodes wait on renderer culling through a fence,
// lights are culled while those jobs may still run, and everything that calls out to listeners or
// scripts comes after both fences are synced.
void ScheduleSceneCulling(SceneCullingParameters& parameters, Camera& camera, CullResults& results)
{
    ScheduleRendererCulling(parameters, results);
    // Has to come before the combine job is scheduled. The filter jobs may already be running, but
    // they touch neither these arrays nor the reserved sizes read here.
    ReserveVisibleLists(results);
    ScheduleJobDepends(results.visibleNodeFence, CombineVisibleNodesJob, &results, results.rendererCullingFence);
    if (parameters.cullLights)
        CullLightsForCamera(parameters, results);
    SyncFence(results.rendererCullingFence);

    // Output-ready callbacks run scripts (became-visible) that may move nodes: the combine job reads
    // the nodes, so it must be done before they run.
    SyncFence(results.visibleNodeFence);
    GetGlobalCallbacks().sceneCullingOutputReady.Invoke(results.cullingOutput, parameters.renderers);
    for (int t = 0; t < kRendererTypeCount; ++t)
    {
        // Listeners are called even when none of their type is visible, with a size of 0.
        GetGlobalCallbacks().rendererTypeCulled[t].Invoke(results.visibleByRendererType[t].data(),
                                                           results.visibleByRendererType[t].size(), camera);
    }
    SendWillRenderObject(results.willRenderRenderers);

    for (VisibleNode& node : results.visibleNodes)
    {
        // GetWorldAABB refreshes stale transform info and clears both flags.
        AABB unused;
        node.renderer->GetWorldAABB(unused);
        node.transformInfo = node.renderer->GetTransformInfo();
    }
    if (parameters.cullLights)
    {
        // The light offsets go by position in the visible-node array, so the array must not be
        // reordered or resized from here on.
        ScheduleObjectLightLists(results.objectLightFence, int(parameters.renderingPath), results.visibleNodes,
                                 results.culledLights, results.objectLightOffsets, results.objectLightIndices);
    }
    results.culled = 1;
}

void SendWillRenderObject(const dynamic_array<BaseRenderer*>& renderers)
{
    if (renderers.empty() || s_WillRenderObjectSender == nullptr)
        return;
    RendererScene* scene = GetRendererScenePtr();
    // The same scene pointer serves for the lock and the unlock, and no path returns between them,
    // so the lock is always released.
    if (scene != nullptr)
        scene->LockForCulling(true);
    for (BaseRenderer* renderer : renderers)
        s_WillRenderObjectSender(*renderer);
    if (scene != nullptr)
        scene->LockForCulling(false);
}

int CreateShadowedLights(CulledLightSet& lights, dynamic_array<ShadowedLight>& shadowedLights, size_t first,
                         size_t end)
{
    int created = 0;
    for (size_t i = first; i < end; ++i)
    {
        CulledLight& light = lights.lights[i];
        // Cleared before the tests, so that a light that fails one keeps no pointer from an
        // earlier pass.
        light.shadowedLight = nullptr;
        if (!light.castsShadows || !light.shadowsOnScreen || !light.hasShadowType)
            continue;
        // Culled light records point into this array: it must never reallocate.
        assert(shadowedLights.size() < shadowedLights.capacity());
        ShadowedLight& shadowed = shadowedLights.EmplaceBackSlot();
        shadowed = ShadowedLight{};
        // The two records are linked both ways: by index from here, as the light may be looked up
        // in its array, and by address from the light.
        shadowed.culledLightIndex = uint32_t(i);
        light.shadowedLight = &shadowed;
        ++created;
    }
    return created;
}

// Culls the lights, then makes shadowed lights in two rounds, directional ones first and the other
// on-screen ones second. Each round passes only its own range of shadowed lights to the caster
// culling.
void CullLightsForCamera(const SceneCullingParameters& parameters, CullResults& results)
{
    const LightCullingServices& services = GetLightCullingServices();
    CulledLightSet& lights = results.culledLights;
    const int lightCount = services.countLights != nullptr ? services.countLights() : 0;
    if (lightCount == 0 || services.cullLights == nullptr)
    {
        lights.hasMainLight = 0;
        lights.directionalShadows = 0;
        return;
    }
    results.lightCullingData.Reserve(size_t(lightCount) * 16);
    services.cullLights(parameters, results);
    // Each culled light gets at most one shadowed light, so this room covers both rounds and the
    // addresses stored in the lights stay valid.
    results.shadowedLights.Reserve(lights.lights.size());
    // Directional lights come first in the light array, so the size of their group is also its
    // end.
    const size_t directionalEnd = lights.groupSizes[kDirectionalLights];
    const int directionalShadowed = CreateShadowedLights(lights, results.shadowedLights, 0, directionalEnd);
    if (directionalShadowed > 0 && services.cullShadowCasters != nullptr)
        services.cullShadowCasters(parameters, results, 0, results.shadowedLights.size(), parameters.isForward);

    // Missing quality settings count as shadows being on. This test holds back only the second
    // round, as the directional lights are already done.
    const bool qualityShadows = GetQualitySettingsOrNull() == nullptr || GetQualitySettingsOrNull()->GetCurrent().shadows != 0;
    if (!qualityShadows || parameters.renderingPath == Camera::kRenderPathVertexLit)
        return;
    // Marks where the second round begins: after one directional shadowed light, three more fill
    // the range [1, 4).
    const size_t first = results.shadowedLights.size();
    // The range stops where the off-screen spot lights start, so those lights get no shadowed
    // light.
    const size_t onScreenEnd = lights.GetGroupStart(kOffScreenSpotLights);
    if (CreateShadowedLights(lights, results.shadowedLights, directionalEnd, onScreenEnd) > 0 &&
        services.cullShadowCasters != nullptr)
        services.cullShadowCasters(parameters, results, first, results.shadowedLights.size(), parameters.isForward);
}

// The early returns come before anything is written, so a refused camera leaves the results just
// as they were.
void CullScene(const CullingRequest& request, CullResults& results)
{
    Camera& camera = *request.camera;
    if (!camera.IsValidToRender())
        return;
    if ((request.flags & kCullEvenIfInactive) == 0 && !camera.IsAddedToManager())
        return;
    PrepareCullingParameters(request, camera.GetRenderingPath(), results);
    results.camera = &camera;
    SceneCullingParameters& parameters = results.sceneCullParameters;
    // Terrain culling would run here when the mask is not 0; no terrain manager exists yet.
    if (s_CullingGroupsProcessor != nullptr)
        s_CullingGroupsProcessor(parameters, camera.GetInstanceID(), results);
    // Pending changes and dirty bounds are settled before PrepareRendererSources takes the array
    // pointers, so that the jobs test current bounds.
    RunPendingRendererUpdate(false);
    if (RendererScene* scene = GetRendererScenePtr())
        scene->UpdateDirtyBounds();
    PrepareRendererSources(camera, results);
    results.replacementShader = request.replacementShader;
    // A tag without a replacement shader is dropped.
    results.replacementTag = request.replacementShader != nullptr ? request.replacementTag : -1;
    ScheduleSceneCulling(parameters, camera, results);
}
