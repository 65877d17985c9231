#pragma once
// SphereCollider: a sphere of m_Radius around m_Center, both in the game object's local space, turned
// into a kit sphere under the transform's world scale (its largest axis: a sphere stays round).
// Everything else is the collider base's (Collider.h). Cloth reads sphere colliders as collision
// spheres through the two free functions below.
//
// Main thread only.
#include "Runtime/Physics/Collider.h"

class SphereCollider : public Collider
{
    // Serialized after the collider's fields: alignment, m_Radius, m_Center.
    ZENTU_DECLARE_OBJECT_TRANSFERS(SphereCollider, Collider)

public:
    SphereCollider(MemoryLabel label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassSphereCollider; }
    void Awake(AwakeMode mode) override;
    // Radius 0.5, centre 0.
    void Reset() override;
    // Fits a collider added from code to its game object: to the renderer's local bounds once renderers
    // offer them; without them the defaults.
    void ResetAfterAdd() override;

    void Create(const Rigidbody* ignoredBody) override;
    void ScaleChanged() override;
    Matrix4x4f GetFrameMatrix(const Transform& transform) const override;
    void TransformChanged(uint32_t changeMask) override;

    // Both re-apply to a live shape even when the value is unchanged.
    void SetRadius(float radius);
    float GetRadius() const { return m_Radius; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetCenter() const { return m_Center; }

private:
    float m_Radius;
    Vector3f m_Center;
};

ZENTU_OBJECT_CLASS_TRAITS(SphereCollider)

void AttachSphereColliderClass();

// The collider's centre in world space.
Vector3f GetSphereWorldCenter(const SphereCollider& sphere);
// |radius × the largest |lossy scale × factor| of the three axes|, at least 1e-5.
float GetScaledSphereRadius(const SphereCollider& sphere, const Vector3f& factors);
