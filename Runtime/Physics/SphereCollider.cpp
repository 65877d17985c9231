/*
 * Keeps a physics kit sphere shape matched to a serialized local-space center and a radius.
 * Creation builds the geometry at world size; afterwards the setters store their value first and
 * touch the shape only if it exists, so they also work before creation. Radius and scale changes
 * rebuild the geometry, while center changes travel the same path as transform changes.
 */
#include "Runtime/Physics/SphereCollider.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/MathSerializeTraits.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/PhysicsConversions.h"

namespace
{
constexpr float kMinimumSphereRadius = 0.00001f;
} // namespace

SphereCollider::SphereCollider(MemoryLabel label, ObjectCreationMode mode)
    : Collider(label, mode), m_Radius(0.5f), m_Center(0, 0, 0)
{
}

template <class TransferFunction>
void SphereCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (!TransferFunction::kIsRemapping)
    {
        transfer.Align();
        transfer.Transfer(m_Radius, "m_Radius", 0x800);
        transfer.Transfer(m_Center, "m_Center", 0x200000);
    }
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(SphereCollider)

void SphereCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Center = Vector3f(0, 0, 0);
}

void SphereCollider::ResetAfterAdd()
{
    Super::ResetAfterAdd();
    SetRadius(0.5f);
    SetCenter(Vector3f(0, 0, 0));
}

void SphereCollider::Awake(AwakeMode mode)
{
    // The setters do not return early on equal values, so passing the fields to themselves pushes
    // loaded data into an existing shape.
    if (ShapeExists())
    {
        SetRadius(m_Radius);
        SetCenter(m_Center);
    }
    Super::Awake(mode);
}

Vector3f GetSphereWorldCenter(const SphereCollider& sphere)
{
    return sphere.GetGameObject().GetTransform().TransformPoint(sphere.GetCenter());
}

// A sphere cannot stretch, so the largest absolute axis wins: radius 0.5, scale (1, -3, 2) and
// unit factors give 1.5. Zero scale yields the minimum radius instead of zero.
float GetScaledSphereRadius(const SphereCollider& sphere, const Vector3f& factors)
{
    Vector3f scale = sphere.GetGameObject().GetTransform().GetLossyScale();
    float largest = 0.0f;
    for (int i = 0; i < 3; ++i)
        largest = std::max(largest, std::fabs(scale[i] * factors[i]));
    return std::max(std::fabs(sphere.GetRadius() * largest), kMinimumSphereRadius);
}

void SphereCollider::Create(const Rigidbody* ignoredBody)
{
    if (ShapeExists())
        Cleanup();
    FinalizeCreate(PxSphereGeometry(GetScaledSphereRadius(*this, Vector3f(1, 1, 1))), ignoredBody);
}

// Requires a shape. Starting from m_Radius, not the shape's current radius, keeps repeated scale
// changes from compounding.
void SphereCollider::ScaleChanged()
{
    PxSphereGeometry sphere;
    if (!m_Shape->getSphereGeometry(sphere))
        return;
    sphere.radius = GetScaledSphereRadius(*this, Vector3f(1, 1, 1));
    m_Shape->setGeometry(sphere);
}

void SphereCollider::SetRadius(float radius)
{
    if (radius != m_Radius)
        m_Radius = radius;
    if (!ShapeExists())
        return;
    ScaleChanged();
    // Must follow the geometry update, because the body derives mass and inertia from its attached
    // shapes.
    NotifyBodyMassChanged();
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    if (!(center == m_Center))
        m_Center = center;
    if (ShapeExists())
        TransformChanged(Transform::kPositionChanged | Transform::kRotationChanged | kCenterChanged);
}

// Scale moves the center but is left out of the matrix, since the shape's radius already includes
// it.
Matrix4x4f SphereCollider::GetFrameMatrix(const Transform& transform) const
{
    Matrix4x4f m;
    m.SetTR(transform.TransformPoint(m_Center), transform.GetRotation());
    return m;
}

void SphereCollider::TransformChanged(uint32_t changeMask)
{
    Super::TransformChanged(changeMask);
    ApplyTransformChangeToShape(changeMask);
}

void AttachSphereColliderClass()
{
    AttachClassImplementation(kClassSphereCollider, {&ProduceClassInstance<SphereCollider>,
                                                     int(sizeof(SphereCollider)), nullptr, nullptr, nullptr});
}
