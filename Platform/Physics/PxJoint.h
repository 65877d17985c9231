#pragma once
// Joints: a constraint between two actors of one scene (or one actor and the world) that the solver
// keeps every step, and that breaks when the force or torque it needed in a step exceeds its break
// limits. A broken joint stops acting at once; fetchResults reports it once to the scene's event
// callback (onConstraintBreak, with the joint as the info's external reference). It stays broken, and
// its constraint keeps the force and torque of the step that broke it, until it is released.
//
// Removing either actor from the scene (or releasing it, or the scene) takes the joint out of the
// simulation; the joint object itself lives until its release().
//
// Main thread, outside a simulation.
#include "Platform/Physics/PxFoundation.h"

class PxJoint;
class PxRigidActor;
class PxScene;
class btTypedConstraint;
struct btJointFeedback;

struct PxConstraintFlag
{
    enum Enum : PxU16
    {
        eBROKEN = 1
    };
};
typedef PxU16 PxConstraintFlags;

// The solver's side of a joint.
class PxConstraint
{
public:
    // The force and torque the constraint applied to the joint's second actor in the last step (zero
    // before the first), about the joint's point on that actor: what the joint itself has to carry.
    void getForce(PxVec3& linear, PxVec3& angular) const;
    PxConstraintFlags getFlags() const { return m_Broken ? PxConstraintFlag::eBROKEN : 0; }
    // The joint this constraint belongs to.
    PxJoint* getExternalReference() const { return m_Joint; }

private:
    friend class PxJoint;
    PxJoint* m_Joint = nullptr;
    PxVec3 m_Force;
    PxVec3 m_Torque;
    bool m_Broken = false;
};

class PxJoint
{
public:
    // Infinite (the default) never breaks; negative values and NaN are refused (invalid parameter).
    void setBreakForce(PxReal force, PxReal torque);
    void getBreakForce(PxReal& force, PxReal& torque) const;
    PxConstraint* getConstraint() { return &m_Constraint; }
    // Null for the world.
    PxRigidActor* getActor0() const { return m_Actors[0]; }
    PxRigidActor* getActor1() const { return m_Actors[1]; }
    void release();

    void* userData = nullptr;

    // Kit internals.
    // anchor1: the joint's point on actor1, in Bullet's body frame (the mass frame).
    PxJoint(PxScene& scene, PxRigidActor* actor0, PxRigidActor& actor1, btTypedConstraint& constraint,
            const PxVec3& anchor1);
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* pointer);
    PxScene* GetScene() const { return m_Scene; }
    // Out of the simulation: an actor left the scene, or the scene goes.
    void Detach();
    bool Joins(const PxRigidActor& actor) const { return m_Actors[0] == &actor || m_Actors[1] == &actor; }
    // After a step: keeps the step's force and torque, and breaks when either is past its limit.
    // True when the joint broke in this step.
    bool CheckBreak();

private:
    ~PxJoint();

    PxScene* m_Scene;
    PxRigidActor* m_Actors[2];
    btTypedConstraint* m_Bullet;
    btJointFeedback* m_Feedback;
    PxVec3 m_Anchor1;
    PxConstraint m_Constraint;
    PxReal m_BreakForce;
    PxReal m_BreakTorque;
};

// Holds actor1's frame localFrame1 to actor0's frame localFrame0 (a world frame when actor0 is null).
// Both actors must be in the scene, actor1 a dynamic one; null, with an invalid-parameter report,
// otherwise or while the scene simulates.
PxJoint* PxFixedJointCreate(PxScene& scene, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor& actor1,
                            const PxTransform& localFrame1);
