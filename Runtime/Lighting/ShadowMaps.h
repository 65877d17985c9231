#pragma once
// One light's shadow map for one camera. Scheduling (main thread, after the cull) picks the map's
// size and format, lists the light's casters and starts the set-up job, which computes the light's
// view and projection (six cube faces for a point light, one spot projection, fitted cascades for a
// directional light) on a worker. Rendering (main thread) waits for the job, takes a temporary
// "Shadowmap" render texture from the pool and draws the casters' shadow-caster passes into it.
//
// The header is shared by the render loops and the device: created with one reference, dropped
// through GfxDevice::ReleaseAsyncCommandArg after the camera render (kMemTempJobAlloc). The set-up job
// writes only its header; RenderShadowMap syncs the job's fence before it reads it.
#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Lighting/ShadowCascades.h"
#include "Runtime/Lighting/ShadowCasterCulling.h"
#include "Runtime/Lighting/ShadowCasterDrawing.h"
#include "Runtime/Lighting/ShadowMapSettings.h"

class Camera;
class Light;
class RenderTexture;
struct CullResults;
struct ShaderGlobalState;
struct ShadowMapResult;

class ShadowMapJobHeader : public ThreadSharedObject
{
public:
    ShadowMapJobHeader();

    const CullResults* culling;
    const CulledLight* visibleLight;
    const Light* light;
    ShadowCullData cull;
    MinMaxAABB receiverBounds;
    int32_t width, height;
    bool isCube;
    int32_t resolutionShift;
    int32_t format;
    MinMaxAABB casterBounds;
    dynamic_array<ShadowCasterPart> parts;
    dynamic_array<ShadowCasterPass> passes;
    int32_t lightType;
    float range;
    int32_t shadowType;
    float bias, normalBias;
    Vector3f lightPosition;
    Vector3f lightForward;
    Quaternionf lightRotation;
    Vector3f lightAxes[3];
    dynamic_array<ShadowCasterRenderer> casters;
    dynamic_array<ShadowCasterMaterial> materials;
    Matrix4x4f shadowMatrices[4];
    RenderTexture* shadowMap;
    JobFence setupFence;
    ShadowCascadeInfo cascades[4];
    Vector4f splitSpheres[4];
    ShadowSplits splits;
    ShadowCascadeLayout layout;
    int32_t cascadesDone;
    int32_t shadowProjection;
    float nearPlaneOffset;
    Matrix4x4f faceViews[6];
    Matrix4x4f faceProjections[6];
    Vector3f faceDirections[6];
    Matrix4x4f spotView, spotProjection;
    float spotCotangent;
};

// Modules that cull casters of their own (the terrain) add them to a shadowed light's caster lists here,
// before its map is set up: main thread, called with the light's shadow link once its caster culling
// has finished and with the culling output whose node lists the indices refer to.
typedef CallbackArray<ShadowedLight&, const CullResults&> ShadowCasterCallbacks;
ShadowCasterCallbacks& GetShadowCasterCallbacks();

// Null when there is nothing to render: no receivers, no casters, a point light the device cannot
// render, or a map the memory budget shrinks below 5 texels.
ShadowMapJobHeader* ScheduleShadowMapRendering(Camera& camera, const CullResults& culling,
                                               const CulledLight& visibleLight, const MinMaxAABB& receiverBounds);
// The set-up job's body (run by ScheduleShadowMapRendering on a worker).
void PrepareShadowMapJob(ShadowMapJobHeader& header);
// Draws the map; null when the render texture cannot be created. The texture belongs to the
// temporary pool: the caller gives it back (or caches it) when the camera has rendered.
RenderTexture* RenderShadowMap(ShadowMapJobHeader& header, ShaderGlobalState& global);
// The receivers' record of a rendered map.
void FillShadowMapResult(const ShadowMapJobHeader& header, ShadowMapResult& result);
// Drops the render loops' reference (through the device, in order with its recorded commands).
void ReleaseShadowMapJobHeader(ShadowMapJobHeader* header);
