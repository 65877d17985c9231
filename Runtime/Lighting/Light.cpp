/*
 * Keeps a light's settings, derives from them the values that rendering reads, and connects the
 * light class to the render loops. Loading and the setters change the settings; Precalc turns them
 * into the final colour, cone terms, light texture and keyword, and refreshes the halo and flare
 * entries. The vertex-light block is handled lazily: changes mark it dirty, and UpdateDeviceData
 * fills it on request from the cached transform and the final colour. Registering caches the
 * transform, joins the light manager and updates halo and flare; unregistering undoes these
 * entries. The class start-up installs the services and hooks that the class cleanup clears.
 */
#include "Runtime/Lighting/Light.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Lighting/DeferredLightingSetup.h"
#include "Runtime/Lighting/ForwardShadows.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightSetup.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Serialization/FieldRenameTable.h"
#include "Runtime/Shaders/SavedPropertySheet.h"
#include "Runtime/Shaders/ShaderColorSpace.h"

namespace
{
// Indexed directly by LightKeyword, so the order must match that enum.
const char* const kLightKeywordNames[kLightKeywordCount] = {"SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT",
                                                            "POINT_COOKIE"};
constexpr TransferMetaFlags kLightSettingMetaFlags = 0x800;
// The values of a 30 degree cone, the default spot angle.
constexpr float kDefaultSpotCotangent = 3.7320507f;
// Both are taken at half the angle, as in Precalc: cot 15° = 3.7320507 and 1 / cos 15° =
// 1.0352762.
constexpr float kDefaultSpotInverseCosine = 1.0352762f;

const LightTextureSources kNoLightTextureSources = {nullptr, nullptr};
// Never null, so users test just the function pointers inside the table.
const LightTextureSources* s_LightTextureSources = &kNoLightTextureSources;

bool IsLinearColorSpace() { return GetActiveColorSpace() == kLinearColorSpace; }

// Exactly one bit set, and that bit among the low three.
bool IsSingleLightmappingBit(int32_t value)
{
    // Combined bits such as 3, and 0, fail; CheckConsistency then falls back to realtime.
    return value == kLightmappingMixed || value == kLightmappingBaked || value == kLightmappingRealtime;
}

void HandleLightTransformChangedMessage(void* receiver, int, MessageData&)
{
    // The cast relies on the handler being registered for kClassLight alone.
    static_cast<Light*>(receiver)->OnTransformChanged();
}

// Layers 1 (transparent effects) and 2 (ignore ray casts) never hide a light's flare.
constexpr int32_t kFlareIgnoreLayers = 6;

uint8_t PackLightChannel(float c)
{
    // Adding 0.5 rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128. Values above 1, which
    // intensity can produce, end at 255.
    return uint8_t(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f);
}

uint32_t PackLightColor(const ColorRGBA& c)
{
    return PackedColorRGBA(PackLightChannel(c.r), PackLightChannel(c.g), PackLightChannel(c.b), PackLightChannel(c.a))
        .GetUInt32();
}

float FlareFogAmount(float depth)
{
    const RenderSettings* settings = GetRenderSettingsOrNull();
    // Without render settings a flare gets no fog.
    return settings != nullptr ? settings->GetFogAmount(depth) : 0.0f;
}

void InitializeLightClass()
{
    RegisterMessageHandler(kClassLight, kOnTransformChanged, &HandleLightTransformChangedMessage,
                           MessageIdentifier::kParameterInt);
    // Data stored as m_IndirectIntensity is read into the field that Transfer names
    // m_BounceIntensity.
    RegisterRenamedField("Light", "m_IndirectIntensity", "m_BounceIntensity");
    InstallLightCullingServices();
    InstallForwardLightingServices();
    InstallDeferredLightingServices();
    SetFlareFogAmountQuery(&FlareFogAmount);
}

void CleanupLightClass()
{
    // The services and hooks are cleared before ShutdownForwardShadows, so the render loop has no
    // way left to call into shadow state that is being destroyed.
    SetLightCullingServices(nullptr);
    SetForwardLightingHooks(nullptr);
    SetDeferredLightingServices(nullptr);
    SetFlareFogAmountQuery(nullptr);
    ShutdownForwardShadows();
}
} // namespace

