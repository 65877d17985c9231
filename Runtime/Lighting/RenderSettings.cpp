/*
 * Turns a scene's stored lighting settings (ambient colours and probes, fog, default reflection,
 * halo and cookie textures) into the values rendering reads: built-in device vectors, global
 * shader textures and keywords, and a final ambient probe. Transfer loads the raw fields and
 * upgrades older layouts, CheckConsistency brings some of them into range, and Awake derives and
 * publishes the results. The stored fields are the source and the final probe, effective fog mode
 * and fog parameters are derived from them, so a changed field has no effect until the matching
 * update runs. Class initialisation also creates the light and reflection-probe managers, and
 * class clean-up destroys them.
 */
#include "Runtime/Lighting/RenderSettings.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/ReflectionProbeServices.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/SphericalHarmonicsSerializeTraits.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Persistence/BuiltinResourceManager.h"
#include "Runtime/Serialization/FieldRenameTable.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/PropertySheetTexEnv.h"
#include "Runtime/Shaders/ShaderColorSpace.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Shaders/ShaderTextureInfo.h"
#include "Runtime/Textures/BuiltinTextures.h"

namespace
{
constexpr TransferMetaFlags kRenderSettingsSceneFlag = 0x800;
const char* const kSoftCookieName = "Soft.psd";
// Indexed by fog mode minus one, so the order must follow the mode values.
const char* const kFogKeywordNames[3] = {"FOG_LINEAR", "FOG_EXP", "FOG_EXP2"};

// Built-in vector indices the render settings write.
enum RenderSettingsBuiltinVector
{
    // These numbers index BuiltinShaderValues::GetVector directly, so they must agree with the
    // numbering used there.
    kRenderSettingsVecLightModelAmbient = 33,
    kRenderSettingsVecFogStart = 79,
    kRenderSettingsVecFogEnd = 80,
    kRenderSettingsVecFogDensity = 81,
    kRenderSettingsVecFogColor = 82,
    kRenderSettingsVecFogParams = 83,
    kRenderSettingsVecAmbientSky = 95,
    kRenderSettingsVecAmbientEquator = 96,
    kRenderSettingsVecAmbientGround = 97
};

// Asked anew at each conversion. Results already computed, such as the final ambient probe or the
// device vectors, keep the old colour space until they are computed again.
bool RenderSettingsLinear() { return GetActiveColorSpace() == kLinearColorSpace; }

float LinearisedChannel(float value) { return RenderSettingsLinear() ? GammaToLinearValue(value) : value; }

// rgb linearised in a linear project, alpha untouched.
ColorRGBA LinearisedColor(const ColorRGBA& color)
{
    return ColorRGBA(LinearisedChannel(color.r), LinearisedChannel(color.g), LinearisedChannel(color.b), color.a);
}

// Intensity x colour (alpha too), then rgb linearised.
ColorRGBA ScaledAmbientColor(const ColorRGBA& color, float intensity)
{
    // The intensity is a gamma-space factor, so it must be applied before linearising. In a linear
    // project 0.5 at intensity 2 becomes 1.0 and stays 1.0; linearising first would give about
    // 0.21 x 2 = 0.43.
    return LinearisedColor(ColorRGBA(color.r * intensity, color.g * intensity, color.b * intensity, color.a * intensity));
}

Vector4f ColorVector(const ColorRGBA& color) { return Vector4f(color.r, color.g, color.b, color.a); }

int FindSoftCookieInstanceID()
{
    // Gives 0, an empty reference, when there is no built-in resource manager yet; Awake tries
    // again.
    BuiltinResourceManager* resources = GetBuiltinResourceManagerPtr();
    return resources != nullptr ? resources->FindInstanceID(kClassTexture2D, kSoftCookieName) : 0;
}

void SetGlobalShaderTexture(const char* name, Texture* texture)
{
    ShaderGlobalState* state = PeekShaderGlobalState();
    // Without global shader state the call does nothing, so the texture has to be set again once
    // the state exists.
    if (state == nullptr || state->properties == nullptr)
        return;
    FastPropertyName property;
    property.Init(name);
    if (texture == nullptr)
    {
        // A null texture replaces the previous entry instead of leaving the old texture bound
        // under that name.
        state->properties->SetTexture(property, nullptr);
        return;
    }
    const ShaderTextureInfo info = ShaderTextureInfoOf(*texture);
    state->properties->SetTexture(property, &info);
}

// What a light finds for the textures it does not own.
int RenderSettingsAttenuationTextureID()
{
    Texture2D* texture = GetBuiltinAttenuationTexture();
    return texture != nullptr ? texture->GetInstanceID() : 0;
}

int RenderSettingsSpotCookieID()
{
    // Looked up at each call, so a light gets the cookie of whichever settings object is in the
    // slot now, and 0 when there is none.
    RenderSettings* settings = GetRenderSettingsOrNull();
    return settings != nullptr ? settings->GetSpotCookieInstanceID() : 0;
}

// SetLightTextureSources receives this object's address, so it needs static lifetime.
const LightTextureSources kRenderSettingsLightTextures = {&RenderSettingsAttenuationTextureID,
                                                          &RenderSettingsSpotCookieID};

void InitializeRenderSettingsClass()
{
    // Transfer asks for the new names only, so these renames have to be in place before data with
    // the old field names is read.
    RegisterRenamedField("RenderSettings", "m_Ambient", "m_AmbientLight");
    RegisterRenamedField("RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity");
    InstallRenderSettingsLightTextureSources();
    CreateLightManager();
    CreateReflectionProbes();
    InstallReflectionProbeServices();
}

void CleanupRenderSettingsClass()
{
    // The light code's callbacks into this file go first. The reflection services and the two
    // managers are then taken down in the reverse of the order in which they were set up.
    SetLightTextureSources(nullptr);
    RemoveReflectionProbeServices();
    DestroyReflectionProbes();
    DestroyLightManager();
}
} // namespace

