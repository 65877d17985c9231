#pragma once
// The managed math types and the engine's own have the same layouts, so managed members hand their
// values to natives by address and take results back bit for bit.
#include <bit>

#include "Managed/ZentuEngine/ValueTypes.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Transform/Vector2.h"

namespace ZentuEngine
{
static_assert(sizeof(Vector2) == sizeof(Vector2f));
static_assert(sizeof(Vector3) == sizeof(Vector3f));
static_assert(sizeof(Quaternion) == sizeof(Quaternionf));
static_assert(sizeof(Matrix4x4) == sizeof(Matrix4x4f));

inline const Vector3f* Engine(const Vector3& value)
{
    return reinterpret_cast<const Vector3f*>(&value);
}
inline const Quaternionf* Engine(const Quaternion& value)
{
    return reinterpret_cast<const Quaternionf*>(&value);
}
inline Vector3f* Engine(Vector3& value)
{
    return reinterpret_cast<Vector3f*>(&value);
}
inline Quaternionf* Engine(Quaternion& value)
{
    return reinterpret_cast<Quaternionf*>(&value);
}
inline const Vector2f* Engine(const Vector2& value)
{
    return reinterpret_cast<const Vector2f*>(&value);
}
inline Vector2f* Engine(Vector2& value)
{
    return reinterpret_cast<Vector2f*>(&value);
}
inline Matrix4x4f* Engine(Matrix4x4& value)
{
    return reinterpret_cast<Matrix4x4f*>(&value);
}
inline Vector3 Managed(const Vector3f& value)
{
    return std::bit_cast<Vector3>(value);
}
inline Quaternion Managed(const Quaternionf& value)
{
    return std::bit_cast<Quaternion>(value);
}
} // namespace ZentuEngine