const char* GetLightKeywordName(int keyword)
{
    return keyword >= 0 && keyword < kLightKeywordCount ? kLightKeywordNames[keyword] : "";
}

float QuadraticAttenuationForRange(float range) { return 25.0f / (range * range); }

float LightAttenuationFalloff(float x)
{
    if (x > 1.0f)
        return 0.0f;
    const float attenuation = 1.0f / (1.0f + 25.0f * x);
    if (x < 0.64000005f)
        return attenuation;
    // The factor runs from 1 at x = 0.64 down to 0 at x = 1, so the curve has no step at either
    // end. At x = 0.82 it is 0.5, and the result is 0.0465 * 0.5 = 0.023.
    return attenuation * (1.0f + (x - 0.64000005f) / -0.35999995f);
}

void SetLightTextureSources(const LightTextureSources* sources)
{
    // The table is not copied, so it must stay alive until another one is set.
    s_LightTextureSources = sources != nullptr ? sources : &kNoLightTextureSources;
}

// The derived members hold start values until Precalc runs from Awake, which replaces the
// directional keyword set here with the one for the light's real type. The dirty flag starts set,
// so the vertex-light block counts as stale from the beginning.
Light::Light(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_WorldToLocal(Matrix4x4f::identity), m_LocalToWorld(Matrix4x4f::identity),
      m_WorldPosition(0.0f, 0.0f, 0.0f),
      m_Color(1.0f, 1.0f, 1.0f, 1.0f), m_FinalColor(1.0f, 1.0f, 1.0f, 1.0f), m_Intensity(1.0f), m_Range(10.0f),
      m_SpotAngle(30.0f), m_CookieSize(10.0f), m_SpotCotangent(kDefaultSpotCotangent),
      m_SpotInverseCosine(kDefaultSpotInverseCosine), m_RenderMode(kLightRenderAuto),
      m_Lightmapping(kLightmappingRealtime), m_Type(kLightPoint), m_DrawHalo(false), m_ActuallyLightmapped(false),
      m_BounceIntensity(1.0f), m_LightTexture(0), m_CookieMode(kLightCookiePoint), m_KeywordIndex(kLightKeywordDirectional),
      m_DeviceDataDirty(true)
{
    m_CullingMask.m_Bits = 0xFFFFFFFFu;
}

Light::~Light() = default;

template <class TransferFunction>
void Light::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    transfer.Transfer(m_Type, "m_Type", kLightSettingMetaFlags);
    transfer.Transfer(m_Color, "m_Color", kLightSettingMetaFlags);
    transfer.Transfer(m_Intensity, "m_Intensity");
    // Old files stored half the intensity, in the colour space the project rendered in.
    if (transfer.FileVersionAtMost(5))
    {
        // A stored 0.5 becomes 1.0. In linear space the doubled value is then converted to gamma,
        // because Precalc converts colour times intensity back to linear.
        m_Intensity *= 2.0f;
        if (IsLinearColorSpace())
            m_Intensity = LinearToGammaValue(m_Intensity);
    }
    transfer.Transfer(m_Range, "m_Range", kLightSettingMetaFlags);
    transfer.Transfer(m_SpotAngle, "m_SpotAngle", kLightSettingMetaFlags);
    // These files get a size derived from the angle, which must have been read before this: 30
    // degrees gives 60.
    if (transfer.FileVersionAtMost(2))
        m_CookieSize = 2.0f * m_SpotAngle;
    else
        transfer.Transfer(m_CookieSize, "m_CookieSize");
    transfer.Transfer(m_Shadows, "m_Shadows");
    transfer.Transfer(m_Cookie, "m_Cookie");
    transfer.Transfer(m_DrawHalo, "m_DrawHalo", kLightSettingMetaFlags);
    transfer.Transfer(m_ActuallyLightmapped, "m_ActuallyLightmapped", 0x800001);
    transfer.Align();
    transfer.Transfer(m_Flare, "m_Flare");
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_CullingMask, "m_CullingMask");
    transfer.Transfer(m_Lightmapping, "m_Lightmapping");
    transfer.Transfer(m_BounceIntensity, "m_BounceIntensity");
    // Writing changes no setting, so the block stays valid then. The other derived values are
    // rebuilt by Precalc in Awake.
    if constexpr (TransferFunction::kIsReading)
        m_DeviceDataDirty = true;
}

