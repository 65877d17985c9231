#pragma once
// Light (class ID 108): the component that puts a spot, directional, point or area light into the
// scene. While enabled on an active game object it sits in the LightManager list, the only place the
// per-camera light culling takes lights from. Besides its serialized settings it keeps derived values
// the render loops read every frame without recomputing them: the world-to-light matrix and position,
// the final colour, the spot cone terms, the texture shaders sample as _LightTexture0, the keyword
// index and a lazily refreshed block of vertex-light values.
//
// Main thread only; the light-culling jobs read a light's settings and cached transform while the
// main thread waits for them.
#include <cstdint>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderEventCommandBufferLists.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Utilities/IntrusiveList.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/Texture.h"

class Light;
struct ShaderGlobalState;
// The lens-flare asset a light may reference. No such class is built: the reference is kept as stored
// and never resolved (no class ID).
class Flare;
template <>
struct ObjectClassTraits<Flare>
{
    static constexpr int kClassID = -1;
    static const char* GetPPtrTypeString() { return "PPtr<Flare>"; }
};

enum LightType : int32_t
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightArea = 3
};

// A single bit of the low three bits of m_Lightmapping.
enum LightmappingMode : int32_t
{
    kLightmappingMixed = 1,
    kLightmappingBaked = 2,
    kLightmappingRealtime = 4
};

enum LightCookieMode : int32_t
{
    kLightCookieSpot = 0,
    kLightCookiePoint = 1,
    kLightCookieDirectional = 2,
    kLightCookieDirectionalNone = 3
};

// Where a light's shadow rendering runs its command buffers.
enum LightEvent
{
    kLightEventBeforeShadowMap = 0,
    kLightEventAfterShadowMap = 1,
    kLightEventBeforeScreenspaceMask = 2,
    kLightEventAfterScreenspaceMask = 3,
    kLightEventCount = 4
};

// Indices into GetLightKeywordName.
enum LightKeyword : int32_t
{
    kLightKeywordSpot = 0,
    kLightKeywordDirectional = 1,
    kLightKeywordDirectionalCookie = 2,
    kLightKeywordPoint = 3,
    kLightKeywordPointCookie = 4,
    kLightKeywordCount = 5
};
// "SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE".
const char* GetLightKeywordName(int keyword);

struct ShadowSettings
{
    int32_t m_Type = 0;        // 0: no shadows
    int32_t m_Resolution = -1; // -1: the quality level's shadow resolution
    float m_Strength = 1.0f;
    float m_Bias = 0.05f;      // kept in [0, 10]
    float m_NormalBias = 0.4f; // kept in [0, 3]

    static const char* GetTypeString() { return "ShadowSettings"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Type, "m_Type", 0x800);
        transfer.Transfer(m_Resolution, "m_Resolution");
        transfer.Transfer(m_Strength, "m_Strength");
        transfer.Transfer(m_Bias, "m_Bias");
        transfer.Transfer(m_NormalBias, "m_NormalBias");
    }
};

// The vertex-light values of one light, refreshed by UpdateDeviceData when the dirty flag is set.
struct LightDeviceData
{
    Vector4f position{0, 0, 0, 1};      // w 1: a position; w 0: a direction (directional lights)
    Vector4f spotDirection{0, 0, 1, 1};
    ColorRGBA color{0, 0, 0, 1};
    float range = 0.0f;
    float quadraticAttenuation = 0.0f;
    float spotAngle = 0.0f; // -1 for lights without a cone
    int32_t type = kLightDirectional;
};

// 25 / range²: the quadratic term of the vertex-light attenuation.
float QuadraticAttenuationForRange(float range);
// The falloff of the built-in attenuation texture for x = squared distance / squared range: the light's
// attenuation, faded to 0 over the last 36 % of x, and 0 beyond the range.
float LightAttenuationFalloff(float x);

// Where a light finds textures it does not own, as instance IDs (0: none): the built-in attenuation
// texture of point lights and the render settings' spot cookie. Filled at start-up by the libraries
// that own them; with nothing set, point lights and cookie-less spot lights get no light texture.
struct LightTextureSources
{
    int (*attenuationTexture)();
    int (*spotCookie)();
};
void SetLightTextureSources(const LightTextureSources* sources);

class Light : public Behaviour
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(Light, Behaviour)

