/*
 * Unpacks the operands that managed math types pass by address, calls the engine's math routines
 * and returns the result by value. What this layer adds is the treatment of awkward input:
 * interpolation factors are clamped, and quaternions or directions too short to normalise lead to
 * the identity. The exceptions to pure math are the layer names, which come from the tag manager,
 * and one log message for a zero viewing direction. Operand pointers are dereferenced without a
 * null test, so callers must pass real addresses.
 */
#include "Runtime/Mono/InternalCalls/MathInternalCalls.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/Rotation.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/TagManager.h"

namespace
{
// Keeps interpolation between its end points: 1.7 becomes 1 and -0.2 becomes 0.
float Clamp01(float t)
{
    return std::min(std::max(t, 0.0f), 1.0f);
}

Quaternionf NormalizeSafe(const Quaternionf& q)
{
    float length = Magnitude(q);
    // Below this length the division would blow up rounding noise, or divide by zero, so the
    // identity stands in.
    return length < 1e-5f ? Quaternionf::identity() : q / length;
}

// A look rotation that cannot be built from forward and up turns (0, 0, 1) onto forward instead; a
// zero forward keeps the identity and says so.
Quaternionf LookRotationOrFallback(const Vector3f& forward, const Vector3f& up)
{
    Quaternionf result = Quaternionf::identity();
    // Success is the normal path; the code below runs only when forward and up give no usable
    // frame.
    if (LookRotationToQuaternion(forward, up, result))
        return result;
    float length = Magnitude(forward);
    // Here up plays no part, so the roll is whatever the shortest-turn helper gives. If the look
    // rotation fails for forward (0, 5, 0), the length 5 scales it to (0, 1, 0) and (0, 0, 1) is
    // turned onto that.
    if (length > 1e-5f)
        return FromToRotationQuaternion(Vector3f(0.0f, 0.0f, 1.0f), forward / length);
    // Reached for lengths up to 1e-5, not just an exact zero. It is logged as information and the
    // caller still gets a valid rotation.
    LogMessageWithSource("Look rotation viewing vector is zero", 0, "", 0, kLogInfo, 0);
    return Quaternionf::identity();
}
} // namespace

// ---- LayerMask -------------------------------------------------------------------------------------

int32_t LayerMask_NameToLayer(System::String* layerName)
{
    return GetTagManager().NameToLayer(ScriptingStringArgumentToUTF8(layerName).c_str());
}

System::String* LayerMask_LayerToName(int32_t layer)
{
    const EngineString& name = GetTagManager().LayerToName(layer);
    return CreateScriptingStringWithLength(name.c_str(), name.size());
}

// ---- Vector3 ---------------------------------------------------------------------------------------

Vector3f Vector3_INTERNAL_CALL_RotateTowards(const Vector3f* current, const Vector3f* target, float maxRadiansDelta,
                                             float maxMagnitudeDelta)
{
    return RotateTowards(*current, *target, maxRadiansDelta, maxMagnitudeDelta);
}

Vector3f Vector3_INTERNAL_CALL_Slerp(const Vector3f* a, const Vector3f* b, float t)
{
    return SlerpVector(*a, *b, Clamp01(t));
}

// ---- Quaternion ------------------------------------------------------------------------------------

Quaternionf Quaternion_INTERNAL_CALL_AngleAxis(float angle, const Vector3f* axis)
{
    // The angle is in degrees and the axis may have any length above 1e-6. Writing the test as a
    // negated "greater than" also sends a NaN length to the identity.
    float length = Magnitude(*axis);
    if (!(length > 1e-6f))
        return Quaternionf::identity();
    float half = angle / 360.0f * 2.0f * 3.1415927f * 0.5f;
    // Dividing by the length here normalises the axis in the same step. For 90 degrees about (0,
    // 2, 0), half is 0.785, q is 0.707 / 2 = 0.354, and the result is (0, 0.707, 0, 0.707).
    float q = std::sin(half) / length;
    return Quaternionf(axis->x * q, axis->y * q, axis->z * q, std::cos(half));
}

Quaternionf Quaternion_INTERNAL_CALL_FromToRotation(const Vector3f* fromDirection, const Vector3f* toDirection)
{
    return FromToRotationQuaternion(*fromDirection, *toDirection);
}

Quaternionf Quaternion_INTERNAL_CALL_Internal_FromEulerRad(const Vector3f* euler)
{
    return EulerToQuaternion(*euler);
}

Quaternionf Quaternion_INTERNAL_CALL_Inverse(const Quaternionf* rotation)
{
    // The conjugate equals the inverse for unit quaternions only; nothing here divides by the
    // squared length, so the rotation must arrive normalised.
    return Conjugate(*rotation);
}

