/*
 * Turns lights into the values shaders read: built-in vectors, the light matrix, the cookie
 * texture and the light keywords. There are three routes: SetupForwardBaseLights for an object's
 * main light and up to four vertex lights, Light::SetupForDrawing for one light at a time, and
 * SetupVertexLights, which fills records for SetupLightConstantsOnDevice. All write to the same
 * device values and global keywords, which persist between draws, so what one route leaves unset
 * keeps its earlier value. InstallForwardLightingServices hands these functions to the forward
 * rendering code as a table of hooks.
 */
#include "Runtime/Lighting/LightSetup.h"
#include "Runtime/Lighting/ForwardShadows.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Objects/Transform/Vector2.h"
#include "Runtime/GfxDevice/BuiltinShaderValues.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/ObjectLightListBuilder.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/ShadowKeywords.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Shaders/ShaderTextureInfo.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Built-in vector indices.
constexpr int kVecLightColor0 = 0;
// Start of a run with one slot per light, like the colours, spot directions and attenuations. The
// runs begin 8 apart, so a light index of 8 or more would write into the next run.
constexpr int kVecLightPosition0 = 8;
constexpr int kVecSpotDirection0 = 16;
constexpr int kVecLightAtten0 = 24;
constexpr int kVecVertexLightParams = 32;
constexpr int kVecWorldSpaceLightPos0 = 34;
constexpr int kVecForwardLightColor0 = 35;
// From here four lights are packed by component: one vector holds the x of all four, the next the
// y, then z and attenuation.
constexpr int kVec4LightPosX0 = 75;
constexpr int kVec4LightPosY0 = 76;
constexpr int kVec4LightPosZ0 = 77;
constexpr int kVec4LightAtten0 = 78;
// Built-in matrix index of "_LightMatrix0".
constexpr int kMatLightMatrix0 = 14;

FastPropertyName s_LightTexture0;

// Returns a reference into the device's own values, so an assignment to the result changes what
// shaders read.
Vector4f& BuiltinVector(int index)
{
    return GetGfxDevice()->GetBuiltinParamValues().GetVector(index);
}

Vector4f ScaledColor(const ColorRGBA& color, float factor)
{
    return Vector4f(color.r * factor, color.g * factor, color.b * factor, color.a * factor);
}

// A light shines along its local +z, so -z points back to it. Only the direction is transformed;
// the light's position plays no part.
Vector3f DirectionTowardsLight(const Light& light)
{
    return light.GetLocalToWorldMatrix().MultiplyVector3(Vector3f(0, 0, -1));
}

void SetMainLightValues(const Light& light, ShaderGlobalState& global)
{
    // The main light is treated as directional: w = 0 marks a direction, not a point.
    BuiltinVector(kVecWorldSpaceLightPos0) = Vector4f(DirectionTowardsLight(light), 0.0f);
    Matrix4x4f matrix;
    // Without a cookie the matrix already on the device stays. The inverse is asked of the light
    // here, whereas SetupForDrawing uses the stored m_WorldToLocal.
    if (light.ComputeLightMatrix(light.GetWorldToLocalMatrix(), matrix))
        GetGfxDevice()->GetBuiltinParamValues().GetMatrix(kMatLightMatrix0) = matrix;
    SetLightKindKeyword(light, global);
    light.SetupColorAndCookie(1.0f, global);
}

void SetupLightForDrawingService(const CulledLight& light, float fade, ShaderGlobalState& global)
{
    static_cast<const Light*>(light.light)->SetupForDrawing(fade, global);
}

void SetLightScissorService(const Vector4f& rect, const RectInt& viewport, GfxDevice& device)
{
    SetLightScissorRect(rect, viewport, false, device);
}

// A scene without render settings is lit by its lights alone.
void AmbientProbeService(SphericalHarmonicsL2& sh)
{
    if (const RenderSettings* settings = GetRenderSettingsOrNull())
        sh = settings->GetAmbientProbe();
    else
        sh.SetZero();
}

// The fog values reach the device whenever they change; the ambient colours are set for every camera.
void AmbientColorsService(GfxDevice&)
{
    if (const RenderSettings* settings = GetRenderSettingsOrNull())
        settings->ApplyAmbientToDevice();
}

bool ShadowsSupportedService()
{
    return IsShadowRenderingSupported(kShadowsNeedDistance);
}

