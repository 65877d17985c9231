#pragma once
// CapsuleCollider: a capsule of m_Radius and total m_Height (caps included) along the local axis
// m_Direction (0 X, 1 Y, 2 Z) around m_Center, turned into the kit's X-aligned capsule under the
// transform's world scale and turned onto its axis. Everything else is the collider base's.
//
// Main thread only.
#include "Runtime/Physics/Collider.h"

class CapsuleCollider : public Collider
{
    // Serialized after the collider's fields: alignment, m_Radius, m_Height, m_Direction, m_Center.
    ZENTU_DECLARE_OBJECT_TRANSFERS(CapsuleCollider, Collider)

public:
    CapsuleCollider(MemoryLabel label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassCapsuleCollider; }
    void Awake(AwakeMode mode) override;
    // Radius 0.5, height 1, direction Y, centre 0.
    void Reset() override;
    // Fits a collider added from code to its game object: to the renderer's local bounds once renderers
    // offer them; without them the defaults, direction Y for a capsule.
    void ResetAfterAdd() override;

    void Create(const Rigidbody* ignoredBody) override;
    void ScaleChanged() override;
    Matrix4x4f GetFrameMatrix(const Transform& transform) const override;
    void UpdateStaticActorPose() override;
    void TransformChanged(uint32_t changeMask) override;
    void GetBounds(Vector3f& center, Vector3f& extents) const override;

    // Each updates only its own part of a live shape (the radius keeps the half height already there).
    void SetRadius(float radius);
    float GetRadius() const { return m_Radius; }
    void SetHeight(float height);
    float GetHeight() const { return m_Height; }
    void SetDirection(int direction) { m_Direction = direction; }
    int GetDirection() const { return m_Direction; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetCenter() const { return m_Center; }

    // Radius and cylinder length under the world scale; both at least 1e-5.
    void GetScaledDimensions(float& radius, float& cylinderLength,
                             const Vector3f& extraScale = Vector3f(1, 1, 1)) const;
    // Turns the kit capsule's X axis onto the local axis.
    Quaternionf GetAxisRotation() const;
    // World matrix of the capsule: the centre in world space, world rotation × axis rotation.
    Matrix4x4f GetWorldMatrix() const;

private:
    float m_Radius;
    float m_Height;
    int32_t m_Direction;
    Vector3f m_Center;
};

ZENTU_OBJECT_CLASS_TRAITS(CapsuleCollider)

void AttachCapsuleColliderClass();
