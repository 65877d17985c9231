#pragma once
// Light set-up on the device: the built-in light values and the global light keywords the render
// loops need before a lit pass. One light for an additive pass (Light::SetupForDrawing, in Light.h),
// the forward base pass (main light and four vertex lights), up to eight vertex lights for vertex-lit
// passes, and the light scissor.
//
// Main thread (render loops).
#include "Runtime/Camera/ForwardLightingHooks.h"
#include "Runtime/Core/Math/Rect.h"

class GfxDevice;
class Light;
struct ShaderGlobalState;

// Built-in keyword indices: the five light keywords are bits 0-4 of the global set, in LightKeyword
// order, and "VERTEXLIGHT_ON" is bit 24.
constexpr int kVertexLightOnKeyword = 24;

// One vertex-lit light as the device takes it: position or direction, spot direction, colour, range,
// quadratic attenuation, full spot angle in degrees (-1 without a cone), type.
struct VertexLightRecord
{
    Vector4f position; // w 0: a direction
    Vector4f spotDirection;
    ColorRGBA color;
    float range;
    float quadraticAttenuation;
    float spotAngle;
    int32_t type;
};

// Clears the five light keywords and sets the light's own.
void SetLightKindKeyword(const Light& light, ShaderGlobalState& global);
// Clears the five light keywords.
void ResetLightKindKeywords(ShaderGlobalState& global);
void SetupForwardBaseLights(const ObjectLightList& list, ShaderGlobalState& global);
// The first min(count, 8) lights, colours scaled by each culled light's fade; refreshes stale device
// data of the lights.
void SetupVertexLights(int count, const CulledLight* const* lights, ShaderGlobalState& global);
void SetupLightConstantsOnDevice(int count, const VertexLightRecord* records, ShaderGlobalState& global);
// rect (viewport units) x the viewport size, plus its origin unless noOffset, rounded to whole pixels,
// as the device's scissor.
void SetLightScissorRect(const Vector4f& rect, const RectInt& viewport, bool noOffset, GfxDevice& device);
void SetScissorEnabled(bool enable, const RectInt& rect, GfxDevice& device);

// Fills the render loops' ForwardLightingHooks with the services above. Start-up of the lighting module.
void InstallForwardLightingServices();
