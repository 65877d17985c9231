#pragma once
// The managed engine API's value types that the engine passes by value to and from scripts and
// serializes in script fields. Their layouts are the engine's native ones field for field (floats in
// declaration order), so natives copy them as they are.
#include <cstdint>

#include "Platform/ManagedRuntime/Registration.h"

namespace ZentuEngine
{
struct Vector2
{
    ZM_VALUE_TYPE(Vector2, true)
    float x, y;
};

struct Vector3
{
    ZM_VALUE_TYPE(Vector3, true)
    float x, y, z;
};

struct Vector4
{
    ZM_VALUE_TYPE(Vector4, true)
    float x, y, z, w;
};

struct Quaternion
{
    ZM_VALUE_TYPE(Quaternion, true)
    float x, y, z, w;
};

// Position and size, as the engine's rectangles keep them.
struct Rect
{
    ZM_VALUE_TYPE(Rect, true)
    float m_XMin, m_YMin, m_Width, m_Height;
};

// Column-major: m10 is row 1, column 0, the second value in memory.
struct Matrix4x4
{
    ZM_VALUE_TYPE(Matrix4x4, true)
    float m00, m10, m20, m30;
    float m01, m11, m21, m31;
    float m02, m12, m22, m32;
    float m03, m13, m23, m33;
};

struct Bounds
{
    ZM_VALUE_TYPE(Bounds, true)
    Vector3 m_Center;
    Vector3 m_Extents;
};

struct Color
{
    ZM_VALUE_TYPE(Color, true)
    float r, g, b, a;
};

struct Color32
{
    ZM_VALUE_TYPE(Color32, true)
    uint8_t r, g, b, a;
};

struct LayerMask
{
    ZM_VALUE_TYPE(LayerMask, true)
    int32_t m_Mask;
};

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
