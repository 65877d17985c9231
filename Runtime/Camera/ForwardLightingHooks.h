#pragma once
// What the forward and vertex-lit render loops need of the lighting library, which ranks above the
// camera library: the per-object light lists they append to one byte buffer, the light set-up on the
// device, and the ambient values of the render settings. The lighting library's start-up fills the
// slots (InstallForwardLightingServices); a null slot means "no lights": lists stay empty, nothing is
// set up, the ambient is black.
//
// Also here: the two list layouts the loops read back from the buffer.
//
// Main thread (render loops).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Camera/CulledLights.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Core/Memory/dynamic_array.h"

class Camera;
class GfxDevice;
struct CullResults;
struct ObjectLightPair;
struct ShaderGlobalState;
struct VisibleNode;

// The forward list of one object: this header, then (pixel + vertex) light references, pixel lights
// first. Blocks are appended back to back; a block's size is a multiple of 8 so the next one stays
// aligned for its references.
struct ObjectLightList
{
    SphericalHarmonicsL2 sh;
    const CulledLight* mainLight;
    int32_t pixelLightCount;
    int32_t vertexLightCount;
    float pixelFade;  // of the last automatic pixel light, 1 when not faded
    float vertexFade; // of the last vertex light

    const CulledLight* const* GetLights() const { return reinterpret_cast<const CulledLight* const*>(this + 1); }
    size_t GetByteSize() const
    {
        return sizeof(ObjectLightList) + sizeof(const CulledLight*) * size_t(pixelLightCount + vertexLightCount);
    }
};
static_assert(sizeof(ObjectLightList) % 8 == 0, "the references after the header stay aligned");

// Flag bits of ObjectLightListParams.
enum ObjectLightListFlags : uint8_t
{
    kLightListLightmapped = 1,
    kLightListVertexLitSubshader = 2,
    kLightListNoForwardAdd = 4,
    kLightListProbeTetrahedra = 8,
    kLightListProbePositions = 16
};

// One block per loop call: the object's flags change per object, the rest per frame.
struct ObjectLightListParams
{
    uint8_t flags;
    int32_t pixelLightCount; // of the current quality level
    SphericalHarmonicsL2 ambient;
};

// The vertex-lit list: a 32-bit count (at most 8) and, from the very next byte, that many references.
// The references are unaligned: read them with ReadVertexLitLight.
constexpr int kMaxVertexLitLights = 8;
inline int32_t ReadVertexLitLightCount(const uint8_t* list)
{
    int32_t count;
    std::memcpy(&count, list, sizeof(count));
    return count;
}
inline const CulledLight* ReadVertexLitLight(const uint8_t* list, int index)
{
    const CulledLight* light;
    std::memcpy(&light, list + sizeof(int32_t) + sizeof(light) * size_t(index), sizeof(light));
    return light;
}

struct ForwardLightingHooks
{
    // Appends one ObjectLightList for the node from its light entries (highest importance first).
    void (*buildObjectLightList)(dynamic_array<uint8_t>& buffer, const ObjectLightPair* entries, size_t count,
                                 const CulledLightSet& set, const VisibleNode& node,
                                 const ObjectLightListParams& params);
    // Appends the vertex-lit list of the first eight entries.
    void (*buildVertexLitLightList)(dynamic_array<uint8_t>& buffer, const CulledLightSet& set, size_t count,
                                    const ObjectLightPair* entries);
    // The base pass: main light and up to four vertex lights, into the device and the global keywords.
    void (*setupForwardBaseLights)(const ObjectLightList& list, ShaderGlobalState& global);
    // Up to eight vertex lights (count 0 clears them).
    void (*setupVertexLights)(int count, const CulledLight* const* lights, ShaderGlobalState& global);
    // One light of an additive pass, its colour times fade.
    void (*setupLightForDrawing)(const CulledLight& light, float fade, ShaderGlobalState& global);
    // The scissor around a light: rect in viewport units of the viewport given (pixels).
    void (*setLightScissorRect)(const Vector4f& rect, const RectInt& viewport, GfxDevice& device);
    // The render settings' ambient spherical harmonics (the lighting of the base passes).
    void (*getAmbientProbe)(SphericalHarmonicsL2& sh);
    // The render settings' ambient colours and fog into the device's built-in values.
    void (*applyAmbientAndFog)(GfxDevice& device);
    // Shadows: the light's map for receivers within the bounds, once per camera render (the camera's
    // target and matrices come back unchanged); the shadow state of the light drawn next (null: none);
    // the maps given back once the receivers are drawn.
    void (*renderShadowMap)(Camera& camera, const CullResults& results, const CulledLight& light,
                            const MinMaxAABB& receivers);
    void (*setupLightShadows)(Camera& camera, const CulledLight* light, ShaderGlobalState& global);
    void (*releaseShadowMaps)();
    // Shadows can be drawn at all, with a shadow distance above 0.
    bool (*shadowsSupported)();
};

// Null restores the empty slots.
void SetForwardLightingHooks(const ForwardLightingHooks* hooks);
const ForwardLightingHooks& GetForwardLightingHooks();