ZENTU_IMPLEMENT_OBJECT_TRANSFERS(Light)

void Light::Reset()
{
    // Cookie and flare references are left alone, and the final colour, light texture and keyword
    // keep their old values until the next Precalc.
    Behaviour::Reset();
    m_Shadows = ShadowSettings();
    m_RenderMode = kLightRenderAuto;
    m_SpotAngle = 30.0f;
    m_Range = 10.0f;
    m_CookieSize = 10.0f;
    m_Lightmapping = kLightmappingRealtime;
    m_Intensity = 1.0f;
    m_SpotCotangent = kDefaultSpotCotangent;
    m_SpotInverseCosine = kDefaultSpotInverseCosine;
    m_Color = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    m_DrawHalo = false;
    m_Type = kLightPoint;
    m_CullingMask.m_Bits = 0xFFFFFFFFu;
    m_BounceIntensity = 1.0f;
    m_DeviceDataDirty = true;
}

void Light::CheckConsistency()
{
    Behaviour::CheckConsistency();
    const Texture* cookie = m_Cookie;
    if (cookie != nullptr)
    {
        const bool isCubemap = cookie->GetClassID() == kClassCubemap;
        // Point lights need a cubemap and the other types must not have one. A point light with a
        // flat texture and a spot light with a cubemap both make the two sides differ, and the
        // cookie is dropped.
        if ((m_Type == kLightPoint) != isCubemap)
        {
            m_Cookie = PPtr<Texture>();
        }
        else if (m_Type == kLightSpot && cookie->GetDataWidth() != cookie->GetDataHeight())
        {
            ErrorString("Spotlight cookies must be square (width and height must be equal)", GetInstanceID());
            m_Cookie = PPtr<Texture>();
        }
    }
    // Relies on spot being the lowest and area the highest value of LightType.
    m_Type = std::clamp(m_Type, int32_t(kLightSpot), int32_t(kLightArea));
    if (!IsSingleLightmappingBit(m_Lightmapping))
        m_Lightmapping = kLightmappingRealtime;
    m_Range = std::max(m_Range, 0.0f);
    // Precalc divides by the sine and the cosine of half this angle; the sine is 0 at 0 degrees
    // and the cosine at 180.
    m_SpotAngle = std::max(std::min(m_SpotAngle, 179.0f), 1.0f);
    m_CookieSize = std::max(m_CookieSize, 0.0f);
    m_Shadows.m_Bias = std::clamp(m_Shadows.m_Bias, 0.0f, 10.0f);
    m_Shadows.m_NormalBias = std::clamp(m_Shadows.m_NormalBias, 0.0f, 3.0f);
}

void Light::Awake(AwakeMode mode)
{
    Behaviour::Awake(mode);
    // Must come before Precalc, which places the halo and the flare with the cached position and
    // axes.
    if ((mode & 1) == 0 && IsEnabledAndActive())
        RefreshCachedTransform();
    m_DeviceDataDirty = true;
    Precalc();
}

void Light::CleanupBeforeDelete()
{
    m_CommandBuffers.RemoveAll();
    Behaviour::CleanupBeforeDelete();
    // Takes the light out of the managers so that no list or entry outlives it. If it was already
    // unregistered, the reset handles make the halo and flare steps do nothing.
    UnregisterFromUpdateManager();
}

void RunLightEvent(const Light* light, int event, ShaderGlobalState& context)
{
    // The event must be a LightEvent value, since the light creates its lists for kLightEventCount
    // events.
    if (light != nullptr)
        light->GetCommandBuffers().ExecuteEvent(event, context);
}

void Light::RegisterWithUpdateManager()
{
    // Transform changes are not cached while the light is unregistered, so the matrices may be out
    // of date here. Halo and flare below need the fresh position.
    RefreshCachedTransform();
    if (LightManager* manager = GetLightManagerPtr())
        manager->Add(*this);
    UpdateHalo();
    UpdateFlare();
}

