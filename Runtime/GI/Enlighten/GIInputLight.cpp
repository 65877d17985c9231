/*
 * Converts an engine light into the record the GI kit reads. The Light overload only gathers
 * values into GILightValues, and the other overload does all the arithmetic, so it needs no
 * component. The result has to be checked, because on false most of the record is left unfilled.
 */
#include "Runtime/GI/Enlighten/GIInputLight.h"

#include <cmath>

#include "Runtime/Lighting/Light.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
constexpr float kGIPi = 3.1415927f;
const Enlighten::InputLightType kKitLightType[3] = {Enlighten::kInputLightSpot, Enlighten::kInputLightDirectional,
                                                    Enlighten::kInputLightPoint};
} // namespace

float GIGammaToLinear(float value)
{
    // Negative input stays on this linear piece, so pow gets no negative base. Below 1 the sRGB
    // curve applies (0.5 gives about 0.214), from 1 up a plain 2.2 power (2 gives about 4.59).
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    return std::pow(value, 2.2f);
}

bool FillGIInputLight(const GILightValues& light, const Enlighten::LightFalloffTable* falloffTable,
                      Enlighten::InputLight& record)
{
    if (light.type >= 3 || light.type < 0)
    {
        record.type = Enlighten::kInputLightNone;
        return false;
    }
    record.type = kKitLightType[light.type];
    if (light.bounceIntensity == 0.0f)
        return false;

    record.position[0] = light.worldPosition.x;
    record.position[1] = light.worldPosition.y;
    record.position[2] = light.worldPosition.z;
    record.position[3] = 1.0f;
    const Quaternionf& q = light.worldRotation;
    const bool point = record.type == Enlighten::kInputLightPoint;
    // The rotated local +z axis: the identity rotation gives (0, 0, 1).
    record.direction[0] = point ? 0.0f : 2.0f * (q.x * q.z + q.w * q.y);
    record.direction[1] = point ? 0.0f : 2.0f * (q.y * q.z - q.w * q.x);
    record.direction[2] = point ? 0.0f : 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
    record.direction[3] = 0.0f;

    // The product is converted as one gamma value: 0.5 x 2 x 1 gives 1, while converting 0.5 first
    // and then scaling would give about 0.43. Alpha stays unconverted.
    record.color[0] = GIGammaToLinear(light.intensity * light.color.r * light.bounceIntensity);
    record.color[1] = GIGammaToLinear(light.intensity * light.color.g * light.bounceIntensity);
    record.color[2] = GIGammaToLinear(light.intensity * light.color.b * light.bounceIntensity);
    record.color[3] = light.intensity * light.color.a * light.bounceIntensity;

    record.reserved2 = 0;
    record.range = light.range;
    const bool spot = record.type == Enlighten::kInputLightSpot;
    record.spotAngle = spot ? light.spotAngle / 360.0f * 2.0f * kGIPi : 0.0f;
    // The half angle's tangent is scaled, not the angle: 90 degrees gives 2 x atan(0.71875), about
    // 71.4 degrees or 1.25 radians.
    record.spotInnerAngle =
        spot ? 2.0f * float(std::atan(std::tan(double(light.spotAngle * 0.5f / 360.0f * 2.0f * kGIPi)) * 0.71875))
             : 0.0f;
    record.falloffTable = falloffTable;
    return true;
}

bool FillGIInputLight(const Light& light, const Enlighten::LightFalloffTable* falloffTable,
                      Enlighten::InputLight& record)
{
    GILightValues values;
    values.type = light.GetType();
    values.color = light.GetColor();
    values.intensity = light.GetIntensity();
    values.bounceIntensity = light.GetBounceIntensity();
    values.range = light.GetRange();
    values.spotAngle = light.GetSpotAngle();
    values.worldPosition = light.GetWorldPosition();
    // Without a GameObject the rotation stays the identity default.
    if (const GameObject* gameObject = light.GetGameObjectPtr())
        values.worldRotation = gameObject->GetTransform().GetRotation();
    return FillGIInputLight(values, falloffTable, record);
}