void InstallRenderSettingsLightTextureSources() { SetLightTextureSources(&kRenderSettingsLightTextures); }

const char* GetFogKeywordName(int fogMode)
{
    // Null for disabled fog and for a stored mode outside the table, so callers must test the
    // result before using it as a keyword.
    return fogMode >= kFogLinear && fogMode <= kFogExp2 ? kFogKeywordNames[fogMode - 1] : nullptr;
}

// Packs the factors for all fog modes into one vector: x for squared exponential, y for
// exponential, z and w for linear. Disabled fog gives all zeros.
Vector4f ComputeFogParams(int fogMode, float density, float start, float end)
{
    if (fogMode == kFogDisabled)
        return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    // The constants are 1/sqrt(ln 2) and 1/ln 2, so a base-2 exponential of the scaled distance
    // equals the base-e one: 2^-((x*d)^2) is e^-((density*d)^2), the same curve as GetFogAmount.
    Vector4f params(density * 1.2011224f, density * 1.442695f, 0.0f, 0.0f);
    if (fogMode == kFogLinear)
    {
        const float span = end - start;
        // A start and end that nearly coincide would divide by about zero; z and w then stay 0.
        // The absolute value lets a reversed range through.
        if (std::fabs(span) > 0.0001f)
        {
            // z * distance + w is the unfogged share. For start 100 and end 300, z is -0.005 and w
            // is 1.5, which gives 1 at distance 100 and 0 at 300.
            params.z = -1.0f / span;
            params.w = end / span;
        }
    }
    return params;
}