void Light::UnregisterFromUpdateManager()
{
    if (LightManager* manager = GetLightManagerPtr())
        manager->Remove(*this);
    // Handle 0 stands for no halo, while a missing flare is -1.
    if (HaloManager* halos = GetHaloManagerPtr(); halos != nullptr && m_HaloHandle != 0)
        halos->RemoveHalo(m_HaloHandle);
    // Reset even when the manager is gone, so that a later update asks for a new entry instead of
    // using a dead handle.
    m_HaloHandle = 0;
    if (FlareManager* flares = GetFlareManagerPtr(); flares != nullptr && m_FlareHandle != -1)
        flares->DeactivateFlare(m_FlareHandle);
    m_FlareHandle = -1;
}

void Light::OnTransformChanged()
{
    // An unregistered light can skip this, because RegisterWithUpdateManager refreshes the
    // transform. Precalc is run to move the halo and flare along.
    if (IsAddedToManager())
    {
        RefreshCachedTransform();
        Precalc();
    }
    // The vertex-light block holds the position and direction, so it goes stale either way.
    m_DeviceDataDirty = true;
}

void Light::RefreshCachedTransform()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    const Transform& transform = gameObject->GetTransform();
    // The matrices without scale keep the object's scale from stretching the light's range and
    // cone.
    m_WorldToLocal = transform.GetWorldToLocalMatrixNoScale();
    m_LocalToWorld = transform.GetLocalToWorldMatrixNoScale();
    m_WorldPosition = transform.GetPosition();
}

void Light::SetColor(const ColorRGBA& color)
{
    m_Color = color;
    // The block stores the final colour, so it is marked stale here, while Precalc updates the
    // colour itself at once for direct readers.
    m_DeviceDataDirty = true;
    Precalc();
}

void Light::SetIntensity(float intensity)
{
    m_Intensity = std::clamp(intensity, 0.0f, 8.0f);
    m_DeviceDataDirty = true;
    Precalc();
}

void Light::SetType(int type)
{
    m_Type = type;
    m_DeviceDataDirty = true;
    Precalc();
}

void Light::SetRange(float range)
{
    m_Range = range;
    m_DeviceDataDirty = true;
    Precalc();
}

void Light::SetSpotAngle(float degrees)
{
    // Stored as given: the caller keeps the angle above 0 and below 180 for the divisions in
    // Precalc.
    m_SpotAngle = degrees;
    m_DeviceDataDirty = true;
    Precalc();
}

void Light::SetRenderMode(int mode)
{
    // The vertex-light block holds no render mode, so it is not marked dirty.
    m_RenderMode = mode;
    Precalc();
}

// No derived value depends on the mask, so neither Precalc nor the dirty flag is needed.
void Light::SetCullingMask(uint32_t mask) { m_CullingMask.m_Bits = mask; }

void Light::SetShadowType(int type) { m_Shadows.m_Type = type; }

void Light::SetShadowBias(float bias) { m_Shadows.m_Bias = std::clamp(bias, 0.0f, 10.0f); }

void Light::SetCookie(PPtr<Texture> cookie)
{
    m_Cookie = cookie;
    // Picks the light texture and keyword for the new cookie. The vertex-light block has no cookie
    // and stays valid.
    Precalc();
}

int Light::GetShadowResolution() const
{
    if (m_Shadows.m_Resolution != -1)
        return m_Shadows.m_Resolution;
    const QualitySettings* quality = GetQualitySettingsOrNull();
    // Without quality settings the answer is 0.
    return quality != nullptr ? quality->GetCurrent().shadowResolution : 0;
}

bool Light::HasUsableShape() const
{
    switch (m_Type)
    {
    case kLightPoint:
        return m_Range >= 1e-8f;
    case kLightSpot:
        return m_Range >= 0.001f && m_SpotAngle >= 0.001f;
    default:
        // Directional lights have no range or cone to test; area lights pass as well.
        return true;
    }
}

float Light::AttenuationAtSquaredDistance(float squaredDistance) const
{
    // The same curve as QuadraticAttenuationForRange. At the range itself it is still 1/26, as it
    // lacks the fade to 0 of LightAttenuationFalloff.
    return 1.0f / (1.0f + 25.0f * squaredDistance / (m_Range * m_Range));
}

