/*
 * Turns a radius, a total height, an axis number and a centre into a PhysX capsule that follows
 * its transform. GetScaledDimensions supplies the world-scaled size to creation, the setters and
 * the bounds, while GetAxisRotation supplies the extra turn that every pose needs because PhysX
 * capsules lie along X. The setters store first and touch the shape only if there is one. A change
 * of direction is a pose change, so it needs a TransformChanged call after the field is written.
 */
#include "Runtime/Physics/CapsuleCollider.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/MathSerializeTraits.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/PhysicsConversions.h"

namespace
{
constexpr float kMinimumDimension = 0.00001f;
// Sine and cosine of 45 degrees, the half angle in the quaternion of a 90 degree turn.
constexpr float kHalfSqrt2 = 0.70710677f;
} // namespace

CapsuleCollider::CapsuleCollider(MemoryLabel label, ObjectCreationMode mode)
    : Collider(label, mode), m_Radius(0.5f), m_Height(1.0f), m_Direction(1), m_Center(0, 0, 0)
{
}

template <class TransferFunction>
void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (!TransferFunction::kIsRemapping)
    {
        transfer.Align();
        transfer.Transfer(m_Radius, "m_Radius", 0x800);
        transfer.Transfer(m_Height, "m_Height", 0x800);
        transfer.Transfer(m_Direction, "m_Direction");
        transfer.Transfer(m_Center, "m_Center", 0x200000);
    }
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(CapsuleCollider)

void CapsuleCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Height = 1.0f;
    m_Direction = 1;
    m_Center = Vector3f(0, 0, 0);
}

void CapsuleCollider::ResetAfterAdd()
{
    Super::ResetAfterAdd();
    SetRadius(0.5f);
    SetHeight(1.0f);
    SetCenter(Vector3f(0, 0, 0));
    // Written after SetCenter, which posed the shape with the old direction; the call below poses
    // it again with the new one.
    m_Direction = 1;
    TransformChanged(kCenterChanged);
}

void CapsuleCollider::Awake(AwakeMode mode)
{
    if (ShapeExists())
    {
        // The radius goes first and the height second: SetRadius leaves the half height alone, and
        // SetHeight then derives it from the new radius. With height 2, going from radius 0.5 to
        // 0.25 lengthens the cylinder from 1 to 1.5, which reaches the shape through SetHeight.
        SetRadius(m_Radius);
        SetHeight(m_Height);
        SetCenter(m_Center);
        TransformChanged(kCenterChanged);
    }
    Super::Awake(mode);
}

Quaternionf CapsuleCollider::GetAxisRotation() const
{
    switch (m_Direction)
    {
    case 1:
        // A turn of -90 degrees about Z takes X to -Y. The sign doesn't matter, as a capsule is
        // the same from both ends; likewise case 2 takes X to -Z.
        return Quaternionf(-0.0f, -0.0f, -kHalfSqrt2, kHalfSqrt2);
    case 2:
        return Quaternionf(0.0f, kHalfSqrt2, 0.0f, kHalfSqrt2);
    default:
        return Quaternionf::identity();
    }
}

void CapsuleCollider::GetScaledDimensions(float& radius, float& cylinderLength, const Vector3f& extraScale) const
{
    Vector3f v = Scale(GetGameObject().GetTransform().GetLossyScale(), extraScale);
    // Directions outside 0..2 are measured like Y; stored data never holds them.
    int d = m_Direction >= 0 && m_Direction <= 2 ? m_Direction : 1;
    float height = std::max(std::fabs(m_Height * v[d]), kMinimumDimension);
    // The radius follows the larger scale of the two axes across the capsule. With direction 1,
    // radius 0.5, height 2 and scale (1, 3, 2), the height is 6, r is 0.5 * 2 = 1 and the cylinder
    // is 6 - 2 = 4.
    float r = m_Radius * std::max(std::fabs(v[(d + 1) % 3]), std::fabs(v[(d + 2) % 3]));
    // A height below the two caps would give a negative length; the floor leaves a near-sphere
    // instead, whose real height is then 2 * r.
    cylinderLength = std::max(height - 2.0f * r, kMinimumDimension);
    radius = std::max(r, kMinimumDimension);
}