// The derived members start neutral: fog disabled and, in the body, all probes zero. The spot
// cookie stays empty until Reset or Awake looks it up.
RenderSettings::RenderSettings(MemoryLabel label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_AmbientSkyColor(0.212f, 0.227f, 0.259f, 1.0f),
      m_AmbientEquatorColor(0.114f, 0.125f, 0.133f, 1.0f), m_AmbientGroundColor(0.047f, 0.043f, 0.035f, 1.0f),
      m_AmbientIntensity(1.0f), m_AmbientMode(kAmbientSkybox), m_HaloStrength(0.5f), m_FlareStrength(1.0f),
      m_FlareFadeSpeed(3.0f), m_Fog(false), m_FogMode(kFogExp2), m_FogColor(0.5f, 0.5f, 0.5f, 1.0f),
      m_LinearFogStart(0.0f), m_LinearFogEnd(300.0f), m_FogDensity(0.01f), m_ReflectionIntensity(1.0f),
      m_DefaultReflectionMode(0), m_DefaultReflectionResolution(128), m_ReflectionBounces(1),
      m_EffectiveFogMode(kFogDisabled), m_FogParams(0.0f, 0.0f, 0.0f, 0.0f)
{
    m_AmbientProbe.SetZero();
    m_AmbientProbeInGamma.SetZero();
    m_FinalAmbientProbe.SetZero();
}

RenderSettings::~RenderSettings() = default;

template <class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    transfer.Transfer(m_Fog, "m_Fog", kRenderSettingsSceneFlag);
    // Pads after the single bool so that the next field starts aligned. The calls and their order
    // define the stored layout, so moving one changes the format.
    transfer.Align();
    transfer.Transfer(m_FogColor, "m_FogColor", kRenderSettingsSceneFlag);
    transfer.Transfer(m_FogMode, "m_FogMode", kRenderSettingsSceneFlag);
    transfer.Transfer(m_FogDensity, "m_FogDensity", kRenderSettingsSceneFlag);
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart", kRenderSettingsSceneFlag);
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd", kRenderSettingsSceneFlag);
    if (transfer.FileVersionAtMost(1))
    {
        // The first layout had one ambient colour for everything.
        ColorRGBA ambient = m_AmbientSkyColor;
        // Read into a local and copied to all three colours, so sky, equator and ground agree
        // whichever one later code uses.
        transfer.Transfer(ambient, "m_AmbientLight");
        m_AmbientSkyColor = m_AmbientEquatorColor = m_AmbientGroundColor = ambient;
    }
    else
    {
        transfer.Transfer(m_AmbientSkyColor, "m_AmbientSkyColor");
        transfer.Transfer(m_AmbientEquatorColor, "m_AmbientEquatorColor");
        transfer.Transfer(m_AmbientGroundColor, "m_AmbientGroundColor");
    }
    transfer.Transfer(m_AmbientIntensity, "m_AmbientIntensity");
    transfer.Transfer(m_AmbientMode, "m_AmbientMode");
    // That layout's single colour means flat ambient, so this overrides whatever the mode transfer
    // above left in the field.
    if (transfer.FileVersionAtMost(1))
        m_AmbientMode = kAmbientFlat;
    transfer.Align();
    transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial", kRenderSettingsSceneFlag);
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_FlareFadeSpeed, "m_FlareFadeSpeed");
    transfer.Transfer(m_HaloTexture, "m_HaloTexture");
    transfer.Transfer(m_SpotCookie, "m_SpotCookie");
    transfer.Transfer(m_DefaultReflectionMode, "m_DefaultReflectionMode");
    transfer.Transfer(m_DefaultReflectionResolution, "m_DefaultReflectionResolution");
    transfer.Transfer(m_ReflectionBounces, "m_ReflectionBounces");
    transfer.Transfer(m_ReflectionIntensity, "m_ReflectionIntensity");
    transfer.Transfer(m_CustomReflection, "m_CustomReflection", kRenderSettingsSceneFlag);
    transfer.Transfer(m_AmbientProbe, "m_AmbientProbe");
    // Layouts up to version 2 held one probe. It serves both colour spaces, so
    // UpdateFinalAmbientProbe finds data whichever it picks.
    if (transfer.FileVersionAtMost(2))
        m_AmbientProbeInGamma = m_AmbientProbe;
    else
        transfer.Transfer(m_AmbientProbeInGamma, "m_AmbientProbeInGamma");
    transfer.Transfer(m_GeneratedSkyboxReflection, "m_GeneratedSkyboxReflection", kRenderSettingsSceneFlag);
    transfer.Transfer(m_Sun, "m_Sun");

    // Flat ambient of older layouts lived in the equator colour.
    if (transfer.FileVersionAtMost(4) && m_AmbientMode == kAmbientFlat)
        m_AmbientSkyColor = m_AmbientEquatorColor;
    // Older layouts stored the intensities in linear terms.
    if (transfer.FileVersionAtMost(5))
    {
        // The ambient intensity is now a gamma value that UpdateFinalAmbientProbe linearises again
        // in a linear project. Converting here cancels that step and keeps the old brightness; a
        // gamma project uses the number as it is and needs no conversion.
        if (m_AmbientMode != kAmbientTrilight && RenderSettingsLinear())
            m_AmbientIntensity = LinearToGammaValue(m_AmbientIntensity);
        m_ReflectionIntensity = LinearToGammaValue(m_ReflectionIntensity);
    }
}

