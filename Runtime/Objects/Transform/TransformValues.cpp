// Transform: local and world positions, rotations and scales, and conversions between the spaces.
// World reads walk the parent chain every time; only the matrices are cached.
#include <bit>
#include <cmath>

#include "Runtime/Core/Math/Rotation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformMath.h"

namespace
{
// Fixed bit patterns so that angle conversions give the same bits everywhere.
const float kDegreesToRadians = std::bit_cast<float>(0x3C8EFA36u);
const float kRadiansToDegrees = std::bit_cast<float>(0x42652EE0u);

// The product is rotation times scale, so a vector is scaled first and rotated second, the same
// order GetPosition uses at each level.
Matrix3x3f RotationScaleMatrix(const Quaternionf& rotation, const Vector3f& scale)
{
    Matrix3x3f r, s;
    QuaternionToMatrix3x3(rotation, r);
    s.SetScale(scale);
    r *= s;
    return r;
}
} // namespace

// --- Local values ---

void Transform::SetLocalPosition(const Vector3f& position)
{
    if (position == m_LocalPosition)
        return;
    m_LocalPosition = position;
    SendTransformChanged(kPositionChanged);
}

// Stores the quaternion as given. GetRotation, RotateVectorByQuat and the conjugate used as an
// inverse all assume unit length, so a caller with an unnormalised value should use
// SetLocalRotationNormalized.
void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    if (rotation == m_LocalRotation)
        return;
    m_LocalRotation = rotation;
    SendTransformChanged(kRotationChanged);
}

void Transform::SetLocalRotationNormalized(const Quaternionf& rotation)
{
    SetLocalRotation(NormalizeOrIdentity(rotation));
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    if (scale == m_LocalScale)
        return;
    m_LocalScale = scale;
    // m_ScaleType is derived from m_LocalScale and is read by InverseTransformPoint and
    // GetPositionRotationAndType, so it is brought up to date before the change is announced.
    RecomputeScaleType();
    SendTransformChanged(kPositionRotationScale);
}

void Transform::SetLocalEulerAngles(const Vector3f& degrees)
{
    SetLocalRotationNormalized(EulerToQuaternion(degrees * kDegreesToRadians));
}

Vector3f Transform::GetLocalEulerAngles() const
{
    // SetLocalRotation may have stored a quaternion that is not of unit length, so it is
    // normalised before the conversion.
    return QuaternionToEuler(NormalizeOrIdentity(m_LocalRotation)) * kRadiansToDegrees;
}

// Writes all three values with one notification instead of up to three. The rotation is normalised
// before the comparison, so passing a scaled copy of the current rotation can still count as no
// change.
void Transform::SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    Quaternionf normalized = NormalizeOrIdentity(rotation);
    bool sameScale = scale == m_LocalScale;
    if (normalized == m_LocalRotation && position == m_LocalPosition && sameScale)
        return;
    m_LocalRotation = normalized;
    m_LocalPosition = position;
    if (!sameScale)
        m_LocalScale = scale;
    RecomputeScaleType();
    SendTransformChanged(sameScale ? kPositionChanged | kRotationChanged : kPositionRotationScale);
}

// Copies the scale type along with the scale it was derived from, so no recomputation is needed.
// No change is sent and the hierarchy links stay as they are.
void Transform::CopyLocalValues(const Transform& source)
{
    m_LocalRotation = source.m_LocalRotation;
    m_LocalPosition = source.m_LocalPosition;
    m_LocalScale = source.m_LocalScale;
    m_ScaleType = source.m_ScaleType;
}

// Sets both ends of the link and nothing else: the child keeps its local values and no change is
// sent. The child must not be in another father's list, because no such list is updated here.
void Transform::AttachClonedChild(Transform& child)
{
    child.m_Father = this;
    m_Children.push_back(&child);
}

// --- World values ---

Vector3f Transform::GetPosition() const
{
    // Climbs from the father to the root, applying scale, rotation and translation at each level.
    // With local position (1, 0, 0) under an unrotated father at (5, 0, 0) with scale 2, p becomes
    // (2, 0, 0) and then (7, 0, 0).
    Vector3f p = m_LocalPosition;
    for (const Transform* a = m_Father; a != nullptr; a = a->m_Father)
        p = RotateVectorByQuat(a->m_LocalRotation, Scale(a->m_LocalScale, p)) + a->m_LocalPosition;
    return p;
}

