/*
 * Supplies deferred lighting with lights, ambient light, reflection probes, shadow fade and fog
 * control through a table of functions. Installing the table is the only set-up step; after that
 * each service reads the engine's managers when it is called and keeps nothing between calls.
 * Where the render settings or the probe manager may be absent, the services answer with empty or
 * zero values or do nothing.
 */
#include "Runtime/Lighting/DeferredLightingSetup.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CulledLights.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/ShadowCasterCulling.h"
#include "Runtime/Lighting/ShadowMapSettings.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr int kFogModeCount = 3;

Texture* SpotCookieService()
{
    const RenderSettings* settings = GetRenderSettingsOrNull();
    return settings != nullptr ? settings->GetSpotCookie() : nullptr;
}

// Probe lighting per renderer follows the forward loop: the render settings' ambient probe.
void RendererProbeSHService(const BaseRenderer&, float out[27])
{
    // The renderer is ignored, so all renderers get the same probe. The caller must provide room
    // for kFloatCount floats, since an array parameter is only a pointer.
    SphericalHarmonicsL2 sh;
    if (const RenderSettings* settings = GetRenderSettingsOrNull())
        sh = settings->GetAmbientProbe();
    else
        sh.SetZero();
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        out[i] = sh.sh[i];
}

// Lightmapped surfaces fade to realtime shadows as shadowed receivers do: full strength, the camera's
// shadow distance and fade sphere.
void FadeParametersService(const Camera& camera, Vector4f& shadowFadeCenterAndType, Vector4f& lightmapFade)
{
    // The first call fills the distance and the radius that the second one needs, so their order
    // is fixed.
    float distance, radius;
    CalculateShadowFadeCenterAndType(camera, shadowFadeCenterAndType, distance, radius);
    const ShadowFadeData fade = ComputeLightShadowData(camera.GetFar(), 1.0f, distance, radius);
    lightmapFade = Vector4f(fade.x, fade.y, fade.z, fade.w);
}

ColorRGBA AmbientSkyService()
{
    const RenderSettings* settings = GetRenderSettingsOrNull();
    return settings != nullptr ? settings->GetAmbientSkyColorScaled() : ColorRGBA(0, 0, 0, 0);
}

// Enabled cube probes only: planar probes do not light the G-buffer.
void ReflectionProbesService(dynamic_array<DeferredReflectionProbe>& out)
{
    // Cleared before the manager is looked up, so a caller never keeps probes from an earlier
    // call.
    out.clear();
    const ReflectionProbes* manager = GetReflectionProbesOrNull();
    if (manager == nullptr)
        return;
    for (const ReflectionProbeRecord* probe : manager->GetProbes())
    {
        // The index picks the slot in the cube arrays. With 4 slots, index 3 is taken, while -1
        // and 4 are skipped.
        if (!probe->enabled || probe->type != kReflectionProbeCube || probe->index < 0 ||
            size_t(probe->index) >= manager->GetCubeData().size())
            continue;
        const ReflectionProbes::CubeData& data = manager->GetCubeData()[size_t(probe->index)];
        const AABB& bounds = manager->GetCubeBounds()[size_t(probe->index)];
        DeferredReflectionProbe record;
        record.importance = probe->importance;
        record.blendDistance = 0.0f;
        record.boundsCentre = bounds.m_Center;
        record.boundsExtents = bounds.m_Extent;
        // Taken from the cube data, separately from the centre of the bounds.
        record.position = data.position;
        record.boxProjection = probe->boxProjection;
        record.texture = data.textureID;
        record.hdrDecode = data.hdrDecode;
        out.push_back(record);
    }
}

TextureID DefaultReflectionService(Vector4f& hdrDecode)
{
    const ReflectionProbes* manager = GetReflectionProbesOrNull();
    if (manager == nullptr)
    {
        // The out parameter is filled on this path too, together with an empty texture ID.
        hdrDecode = Vector4f(1, 1, 0, 0);
        return TextureID();
    }
    hdrDecode = manager->GetDefaultDecodeValues();
    return manager->GetDefaultTextureID();
}

// The forward leftovers of the deferred path draw without fog; switching back re-applies the scene's.
void SuspendFogService(bool suspend)
{
    RenderSettings* settings = GetRenderSettingsOrNull();
    if (!suspend)
    {
        // Without render settings there is no fog to restore, and the keywords stay as they are.
        if (settings != nullptr)
            settings->ApplyFog();
        return;
    }
    // Modes count from 1 to 3, and one without a keyword name is passed over. Every named keyword
    // is switched off without asking which is on, so suspending twice is harmless.
    for (int mode = 1; mode <= kFogModeCount; ++mode)
        if (const char* keyword = GetFogKeywordName(mode))
            DisableGlobalShaderKeyword(keyword);
}

// The entries are matched to the struct's members by position, so their order must follow its
// declaration. The table is static because the installer passes on its address.
const DeferredLightingServices kDeferredLightingServices = {
    &GetDeferredLightValues, &SpotCookieService,      &RendererProbeSHService,   &FadeParametersService,
    &AmbientSkyService,      &AndOfLightCullingMasks, &ReflectionProbesService, &DefaultReflectionService,
    &SuspendFogService,
};
} // namespace

bool GetDeferredLightValues(const CulledLight& record, DeferredLightValues& out)
{
    // The cast is valid only if the record's pointer really refers to a Light. On null the
    // function returns false and leaves the output untouched, so callers must check the result
    // before reading it.
    const Light* light = static_cast<const Light*>(record.light);
    if (light == nullptr)
        return false;
    out.type = light->GetType();
    out.kindKeyword = light->GetKeywordIndex();
    out.actuallyLightmapped = light->GetActuallyLightmapped();
    out.lightmapping = light->GetLightmapping();
    out.finalColor = light->GetFinalColor();
    out.position = light->GetWorldPosition();
    // The light's direction is the Z axis of its local-to-world matrix.
    out.direction = light->GetLocalToWorldMatrix().GetAxisZ();
    out.range = light->GetRange();
    out.spotAngle = light->GetSpotAngle();
    out.cookieSize = light->GetCookieSize();
    out.cookie = light->GetCookie().Dereference();
    out.cullingMask = light->GetCullingMask();
    out.shadowStrength = light->GetShadows().m_Strength;
    out.worldToLocal = light->GetWorldToLocalMatrix();
    out.localToWorld = light->GetLocalToWorldMatrix();
    return true;
}

uint32_t AndOfLightCullingMasks()
{
    // Starts with all bits set, so with no lights the result is all ones.
    uint32_t mask = ~0u;
    GetLightManager().GetAllLights().ForEach([&mask](Light& light) {
        // Lights with an empty mask are left out, as a single one would clear the whole result.
        // Masks 0xFF, 0x0F and 0 therefore give 0x0F, not 0.
        if (light.GetCullingMask() != 0)
            mask &= light.GetCullingMask();
    });
    return mask;
}

void InstallDeferredLightingServices()
{
    SetDeferredLightingServices(&kDeferredLightingServices);
}
