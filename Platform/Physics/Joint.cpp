// Joints on Bullet constraints: a fixed constraint with feedback, checked against its break limits
// after each step.
#include <cmath>
#include <limits>

#include <BulletDynamics/ConstraintSolver/btFixedConstraint.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "Platform/Physics/KitInternal.h"
#include "Platform/Physics/PxActor.h"
#include "Platform/Physics/PxJoint.h"
#include "Platform/Physics/PxScene.h"

// Gives the values CheckBreak last stored, not a live reading; after a break they stay those that
// broke the joint.
void PxConstraint::getForce(PxVec3& linear, PxVec3& angular) const
{
    linear = m_Force;
    angular = m_Torque;
}

void* PxJoint::operator new(size_t size) noexcept
{
    return KitAllocate(size);
}

void PxJoint::operator delete(void* pointer)
{
    KitFree(pointer);
}

// Takes over the constraint, which the destructor deletes. Infinite limits keep the joint from
// breaking until setBreakForce lowers them.
PxJoint::PxJoint(PxScene& scene, PxRigidActor* actor0, PxRigidActor& actor1, btTypedConstraint& constraint,
                 const PxVec3& anchor1)
    : m_Scene(&scene), m_Actors{actor0, &actor1}, m_Bullet(&constraint), m_Feedback(KitNew<btJointFeedback>()),
      m_Anchor1(anchor1), m_BreakForce(std::numeric_limits<PxReal>::infinity()),
      m_BreakTorque(std::numeric_limits<PxReal>::infinity())
{
    m_Constraint.m_Joint = this;
    *m_Feedback = btJointFeedback();
    // Bullet writes its solved force and torque through this pointer, so the feedback must live as
    // long as the constraint. It is zeroed first so that a reading before any solve gives 0.
    m_Bullet->setJointFeedback(m_Feedback);
}

PxJoint::~PxJoint()
{
    // The constraint goes first because it still points at the feedback.
    KitDelete(m_Bullet);
    KitDelete(m_Feedback);
}

void PxJoint::setBreakForce(PxReal force, PxReal torque)
{
    // Written as negated comparisons so that NaN is refused too; infinity passes and means no
    // limit.
    if (!(force >= 0) || !(torque >= 0))
        return (void)KIT_INVALID("PxJoint::setBreakForce", "the limits must be 0 or more");
    m_BreakForce = force;
    m_BreakTorque = torque;
}

void PxJoint::getBreakForce(PxReal& force, PxReal& torque) const
{
    force = m_BreakForce;
    torque = m_BreakTorque;
}

void PxJoint::release()
{
    if (m_Scene != nullptr)
    {
        // A refused release leaves the joint whole and still in the scene, so the caller has to
        // release it again later.
        if (m_Scene->IsSimulating())
            return (void)KIT_REPORT(PxErrorCode::eINVALID_OPERATION, "PxJoint::release: the scene is simulating.");
        Detach();
    }
    delete this;
}

// Takes the joint out of its scene but keeps the Bullet constraint for the destructor. A second
// call does nothing, and a later release goes straight to the delete.
void PxJoint::Detach()
{
    if (m_Scene == nullptr)
        return;
    m_Scene->JointRemoved(*this, *m_Bullet);
    m_Scene = nullptr;
    m_Actors[0] = m_Actors[1] = nullptr;
}

// Answers true once, in the call that breaks the joint; later calls stop at the first test.
bool PxJoint::CheckBreak()
{
    if (m_Constraint.m_Broken || !m_Bullet->isEnabled())
        return false;
    // Bullet gives the torque about the body's centre of mass; a joint that holds a body off its centre
    // carries the force's moment as well, so the torque is moved to the joint's point.
    const btVector3 force = m_Feedback->m_appliedForceBodyB;
    // Only the rotation is applied, since the arm is an offset from the centre of mass. With arm
    // (2, 0, 0) and force (0, 10, 0) the moment is (0, 0, 20), which is taken off Bullet's torque.
    const btVector3 arm = m_Bullet->getRigidBodyB().getWorldTransform().getBasis() * ToBullet(m_Anchor1);
    m_Constraint.m_Force = ToKit(force);
    m_Constraint.m_Torque = ToKit(m_Feedback->m_appliedTorqueBodyB - arm.cross(force));
    // A load exactly at a limit holds; going over either one breaks the joint.
    if (m_Constraint.m_Force.magnitude() <= m_BreakForce && m_Constraint.m_Torque.magnitude() <= m_BreakTorque)
        return false;
    m_Constraint.m_Broken = true;
    m_Bullet->setEnabled(false);
    return true;
}

PxJoint* PxFixedJointCreate(PxScene& scene, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor& actor1,
                            const PxTransform& localFrame1)
{
    if (scene.IsSimulating())
    {
        KIT_REPORT(PxErrorCode::eINVALID_OPERATION, "PxFixedJointCreate: the scene is simulating.");
        return nullptr;
    }
    if (actor1.getScene() != &scene || actor1.getType() != PxActorType::eRIGID_DYNAMIC ||
        (actor0 != nullptr && (actor0->getScene() != &scene || actor0 == &actor1)))
    {
        KIT_INVALID("PxFixedJointCreate", "the actors must be two of this scene, the second a dynamic one");
        return nullptr;
    }
    if (!localFrame0.isSane() || !localFrame1.isSane())
    {
        KIT_INVALID("PxFixedJointCreate", "the frames must be finite with unit rotations");
        return nullptr;
    }
    // Bullet's bodies sit at the actors' mass frames, so the frames move into those.
    btRigidBody& body0 = actor0 != nullptr ? *actor0->GetBody() : btTypedConstraint::getFixedBody();
    // Without a first actor, localFrame0 is used as given, against Bullet's shared fixed body.
    const PxTransform frame0 = actor0 != nullptr ? actor0->GetBodyFrame().getInverse() * localFrame0 : localFrame0;
    // With the mass centre at (1, 0, 0), unrotated, an anchor at (3, 0, 0) becomes (2, 0, 0).
    // CheckBreak needs the anchor in this form, so frame1.p is handed to the joint.
    const PxTransform frame1 = actor1.GetBodyFrame().getInverse() * localFrame1;
    btFixedConstraint* constraint =
        KitNew<btFixedConstraint>(body0, *actor1.GetBody(), ToBullet(Normalized(frame0)), ToBullet(Normalized(frame1)));
    PxJoint* joint = new PxJoint(scene, actor0, actor1, *constraint, frame1.p);
    scene.JointAdded(*joint, *constraint);
    return joint;
}