Quaternionf Transform::GetRotation() const
{
    Quaternionf q = m_LocalRotation;
    // Each ancestor multiplies from the left, because its rotation applies after those below it.
    // Scales are left out, so a mirrored ancestor does not affect the result.
    for (const Transform* a = m_Father; a != nullptr; a = a->m_Father)
        q = a->m_LocalRotation * q;
    return q;
}

void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    Vector3f p = m_LocalPosition;
    Quaternionf q = m_LocalRotation;
    for (const Transform* a = m_Father; a != nullptr; a = a->m_Father)
    {
        p = RotateVectorByQuat(a->m_LocalRotation, Scale(a->m_LocalScale, p)) + a->m_LocalPosition;
        q = a->m_LocalRotation * q;
    }
    position = p;
    rotation = q;
}

// Gathers position, rotation and the combined scale type in a single walk up the chain.
int Transform::GetPositionRotationAndType(Vector3f& position, Quaternionf& rotation) const
{
    Vector3f p = m_LocalPosition;
    Quaternionf q = m_LocalRotation;
    uint32_t type = m_ScaleType;
    for (const Transform* a = m_Father; a != nullptr; a = a->m_Father)
    {
        p = RotateVectorByQuat(a->m_LocalRotation, Scale(a->m_LocalScale, p)) + a->m_LocalPosition;
        q = a->m_LocalRotation * q;
        // The uniform and non-uniform bits accumulate with OR, while the odd-negative bit toggles
        // with XOR: a mirrored child under a mirrored father gives 1 ^ 1 = 0, as two reflections
        // cancel out.
        type = ((type | a->m_ScaleType) & (kUniformScaleTransform | kNonUniformScaleTransform)) |
               ((type ^ a->m_ScaleType) & kOddNegativeScaleTransform);
    }
    // A chain can collect both bits, for example a uniform child under a non-uniform father.
    // Non-uniform wins, so the result carries at most one of them.
    if (type & kNonUniformScaleTransform)
        type &= ~uint32_t(kUniformScaleTransform);
    position = p;
    rotation = q;
    return int(type);
}

Matrix3x3f Transform::GetWorldRotationAndScale() const
{
    Matrix3x3f m = RotationScaleMatrix(m_LocalRotation, m_LocalScale);
    for (const Transform* a = m_Father; a != nullptr; a = a->m_Father)
    {
        Matrix3x3f above = RotationScaleMatrix(a->m_LocalRotation, a->m_LocalScale);
        above *= m;
        m = above;
    }
    return m;
}

// Takes the world rotation back out of the world matrix. What remains is the scale, plus skew in
// the off-diagonal elements when a rotated child sits under a non-uniform scale.
Matrix3x3f Transform::GetWorldScale3x3() const
{
    Matrix3x3f inverseRotation;
    QuaternionToMatrix3x3(Conjugate(GetRotation()), inverseRotation);
    inverseRotation *= GetWorldRotationAndScale();
    return inverseRotation;
}

Vector3f Transform::GetLossyScale() const
{
    Matrix3x3f m = GetWorldScale3x3();
    // Only the diagonal is returned, so any skew is lost and the result is exact only for a chain
    // without it.
    return Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
}

Vector3f Transform::TransformPoint(const Vector3f& point) const
{
    Vector3f p = point;
    for (const Transform* t = this; t != nullptr; t = t->m_Father)
        p = RotateVectorByQuat(t->m_LocalRotation, Scale(t->m_LocalScale, p)) + t->m_LocalPosition;
    return p;
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    // The recursion reaches the root first, so the levels are undone from the root down to this
    // transform, the reverse of TransformPoint.
    Vector3f p = m_Father != nullptr ? m_Father->InverseTransformPoint(point) : point;
    p = RotateVectorByQuat(Conjugate(m_LocalRotation), p - m_LocalPosition);
    // An unscaled level skips the division. On an axis flattened to 0 the inverse is 0 too, so
    // that coordinate comes back as 0 rather than infinity.
    if (m_ScaleType != kNoScaleTransform)
        p = Scale(p, InverseScale(m_LocalScale));
    return p;
}