void CapsuleCollider::Create(const Rigidbody* ignoredBody)
{
    if (ShapeExists())
        Cleanup();
    float radius, cylinderLength;
    GetScaledDimensions(radius, cylinderLength);
    // PhysX takes half the cylinder length, without the caps.
    FinalizeCreate(PxCapsuleGeometry(radius, cylinderLength * 0.5f), ignoredBody);
}

void CapsuleCollider::ScaleChanged()
{
    PxCapsuleGeometry capsule;
    if (!m_Shape->getCapsuleGeometry(capsule))
        return;
    float radius, cylinderLength;
    GetScaledDimensions(radius, cylinderLength);
    capsule.radius = radius;
    capsule.halfHeight = cylinderLength * 0.5f;
    m_Shape->setGeometry(capsule);
}

void CapsuleCollider::SetRadius(float radius)
{
    if (radius != m_Radius)
        m_Radius = radius;
    if (!ShapeExists())
        return;
    PxCapsuleGeometry capsule;
    if (!m_Shape->getCapsuleGeometry(capsule))
        return;
    float scaledRadius, cylinderLength;
    GetScaledDimensions(scaledRadius, cylinderLength);
    capsule.radius = scaledRadius;
    m_Shape->setGeometry(capsule);
    NotifyBodyMassChanged();
}

void CapsuleCollider::SetHeight(float height)
{
    if (height != m_Height)
        m_Height = height;
    if (!ShapeExists())
        return;
    PxCapsuleGeometry capsule;
    if (!m_Shape->getCapsuleGeometry(capsule))
        return;
    float scaledRadius, cylinderLength;
    GetScaledDimensions(scaledRadius, cylinderLength);
    capsule.halfHeight = cylinderLength * 0.5f;
    m_Shape->setGeometry(capsule);
    NotifyBodyMassChanged();
}

void CapsuleCollider::SetCenter(const Vector3f& center)
{
    if (!(center == m_Center))
        m_Center = center;
    if (ShapeExists())
        TransformChanged(Transform::kPositionChanged | Transform::kRotationChanged | kCenterChanged);
}

Matrix4x4f CapsuleCollider::GetFrameMatrix(const Transform& transform) const
{
    Matrix4x4f m;
    // The axis turn is on the right so that it applies first, in local space, before the world
    // rotation.
    m.SetTR(transform.TransformPoint(m_Center), transform.GetRotation() * GetAxisRotation());
    return m;
}

Matrix4x4f CapsuleCollider::GetWorldMatrix() const
{
    return GetFrameMatrix(GetGameObject().GetTransform());
}

void CapsuleCollider::UpdateStaticActorPose()
{
    if (!ShapeExists())
        return;
    const Transform& transform = GetGameObject().GetTransform();
    m_Shape->getActor()->setGlobalPose(
        PxTransform(ToPx(transform.TransformPoint(m_Center)), ToPx(transform.GetRotation() * GetAxisRotation())), true);
}

void CapsuleCollider::TransformChanged(uint32_t changeMask)
{
    Super::TransformChanged(changeMask);
    ApplyTransformChangeToShape(changeMask);
}

void CapsuleCollider::GetBounds(Vector3f& center, Vector3f& extents) const
{
    if (!ShapeExists())
    {
        Super::GetBounds(center, extents);
        return;
    }
    const Transform& transform = GetGameObject().GetTransform();
    float radius, cylinderLength;
    GetScaledDimensions(radius, cylinderLength);
    Vector3f axis(0, 0, 0);
    int d = m_Direction >= 0 && m_Direction <= 2 ? m_Direction : 1;
    axis[d] = cylinderLength * 0.5f;
    // The tips of the inner segment lie at plus and minus this vector, so its absolute components
    // plus the radius give the tight box. Radius 0.5 and cylinder length 2 along Y, turned 90
    // degrees about Z, give extents (1.5, 0.5, 0.5).
    Vector3f a = FromPx(ToPx(transform.GetRotation()).rotate(ToPx(axis)));
    center = transform.TransformPoint(m_Center);
    extents = Vector3f(radius + std::fabs(a.x), radius + std::fabs(a.y), radius + std::fabs(a.z));
}

void AttachCapsuleColliderClass()
{
    AttachClassImplementation(kClassCapsuleCollider, {&ProduceClassInstance<CapsuleCollider>,
                                                      int(sizeof(CapsuleCollider)), nullptr, nullptr, nullptr});
}
