#pragma once
// The rendering value types cross to natives by address like the math types (EngineValues.h): a
// colour, a rectangle, a four-vector and bounds (a ray list entry names the managed Ray itself) have the engine's layouts field for field.
#include <bit>

#include "Managed/ZentuEngine/EngineValues.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Player/IRaycast.h"

namespace ZentuEngine
{
static_assert(sizeof(Color) == sizeof(ColorRGBA));
static_assert(sizeof(Rect) == sizeof(Rectf));
static_assert(sizeof(Ray) == sizeof(::Ray)); // the camera natives take the managed ray as it is
static_assert(sizeof(Vector4) == sizeof(Vector4f));
static_assert(sizeof(Bounds) == sizeof(AABB));

inline ColorRGBA* Engine(Color& value)
{
    return reinterpret_cast<ColorRGBA*>(&value);
}
inline const ColorRGBA* Engine(const Color& value)
{
    return reinterpret_cast<const ColorRGBA*>(&value);
}
inline Rectf* Engine(Rect& value)
{
    return reinterpret_cast<Rectf*>(&value);
}
inline const Rectf* Engine(const Rect& value)
{
    return reinterpret_cast<const Rectf*>(&value);
}
inline Vector4f* Engine(Vector4& value)
{
    return reinterpret_cast<Vector4f*>(&value);
}
inline AABB* Engine(Bounds& value)
{
    return reinterpret_cast<AABB*>(&value);
}
inline const Matrix4x4f* Engine(const Matrix4x4& value)
{
    return reinterpret_cast<const Matrix4x4f*>(&value);
}
inline Color Managed(const ColorRGBA& value)
{
    return std::bit_cast<Color>(value);
}
inline Vector4 Managed(const Vector4f& value)
{
    return std::bit_cast<Vector4>(value);
}
} // namespace ZentuEngine
