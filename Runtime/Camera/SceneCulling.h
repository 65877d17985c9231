#pragma once
// One camera's cull: from the camera and the renderer scene to a CullResults record holding the
// visible renderers of the five renderer sources, the lights that matter, the shadowed lights and the
// per-object light lists. The camera starts it (Camera::Cull); render loops only read the results
// after CullResults::SyncFences.
//
// Main thread drives it; renderer culling, the visible-node combine and the per-object light lists
// run as jobs. Every index list and visible-node array is sized on the main thread before its jobs
// are scheduled, so no job allocates.
#include <cstdint>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CulledLights.h"
#include "Runtime/Camera/CullingKernels.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Core/Threads/JobRange.h"

class Camera;
class Shader;

enum CullingRequestFlags : uint32_t
{
    kCullEvenIfInactive = 1,
    kCullUseOcclusion = 2,
    kCullLights = 4
};

struct CullingRequest
{
    Camera* camera;
    Shader* replacementShader;
    int32_t replacementTag; // -1: none
    uint32_t flags;         // CullingRequestFlags
    void* occlusionExtra;
    uint32_t occlusionExtraValue;
};

struct VisibleNode
{
    TransformInfo transformInfo; // copied after the will-render scripts ran
    BaseRenderer* renderer;
    float lodFade;
    uint8_t litByOffScreenLights;
};

struct ObjectLightPair
{
    uint32_t culledLightIndex;
    float importance;
};

// The renderer-culling jobs of one cull: up to kMaxJobsPerSource ranges per source, each filtering
// its own slice of the source's index list; the combine moves the slices together.
struct RendererCullingJobs
{
    static constexpr int kMaxJobsPerSource = 16;
    struct Job
    {
        int source;
        int first;
        int end;
        int passed;
    };
    const SceneCullingParameters* parameters;
    Job jobs[kCullSourceCount * kMaxJobsPerSource];
    int jobCount;
};

struct CullResults
{
    CullResults();
    ~CullResults();
    CullResults(const CullResults&) = delete;
    CullResults& operator=(const CullResults&) = delete;

    // Waits for the light-list jobs, the shadow casters and every shadowed light's casters.
    void SyncFences();

    JobFence occlusionFence;
    JobFence rendererCullingFence;
    CullingOutput cullingOutput;
    JobFence visibleNodeFence;
    dynamic_array<VisibleNode> visibleNodes;
    dynamic_array<BaseRenderer*> willRenderRenderers;
    dynamic_array<BaseRenderer*> visibleByRendererType[kRendererTypeCount];
    CulledLightSet culledLights;
    dynamic_array<uint8_t> lightCullingData; // 16 bytes per light, the lighting library's
    JobFence objectLightFence;
    dynamic_array<ObjectLightPair> objectLightIndices;
    dynamic_array<uint32_t> objectLightOffsets;
    dynamic_array<ShadowedLight> shadowedLights;
    SceneCullingParameters sceneCullParameters;
    dynamic_array<CameraLODData> lodData;
    dynamic_array<SceneNode> terrainNodes;
    dynamic_array<AABB> terrainBounds;
    JobFence shadowCasterFence;
    Shader* replacementShader;
    int32_t replacementTag;
    uint8_t culled;
    RendererCullingJobs rendererCullingJobs;
    Camera* camera = nullptr; // the culled camera, once CullScene started
};

// The camera's culling values, then the request's flags.
void PrepareCullingParameters(const CullingRequest& request, int renderingPath, CullResults& results);
// Splits every non-empty source into ranges and schedules their filters, then the compaction, into
// the results' renderer culling fence. The index lists must be allocated.
void ScheduleRendererCulling(const SceneCullingParameters& parameters, CullResults& results);
// Sources, index lists and LOD data (steps before the jobs); then ScheduleSceneCulling.
void PrepareRendererSources(Camera& camera, CullResults& results);
// Renderer culling, visible nodes, lights, callbacks, will-render messages, transform copies and the
// per-object light lists; marks the results culled.
void ScheduleSceneCulling(SceneCullingParameters& parameters, Camera& camera, CullResults& results);
// The renderers' game objects get "OnWillRenderObject", with the scene locked.
void SendWillRenderObject(const dynamic_array<BaseRenderer*>& renderers);
void CullLightsForCamera(const SceneCullingParameters& parameters, CullResults& results);
// For culled lights [first, end): a shadowed light for each light with both shadow flags and a shadow
// type; the others get null. Answers how many were created. The array must have room for them.
int CreateShadowedLights(CulledLightSet& lights, dynamic_array<ShadowedLight>& shadowedLights, size_t first,
                         size_t end);
// The whole cull for a camera with a request; leaves the results unculled for a camera that is not
// valid to render (or inactive without kCullEvenIfInactive).
void CullScene(const CullingRequest& request, CullResults& results);

// Sends "OnWillRenderObject" to a renderer's game object: the renderer component library sets it.
typedef void (*WillRenderObjectSender)(BaseRenderer& renderer);
void SetWillRenderObjectSender(WillRenderObjectSender sender);

// The per-camera culling groups step (set by the culling groups at start-up; null: none).
typedef void (*CullingGroupsProcessor)(const SceneCullingParameters& parameters, int cameraInstanceID,
                                       CullResults& results);
void SetCullingGroupsProcessor(CullingGroupsProcessor processor);
// The camera's own intermediate renderers (source 3); null: none.
struct IntermediateRendererSource
{
    RendererCullData (*cameraRenderers)(Camera& camera);
    RendererCullData (*sceneRenderers)();
};
void SetIntermediateRendererSource(const IntermediateRendererSource* source);