ZENTU_IMPLEMENT_OBJECT_TRANSFERS(RenderSettings)

void RenderSettings::Reset()
{
    // Repeats the constructor's defaults, so a new default has to be entered in both places.
    // Members not assigned here, such as the skybox material, the sun and the stored probes, are
    // left alone by this class.
    LevelGameManager::Reset();
    m_AmbientSkyColor = ColorRGBA(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBA(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBA(0.047f, 0.043f, 0.035f, 1.0f);
    m_AmbientIntensity = 1.0f;
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_Fog = false;
    m_FogMode = kFogExp2;
    m_FogColor = ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f);
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_FogDensity = 0.01f;
    m_SpotCookie.SetInstanceID(FindSoftCookieInstanceID());
    m_HaloTexture = PPtr<Texture2D>();
    UpdateFinalAmbientProbe();
    m_DefaultReflectionMode = 0;
    m_ReflectionIntensity = 1.0f;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_AmbientMode = kAmbientSkybox;
    m_CustomReflection = PPtr<Cubemap>();
}

void RenderSettings::CheckConsistency()
{
    LevelGameManager::CheckConsistency();
    m_FogDensity = std::clamp(m_FogDensity, 0.0f, 1.0f);
    m_HaloStrength = std::clamp(m_HaloStrength, 0.0f, 1.0f);
    // Makes 2 the smallest resolution: 2 stays 2, and anything lower, negatives included, becomes
    // 2.
    if (m_DefaultReflectionResolution < 3)
        m_DefaultReflectionResolution = 2;
    // Moves the end and never the start: start 50 with end 20 becomes 50 to 50.01. This keeps the
    // span above the limit below which ComputeFogParams gives up on linear fog.
    if (m_LinearFogEnd < m_LinearFogStart + 0.01f)
        m_LinearFogEnd = m_LinearFogStart + 0.01f;
    m_ReflectionBounces = std::clamp(m_ReflectionBounces, int32_t(1), int32_t(5));
}

void RenderSettings::Awake(AwakeMode mode)
{
    LevelGameManager::Awake(mode);
    SetGlobalShaderTexture("_LightTextureB0", GetBuiltinAttenuationTexture());
    // Covers both a stored cookie that no longer resolves and a Reset that ran before the built-in
    // resources could be found. It must come before RefreshAllLights, because lights fetch this ID
    // through the texture sources.
    if (m_SpotCookie.Dereference() == nullptr)
        m_SpotCookie.SetInstanceID(FindSoftCookieInstanceID());
    UpdateFinalAmbientProbe();
    ApplyFog();
    Texture2D* halo = m_HaloTexture;
    SetGlobalShaderTexture("_HaloFalloff", halo != nullptr ? halo : GetBuiltinHaloTexture());
    if (ReflectionProbes* probes = GetReflectionProbesOrNull())
    {
        const Cubemap* reflection = GetDefaultReflection();
        // An ID of 0 tells the manager that the settings supply no cubemap; the intensity is
        // passed either way.
        probes->SetDefaultReflection(reflection != nullptr ? reflection->GetInstanceID() : 0, m_ReflectionIntensity);
    }
    if ((mode & 1) == 0)
        RefreshAllLights();
}

void RenderSettings::ApplyAmbientToDevice() const
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // Works from the three colours alone, whatever the ambient mode; the stored probes only enter
    // through UpdateFinalAmbientProbe.
    const ColorRGBA sky = ScaledAmbientColor(m_AmbientSkyColor, m_AmbientIntensity);
    BuiltinShaderValues& values = device->GetBuiltinParamValues();
    values.GetVector(kRenderSettingsVecLightModelAmbient) =
        Vector4f(sky.r * 0.5f, sky.g * 0.5f, sky.b * 0.5f, sky.a * 0.5f);
    values.GetVector(kRenderSettingsVecAmbientSky) = ColorVector(sky);
    values.GetVector(kRenderSettingsVecAmbientEquator) =
        ColorVector(ScaledAmbientColor(m_AmbientEquatorColor, m_AmbientIntensity));
    values.GetVector(kRenderSettingsVecAmbientGround) =
        ColorVector(ScaledAmbientColor(m_AmbientGroundColor, m_AmbientIntensity));
}

