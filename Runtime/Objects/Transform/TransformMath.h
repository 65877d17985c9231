#pragma once
// Small value helpers the Transform code shares: rotating a vector by a quaternion, normalising with
// an identity fallback and inverting a scale without infinities. Private to the Transform folder.
#include <cmath>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

// q * v * q^-1 for a unit quaternion, expanded (no matrix).
inline Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    return Vector3f((1.0f - (yy + zz)) * v.x + (xy - wz) * v.y + (xz + wy) * v.z,
                    (xy + wz) * v.x + (1.0f - (xx + zz)) * v.y + (yz - wx) * v.z,
                    (xz - wy) * v.x + (yz + wx) * v.y + (1.0f - (xx + yy)) * v.z);
}

// A quaternion too short to carry a direction (length below 1e-5) becomes the identity.
inline Quaternionf NormalizeOrIdentity(const Quaternionf& q)
{
    float length = Magnitude(q);
    return length < 1e-5f ? Quaternionf::identity() : q / length;
}

// 1/s, or 0 for a component of magnitude 1e-5 or less: a flattened axis maps to 0, not infinity.
inline float InverseScaleComponent(float s)
{
    return std::fabs(s) > 1e-5f ? 1.0f / s : 0.0f;
}
inline Vector3f InverseScale(const Vector3f& s)
{
    return Vector3f(InverseScaleComponent(s.x), InverseScaleComponent(s.y), InverseScaleComponent(s.z));
}
