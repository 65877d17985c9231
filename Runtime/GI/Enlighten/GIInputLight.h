#pragma once
// Turns an engine light into the GI kit's input-light record: which lights the kit sees, degrees to
// radians, and gamma-space colour x intensity x bounce intensity to linear colour.
#include "Platform/GlobalIllumination/EnlightenInputLight.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

class Light;

// The light values the conversion reads.
struct GILightValues
{
    int type = 0; // engine light type: 0 spot, 1 directional, 2 point, 3 area
    ColorRGBA color = ColorRGBA(1, 1, 1, 1);
    float intensity = 1.0f;
    float bounceIntensity = 1.0f;
    float range = 10.0f;
    float spotAngle = 30.0f; // degrees
    Vector3f worldPosition = Vector3f(0, 0, 0);
    Quaternionf worldRotation = Quaternionf(0, 0, 0, 1);
};

// The colour conversion for every colour handed to the kit, in single precision.
float GIGammaToLinear(float value);

// The caller starts from a default record (type -1, byte 4 = 1, the rest 0). False when the kit is not
// to see the light: area lights (type set to -1) and lights without bounce (only the type written).
bool FillGIInputLight(const GILightValues& light, const Enlighten::LightFalloffTable* falloffTable,
                      Enlighten::InputLight& record);
// The same from a Light component, with its cached world position and its transform's rotation.
bool FillGIInputLight(const Light& light, const Enlighten::LightFalloffTable* falloffTable,
                      Enlighten::InputLight& record);
