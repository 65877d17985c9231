/*
 * Resolves a shadow map into a screen-sized texture by drawing one full-screen quad with a cached
 * material. RenderScreenSpaceShadows sets the direct-sampling keywords first, takes a buffer from
 * the temporary pool, draws into it, releases the map and only then switches the keywords to the
 * collected form. Each early return therefore hands back the untouched map with keywords that
 * match it. The material is remembered by instance ID between calls until
 * ReleaseScreenSpaceShadowMaterial deletes it.
 */
#include "Runtime/Lighting/ScreenSpaceShadows.h"

#include <algorithm>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/ShadowKeywords.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Fragscape/ShaderTags.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Textures/RenderTargetClears/RenderTargetClears.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

namespace
{
constexpr const char* kCollectShadowsShader = "Hidden/Internal-PrePassCollectShadows";
constexpr int kHiddenDontSave = 61;
// By instance ID: the object model may already have destroyed the material when the lighting shuts down.
int32_t s_CollectMaterialID = 0;
bool s_ReportedMissingShader = false;
FastPropertyName s_CollectedShadowMapName;

Material* CollectMaterial()
{
    // A material destroyed elsewhere is no longer found under its ID, so the code below builds a
    // new one instead of using a dangling pointer.
    if (Object* existing = FindObjectInMap(s_CollectMaterialID))
        return static_cast<Material*>(existing);
    ScriptMapper* mapper = GetScriptMapperOrNull();
    Shader* shader = mapper != nullptr ? mapper->FindShader(kCollectShadowsShader) : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateWithShader(shader, kHiddenDontSave);
    s_CollectMaterialID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

// The quad spans 0 to 1 on both axes, so each corner serves as viewport point, texture coordinate
// and vertex position alike.
void DrawCollectQuad(Camera& camera, GfxDevice& device)
{
    // Each corner carries the view-space direction to its far-plane corner (z forward) for the shader to
    // rebuild positions from depth.
    Matrix4x4f toView;
    // View space looks down negative z; the flip, applied after the world-to-camera matrix, makes
    // the far corners come out with positive z.
    toView.SetScale(Vector3f(1, 1, -1));
    toView.MultiplyInPlace(camera.GetWorldToCameraMatrix());
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    device.ImmediateBegin(kPrimitiveQuads, nullptr);
    for (const auto& corner : corners)
    {
        const Vector3f farCorner =
            toView.MultiplyPoint3(camera.ViewportToWorldPoint(Vector3f(corner[0], corner[1], camera.GetFar())));
        device.ImmediateTexCoord(0, corner[0], corner[1], 0.0f);
        // The normal slot carries the ray, unnormalised: its z is the far distance, so
        // interpolated rays scale directly with depth.
        device.ImmediateNormal(farCorner.x, farCorner.y, farCorner.z);
        device.ImmediateVertex(corner[0], corner[1], 0.1f);
    }
    device.ImmediateEnd();
}
} // namespace

int ScreenSpaceShadowSubShader(const Shader& shader, int shadowType)
{
    if (shadowType != 2 || !AreShadowsEnabled() || GetGraphicsCaps().shaderLevel <= 29)
        return 0;
    static const int32_t s_Filter = ShaderTagNameToID("ShadowmapFilter");
    static const int32_t s_Pcf5x5 = ShaderTagNameToID("PCF_5x5");
    const int index = shader.FindSubShaderWithTag(s_Filter, s_Pcf5x5);
    // A shader without the tag yields a negative index, which becomes subshader 0.
    return index < 0 ? 0 : index;
}

RenderTexture* RenderScreenSpaceShadows(Camera& camera, RenderTexture* shadowMap, int shadowType,
                                        ShaderGlobalState& global, const Light* light)
{
    Material* material = CollectMaterial();
    // This comes before the checks because both fallbacks return the map for direct sampling.
    SetLightAndShadowKeywords(global.keywords, 1, shadowType, false, false);
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (material == nullptr || pool == nullptr)
    {
        if (!s_ReportedMissingShader)
            ErrorString("Screen-space shadows need the shader \"Hidden/Internal-PrePassCollectShadows\"; the "
                        "shadow map is sampled directly");
        // Limits the error to one report until ReleaseScreenSpaceShadowMaterial clears the flag.
        s_ReportedMissingShader = true;
        return shadowMap;
    }
    // The camera's own size, also when it is not the pool's current camera.
    const RectInt pixels = camera.GetPixelRectRounded();
    RenderTexture* collected = pool->GetTempBuffer(std::max(pixels.width, 1), std::max(pixels.height, 1), 0, 0, 0,
                                                   TempRenderTexturePool::kReadWriteLinear, 1);
    // The map has not been released at this point, so the caller still holds a usable texture.
    if (collected == nullptr)
        return shadowMap;
    collected->SetName("Screenspace ShadowMap");
    RenderTexture::SetActive(collected, 0, -1, 0);
    // If ApplyPass fails below, no quad is drawn and this colour is what the collected texture
    // keeps.
    ClearRenderTarget(kGfxClearColor, ColorRGBA(1, 0, 1, 0), 1.0f, 0, global);
    GfxDevice& device = *GetGfxDevice();
    SetFullScreenOrthoMatrices(0, device, -1.0f, 100.0f);
    if (!s_CollectedShadowMapName.IsValid())
        s_CollectedShadowMapName.Init("_ShadowMapTexture");
    material->SetTexture(s_CollectedShadowMapName, shadowMap);
    // Runs with the collected texture already active and before ApplyPass, so the pass state is
    // set after whatever the light's commands change.
    RunLightEvent(light, kLightEventBeforeScreenspaceMask, global);
    const int subShader = material->GetShader() != nullptr ? ScreenSpaceShadowSubShader(*material->GetShader(), shadowType) : 0;
    if (material->ApplyPass(0, global, subShader) != nullptr)
        DrawCollectQuad(camera, device);
    // No camera here renders in stereo: the collected texture always replaces the map.
    pool->ReleaseTempBuffer(shadowMap);
    SetLightAndShadowKeywords(global.keywords, 1, shadowType, true, true);
    RunLightEvent(light, kLightEventAfterScreenspaceMask, global);
    return collected;
}

void ReleaseScreenSpaceShadowMaterial()
{
    // Looking the ID up again skips a material that is already gone.
    if (Object* material = FindObjectInMap(s_CollectMaterialID))
        DeleteObject(material);
    s_CollectMaterialID = 0;
    s_ReportedMissingShader = false;
}
