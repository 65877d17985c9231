/*
 * Renders the shadow maps of one camera render and hands each stored map to the shaders when a
 * pass is drawn with its light. RenderForwardShadowMap schedules and renders a map, may collect a
 * directional one into a screen-space texture, and caches the result under the light's instance
 * ID; SetupForwardLightShadows finds it by the same ID and writes values and keywords. The cache,
 * the job headers and the list of collected lights are shared state that ReleaseForwardShadowMaps
 * empties together. The order is therefore: render the maps, set up lights while drawing, release.
 */
#include "Runtime/Lighting/ForwardShadows.h"

#include <algorithm>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/CameraShadowMapCache.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/ScreenSpaceShadows.h"
#include "Runtime/Lighting/ShadowCascades.h"
#include "Runtime/Lighting/ShadowKeywords.h"
#include "Runtime/Lighting/ShadowMaps.h"
#include "Runtime/Lighting/ShadowShaderValues.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Shaders/ShaderTextureInfo.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTextureTarget.h"

namespace
{
CameraShadowMapCache* s_Cache = nullptr;
// One header per scheduled map, held until ReleaseForwardShadowMaps even when the rendering gave
// no map.
std::vector<ShadowMapJobHeader*> s_Headers;
// The lights whose cached map is the screen-space texture their map was collected into.
std::vector<int32_t> s_CollectedLights;
FastPropertyName s_ReceiverShadowMapName;

CameraShadowMapCache& Cache()
{
    if (s_Cache == nullptr)
        s_Cache = CameraShadowMapCache::Create();
    return *s_Cache;
}

int32_t LightID(const CulledLight& light)
{
    // Records without a component share the ID 0, so they would also share one cache entry.
    return light.light != nullptr ? static_cast<const Light*>(light.light)->GetInstanceID() : 0;
}

// What rendering a shadow map changes and the camera's drawing needs back.
struct SavedCameraTarget
{
    RenderTextureTarget* target;
    RectInt viewport;
    Matrix4x4f view, projection;
};

SavedCameraTarget SaveCameraTarget(GfxDevice& device)
{
    return SavedCameraTarget{GetActiveRenderTexture(), device.GetViewport(), device.GetViewMatrix(),
                             device.GetProjectionMatrix()};
}

// Half a texel to each corner, for receivers that filter the map themselves.
void SetShadowOffsets(const RenderTexture& map, BuiltinShaderValues& values)
{
    // The four vectors must sit at consecutive indices. A 1024 x 512 map gives e = 0.000488 and g
    // = 0.000977.
    const float e = 0.5f / float(map.GetWidth()), g = 0.5f / float(map.GetHeight());
    values.GetVector(kShadowVecShadowOffsets0) = Vector4f(-e, -g, 0, 0);
    values.GetVector(kShadowVecShadowOffsets0 + 1) = Vector4f(e, -g, 0, 0);
    values.GetVector(kShadowVecShadowOffsets0 + 2) = Vector4f(-e, g, 0, 0);
    values.GetVector(kShadowVecShadowOffsets0 + 3) = Vector4f(e, g, 0, 0);
}

void RestoreCameraTarget(const SavedCameraTarget& saved, GfxDevice& device)
{
    // The target is bound before the viewport that was saved with it.
    SetActiveRenderTexture(saved.target);
    device.SetViewport(saved.viewport);
    device.SetProjectionMatrix(saved.projection);
    device.SetViewMatrix(saved.view);
}
// What receivers read of the light's shadows besides the keywords: the map, its matrices, the fade and,
// for a directional light, the cascades.
void SetReceiverShadowValues(Camera& camera, const CulledLight& light, const ShadowMapResult& result,
                             ShaderGlobalState& global)
{
    // The record must carry a Light component; there is no null test here.
    const Light& component = *static_cast<const Light*>(light.light);
    BuiltinShaderValues& values = GetGfxDevice()->GetBuiltinParamValues();
    values.GetMatrix(kShadowMatWorldToShadow0) = result.shadowMatrices[0];
    Vector4f fadeCenter;
    float distance, radius;
    CalculateShadowFadeCenterAndType(camera, fadeCenter, distance, radius);
    values.GetVector(kShadowVecFadeCenterAndType) = fadeCenter;
    // The fade mixes camera values with the light's strength, so it is worked out again on each
    // call and is not part of the cached result.
    const ShadowFadeData fade = ComputeLightShadowData(camera.GetFar(), component.GetShadows().m_Strength, distance, radius);
    values.GetVector(kShadowVecLightShadowData) = Vector4f(fade.x, fade.y, fade.z, fade.w);
    if (light.type == kCulledLightPoint)
    {
        // Cube receivers compare their distance to the light, scaled by the range.
        values.GetVector(kShadowVecLightPositionRange) =
            Vector4f(light.position.x, light.position.y, light.position.z, 1.0f / light.range);
    }
    if (light.type == kCulledLightDirectional)
    {
        SetShadowCascadeShaderState(result.shadowMatrices, result.cascadeCount, result.splitDistances,
                                    result.splitSpheres, values, global.keywords);
    }
    // After a collection shadowMap is the screen-space texture, so these are then half texels of
    // that texture and not of the rendered map.
    if (result.shadowMap != nullptr)
        SetShadowOffsets(*result.shadowMap, values);
    if (global.properties != nullptr && result.shadowMap != nullptr)
    {
        if (!s_ReceiverShadowMapName.IsValid())
            s_ReceiverShadowMapName.Init("_ShadowMapTexture");
        const ShaderTextureInfo info = ShaderTextureInfoOf(*result.shadowMap);
        global.properties->SetTexture(s_ReceiverShadowMapName, &info);
    }
}

// The directional map collected into the screen-space texture that replaces it for the receivers (the
// map goes back to the pool); without the collection shader the map itself stays.
void CollectScreenSpaceShadows(Camera& camera, const CulledLight& light, ShadowMapResult& result,
                               ShaderGlobalState& global)
{
    GfxDevice& device = *GetGfxDevice();
    // RenderForwardShadowMap has already restored the camera's state, so this saves the camera's
    // own target and matrices, not those of the shadow map.
    const SavedCameraTarget saved = SaveCameraTarget(device);
    // Rendering the map left the light's view in the camera values the collection rebuilds positions with.
    camera.SetupRender(global, camera.GetRenderMatrices(), 0);
    // The collection pass is itself a receiver of the rendered map, so the values must come from
    // the result before its shadowMap is replaced.
    SetReceiverShadowValues(camera, light, result, global);
    const Light* shadowLight = static_cast<const Light*>(light.light);
    RenderTexture* collected =
        RenderScreenSpaceShadows(camera, result.shadowMap, shadowLight->GetShadowType(), global, shadowLight);
    ResetLightKeywords(global.keywords);
    RestoreCameraTarget(saved, device);
    // Getting the same map back means nothing was collected. The light then stays off
    // s_CollectedLights, and its receivers get the keywords for sampling the map directly.
    if (collected == result.shadowMap)
        return;
    // Just the texture changes; the matrices and cascade splits in the result stay those of the
    // rendered map.
    result.shadowMap = collected;
    s_CollectedLights.push_back(LightID(light));
}
} // namespace

