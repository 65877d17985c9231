#pragma once
// What the deferred loops need of the lighting library, which ranks above the camera library: the
// values of a culled light, the spot cookie, the renderers' probe lighting, the fade parameters, the
// ambient sky, the light manager's culling masks, the active reflection probes and the scene fog.
// The lighting library's start-up fills the slots (SetDeferredLightingServices); a null slot answers
// "nothing": no light values (the light is not drawn), no cookie, the ambient probe, zero fades.
//
// Main thread (render loops).
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class BaseRenderer;
class Camera;
class Texture;
struct CulledLight;

// Light types as lights store them.
enum DeferredLightType
{
    kDeferredLightSpot = 0,
    kDeferredLightDirectional = 1,
    kDeferredLightPoint = 2,
    kDeferredLightArea = 3
};

// What the light pass reads of one light.
struct DeferredLightValues
{
    int type;                 // DeferredLightType
    int kindKeyword;          // the light's kind keyword: a built-in keyword index 0-4 ("SPOT" .. "POINT_COOKIE")
    bool actuallyLightmapped; // m_ActuallyLightmapped
    int lightmapping;         // m_Lightmapping
    ColorRGBA finalColor;
    Vector3f position;
    Vector3f direction; // the z axis of the light's rotation
    float range;
    float spotAngle; // degrees, full cone
    float cookieSize;
    Texture* cookie;     // m_Cookie when it resolves, else null
    uint32_t cullingMask;
    float shadowStrength;
    Matrix4x4f worldToLocal;
    Matrix4x4f localToWorld; // without scale
};

// One active reflection probe, as the reflections stage draws it.
struct DeferredReflectionProbe
{
    int importance;
    float blendDistance;
    Vector3f boundsCentre;
    Vector3f boundsExtents;
    Vector3f position;
    bool boxProjection;
    TextureID texture; // 0 when it does not resolve
    Vector4f hdrDecode;
};

struct DeferredLightingServices
{
    bool (*getLightValues)(const CulledLight& light, DeferredLightValues& out);
    // The render settings' spot cookie (a directional light without a cookie takes it).
    Texture* (*getSpotCookie)();
    // 27 floats: the renderer's light-probe spherical harmonics.
    void (*getRendererLightProbeSH)(const BaseRenderer& renderer, float out[27]);
    // The camera's shadow fade centre and type, and the lightmap fade parameters.
    void (*getFadeParameters)(const Camera& camera, Vector4f& shadowFadeCenterAndType, Vector4f& lightmapFade);
    // The ambient sky colour times its intensity.
    ColorRGBA (*getAmbientSky)();
    // The AND of the non-zero culling masks of every light of the light manager (all ones without one).
    uint32_t (*getLightCullingMasksAnd)();
    // The active reflection probes, the default reflection texture and its decode values.
    void (*getReflectionProbes)(dynamic_array<DeferredReflectionProbe>& out);
    TextureID (*getDefaultReflection)(Vector4f& hdrDecode);
    // Switches the scene fog off (true) and back (false) around the forward leftovers.
    void (*suspendFog)(bool suspend);
};

// Null restores the empty slots.
void SetDeferredLightingServices(const DeferredLightingServices* services);
const DeferredLightingServices& GetDeferredLightingServices();
