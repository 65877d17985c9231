#pragma once
// CharacterController: a collider that walks an upright capsule through the scene with the kit's
// character controller instead of rigid-body dynamics. Scripts (and animation root motion) ask it to
// Move by a displacement; the kit slides, climbs steps up to m_StepOffset and refuses slopes steeper
// than m_SlopeLimit; the component writes the result back to its transform, keeps the velocity and
// collision flags of the move and sends every hit to "OnControllerColliderHit" receivers.
//
// The kit controller's capsule shape stands in the collider's shape field, so queries, layers,
// ignore lists and contact reports treat it like any other collider; it never attaches to a Rigidbody.
//
// One controller manager exists per physics scene (CreateControllerManager and its siblings, called
// by the physics manager's kit start-up, shutdown and scene re-creation).
//
// Main thread only.
#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Physics/Collider.h"

struct AnimatorRootMotion;
class CharacterController;

// One hit collected during a kit move, delivered after it.
struct ControllerHitRecord
{
    Collider* other;
    Vector3f point;
    Vector3f normal;
    Vector3f moveDirection;
    float moveLength;
};

// The managed ControllerColliderHit's fields after its object header, in managed field order.
struct ManagedControllerColliderHitFields
{
    void* controller;
    void* collider;
    Vector3f point;
    Vector3f normal;
    Vector3f moveDirection;
    float moveLength;
    uint8_t push;
};

// The move's query filter: never the controller's own shape, its own game object's or its children's
// colliders, layers that do not collide, or colliders on an ignore list.
class ControllerContactFilter : public PxQueryFilterCallback
{
public:
    ~ControllerContactFilter() override = default;
    PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor* actor,
                                   PxHitFlags& queryFlags) override;
    PxQueryHitType::Enum postFilter(const PxFilterData& filterData, const PxQueryHit& hit) override;

    PxShape* ownShape = nullptr;
};

class CharacterController : public Collider
{
    // Serialized (layout version 2) after the collider's fields: m_Height, m_Radius, m_SlopeLimit,
    // m_StepOffset, m_SkinWidth, m_MinMoveDistance, m_Center. Version 1 slope limits above 45 load as 45.
    ZENTU_DECLARE_OBJECT_TRANSFERS(CharacterController, Collider)

public:
    CharacterController(MemoryLabel label, ObjectCreationMode mode);
    ~CharacterController() override;

    int GetClassIDVirtual() const override { return kClassCharacterController; }
    void Awake(AwakeMode mode) override;
    void Reset() override;
    // Fitted to the renderer's local bounds once renderers offer them; until then radius 0.5 and
    // height 2. The centre is kept.
    void ResetAfterAdd() override;
    // A controller is never a trigger: true is refused with an error.
    void SetIsTrigger(bool trigger) override;
    Rigidbody* GetRigidbody() const override { return nullptr; }
    void GetBounds(Vector3f& center, Vector3f& extents) const override;
    void Create(const Rigidbody* ignoredBody) override;
    void Cleanup() override;
    void ScaleChanged() override;
    void TransformChanged(uint32_t changeMask) override;
    void UpdateStaticActorPose() override {}

    // Moves by motion and returns the collision flags (1 sides, 2 up, 4 down); 0 without a controller.
    int Move(const Vector3f& motion);
    bool IsGrounded() const { return (m_CollisionFlags & 4) != 0; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    int GetCollisionFlags() const { return int(m_CollisionFlags); }
    float GetFallSpeed() const { return m_FallSpeed; }
    // "OnAnimatorMoveBuiltin": the animator's root motion with gravity while airborne.
    void ApplyRootMotion(AnimatorRootMotion& motion);

    void SetRadius(float radius);
    float GetRadius() const { return m_Radius; }
    void SetHeight(float height);
    float GetHeight() const { return m_Height; }
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center) { m_Center = center; }
    float GetSlopeLimit() const { return m_SlopeLimit; }
    void SetSlopeLimit(float degrees) { m_SlopeLimit = degrees; }
    float GetStepOffset() const { return m_StepOffset; }
    void SetStepOffset(float offset) { m_StepOffset = offset; }
    float GetSkinWidth() const { return m_SkinWidth; }
    void SetSkinWidth(float width) { m_SkinWidth = width; }
    float GetMinMoveDistance() const { return m_MinMoveDistance; }
    void SetDetectCollisions(bool detect);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    PxCapsuleController* GetKitController() const { return m_Controller; }

    // Radius and cylinder height under the transform's lossy scale, each at least 1e-5.
    void GetScaledDimensions(float& radius, float& cylinderHeight) const;
    // Logs what is wrong with the settings; false as soon as the step offset is too large, else true
    // only when nothing was wrong.
    bool CheckSettings(float radius, float cylinderHeight);

    // The kit's hit report, collecting for the move under way.
    void RecordHit(const PxControllerHit& hit, Collider* other);
    static void InitializeClass();

private:
    Vector3f CenterInWorld() const;
    void DeliverHits(dynamic_array<ControllerHitRecord>& hits, PxCapsuleController* controller);

    PxCapsuleController* m_Controller;
    ControllerContactFilter m_ContactFilter;
    float m_MinMoveDistance;
    float m_SkinWidth;
    float m_SlopeLimit;
    float m_StepOffset;
    float m_Height;
    float m_Radius;
    Vector3f m_Center;
    bool m_DetectCollisions;
    float m_FallSpeed;
    Vector3f m_Velocity;
    uint32_t m_CollisionFlags;
    double m_LastMoveTime;
};

ZENTU_OBJECT_CLASS_TRAITS(CharacterController)

void AttachCharacterControllerClass();

// The scene's controller manager: created on the physics scene at kit start-up, released at shutdown,
// and released and created anew on a new scene. Null without a kit or scene.
void CreateControllerManager();
void ReleaseControllerManager();
void RecreateControllerManager();
PxControllerManager* GetControllerManager();
