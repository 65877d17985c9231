/*
 * Keeps a box's centre and full size in local space and pushes them into a live physics shape.
 * Create builds the shape from world-scaled half extents; afterwards the setters store their value
 * first and then, if a shape exists, rewrite its geometry or pose from the fields. Loading writes
 * the fields directly, so Awake sends them through the setters again.
 */
#include "Runtime/Physics/BoxCollider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/MathSerializeTraits.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/PhysicsConversions.h"

namespace
{
constexpr int kBoxLayoutVersion = 2;
// Floor that keeps a half extent above zero when the scale or size is 0 on an axis, since PhysX
// rejects a box with a zero half extent.
constexpr float kMinimumHalfExtent = std::numeric_limits<float>::epsilon();
} // namespace

BoxCollider::BoxCollider(MemoryLabel label, ObjectCreationMode mode)
    : Collider(label, mode), m_Center(0, 0, 0), m_Size(1, 1, 1)
{
}

template <class TransferFunction>
void BoxCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kBoxLayoutVersion);
    // A remapping pass deals with object references, and the fields added here hold none.
    if constexpr (TransferFunction::kIsRemapping)
        return;
    else
    {
        transfer.Align();
        bool oldLayout = false;
        if constexpr (std::is_same_v<TransferFunction, SafeReader>)
            oldLayout = !transfer.FileVersionMatchesExpected();
        if (oldLayout)
        {
            // Seeded from the current size, so the size survives if the read leaves the extents
            // untouched. Stored extents of (0.5, 1, 2) become a size of (1, 2, 4).
            Vector3f extents = m_Size * 0.5f;
            transfer.Transfer(extents, "m_Extents", 0x200000);
            m_Size = extents * 2.0f;
        }
        else
        {
            transfer.Transfer(m_Size, "m_Size", 0x200800);
        }
        transfer.Transfer(m_Center, "m_Center", 0x200000);
    }
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(BoxCollider)

void BoxCollider::Reset()
{
    Super::Reset();
    m_Center = Vector3f(0, 0, 0);
    m_Size = Vector3f(1, 1, 1);
}

void BoxCollider::ResetAfterAdd()
{
    Super::ResetAfterAdd();
    SetSize(Vector3f(1, 1, 1));
    SetCenter(Vector3f(0, 0, 0));
}

void BoxCollider::Awake(AwakeMode mode)
{
    if (ShapeExists())
    {
        SetSize(m_Size);
        SetCenter(m_Center);
    }
    Super::Awake(mode);
}

Vector3f BoxCollider::GetScaledHalfExtents(const Vector3f& extraScale) const
{
    Vector3f scale = GetGameObject().GetTransform().GetLossyScale();
    Vector3f half;
    // Mirrored axes count by magnitude: scale -2, extra 1 and size 3 give |-2 * 1 * 3 * 0.5| = 3.
    for (int i = 0; i < 3; ++i)
        half[i] = std::max(std::fabs(scale[i] * extraScale[i] * m_Size[i] * 0.5f), kMinimumHalfExtent);
    return half;
}

void BoxCollider::Create(const Rigidbody* ignoredBody)
{
    if (ShapeExists())
        Cleanup();
    FinalizeCreate(PxBoxGeometry(ToPx(GetScaledHalfExtents())), ignoredBody);
}

void BoxCollider::ScaleChanged()
{
    PxBoxGeometry box;
    // The shape must exist here; one that isn't a box is left as it is.
    if (!m_Shape->getBoxGeometry(box))
        return;
    box.halfExtents = ToPx(GetScaledHalfExtents());
    m_Shape->setGeometry(box);
}

void BoxCollider::SetSize(const Vector3f& size)
{
    if (!(size == m_Size))
        m_Size = size;
    if (!ShapeExists())
        return;
    ScaleChanged();
    NotifyBodyMassChanged();
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    if (!(center == m_Center))
        m_Center = center;
    if (ShapeExists())
        TransformChanged(Transform::kPositionChanged | Transform::kRotationChanged | kCenterChanged);
}

Matrix4x4f BoxCollider::GetFrameMatrix(const Transform& transform) const
{
    Matrix4x4f m;
    // The scale moves the centre but stays out of the matrix, because the half extents already
    // carry it.
    m.SetTR(transform.TransformPoint(m_Center), transform.GetRotation());
    return m;
}

void BoxCollider::TransformChanged(uint32_t changeMask)
{
    Super::TransformChanged(changeMask);
    ApplyTransformChangeToShape(changeMask);
}

void AttachBoxColliderClass()
{
    AttachClassImplementation(kClassBoxCollider, {&ProduceClassInstance<BoxCollider>, int(sizeof(BoxCollider)),
                                                  nullptr, nullptr, nullptr});
}
