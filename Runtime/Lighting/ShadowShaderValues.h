#pragma once
// What the shadow code shares: the built-in shader values it writes (indices of the device's built-in
// tables) and two small helpers of the set-up.
#include <limits>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"

enum ShadowBuiltinVector
{
    kShadowVecWorldSpaceLightPos0 = 34, // "_WorldSpaceLightPos0"
    kShadowVecLightPositionRange = 42,  // "_LightPositionRange"
    kShadowVecShadowOffsets0 = 45,      // "_ShadowOffsets0", then 1..3
    kShadowVecLightShadowData = 49,     // "_LightShadowData"
    kShadowVecLightShadowBias = 50,     // "zentu_LightShadowBias"
    kShadowVecLightSplitsNear = 51,
    kShadowVecLightSplitsFar = 52,
    kShadowVecSplitSpheres0 = 53, // .. 56
    kShadowVecSplitSqRadii = 57,
    kShadowVecCascadeScales = 58,
    kShadowVecFadeCenterAndType = 59
};
constexpr int kShadowMatWorldToShadow0 = 5; // "_World2Shadow", then 1..3

// No box at all: every min component +inf, or every max component -inf.
inline bool IsEmptyShadowBox(const MinMaxAABB& box)
{
    const float inf = std::numeric_limits<float>::infinity();
    return (box.m_Min.x == inf && box.m_Min.y == inf && box.m_Min.z == inf) ||
           (box.m_Max.x == -inf && box.m_Max.y == -inf && box.m_Max.z == -inf);
}

// Clip space (-1..1) to texture space (0..1) in x, y and z.
inline Matrix4x4f ShadowBiasMatrix()
{
    Matrix4x4f bias;
    bias.SetIdentity();
    for (int i = 0; i < 3; ++i)
    {
        bias.Get(i, i) = 0.5f;
        bias.Get(i, 3) = 0.5f;
    }
    return bias;
}
