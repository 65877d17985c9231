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
} // namespace ZentuEngine