// Filled by position, so the order must follow the fields of ForwardLightingHooks. Static storage
// keeps the table alive after its address has been handed over.
const ForwardLightingHooks kForwardLightingServices = {
    &BuildObjectLightList,       &BuildVertexLitLightList, &SetupForwardBaseLights, &SetupVertexLights,
    &SetupLightForDrawingService, &SetLightScissorService,  &AmbientProbeService,    &AmbientColorsService,
    &RenderForwardShadowMap,      &SetupForwardLightShadows, &ReleaseForwardShadowMaps,
    &ShadowsSupportedService,
};
} // namespace

void Light::SetupColorAndCookie(float factor, ShaderGlobalState& global) const
{
    // The colour is written before the cookie checks, because a light without a cookie still needs
    // it.
    BuiltinVector(kVecForwardLightColor0) = ScaledColor(m_FinalColor, factor);
    const Texture* texture = PPtr<Texture>(m_LightTexture).Dereference();
    if (texture == nullptr || global.properties == nullptr)
        return;
    // The property name is resolved on the first cookie drawn and then reused.
    if (!s_LightTexture0.IsValid())
        s_LightTexture0.Init("_LightTexture0");
    const ShaderTextureInfo info = ShaderTextureInfoOf(*texture);
    global.properties->SetTexture(s_LightTexture0, &info);
}

bool Light::ComputeLightMatrix(const Matrix4x4f& worldToLight, Matrix4x4f& out) const
{
    Matrix4x4f scale;
    switch (m_CookieMode)
    {
    case kLightCookieSpot:
    {
        const float inverseRange = 1.0f / m_Range;
        scale.SetScale(Vector3f(inverseRange, inverseRange, inverseRange));
        // w becomes 2 tan(half angle) z, so the cone maps onto the cookie's square.
        Matrix4x4f projection = Matrix4x4f::identity;
        // With a half angle of 45 degrees the cotangent is 1 and w = 2z; a point on the cone's
        // edge has x = z, so x / w = 0.5. The range scale cancels in that division.
        projection.Get(3, 2) = 2.0f / m_SpotCotangent;
        projection.Get(3, 3) = 0.0f;
        // The factors act on a point from right to left: into light space, then scaled by the
        // range, then projected.
        out = projection;
        out.MultiplyInPlace(scale);
        out.MultiplyInPlace(worldToLight);
        return true;
    }
    case kLightCookiePoint:
    {
        // Distances become fractions of the range: with range 10, a point 5 units away ends up at
        // length 0.5.
        const float inverseRange = 1.0f / m_Range;
        scale.SetScale(Vector3f(inverseRange, inverseRange, inverseRange));
        out = scale;
        out.MultiplyInPlace(worldToLight);
        return true;
    }
    case kLightCookieDirectional:
    {
        // The cookie is centred on the light: with size 10, a light-space x of -5 maps to 0 and 5
        // maps to 1. The zero z scale drops the depth along the light.
        const float inverseSize = 1.0f / m_CookieSize;
        out.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        scale.SetScale(Vector3f(inverseSize, inverseSize, 0.0f));
        out.MultiplyInPlace(scale);
        out.MultiplyInPlace(worldToLight);
        return true;
    }
    // out is left unwritten, so callers may use it only when the result is true.
    default:
        return false;
    }
}

void Light::SetupForDrawing(float factor, ShaderGlobalState& global) const
{
    // w tells the two forms apart: 0 with a direction, 1 with a world position.
    BuiltinVector(kVecWorldSpaceLightPos0) = m_Type == kLightDirectional
                                                 ? Vector4f(DirectionTowardsLight(*this), 0.0f)
                                                 : Vector4f(m_WorldPosition, 1.0f);
    Matrix4x4f matrix;
    if (ComputeLightMatrix(m_WorldToLocal, matrix))
        GetGfxDevice()->GetBuiltinParamValues().GetMatrix(kMatLightMatrix0) = matrix;
    SetLightKindKeyword(*this, global);
    SetupColorAndCookie(factor, global);
}

void ResetLightKindKeywords(ShaderGlobalState& global)
{
    for (int keyword = 0; keyword < kLightKeywordCount; ++keyword)
        global.keywords.Disable(keyword);
}

