#pragma once
// The managed engine API's value types that the engine passes by value to and from scripts and
// serializes in script fields. Their layouts are the engine's native ones field for field (floats in
// declaration order), so natives copy them as they are.
#include <cstdint>

#include "Managed/ZentuEngine/Color.h"
#include "Managed/ZentuEngine/Geometry.h"
#include "Managed/ZentuEngine/LayerMask.h"
#include "Managed/ZentuEngine/QuaternionMatrix.h"
#include "Managed/ZentuEngine/Vector.h"
#include "Platform/ManagedRuntime/Registration.h"

namespace ZentuEngine
{
struct Resolution
{
    ZM_VALUE_TYPE(Resolution, true)
    int32_t m_Width, m_Height, m_RefreshRate;
};

// One key of an animation curve.
struct Keyframe
{
    ZM_VALUE_TYPE(Keyframe, true)
    float m_Time, m_Value, m_InTangent, m_OutTangent;
};

// Keys of a colour gradient: a colour or an alpha at a time from 0 to 1.
struct GradientColorKey
{
    ZM_VALUE_TYPE(GradientColorKey, true)
    Color color;
    float time;
};

struct GradientAlphaKey
{
    ZM_VALUE_TYPE(GradientAlphaKey, true)
    float alpha;
    float time;
};

// The four bones of a skinned vertex and their weights.
struct BoneWeight
{
    ZM_VALUE_TYPE(BoneWeight, true)
    float m_Weight0, m_Weight1, m_Weight2, m_Weight3;
    int32_t m_BoneIndex0, m_BoneIndex1, m_BoneIndex2, m_BoneIndex3;
};
} // namespace ZentuEngine

namespace ZentuEngine::Rendering
{
// Third-order spherical harmonics of red, green and blue light: 9 coefficients a channel.
struct SphericalHarmonicsL2
{
    ZM_VALUE_TYPE(SphericalHarmonicsL2, true)
    float shr[9];
    float shg[9];
    float shb[9];
};
} // namespace ZentuEngine::Rendering