void RenderForwardShadowMap(Camera& camera, const CullResults& results, const CulledLight& light,
                            const MinMaxAABB& receivers)
{
    // A light with a cached map costs a lookup here. One whose rendering gave no map is not
    // cached, so another call in the same camera render tries it again.
    if (!IsShadowRenderingSupported(kShadowsNeedDistance) || Cache().FindCachedShadowMap(LightID(light)) != nullptr)
        return;
    ShadowMapJobHeader* header = ScheduleShadowMapRendering(camera, results, light, receivers);
    // Device state is saved further down, so this return has nothing to restore.
    if (header == nullptr)
        return;
    GfxDevice& device = *GetGfxDevice();
    const SavedCameraTarget saved = SaveCameraTarget(device);
    // The casters' variant follows the light: depth for spot and directional maps, distance for cubes.
    ShaderGlobalState& global = GetShaderGlobalState();
    SetLightAndShadowKeywords(global.keywords, light.type, static_cast<const Light*>(light.light)->GetShadowType(),
                              false, false);
    RenderTexture* map = RenderShadowMap(*header, global);
    ResetLightKeywords(global.keywords);
    RestoreCameraTarget(saved, device);
    // Recorded before the null test below, so that a header without a map is released too.
    s_Headers.push_back(header);
    if (map == nullptr)
        return;
    ShadowMapResult result{};
    FillShadowMapResult(*header, result);
    if (light.type == kCulledLightDirectional && GetGraphicsCaps().collectsScreenSpaceShadows)
        CollectScreenSpaceShadows(camera, light, result, global);
    // Caching comes after the collection, so that later lookups find the texture the receivers are
    // meant to sample.
    Cache().CacheShadowMapForLight(result, LightID(light));
}

void SetupForwardLightShadows(Camera& camera, const CulledLight* light, ShaderGlobalState& global)
{
    const ShadowMapResult* result = light != nullptr ? Cache().FindCachedShadowMap(LightID(*light)) : nullptr;
    if (result == nullptr)
    {
        ResetLightKeywords(global.keywords);
        return;
    }
    SetReceiverShadowValues(camera, *light, *result, global);
    // This must agree with the texture in the cached result: a collected light needs the
    // screen-space keywords, an uncollected one the plain ones.
    const bool screenSpace = std::find(s_CollectedLights.begin(), s_CollectedLights.end(), LightID(*light)) !=
                             s_CollectedLights.end();
    SetLightAndShadowKeywords(global.keywords, light->type, static_cast<const Light*>(light->light)->GetShadowType(),
                              screenSpace, false);
}

void ReleaseForwardShadowMaps()
{
    // Tests the pointer instead of calling Cache(), which would create a cache merely to empty it.
    if (s_Cache != nullptr)
        s_Cache->ReleaseCachedShadowMaps();
    for (ShadowMapJobHeader* header : s_Headers)
        ReleaseShadowMapJobHeader(header);
    s_Headers.clear();
    // An ID left here would give the light screen-space keywords in the next camera render, even
    // if its new map was not collected.
    s_CollectedLights.clear();
}

void ShutdownForwardShadows()
{
    // The maps go back first, while the cache that holds them still exists.
    ReleaseForwardShadowMaps();
    CameraShadowMapCache::Destroy(s_Cache);
    s_Cache = nullptr;
    ReleaseScreenSpaceShadowMaterial();
}
