#pragma once
// RenderSettings (class ID 104): the per-scene look of the world, loaded with each scene into manager
// slot 22. It holds fog, ambient light, the skybox material, halo and flare strengths, the default
// spot cookie, the default reflection and the sun, and turns them into device state: the fog and
// ambient built-in shader values, the fog keywords, the final ambient probe renderers receive and the
// global textures "_LightTextureB0" and "_HaloFalloff".
//
// Who calls what: the render loops call ApplyAmbientToDevice before drawing a camera and read
// GetAmbientProbe / GetFogMode for their per-object set-up; scripts change fog colour and density
// (ApplyFog runs at once); lights ask for the spot cookie, the skybox for the sun.
//
// Main thread only.
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"

enum FogMode : int32_t
{
    kFogDisabled = 0,
    kFogLinear = 1,
    kFogExp = 2,
    kFogExp2 = 3
};

enum AmbientMode : int32_t
{
    kAmbientSkybox = 0,
    kAmbientTrilight = 1,
    kAmbientGradient = 2, // read as the three-colour gradient too
    kAmbientFlat = 3,
    kAmbientProbe = 4
};

// "FOG_LINEAR", "FOG_EXP", "FOG_EXP2" for modes 1..3; null for 0 and anything else.
const char* GetFogKeywordName(int fogMode);

// The fog parameter vector shaders read as zentu_FogParams: density / sqrt(ln 2), density / ln 2, and
// for linear fog -1 / (end - start) and end / (end - start) (both 0 for a span of 0.0001 or less).
Vector4f ComputeFogParams(int fogMode, float density, float start, float end);

class RenderSettings : public LevelGameManager
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(RenderSettings, LevelGameManager)

public:
    RenderSettings(MemoryLabel label, ObjectCreationMode mode);
    ~RenderSettings() override;
    int GetClassIDVirtual() const override { return kClassRenderSettings; }

    void Reset() override;
    void CheckConsistency() override;
    // Light textures, spot-cookie fallback, final probe, fog, halo texture, then (unless bit 1 of the
    // mode is set) every light's refresh.
    void Awake(AwakeMode mode) override;

    // ---- Device state ------------------------------------------------------------------------------
    // glstate_lightmodel_ambient (half the sky), zentu_AmbientSky, zentu_AmbientEquator, zentu_AmbientGround.
    void ApplyAmbientToDevice() const;
    void UpdateFinalAmbientProbe();
    // Fog built-ins on the device (when one exists) and exactly the keyword of the effective mode.
    void ApplyFog();

    // ---- What the render loops read ----------------------------------------------------------------
    // The final ambient probe (27 floats) renderers without light-probe lighting receive.
    const SphericalHarmonicsL2& GetAmbientProbe() const { return m_FinalAmbientProbe; }
    // The effective fog mode of the last ApplyFog: 0 when fog is off, else 1..3 (GetFogKeywordName).
    int GetFogMode() const { return m_EffectiveFogMode; }
    const Vector4f& GetFogParams() const { return m_FogParams; }
    // 0 with fog off, else 1 - exp(-(density x distance)^2) whatever the mode.
    float GetFogAmount(float distance) const;
    ColorRGBA GetAmbientSkyColorScaled() const;

    // ---- Settings ----------------------------------------------------------------------------------
    bool GetUseFog() const { return m_Fog; }
    void SetUseFog(bool fog);
    const ColorRGBA& GetFogColor() const { return m_FogColor; }
    void SetFogColor(const ColorRGBA& color);
    float GetFogDensity() const { return m_FogDensity; }
    void SetFogDensity(float density);
    int GetFogModeSetting() const { return m_FogMode; }
    void SetFogMode(int mode) { m_FogMode = mode; }
    float GetLinearFogStart() const { return m_LinearFogStart; }
    float GetLinearFogEnd() const { return m_LinearFogEnd; }
    void SetLinearFogRange(float start, float end);
    const ColorRGBA& GetAmbientSkyColor() const { return m_AmbientSkyColor; }
    const ColorRGBA& GetAmbientEquatorColor() const { return m_AmbientEquatorColor; }
    const ColorRGBA& GetAmbientGroundColor() const { return m_AmbientGroundColor; }
    void SetAmbientColors(const ColorRGBA& sky, const ColorRGBA& equator, const ColorRGBA& ground);
    float GetAmbientIntensity() const { return m_AmbientIntensity; }
    void SetAmbientIntensity(float intensity) { m_AmbientIntensity = intensity; }
    int GetAmbientMode() const { return m_AmbientMode; }
    void SetAmbientMode(int mode) { m_AmbientMode = mode; }
    const SphericalHarmonicsL2& GetStoredAmbientProbe() const { return m_AmbientProbe; }
    void SetStoredAmbientProbes(const SphericalHarmonicsL2& linear, const SphericalHarmonicsL2& gamma);
    Material* GetSkyboxMaterial() const { return m_SkyboxMaterial; }
    void SetSkyboxMaterial(Material* material) { m_SkyboxMaterial = material; }
    float GetHaloStrength() const { return m_HaloStrength; }
    void SetHaloStrength(float strength) { m_HaloStrength = strength; }
    float GetFlareStrength() const { return m_FlareStrength; }
    float GetFlareFadeSpeed() const { return m_FlareFadeSpeed; }
    Texture2D* GetHaloTexture() const { return m_HaloTexture; }
    Texture2D* GetSpotCookie() const { return m_SpotCookie; }
    int GetSpotCookieInstanceID() const { return m_SpotCookie.GetInstanceID(); }
    void SetSpotCookie(Texture2D* cookie) { m_SpotCookie = cookie; }
    float GetReflectionIntensity() const { return m_ReflectionIntensity; }
    void SetReflectionIntensity(float intensity) { m_ReflectionIntensity = intensity; }
    int GetDefaultReflectionMode() const { return m_DefaultReflectionMode; }
    void SetDefaultReflectionMode(int mode) { m_DefaultReflectionMode = mode; }
    int GetDefaultReflectionResolution() const { return m_DefaultReflectionResolution; }
    void SetDefaultReflectionResolution(int resolution) { m_DefaultReflectionResolution = resolution; }
    int GetReflectionBounces() const { return m_ReflectionBounces; }
    void SetReflectionBounces(int bounces) { m_ReflectionBounces = bounces; }
    Cubemap* GetCustomReflection() const { return m_CustomReflection; }
    Cubemap* GetGeneratedSkyboxReflection() const { return m_GeneratedSkyboxReflection; }
    // The default reflection the reflection probes fall back on: the generated one in mode 0, else the
    // custom cubemap.
    Cubemap* GetDefaultReflection() const;
    void SetSun(Light* sun) { m_Sun = sun; }
    // The sun when it resolves, else the brightest directional light, else null.
    Light* GetSunOrBrightestDirectional() const;
    // Every loaded light refreshes its cookie and keyword.
    static void RefreshAllLights();

