#pragma once
// Collider: the abstract component that gives a game object one shape in the physics scene.
//
// The shape lives on the dynamic actor of the nearest active Rigidbody on the game object or above it
// (FindAttachedRigidbody), or else on a static actor the collider owns. The base decides when the
// shape exists, where it sits, its flags, filter data, contact offset and material, and keeps them
// right while the game object is activated, moved, re-parented, re-layered or given new message
// receivers and while rigid bodies come and go. Subclasses (box, capsule, and later mesh and character
// controller) supply the geometry and their own fields.
//
// Filter data of every shape (simulation and query):
//
//   word0  bits 0-7: layer of the game object; above: requested contact reports
//          (0x21C00 with an "OnCollisionStay" receiver, 0x21400 with an enter/exit receiver)
//   word1  low 32 bits of the collider's address     } ColliderFromFilterData joins them
//   word3  high 32 bits of the collider's address    }
//   word2  simulation only: 1 static actor, 2 dynamic actor, 4 continuous (modes 1 and 2),
//          8 continuous dynamic (mode 2), 0x10 collisions disabled; query: 0
//
// The ignore list is kept sorted by address so that the filter shader tests a pair with one binary
// search and no allocation.
//
// Main thread only, except ColliderSimulationFilterShader, which the kit may call on a worker during a
// simulation; it reads only the filter data, the layer matrix and ignore lists, none of which change
// while a simulation runs.
#include <cstdint>

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Physics/PhysicMaterial.h"

class Rigidbody;
class Transform;

class Collider : public Component
{
    // Serialized after the Component fields: m_Material (when SupportsMaterial), m_IsTrigger (when
    // SupportsIsTrigger), m_Enabled, then alignment. Only m_Material is remapped.
    ZENTU_DECLARE_OBJECT_TRANSFERS(Collider, Component)

public:
    // Change-mask bit the centre setters add: the shape moved inside its body.
    static constexpr uint32_t kCenterChanged = 0x80000000u;

    Collider(MemoryLabel label, ObjectCreationMode mode);
    ~Collider() override;

    int GetClassIDVirtual() const override { return kClassCollider; }
    void Awake(AwakeMode mode) override;
    // Releases the shape and leaves every ignore list, so no kit shape or other collider keeps a
    // pointer to a deleted collider.
    void CleanupBeforeDelete() override;
    // The game object's message-interest mask changed: the contact reports a static shape requests.
    void SetMessageInterest(uint32_t mask) override;
    void Deactivate(int mode) override;

    virtual void SetEnabled(bool enabled);
    bool GetEnabled() const { return m_Enabled; }
    virtual bool SupportsMaterial() const { return true; }
    virtual bool SupportsIsTrigger() const { return true; }
    virtual void SetIsTrigger(bool trigger);
    virtual bool GetIsTrigger() const { return m_IsTrigger; }
    // The body whose actor carries the shape; null without a shape or on a static actor.
    virtual Rigidbody* GetRigidbody() const;
    // World box as centre and extents; the transform's position and zero extents without a shape.
    virtual void GetBounds(Vector3f& center, Vector3f& extents) const;
    // Builds the geometry and calls FinalizeCreate, ignoring the given body when looking for one.
    virtual void Create(const Rigidbody* ignoredBody) = 0;
    virtual void ScaleChanged() = 0;
    virtual void Cleanup();
    virtual void Recreate();
    virtual void CreateIfActive();
    // Rotation-translation of the collider's frame in world space.
    virtual Matrix4x4f GetFrameMatrix(const Transform& transform) const;
    virtual void TransformChanged(uint32_t changeMask);
    virtual void UpdateStaticActorPose();
    // The name of the collision mesh a mesh collider uses, null for others; the step's queued errors
    // name it.
    virtual const char* GetCollisionMeshName() const { return nullptr; }

    // The common tail of every subclass's Create: body or static actor, shape, flags, filter data, pose.
    void FinalizeCreate(const PxGeometry& geometry, const Rigidbody* ignoredBody);
    // Created again while its body leaves, so it attaches higher up or becomes static.
    void RecreateForBody(const Rigidbody* ignoredBody);
    Rigidbody* FindAttachedRigidbody(const Rigidbody* ignoredBody) const;

    void SetIgnoreCollision(Collider* other, bool ignore);
    bool IsIgnoringCollision(const Collider* other) const;
    int GetIgnoreCount() const { return int(m_IgnoredColliders.size()); }

    void SetMaterial(PPtr<PhysicMaterial> material);
    PxMaterial* GetPhysicsMaterial() const;
    int GetMaterialID() const { return m_Material.GetInstanceID(); }

    // When the shape's actor belongs to a body, the body recomputes its mass distribution.
    void NotifyBodyMassChanged();
    void SetCollisionsDisabled(bool disabled);
    // "OnLayersChanged": word0's layer byte in both filter records.
    void UpdateLayerFilterData();
    // "ForceRecreateCollider": a fresh shape while active and enabled.
    void ForceRecreate();

    PxShape* GetShape() const { return m_Shape; }
    float GetContactOffset() const { return m_ContactOffset; }

    static void InitializeClass();

protected:
    // Box, capsule and mesh colliders: scale, static pose or local pose in the body, and the body's mass.
    void ApplyTransformChangeToShape(uint32_t changeMask);
    bool ComputeRelativePose(Transform& bodyTransform, Matrix4x4f& out);
    bool ShapeExists() const { return m_Shape != nullptr; }

    PPtr<PhysicMaterial> m_Material;
    PxShape* m_Shape;
    bool m_IsTrigger;
    bool m_Enabled;

private:
    void CreateShapeOnActor(const PxGeometry& geometry, PxRigidActor& actor, int collisionMode, bool disabled);
    PxMaterial* PickMaterial() const;
    PxShapeFlags ComputeShapeFlags(PxShapeFlags flags, const PxRigidActor& actor,
                                   PxGeometryType::Enum geometryType) const;
    void LeaveIgnoreLists();

    dynamic_array<Collider*> m_IgnoredColliders;
    float m_ContactOffset;
};

ZENTU_OBJECT_CLASS_TRAITS(Collider)

// The requested contact report bits for a message-interest mask.
uint32_t ContactReportBitsForInterest(uint32_t interestMask);
Collider* ColliderFromFilterData(uint32_t word1, uint32_t word3);
// The scene's simulation filter shader (installed by CreatePhysicsScene).
PxFilterFlags ColliderSimulationFilterShader(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                             PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                                             PxPairFlags& pairFlags, const void* constantBlock,
                                             PxU32 constantBlockSize);

// Attaches the abstract base to the class table with its initialise callback.
void AttachColliderClass();
