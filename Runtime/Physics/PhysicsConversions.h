#pragma once
// Conversions between the engine's math values and the physics kit's. Both are plain x, y, z (w)
// floats, so these copy field by field.
#include "Platform/Physics/PxFoundation.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

inline PxVec3 ToPx(const Vector3f& v)
{
    return PxVec3(v.x, v.y, v.z);
}
inline PxQuat ToPx(const Quaternionf& q)
{
    return PxQuat(q.x, q.y, q.z, q.w);
}
inline Vector3f FromPx(const PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}
inline Quaternionf FromPx(const PxQuat& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}