private:
    ColorRGBA m_AmbientSkyColor;
    ColorRGBA m_AmbientEquatorColor;
    ColorRGBA m_AmbientGroundColor;
    SphericalHarmonicsL2 m_AmbientProbe;
    SphericalHarmonicsL2 m_AmbientProbeInGamma;
    SphericalHarmonicsL2 m_FinalAmbientProbe;
    float m_AmbientIntensity;
    int32_t m_AmbientMode;
    float m_HaloStrength;
    float m_FlareStrength;
    float m_FlareFadeSpeed;
    bool m_Fog;
    int32_t m_FogMode;
    ColorRGBA m_FogColor;
    float m_LinearFogStart;
    float m_LinearFogEnd;
    float m_FogDensity;
    PPtr<Texture2D> m_SpotCookie;
    PPtr<Texture2D> m_HaloTexture;
    PPtr<Material> m_SkyboxMaterial;
    float m_ReflectionIntensity;
    int32_t m_DefaultReflectionMode;
    int32_t m_DefaultReflectionResolution;
    int32_t m_ReflectionBounces;
    PPtr<Cubemap> m_CustomReflection;
    PPtr<Cubemap> m_GeneratedSkyboxReflection;
    PPtr<Light> m_Sun;
    int32_t m_EffectiveFogMode;
    Vector4f m_FogParams;
};

ZENTU_OBJECT_CLASS_TRAITS(RenderSettings)

// The instance in manager slot 22.
RenderSettings& GetRenderSettings();
RenderSettings* GetRenderSettingsOrNull();

// Lights find the built-in attenuation texture and the current render settings' spot cookie through
// these (the class initialisation installs them).
void InstallRenderSettingsLightTextureSources();

void AttachRenderSettingsClass();