public:
    Light(MemoryLabel label, ObjectCreationMode mode);
    ~Light() override;
    int GetClassIDVirtual() const override { return kClassLight; }

    void Reset() override;
    // Cookie checks, then the clamps of type, lightmapping, range, spot angle, cookie size and biases.
    void CheckConsistency() override;
    void Awake(AwakeMode mode) override;
    void CleanupBeforeDelete() override;
    void OnTransformChanged();

    // ---- Settings ------------------------------------------------------------------------------------
    const ColorRGBA& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBA& color);
    float GetIntensity() const { return m_Intensity; }
    // Clamped to [0, 8].
    void SetIntensity(float intensity);
    int GetType() const { return m_Type; }
    void SetType(int type);
    float GetRange() const { return m_Range; }
    void SetRange(float range);
    float GetSpotAngle() const { return m_SpotAngle; }
    void SetSpotAngle(float degrees);
    float GetCookieSize() const { return m_CookieSize; }
    int GetRenderMode() const { return m_RenderMode; }
    void SetRenderMode(int mode);
    uint32_t GetCullingMask() const { return m_CullingMask.m_Bits; }
    void SetCullingMask(uint32_t mask);
    int GetLightmapping() const { return m_Lightmapping; }
    void SetLightmapping(int mode) { m_Lightmapping = mode; }
    // The lightmapping mode the bake uses: area lights are always baked.
    int GetLightmappingForBake() const { return m_Type == kLightArea ? kLightmappingBaked : m_Lightmapping; }
    bool GetActuallyLightmapped() const { return m_ActuallyLightmapped; }
    void SetActuallyLightmapped(bool value) { m_ActuallyLightmapped = value; }
    float GetBounceIntensity() const { return m_BounceIntensity; }
    bool GetDrawHalo() const { return m_DrawHalo; }
    void SetDrawHalo(bool draw);
    const ShadowSettings& GetShadows() const { return m_Shadows; }
    int GetShadowType() const { return m_Shadows.m_Type; }
    void SetShadowType(int type);
    // Kept in [0, 10], as stored data is.
    void SetShadowBias(float bias);
    // The light's own resolution, or the current quality level's when it is -1.
    int GetShadowResolution() const;
    PPtr<Texture> GetCookie() const { return m_Cookie; }
    void SetCookie(PPtr<Texture> cookie);
    PPtr<Flare> GetFlare() const { return m_Flare; }
    void SetFlare(PPtr<Flare> flare);
    // Point: a range of at least 1e-8; spot: range and spot angle of at least 0.001.
    bool HasUsableShape() const;
    // 1 / (1 + 25 d2 / range²).
    float AttenuationAtSquaredDistance(float squaredDistance) const;

    // ---- Derived values ------------------------------------------------------------------------------
    const Matrix4x4f& GetWorldToLocalMatrix() const { return m_WorldToLocal; }
    // Its inverse, kept beside it for the culling jobs' light hulls.
    const Matrix4x4f& GetLocalToWorldMatrix() const { return m_LocalToWorld; }
    const Vector3f& GetWorldPosition() const { return m_WorldPosition; }
    const ColorRGBA& GetFinalColor() const { return m_FinalColor; }
    float GetSpotCotangent() const { return m_SpotCotangent; }
    float GetSpotInverseCosine() const { return m_SpotInverseCosine; }
    int GetLightTexture() const { return m_LightTexture; }
    int GetCookieMode() const { return m_CookieMode; }
    int GetKeywordIndex() const { return m_KeywordIndex; }
    // The intensity-weighted luminance of the colour (0.3 r + 0.59 g + 0.11 b).
    float GetLuminance() const;
    bool IsDeviceDataDirty() const { return m_DeviceDataDirty; }
    void ClearDeviceDataDirty() { m_DeviceDataDirty = false; }
    const LightDeviceData& GetDeviceData() const { return m_DeviceData; }
    // Refills the vertex-light values from the settings; the caller clears the dirty flag.
    void UpdateDeviceData();

    // ---- Set-up on the device (LightSetup.cpp; render loops, main thread) ----------------------------
    // _LightColor0 = final colour x factor; _LightTexture0 into the global sheet when the texture resolves.
    void SetupColorAndCookie(float factor, ShaderGlobalState& global) const;
    // The cookie projection of the light from worldToLight; false (out untouched) for a directional
    // light without cookie.
    bool ComputeLightMatrix(const Matrix4x4f& worldToLight, Matrix4x4f& out) const;
    // _WorldSpaceLightPos0, _LightMatrix0, the light keyword, then SetupColorAndCookie.
    void SetupForDrawing(float factor, ShaderGlobalState& global) const;

    // Final colour, spot terms, then the light texture and keyword.
    void Precalc();
    void UpdateCookieAndKeyword();
    // While the halo option is set, the light is enabled and active and the scene has render settings:
    // its entry in the halo manager (colour x intensity x the scene's halo strength, size halo strength
    // x range); otherwise none.
    void UpdateHalo();
    // While its flare resolves, the light is enabled and active and the scene has render settings: its
    // entry in the flare manager (with the scene's flare strength and fade speed); otherwise the entry
    // is deactivated.
    void UpdateFlare();
    int32_t GetHaloHandle() const { return m_HaloHandle; }
    int GetFlareHandle() const { return m_FlareHandle; }

    IntrusiveListNode<Light>& GetListNode() { return m_ListNode; }
    // The command buffers of the light's events (LightEvent). Running them changes no setting of the
    // light, so a const light hands them out.
    RenderEventCommandBufferLists& GetCommandBuffers() const { return m_CommandBuffers; }

protected:
    void RegisterWithUpdateManager() override;
    void UnregisterFromUpdateManager() override;

private:
    void RefreshCachedTransform();
    bool IsEnabledAndActive() const { return GetGameObjectPtr() != nullptr && IsAddedToManager(); }

    IntrusiveListNode<Light> m_ListNode{this};
    Matrix4x4f m_WorldToLocal;
    Matrix4x4f m_LocalToWorld;
    Vector3f m_WorldPosition;
    ShadowSettings m_Shadows;
    ColorRGBA m_Color;
    ColorRGBA m_FinalColor;
    PPtr<Flare> m_Flare;
    PPtr<Texture> m_Cookie;
    BitField m_CullingMask;
    float m_Intensity;
    float m_Range;
    float m_SpotAngle;
    float m_CookieSize;
    float m_SpotCotangent;
    float m_SpotInverseCosine;
    int32_t m_RenderMode;
    int32_t m_Lightmapping;
    int32_t m_Type;
    bool m_DrawHalo;
    bool m_ActuallyLightmapped;
    float m_BounceIntensity;
    int32_t m_LightTexture;
    int32_t m_CookieMode;
    int32_t m_KeywordIndex;
    LightDeviceData m_DeviceData;
    bool m_DeviceDataDirty;
    int32_t m_HaloHandle = 0;
    int m_FlareHandle = -1;
    mutable RenderEventCommandBufferLists m_CommandBuffers{kLightEventCount};
};

// The light's command buffers of the event; nothing for no light.
void RunLightEvent(const Light* light, int event, ShaderGlobalState& context);

ZENTU_OBJECT_CLASS_TRAITS(Light)

void AttachLightClass();