void RenderSettings::UpdateFinalAmbientProbe()
{
    m_FinalAmbientProbe.SetZero();
    const bool linear = RenderSettingsLinear();
    // Skybox mode without a material that resolves has no sky to go with the stored probe, so it
    // falls through to the colours below.
    const bool useStoredProbe =
        m_AmbientMode == kAmbientProbe || (m_AmbientMode == kAmbientSkybox && m_SkyboxMaterial.Dereference() != nullptr);
    if (useStoredProbe)
    {
        // The probe and its intensity must be in the same space: the linear probe takes a
        // linearised intensity, the gamma probe the raw one.
        const float intensity = linear ? GammaToLinearValue(m_AmbientIntensity) : m_AmbientIntensity;
        m_FinalAmbientProbe.AddWeighted(linear ? m_AmbientProbe : m_AmbientProbeInGamma, intensity);
        return;
    }
    ColorRGBA sky = ScaledAmbientColor(m_AmbientSkyColor, m_AmbientIntensity);
    ColorRGBA equator = ScaledAmbientColor(m_AmbientEquatorColor, m_AmbientIntensity);
    ColorRGBA ground = ScaledAmbientColor(m_AmbientGroundColor, m_AmbientIntensity);
    // Only the gradient mode keeps three colours. With all three equal, both directional terms
    // below are zero and a uniform ambient remains.
    if (m_AmbientMode == kAmbientSkybox || m_AmbientMode == kAmbientFlat)
        equator = ground = sky;
    // The equator colour is the base from every direction; light from above and below then adds
    // only the difference. With the default colours in a gamma project, red has base 0.114, +0.098
    // from above and -0.067 from below. Negative differences are intended and must not be clamped.
    m_FinalAmbientProbe.AddAmbientLight(ColorRGBA(equator.r, equator.g, equator.b, 0.0f));
    m_FinalAmbientProbe.AddDirectionalLight(Vector3f(0.0f, 1.0f, 0.0f),
                                            ColorRGBA(sky.r - equator.r, sky.g - equator.g, sky.b - equator.b, 0.0f));
    m_FinalAmbientProbe.AddDirectionalLight(
        Vector3f(0.0f, -1.0f, 0.0f), ColorRGBA(ground.r - equator.r, ground.g - equator.g, ground.b - equator.b, 0.0f));
}

void RenderSettings::ApplyFog()
{
    m_EffectiveFogMode = m_Fog ? m_FogMode : int32_t(kFogDisabled);
    // With fog off, these far distances and the zero density are what the device gets, so no
    // values from earlier fog remain.
    float start = 10000.0f, end = 20000.0f, density = 0.0f;
    if (m_EffectiveFogMode != kFogDisabled)
    {
        start = m_LinearFogStart;
        end = m_LinearFogEnd;
        density = m_FogDensity;
    }
    m_FogParams = ComputeFogParams(m_EffectiveFogMode, density, start, end);

    if (GfxDevice* device = GetGfxDevice())
    {
        BuiltinShaderValues& values = device->GetBuiltinParamValues();
        values.GetVector(kRenderSettingsVecFogStart) = Vector4f(start, start, start, start);
        values.GetVector(kRenderSettingsVecFogEnd) = Vector4f(end, end, end, end);
        values.GetVector(kRenderSettingsVecFogDensity) = Vector4f(density, density, density, density);
        values.GetVector(kRenderSettingsVecFogParams) = m_FogParams;
        values.GetVector(kRenderSettingsVecFogColor) = ColorVector(LinearisedColor(m_FogColor));
    }
    // All three are switched off before one is switched on, so a mode change cannot leave two fog
    // keywords enabled. With fog disabled the lookup returns null and none is set.
    for (const char* keyword : kFogKeywordNames)
        DisableGlobalShaderKeyword(keyword);
    if (const char* keyword = GetFogKeywordName(m_EffectiveFogMode))
        EnableGlobalShaderKeyword(keyword);
}