Vector3f Transform::TransformDirection(const Vector3f& direction) const
{
    return RotateVectorByQuat(GetRotation(), direction);
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction) const
{
    return RotateVectorByQuat(Conjugate(GetRotation()), direction);
}

// --- World writes ---

Vector3f Transform::LocalPositionFromWorld(const Vector3f& world) const
{
    return m_Father != nullptr ? m_Father->InverseTransformPoint(world) : world;
}

Quaternionf Transform::LocalRotationFromWorld(const Quaternionf& world) const
{
    // The conjugate equals the inverse only for a unit quaternion, so the rotations above must be
    // normalised.
    return m_Father != nullptr ? Conjugate(m_Father->GetRotation()) * world : world;
}

void Transform::SetPosition(const Vector3f& position)
{
    SetLocalPosition(LocalPositionFromWorld(position));
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    SetLocalRotation(LocalRotationFromWorld(rotation));
}

void Transform::SetRotationNormalized(const Quaternionf& rotation)
{
    SetLocalRotation(NormalizeOrIdentity(LocalRotationFromWorld(rotation)));
}

// Unlike SetPosition and SetRotation, this sends the change even when both values stay the same.
void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    SetPositionAndRotationWithoutNotification(position, rotation);
    SendTransformChanged(kPositionChanged | kRotationChanged);
}

// Both conversions read only the father's chain, so storing the position first does not disturb
// the rotation. The caller has to announce the change.
void Transform::SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation)
{
    m_LocalPosition = LocalPositionFromWorld(position);
    m_LocalRotation = NormalizeOrIdentity(LocalRotationFromWorld(rotation));
}

void Transform::SetPositionWithoutNotification(const Vector3f& position)
{
    m_LocalPosition = LocalPositionFromWorld(position);
}

void Transform::SetRotationWithoutNotification(const Quaternionf& rotation)
{
    m_LocalRotation = LocalRotationFromWorld(rotation);
}

void Transform::MovePointTo(const Vector3f& target, const Vector3f& localPoint)
{
    // Shifts the position by the distance from the point to its target. With the transform at x =
    // 1, the point at world x = 3 and the target at x = 10, the new x is 10 - 3 + 1 = 8.
    SetPosition(target - TransformPoint(localPoint) + GetPosition());
}

void Transform::RotateAround(const Vector3f& worldAxis, float radians)
{
    // The axis is brought into this transform's own space because the turn is multiplied on the
    // right of the local rotation below.
    Vector3f axis = InverseTransformDirection(worldAxis);
    float squaredLength = SqrMagnitude(axis);
    // An axis too short to give a direction leaves the rotation unchanged and sends nothing. The
    // limit applies to the squared length, so it means a length of about 0.003.
    if (squaredLength <= 1e-5f)
        return;
    axis /= std::sqrt(squaredLength);
    float halfAngle = radians * 0.5f;
    float s = std::sin(halfAngle);
    Quaternionf r(axis.x * s, axis.y * s, axis.z * s, std::cos(halfAngle));
    Quaternionf rotated = m_LocalRotation * r;
    // Dividing by the length keeps rounding errors from building up over many small turns.
    m_LocalRotation = rotated / Magnitude(rotated);
    SendTransformChanged(kRotationChanged);
}

// Solves for the local scale that best gives the wanted world matrix under the current father. The
// local rotation must already be final, since it is part of the matrix being inverted. No change
// is sent.
void Transform::KeepWorldRotationAndScale(const Matrix3x3f& worldRotationAndScale)
{
    // With a scale of one, the world matrix below holds just the ancestors and the local rotation,
    // so its inverse times the target leaves the missing scale. Under a father of scale 2, a
    // target scale of 6 gives 3.
    m_LocalScale = Vector3f::one;
    Matrix3x3f inverse = GetWorldRotationAndScale();
    inverse.Invert();
    inverse *= worldRotationAndScale;
    m_LocalScale = Vector3f(inverse.Get(0, 0), inverse.Get(1, 1), inverse.Get(2, 2));
    RecomputeScaleType();
}