Quaternionf Quaternion_INTERNAL_CALL_Lerp(const Quaternionf* a, const Quaternionf* b, float t)
{
    t = Clamp01(t);
    // A quaternion and its negative are the same rotation, so b is flipped when it lies in the
    // opposite half and the blend takes the shorter way. With a = (0, 0, 0, 1) and b = (0, 0, 0,
    // -1) the flip yields the identity at every t; without it t = 0.5 would give length 0.
    Quaternionf to = Dot(*a, *b) < 0.0f ? -*b : *b;
    Quaternionf result(a->x + t * (to.x - a->x), a->y + t * (to.y - a->y), a->z + t * (to.z - a->z),
                       a->w + t * (to.w - a->w));
    // A straight blend cuts inside the unit sphere: halfway from (0, 0, 0, 1) to (1, 0, 0, 0) is
    // (0.5, 0, 0, 0.5), of length 0.707, which this scales back to 1.
    return result / Magnitude(result);
}

Quaternionf Quaternion_INTERNAL_CALL_LookRotation(const Vector3f* forward, const Vector3f* upwards)
{
    return LookRotationOrFallback(*forward, *upwards);
}

Quaternionf Quaternion_INTERNAL_CALL_Slerp(const Quaternionf* a, const Quaternionf* b, float t)
{
    return Slerp(*a, *b, Clamp01(t));
}

Vector3f Quaternion_INTERNAL_CALL_Internal_ToEulerRad(const Quaternionf* rotation)
{
    // Normalised first because managed code can hold any four numbers; an all-zero quaternion is
    // converted as the identity.
    return QuaternionToEuler(NormalizeSafe(*rotation));
}

// ---- Matrix4x4 -------------------------------------------------------------------------------------

bool Matrix4x4_INTERNAL_CALL_Invert(const Matrix4x4f* source, Matrix4x4f* destination)
{
    return InvertMatrixFull(*source, *destination);
}

bool Matrix4x4_get_isIdentity(const Matrix4x4f* self)
{
    return self->IsIdentity(1e-5f);
}

Matrix4x4f Matrix4x4_INTERNAL_CALL_Inverse(const Matrix4x4f* matrix)
{
    Matrix4x4f result = *matrix;
    // The success flag is dropped; a caller that must know whether the matrix could be inverted
    // uses the Invert call.
    InvertMatrixFull(*matrix, result);
    return result;
}

Matrix4x4f Matrix4x4_INTERNAL_CALL_TRS(const Vector3f* position, const Quaternionf* rotation, const Vector3f* scale)
{
    Matrix4x4f result;
    result.SetTRS(*position, *rotation, *scale);
    return result;
}

Matrix4x4f Matrix4x4_INTERNAL_CALL_Transpose(const Matrix4x4f* matrix)
{
    // Transpose works in place, so it runs on a copy and the caller's matrix stays unchanged.
    Matrix4x4f result = *matrix;
    result.Transpose();
    return result;
}

Matrix4x4f Matrix4x4_Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    Matrix4x4f result;
    result.SetOrtho(left, right, bottom, top, zNear, zFar);
    return result;
}

Matrix4x4f Matrix4x4_Perspective(float fieldOfView, float aspect, float zNear, float zFar)
{
    Matrix4x4f result;
    result.SetPerspective(fieldOfView, aspect, zNear, zFar);
    return result;
}

// ---- Bounds ----------------------------------------------------------------------------------------

bool Bounds_INTERNAL_CALL_Internal_Contains(const AABB* bounds, const Vector3f* point)
{
    return AABBContainsPoint(*bounds, *point);
}

bool Bounds_INTERNAL_CALL_Internal_IntersectRay(const ScriptingRay* ray, const AABB* bounds, float* distance)
{
    // Receives the second distance of the intersection, which the managed signature has no place
    // for.
    float farDistance = 0.0f;
    return IntersectRayAABB(ray->origin, ray->direction, *bounds, distance, &farDistance);
}

float Bounds_INTERNAL_CALL_Internal_SqrDistance(const AABB* bounds, const Vector3f* point)
{
    // The helper takes the point first, the reverse of this call's order. The distance stays
    // squared: a point 3 units away gives 9.
    return SqrDistanceToAABB(*point, *bounds);
}

Vector3f Bounds_INTERNAL_CALL_Internal_GetClosestPoint(const AABB* bounds, const Vector3f* point)
{
    float sqrDistance = 0.0f;
    return ClosestPointOnAABB(*point, *bounds, &sqrDistance);
}
