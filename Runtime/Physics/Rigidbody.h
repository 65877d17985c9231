#pragma once
// Rigidbody: makes its game object a simulated body. It owns one dynamic actor of the physics kit
// (its userData points back here); the colliders on the game object and on children without a body of
// their own put their shapes on it. The component keeps its serialized settings, pushes them into the
// actor, recomputes mass and inertia from the attached shapes, enforces its freeze constraints after
// each step, follows transform changes and animator root motion, and keeps the two small records the
// physics manager walks every step: an interpolation record and a link in one of the hierarchy-depth
// lists (PhysicsStep.h).
//
// Main thread only; the step waits for the simulation before any body is touched.
#include <cstdint>

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Core/Utilities/IntrusiveList.h"

class Collider;
class Rigidbody;

// One per interpolating body in the scene, owned by the body and linked in the manager's list.
struct RigidbodyInterpolationRecord
{
    IntrusiveListNode<RigidbodyInterpolationRecord> link{this};
    Vector3f previousPosition = Vector3f(0, 0, 0);
    Quaternionf previousRotation = Quaternionf::identity();
    Rigidbody* owner = nullptr;
    // Set at creation and by every teleport: the next interpolation would blend from a stale pose. The
    // step clears it after storing the pose before simulating.
    int32_t poseInvalid = 1;
};

// The "OnAnimatorMoveBuiltin" record: the animator's root motion for this frame.
struct AnimatorRootMotion
{
    Vector3f deltaPosition;
    Quaternionf rotation;
    float gravityWeight;
    uint8_t applied;
};

class Rigidbody : public Component
{
    // Serialized (layout version 2): m_Mass, m_Drag, m_AngularDrag, m_UseGravity, m_IsKinematic,
    // m_Interpolate (aligned), m_Constraints, m_CollisionDetection. Version 1 stored the bool
    // m_FreezeRotation in place of m_Constraints.
    ZENTU_DECLARE_OBJECT_TRANSFERS(Rigidbody, Component)

public:
    // m_Constraints bits: position bits are world axes, rotation bits the mass frame's.
    enum Constraints : int32_t
    {
        kFreezePositionX = 0x02,
        kFreezePositionY = 0x04,
        kFreezePositionZ = 0x08,
        kFreezeRotationX = 0x10,
        kFreezeRotationY = 0x20,
        kFreezeRotationZ = 0x40,
        kFreezeRotation = 0x70
    };
    enum Interpolation : uint8_t
    {
        kNoInterpolation = 0,
        kInterpolate = 1,
        kExtrapolate = 2
    };
    // flags bit 0: the last kinematic target came from the Transform, so the step leaves it alone.
    static constexpr uint32_t kKinematicTargetFromTransform = 1;

    Rigidbody(MemoryLabel label, ObjectCreationMode mode);
    ~Rigidbody() override;

    int GetClassIDVirtual() const override { return kClassRigidbody; }
    void CleanupBeforeDelete() override;
    void Awake(AwakeMode mode) override;
    // A stored mass not above 1e-7 becomes 1e-7.
    void CheckConsistency() override;
    void Reset() override;
    // The game object's message-interest mask: trigger-stay tracking and the contact reports its shapes
    // request.
    void SetMessageInterest(uint32_t mask) override;
    // Mode 2 precedes destroying the game object; other modes move the body out of the scene.
    void Deactivate(int mode) override;

    // --- Settings ---
    // Clamped to [1e-7, 1e9]; NaN keeps the current mass.
    void SetMass(float mass);
    float GetMass() const;
    void SetDrag(float drag);
    float GetDrag() const { return m_Drag; }
    void SetAngularDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetUseGravity(bool use);
    bool GetUseGravity() const;
    void SetIsKinematic(bool kinematic);
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetConstraints(int32_t constraints);
    int32_t GetConstraints() const { return m_Constraints; }
    void SetFreezeRotation(bool freeze);
    void SetCollisionDetectionMode(int32_t mode);
    int32_t GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetDetectCollisions(bool detect);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetInterpolation(uint8_t mode);
    uint8_t GetInterpolation() const { return m_Interpolate; }
    void SetCenterOfMass(const Vector3f& center);
    Vector3f GetCenterOfMass() const;
    void SetInertiaTensorRotation(const Quaternionf& rotation);
    void SetInertiaTensor(const Vector3f& inertia);
    bool IsImplicitMassDistribution() const { return m_ImplicitMassDistribution; }

    // --- Motion ---
    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetAngularVelocity() const;
    void SetAngularVelocity(const Vector3f& velocity);
    // Modes of the managed API: 0 force, 1 impulse, 2 velocity change, 5 acceleration.
    void AddForce(const Vector3f& force, int mode);
    void AddTorque(const Vector3f& torque, int mode);
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void MoveRotation(const Quaternionf& rotation);
    void MoveKinematicPosition(const Vector3f& position);
    void MoveKinematicRotation(const Quaternionf& rotation);
    void SyncPoseFromTransform();
    bool IsSleeping() const;

    // --- What colliders and the step use ---
    // Makes sure the actor exists, in the scene exactly when active.
    void Create(bool active);
    void UpdateMassDistribution();
    void ApplyConstraints();
    void OnTransformChanged(uint32_t changeMask);
    void ApplyRootMotion(AnimatorRootMotion& motion);
    void UpdateInterpolationRecord();
    void UpdateDepthBucket();

    PxRigidDynamic* GetActor() const { return m_Actor; }
    bool IsInScene() const { return m_InScene; }
    uint32_t GetFlags() const { return m_Flags; }
    RigidbodyInterpolationRecord* GetInterpolationRecord() const { return m_InterpolationRecord; }
    IntrusiveListNode<Rigidbody>& GetDepthLink() { return m_DepthLink; }

    static void InitializeClass();

private:
    void ReleaseActor(bool recreateColliders);
    void BroadcastForceRecreateCollider();
    void SetActorMass(float mass);

    IntrusiveListNode<Rigidbody> m_DepthLink{this};
    PxRigidDynamic* m_Actor;
    float m_Mass;
    float m_Drag;
    float m_AngularDrag;
    bool m_InScene;
    bool m_ImplicitMassDistribution;
    bool m_UseGravity;
    bool m_IsKinematic;
    int32_t m_Constraints;
    int32_t m_CollisionDetection;
    int32_t m_AppliedCollisionDetection;
    bool m_DetectCollisions;
    bool m_AppliedDetectCollisions;
    uint8_t m_Interpolate;
    uint32_t m_Flags;
    RigidbodyInterpolationRecord* m_InterpolationRecord;
};

ZENTU_OBJECT_CLASS_TRAITS(Rigidbody)

// Wakes a dynamic, non-kinematic actor that is in a scene; anything else is left alone.
void WakeUpActor(PxActor* actor);
// Finite and within 0.01 of unit length.
bool IsUnitQuaternion(const Quaternionf& q);

void AttachRigidbodyClass();