float RenderSettings::GetFogAmount(float distance) const
{
    if (!m_Fog)
        return 0.0f;
    // Evaluates the squared-exponential curve from density alone, without looking at the fog mode.
    // Density 0.01 at distance 100 gives x = 1 and a fog share of 1 - 1/e, about 0.63.
    const float x = m_FogDensity * distance;
    return 1.0f - std::exp(-(x * x));
}

ColorRGBA RenderSettings::GetAmbientSkyColorScaled() const
{
    // Stays in gamma space even in a linear project, unlike ScaledAmbientColor, so a caller that
    // needs linear values must convert the result.
    return ColorRGBA(m_AmbientSkyColor.r * m_AmbientIntensity, m_AmbientSkyColor.g * m_AmbientIntensity,
                     m_AmbientSkyColor.b * m_AmbientIntensity, m_AmbientSkyColor.a * m_AmbientIntensity);
}

void RenderSettings::SetUseFog(bool fog)
{
    m_Fog = fog;
    // Applies at once, which rewrites the fog vectors and keywords on each call.
    ApplyFog();
}

void RenderSettings::SetFogColor(const ColorRGBA& color)
{
    m_FogColor = color;
    ApplyFog();
}

void RenderSettings::SetFogDensity(float density)
{
    m_FogDensity = density;
    ApplyFog();
}

void RenderSettings::SetLinearFogRange(float start, float end)
{
    m_LinearFogStart = start;
    m_LinearFogEnd = end;
}

void RenderSettings::SetAmbientColors(const ColorRGBA& sky, const ColorRGBA& equator, const ColorRGBA& ground)
{
    // Only stores the colours. UpdateFinalAmbientProbe and ApplyAmbientToDevice have to run before
    // the probe and the device vectors show them.
    m_AmbientSkyColor = sky;
    m_AmbientEquatorColor = equator;
    m_AmbientGroundColor = ground;
}

void RenderSettings::SetStoredAmbientProbes(const SphericalHarmonicsL2& linear, const SphericalHarmonicsL2& gamma)
{
    // The two must describe the same lighting in each colour space, since only one of them is
    // read, depending on the project. The final probe is not rebuilt here.
    m_AmbientProbe = linear;
    m_AmbientProbeInGamma = gamma;
}

Cubemap* RenderSettings::GetDefaultReflection() const
{
    // Mode 0 selects the generated sky cube and any other value the custom one. Either may be
    // null, so callers must check.
    return m_DefaultReflectionMode == 0 ? m_GeneratedSkyboxReflection.Dereference() : m_CustomReflection.Dereference();
}

Light* RenderSettings::GetSunOrBrightestDirectional() const
{
    // An assigned sun wins regardless of brightness. The search is tried only while a light
    // manager exists; otherwise the result is null.
    if (Light* sun = m_Sun)
        return sun;
    return GetLightManagerPtr() != nullptr ? FindBrightestDirectionalLight(false) : nullptr;
}

void RenderSettings::RefreshAllLights()
{
    // Lights take textures they do not own from these settings, so each collected light has to
    // fetch them again after the settings change.
    dynamic_array<Object*> lights(kMemTempAlloc);
    CollectObjectsOfClass(kClassLight, lights, false);
    for (Object* object : lights)
    {
        Light* light = static_cast<Light*>(object);
        light->UpdateCookieAndKeyword();
        light->UpdateHalo();
        light->UpdateFlare();
    }
}

RenderSettings& GetRenderSettings()
{
    // Dereferences the slot's content, so it may be used only while a settings object is
    // registered. Code that can run during start-up or shutdown should use
    // GetRenderSettingsOrNull.
    return *static_cast<RenderSettings*>(GetManagerInSlot(kRenderSettingsSlot));
}

RenderSettings* GetRenderSettingsOrNull()
{
    return static_cast<RenderSettings*>(GetManagerInSlotOrNull(kRenderSettingsSlot));
}

void AttachRenderSettingsClass()
{
    // Hands over the factory, the instance size and the class callbacks. The light and probe
    // managers come into being when the initialisation callback runs, not at this call.
    AttachClassImplementation(kClassRenderSettings,
                              {&ProduceClassInstance<RenderSettings>, int(sizeof(RenderSettings)),
                               &InitializeRenderSettingsClass, nullptr,
                               &CleanupRenderSettingsClass});
}