// Uses the colour as set, not the final colour, so the result does not depend on the colour space.
// The weights add up to 1: white at intensity 2 gives 2.
float Light::GetLuminance() const { return m_Intensity * (0.3f * m_Color.r + 0.59f * m_Color.g + 0.11f * m_Color.b); }

void Light::Precalc()
{
    m_FinalColor = ColorRGBA(m_Color.r * m_Intensity, m_Color.g * m_Intensity, m_Color.b * m_Intensity,
                             m_Color.a * m_Intensity);
    if (IsLinearColorSpace())
    {
        // The product is converted, not the colour alone, so intensity also passes through the
        // gamma curve. Alpha stays as multiplied.
        m_FinalColor.r = GammaToLinearValue(m_FinalColor.r);
        m_FinalColor.g = GammaToLinearValue(m_FinalColor.g);
        m_FinalColor.b = GammaToLinearValue(m_FinalColor.b);
    }
    // Half the cone angle in radians: 30 degrees gives 0.2618.
    const float half = m_SpotAngle * 0.5f / 360.0f * 2.0f * 3.14159265f;
    m_SpotCotangent = std::cos(half) / std::sin(half);
    m_SpotInverseCosine = 1.0f / std::cos(half);
    UpdateCookieAndKeyword();
    UpdateHalo();
    UpdateFlare();
}

void Light::SetFlare(PPtr<Flare> flare)
{
    m_Flare = flare;
    UpdateFlare();
}

void Light::SetDrawHalo(bool draw)
{
    m_DrawHalo = draw;
    UpdateHalo();
}

void Light::UpdateHalo()
{
    HaloManager* halos = GetHaloManagerPtr();
    const RenderSettings* settings = GetRenderSettingsOrNull();
    if (halos == nullptr)
        return;
    // Passing this test also guarantees the game object whose layer is read below.
    if (!m_DrawHalo || !IsEnabledAndActive() || settings == nullptr)
    {
        if (m_HaloHandle != 0)
            halos->RemoveHalo(m_HaloHandle);
        m_HaloHandle = 0;
        return;
    }
    // The entry is created once and then reused, so the repeated calls from Precalc just update
    // it.
    if (m_HaloHandle == 0)
        m_HaloHandle = halos->AddHalo();
    const float strength = settings->GetHaloStrength();
    // The strength is converted to gamma because it scales the colour as set. The size below uses
    // it unconverted: strength 0.5 and range 10 give 5.
    const float k = m_Intensity * LinearToGammaValue(strength);
    const ColorRGBA color(m_Color.r * k, m_Color.g * k, m_Color.b * k, m_Color.a * k);
    halos->UpdateHalo(m_HaloHandle, m_WorldPosition, PackLightColor(color), strength * m_Range,
                      1u << (GetGameObject().GetLayer() & 31));
}

void Light::UpdateFlare()
{
    const RenderSettings* settings = GetRenderSettingsOrNull();
    const int32_t flare = m_Flare.GetInstanceID();
    // An empty or unresolvable reference, a disabled light and a scene without render settings all
    // end in the same state: no entry and handle -1.
    if (ResolveFlareAsset(flare) == nullptr || !IsEnabledAndActive() || settings == nullptr)
    {
        if (FlareManager* flares = GetFlareManagerPtr(); flares != nullptr && m_FlareHandle != -1)
            flares->DeactivateFlare(m_FlareHandle);
        m_FlareHandle = -1;
        return;
    }
    FlareManager& flares = GetFlareManager();
    if (m_FlareHandle == -1)
        m_FlareHandle = flares.AddFlare();
    const bool directional = m_Type == kLightDirectional;
    // A directional light has no place in the scene, so its world forward axis is passed instead,
    // and the directional flag tells the manager which of the two it gets.
    const Vector3f position = directional ? m_LocalToWorld.MultiplyVector3(Vector3f(0, 0, 1)) : m_WorldPosition;
    const ColorRGBA color(m_Color.r * m_Intensity, m_Color.g * m_Intensity, m_Color.b * m_Intensity,
                          m_Color.a * m_Intensity);
    // The layer becomes a single bit, for example layer 3 gives 8; the mask with 31 keeps the
    // shift within 32 bits.
    flares.UpdateFlare(m_FlareHandle, flare, position, directional, color, int32_t(1u << (GetGameObject().GetLayer() & 31)),
                       kFlareIgnoreLayers, settings->GetFlareStrength(), settings->GetFlareFadeSpeed());
}