void SetLightKindKeyword(const Light& light, ShaderGlobalState& global)
{
    // Clearing all kinds first leaves exactly one enabled, whatever light was drawn before.
    ResetLightKindKeywords(global);
    global.keywords.Enable(light.GetKeywordIndex());
}

void SetupForwardBaseLights(const ObjectLightList& list, ShaderGlobalState& global)
{
    // The list stores the pixel lights first and the vertex lights right after them.
    const CulledLight* const* vertexLights = list.GetLights() + list.pixelLightCount;
    // Slots without a light keep a black colour and so add nothing; their attenuation of 1 is just
    // a neutral filler.
    Vector4f x(0, 0, 0, 0), y(0, 0, 0, 0), z(0, 0, 0, 0), attenuation(1, 1, 1, 1);
    Vector4f colors[4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    const int count = std::min(list.vertexLightCount, 4);
    for (int j = 0; j < count; ++j)
    {
        const Light& light = *static_cast<const Light*>(vertexLights[j]->light);
        float weight = 1.0f;
        // The first vertex light takes the share that pixelFade leaves over: a pixelFade of 0.75
        // gives it 0.25. The last one takes vertexFade. When a single light is both first and
        // last, the pixelFade case wins if pixelFade is not 1.
        if (j == 0 && list.pixelFade != 1.0f)
            weight = 1.0f - list.pixelFade;
        else if (j == count - 1)
            weight = list.vertexFade;
        const Vector3f& position = light.GetWorldPosition();
        x[j] = position.x;
        y[j] = position.y;
        z[j] = position.z;
        attenuation[j] = QuadraticAttenuationForRange(light.GetRange());
        colors[j] = ScaledColor(light.GetFinalColor(), weight);
    }
    // With no vertex lights the packed vectors keep old values, so the keyword has to be switched
    // off.
    if (count > 0)
    {
        BuiltinVector(kVec4LightPosX0) = x;
        BuiltinVector(kVec4LightPosY0) = y;
        BuiltinVector(kVec4LightPosZ0) = z;
        BuiltinVector(kVec4LightAtten0) = attenuation;
        for (int j = 0; j < 4; ++j)
            BuiltinVector(kVecLightColor0 + j) = colors[j];
        global.keywords.Enable(kVertexLightOnKeyword);
    }
    else
        global.keywords.Disable(kVertexLightOnKeyword);

    // A black colour is enough to cancel the main light; its direction, matrix and kind keyword
    // are left as they were.
    if (list.mainLight == nullptr)
        BuiltinVector(kVecForwardLightColor0) = Vector4f(0, 0, 0, 0);
    else
        SetMainLightValues(*static_cast<const Light*>(list.mainLight->light), global);
}

void SetupVertexLights(int count, const CulledLight* const* lights, ShaderGlobalState& global)
{
    // Bounds both the local record array and the device slots; a negative count becomes 0.
    const int used = std::clamp(count, 0, kMaxVertexLitLights);
    VertexLightRecord records[kMaxVertexLitLights];
    for (int i = 0; i < used; ++i)
    {
        // The device values are a cache the light refreshes lazily.
        Light& light = *const_cast<Light*>(static_cast<const Light*>(lights[i]->light));
        // The refresh must come before GetDeviceData is read below, or the record would carry the
        // light's earlier state.
        if (light.IsDeviceDataDirty())
        {
            light.UpdateDeviceData();
            light.ClearDeviceDataDirty();
        }
        const LightDeviceData& data = light.GetDeviceData();
        const float fade = lights[i]->fade;
        // The fade scales only red, green and blue; alpha is fixed at 1.
        records[i] = VertexLightRecord{data.position,
                                       data.spotDirection,
                                       ColorRGBA(data.color.r * fade, data.color.g * fade, data.color.b * fade, 1.0f),
                                       data.range,
                                       data.quadraticAttenuation,
                                       data.spotAngle,
                                       data.type};
    }
    SetupLightConstantsOnDevice(used, records, global);
}

// count must lie between 0 and kMaxVertexLitLights, as SetupVertexLights ensures. Positions and
// directions are stored in view space, so the device's view matrix has to be set before this call
// and the values hold for that view only.
void SetupLightConstantsOnDevice(int count, const VertexLightRecord* records, ShaderGlobalState& global)
{
    GfxDevice& device = *GetGfxDevice();
    const Matrix4x4f view = device.GetViewMatrix();
    bool positional = false, spot = false;
    for (int i = 0; i < count; ++i)
    {
        const VertexLightRecord& record = records[i];
        BuiltinVector(kVecLightColor0 + i) = Vector4f(record.color.r, record.color.g, record.color.b, record.color.a);
        const Vector3f position(record.position.x, record.position.y, record.position.z);
        // For a directional light the record's position field holds a direction. It is rotated
        // without translation, negated and stored with w = 0.
        if (record.type == kLightDirectional)
        {
            const Vector3f direction = view.MultiplyVector3(position);
            BuiltinVector(kVecLightPosition0 + i) = Vector4f(-direction.x, -direction.y, -direction.z, 0.0f);
        }
        else
        {
            BuiltinVector(kVecLightPosition0 + i) = Vector4f(view.MultiplyPoint3(position), 1.0f);
            positional = true;
        }
        const float squaredRange = record.range * record.range;
        if (record.spotAngle > 0.0f)
        {
            const Vector3f spotDirection = view.MultiplyVector3(
                Vector3f(record.spotDirection.x, record.spotDirection.y, record.spotDirection.z));
            BuiltinVector(kVecSpotDirection0 + i) = Vector4f(-spotDirection.x, -spotDirection.y, -spotDirection.z, 0.0f);
            spot = true;
            const float radians = record.spotAngle * 3.14159265358979f / 180.0f;
            const float outer = std::cos(radians * 0.5f);
            // For a 60 degree spot, outer is cos 30° = 0.866 and the difference to cos 15° is
            // 0.0999, so the second value is about 10. Then (cosine - outer) * 10 rises from 0 at
            // the cone's edge to 1 halfway to the axis. A zero difference would divide by zero,
            // hence the fallback to 1.
            const float difference = std::cos(radians * 0.25f) - outer;
            BuiltinVector(kVecLightAtten0 + i) =
                Vector4f(outer, difference != 0.0f ? 1.0f / difference : 1.0f, 25.0f / squaredRange, squaredRange);
        }
        else
        {
            BuiltinVector(kVecSpotDirection0 + i) = Vector4f(0, 0, 1, 0);
            // No cosine lies below -1, so this cut-off excludes nothing. The zero factor keeps a
            // directional light from fading with distance; with range 10 a point light gets 25 /
            // 100 = 0.25.
            BuiltinVector(kVecLightAtten0 + i) = Vector4f(
                -1.0f, 1.0f, record.type == kLightDirectional ? 0.0f : 25.0f / squaredRange, squaredRange);
        }
    }
    // Blackens the remaining slots, which would otherwise still hold lights from an earlier call.
    for (int i = count; i < kMaxVertexLitLights; ++i)
    {
        BuiltinVector(kVecLightPosition0 + i) = Vector4f(0, 0, 1, 0);
        BuiltinVector(kVecLightColor0 + i) = Vector4f(0, 0, 0, 0);
    }
    BuiltinVector(kVecVertexLightParams) = Vector4f(float(count), 0.0f, 1.0f, 0.0f);
    ResetLightKindKeywords(global);
    // A single spot among the lights selects the spot keyword for all of them, ahead of point.
    // With directional lights alone both stay off.
    if (spot)
        global.keywords.Enable(kLightKeywordSpot);
    else if (positional)
        global.keywords.Enable(kLightKeywordPoint);
}

void SetLightScissorRect(const Vector4f& rect, const RectInt& viewport, bool noOffset, GfxDevice& device)
{
    // The rectangle is given in fractions of the viewport: x = 0.25 in a viewport 800 wide is
    // pixel 200, and a viewport starting at 100 moves it to 300. The offset is added before
    // rounding, so rounding sees the final position.
    Rectf pixels{rect.x * float(viewport.width), rect.y * float(viewport.height), rect.z * float(viewport.width),
                 rect.w * float(viewport.height)};
    if (!noOffset)
    {
        pixels.x += float(viewport.x);
        pixels.y += float(viewport.y);
    }
    device.SetScissorRect(RoundRectToPixels(pixels));
}

void SetScissorEnabled(bool enable, const RectInt& rect, GfxDevice& device)
{
    if (enable)
        device.SetScissorRect(rect);
    else
        device.DisableScissor();
}

void InstallForwardLightingServices()
{
    SetForwardLightingHooks(&kForwardLightingServices);
}
