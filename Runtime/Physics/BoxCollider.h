#pragma once
// BoxCollider: a box of m_Size full edge lengths around m_Center, both in the game object's local
// space, turned into a kit box under the transform's world scale. Everything else is the collider
// base's (Collider.h).
//
// Main thread only.
#include "Runtime/Physics/Collider.h"

class BoxCollider : public Collider
{
    // Serialized (layout version 2) after the collider's fields: alignment, m_Size, m_Center. Other
    // versions stored the half size as m_Extents, read doubled into m_Size.
    ZENTU_DECLARE_OBJECT_TRANSFERS(BoxCollider, Collider)

public:
    BoxCollider(MemoryLabel label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassBoxCollider; }
    void Awake(AwakeMode mode) override;
    // Centre 0, size 1.
    void Reset() override;
    // Fits a collider added from code to its game object: to the renderer's local bounds once renderers
    // offer them; without them the defaults, direction Y for a capsule.
    void ResetAfterAdd() override;

    void Create(const Rigidbody* ignoredBody) override;
    void ScaleChanged() override;
    Matrix4x4f GetFrameMatrix(const Transform& transform) const override;
    void TransformChanged(uint32_t changeMask) override;

    // Both re-apply to a live shape even when the value is unchanged.
    void SetSize(const Vector3f& size);
    const Vector3f& GetSize() const { return m_Size; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetCenter() const { return m_Center; }
    // |lossy scale × extra × size / 2| per axis, at least 2^-23.
    Vector3f GetScaledHalfExtents(const Vector3f& extraScale = Vector3f(1, 1, 1)) const;

private:
    Vector3f m_Center;
    Vector3f m_Size;
};

ZENTU_OBJECT_CLASS_TRAITS(BoxCollider)

void AttachBoxColliderClass();