void Light::UpdateCookieAndKeyword()
{
    // A reference that does not resolve counts as no cookie, although its ID is not 0.
    const int cookie = static_cast<const Texture*>(m_Cookie) != nullptr ? m_Cookie.GetInstanceID() : 0;
    switch (m_Type)
    {
    case kLightPoint:
        if (cookie != 0)
        {
            m_LightTexture = cookie;
            m_KeywordIndex = kLightKeywordPointCookie;
        }
        else
        {
            // With a cookie the slot holds the cookie, without one the attenuation texture, and
            // the keyword tells shaders which it is.
            m_LightTexture = s_LightTextureSources->attenuationTexture != nullptr
                                 ? s_LightTextureSources->attenuationTexture()
                                 : 0;
            m_KeywordIndex = kLightKeywordPoint;
        }
        m_CookieMode = kLightCookiePoint;
        break;
    case kLightDirectional:
        m_LightTexture = cookie;
        m_CookieMode = cookie != 0 ? kLightCookieDirectional : kLightCookieDirectionalNone;
        m_KeywordIndex = cookie != 0 ? kLightKeywordDirectionalCookie : kLightKeywordDirectional;
        break;
    case kLightSpot:
        m_LightTexture = cookie;
        // The shared spot cookie is requested just for enabled and active lights; others without a
        // cookie get 0.
        if (cookie == 0 && IsEnabledAndActive() && s_LightTextureSources->spotCookie != nullptr)
            m_LightTexture = s_LightTextureSources->spotCookie();
        m_CookieMode = kLightCookieSpot;
        // Spot lights have a single keyword, with or without a cookie of their own, since the
        // shared cookie fills the same slot.
        m_KeywordIndex = kLightKeywordSpot;
        break;
    default:
        break;
    }
}

void Light::UpdateDeviceData()
{
    m_DeviceData.type = m_Type;
    const Vector3f forward = m_LocalToWorld.GetAxisZ();
    switch (m_Type)
    {
    case kLightSpot:
        m_DeviceData.position = Vector4f(m_WorldPosition, 1.0f);
        m_DeviceData.spotDirection = Vector4f(forward, 0.0f);
        m_DeviceData.spotAngle = m_SpotAngle;
        m_DeviceData.quadraticAttenuation = QuadraticAttenuationForRange(m_Range);
        break;
    case kLightDirectional:
        // The direction travels in the position field, marked by w = 0. The attenuation of 0 makes
        // 1 / (1 + 0 * d2) equal 1 at every distance.
        m_DeviceData.position = Vector4f(forward, 0.0f);
        m_DeviceData.quadraticAttenuation = 0.0f;
        m_DeviceData.spotAngle = -1.0f;
        m_DeviceData.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        break;
    case kLightPoint:
        m_DeviceData.position = Vector4f(m_WorldPosition, 1.0f);
        m_DeviceData.spotAngle = -1.0f;
        m_DeviceData.quadraticAttenuation = QuadraticAttenuationForRange(m_Range);
        m_DeviceData.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        break;
    case kLightArea:
        // Area lights refresh just the type, colour and range; the other fields keep their values.
        break;
    default:
        ErrorString("Unsupported light type", GetInstanceID());
        break;
    }
    // Needs an up-to-date Precalc, which the colour and intensity setters run themselves.
    m_DeviceData.color = m_FinalColor;
    m_DeviceData.range = m_Range;
}

void AttachLightClass()
{
    // The start-up and cleanup functions are local to this file and reached through this
    // registration alone, so none of the services they install exist before the class is attached.
    AttachClassImplementation(kClassLight,
                              {&ProduceClassInstance<Light>, int(sizeof(Light)), &InitializeLightClass, nullptr, &CleanupLightClass});
}
