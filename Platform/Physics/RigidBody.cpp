/*
 * Wraps a Bullet rigid body with the kit's mass, velocity, force, sleep and kinematic rules.
 * Setters check their input first and leave the body unchanged when it is refused. Forces and
 * torques are not handed to Bullet at once: they add up in members, the body queues itself with
 * its scene, and PxScene::simulate calls ApplyPendingForces before the step. Kinematic targets
 * wait in the same queue. Sleep is kept twice, as Bullet's activation state and as the wake
 * counter with its m_WasSleeping flag, so code that changes one has to keep the other in line.
 */
#include <algorithm>
#include <cmath>

#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "Platform/Physics/KitInternal.h"
#include "Platform/Physics/PxActor.h"
#include "Platform/Physics/PxPhysics.h"
#include "Platform/Physics/PxScene.h"

namespace
{
// Zero passes on purpose, as a mass or inertia of 0 stands for infinite; NaN and infinity fail the
// first test.
bool IsFiniteNonNegativeBodyValue(PxReal value)
{
    return std::isfinite(value) && value >= 0;
}

// The inertia of the mass frame applied to a world vector (inverse when invert), for accelerations
// and velocity changes about the centre of mass.
PxVec3 ApplyWorldInertia(const PxRigidBody& body, const PxVec3& v, bool invert)
{
    // Bullet's world transform is the frame of the centre of mass, whose axes are those of the
    // diagonal inertia, so the vector is turned into it, scaled per axis and turned back. With
    // inertia (4, 1, 1) and an unrotated body, (2, 0, 0) becomes (8, 0, 0), or (0.5, 0, 0) when
    // inverted.
    PxQuat frame = ToKit(body.GetBody()->getWorldTransform().getRotation());
    PxVec3 local = frame.rotateInv(v);
    PxVec3 inertia = body.getMassSpaceInertiaTensor();
    // An axis with inertia 0 cannot be turned, so its inverse is 0 rather than a division by zero.
    if (invert)
        local = PxVec3(inertia.x > 0 ? local.x / inertia.x : 0, inertia.y > 0 ? local.y / inertia.y : 0,
                       inertia.z > 0 ? local.z / inertia.z : 0);
    else
        local = PxVec3(local.x * inertia.x, local.y * inertia.y, local.z * inertia.z);
    return frame.rotate(local);
}
} // namespace

PxRigidBody::PxRigidBody(PxPhysics& physics, const PxTransform& pose)
    : PxRigidActor(physics, PxConcreteType::eRIGID_DYNAMIC, PxActorType::eRIGID_DYNAMIC, pose)
{
}

// Has to run after each change of m_Mass, m_Inertia or the kinematic flag. A kinematic body gets
// mass 0 in Bullet while the members keep their values, so they come back when the flag is
// cleared.
void PxRigidBody::PushMassToBullet()
{
    bool kinematic = (m_BodyFlags & PxRigidBodyFlag::eKINEMATIC) != 0;
    if (kinematic)
        m_Body->setMassProps(0, btVector3(0, 0, 0));
    else
        m_Body->setMassProps(m_Mass, ToBullet(m_Inertia));
    // Bullet marks a body of mass 0 static; to the kit it is a kinematic body or one of infinite mass.
    int flags = m_Body->getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
    if (kinematic)
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    m_Body->setCollisionFlags(flags);
    // The world-space inverse inertia is derived from the values set above and would otherwise
    // stay stale until Bullet next recomputes it.
    m_Body->updateInertiaTensor();
}

// Changes the mass alone; the inertia tensor is not rescaled with it.
void PxRigidBody::setMass(PxReal mass)
{
    if (!IsFiniteNonNegativeBodyValue(mass))
        return (void)KIT_INVALID("PxRigidBody::setMass", "the mass must be finite and not negative.");
    m_Mass = mass;
    PushMassToBullet();
}

void PxRigidBody::setMassSpaceInertiaTensor(const PxVec3& inertia)
{
    if (!IsFiniteNonNegativeBodyValue(inertia.x) || !IsFiniteNonNegativeBodyValue(inertia.y) || !IsFiniteNonNegativeBodyValue(inertia.z))
        return (void)KIT_INVALID("PxRigidBody::setMassSpaceInertiaTensor", "the inertia must be finite and not negative.");
    m_Inertia = inertia;
    PushMassToBullet();
}

void PxRigidBody::setCMassLocalPose(const PxTransform& pose)
{
    if (!pose.isSane())
        return (void)KIT_INVALID("PxRigidBody::setCMassLocalPose", "the pose is not finite or its rotation not of unit length.");
    SetBodyFrame(Normalized(pose));
}

PxVec3 PxRigidBody::getLinearVelocity() const
{
    return ToKit(m_Body->getLinearVelocity());
}

PxVec3 PxRigidBody::getAngularVelocity() const
{
    return ToKit(m_Body->getAngularVelocity());
}

// Takes effect at once, unlike addForce, and also outside a scene. A velocity of zero does not
// wake a sleeping body.
void PxRigidBody::setLinearVelocity(const PxVec3& velocity, bool autowake)
{
    if (!velocity.isFinite())
        return (void)KIT_INVALID("PxRigidBody::setLinearVelocity", "the velocity is not finite.");
    if (!IsSimulated())
        return;
    m_Body->setLinearVelocity(ToBullet(velocity));
    if (autowake && m_Scene != nullptr && !velocity.isZero())
        static_cast<PxRigidDynamic*>(this)->wakeUp();
}

void PxRigidBody::setAngularVelocity(const PxVec3& velocity, bool autowake)
{
    if (!velocity.isFinite())
        return (void)KIT_INVALID("PxRigidBody::setAngularVelocity", "the velocity is not finite.");
    if (!IsSimulated())
        return;
    m_Body->setAngularVelocity(ToBullet(velocity));
    if (autowake && m_Scene != nullptr && !velocity.isZero())
        static_cast<PxRigidDynamic*>(this)->wakeUp();
}

// Impulse modes and force modes add up apart, because impulses change the velocity once whatever
// the step length, while forces are integrated over the step. Mass-independent modes are
// multiplied by the mass here: with mass 2, a velocity change of 3 is stored as 6, and
// ApplyPendingForces multiplies by 1/2 to get 3 back.
void PxRigidBody::addForce(const PxVec3& force, PxForceMode::Enum mode, bool autowake)
{
    if (!force.isFinite())
        return (void)KIT_INVALID("PxRigidBody::addForce", "the force is not finite.");
    if (m_Scene == nullptr || !IsSimulated())
        return;
    switch (mode)
    {
    case PxForceMode::eIMPULSE:
        m_LinearImpulse += force;
        break;
    case PxForceMode::eVELOCITY_CHANGE:
        m_LinearImpulse += force * m_Mass;
        break;
    case PxForceMode::eACCELERATION:
        m_Force += force * m_Mass;
        break;
    default:
        m_Force += force;
        break;
    }
    m_PendingForces = true;
    PxRigidDynamic& self = static_cast<PxRigidDynamic&>(*this);
    // The step visits only queued bodies; queueing twice is harmless, as the scene keeps a flag on
    // the body.
    m_Scene->QueuePending(self);
    // Without the wake, a body still asleep when the step begins loses what was added.
    if (autowake)
        self.wakeUp();
}

void PxRigidBody::addTorque(const PxVec3& torque, PxForceMode::Enum mode, bool autowake)
{
    if (!torque.isFinite())
        return (void)KIT_INVALID("PxRigidBody::addTorque", "the torque is not finite.");
    if (m_Scene == nullptr || !IsSimulated())
        return;
    switch (mode)
    {
    case PxForceMode::eIMPULSE:
        m_AngularImpulse += torque;
        break;
    case PxForceMode::eVELOCITY_CHANGE:
        // Turns the wanted change of angular velocity into an angular impulse, which
        // ApplyPendingForces undoes with the inverse inertia.
        m_AngularImpulse += ApplyWorldInertia(*this, torque, false);
        break;
    case PxForceMode::eACCELERATION:
        m_Torque += ApplyWorldInertia(*this, torque, false);
        break;
    default:
        m_Torque += torque;
        break;
    }
    m_PendingForces = true;
    PxRigidDynamic& self = static_cast<PxRigidDynamic&>(*this);
    m_Scene->QueuePending(self);
    if (autowake)
        self.wakeUp();
}

// Drops the impulse along with the force. The body may stay queued, in which case the step just
// adds zero.
void PxRigidBody::clearForce()
{
    m_Force = PxVec3();
    m_LinearImpulse = PxVec3();
}

void PxRigidBody::clearTorque()
{
    m_Torque = PxVec3();
    m_AngularImpulse = PxVec3();
}

void PxRigidBody::ApplyPendingForces()
{
    // Sleeping and unsimulated bodies skip this block but still reach the clearing below, so old
    // forces do not pile up for a later step.
    if (IsSimulated() && !static_cast<PxRigidDynamic*>(this)->isSleeping())
    {
        m_Body->applyCentralForce(ToBullet(m_Force));
        m_Body->applyTorque(ToBullet(m_Torque));
        m_Body->setLinearVelocity(m_Body->getLinearVelocity() + ToBullet(m_LinearImpulse * getInvMass()));
        m_Body->setAngularVelocity(m_Body->getAngularVelocity() +
                                   ToBullet(ApplyWorldInertia(*this, m_AngularImpulse, true)));
    }
    clearForce();
    clearTorque();
    m_PendingForces = false;
}

void PxRigidBody::setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value)
{
    PxRigidBodyFlags flags = PxRigidBodyFlags(value ? (m_BodyFlags | flag) : (m_BodyFlags & ~flag));
    // Setting a flag to the value it has already must not reset the velocities or the target.
    if (flags == m_BodyFlags)
        return;
    m_BodyFlags = flags;
    if (flag != PxRigidBodyFlag::eKINEMATIC)
        return;
    PxRigidDynamic& self = static_cast<PxRigidDynamic&>(*this);
    m_Body->setLinearVelocity(btVector3(0, 0, 0));
    m_Body->setAngularVelocity(btVector3(0, 0, 0));
    // Bullet derives a kinematic body's velocity from the difference between this transform and
    // the current one; making them equal gives it no velocity from earlier motion.
    m_Body->setInterpolationWorldTransform(m_Body->getWorldTransform());
    self.ClearKinematicTarget();
    clearForce();
    clearTorque();
    // Reads m_BodyFlags, so it relies on the new flags being stored above.
    PushMassToBullet();
    // A kinematic body moves only by its targets and never sleeps; a dynamic one starts awake.
    m_Body->forceActivationState(value ? DISABLE_DEACTIVATION : ACTIVE_TAG);
    if (!value)
    {
        bool noGravity = (m_ActorFlags & PxActorFlag::eDISABLE_GRAVITY) != 0;
        m_Body->setGravity(ToBullet((noGravity || m_Scene == nullptr) ? PxVec3() : m_Scene->getGravity()));
        // Outside a scene 0.4 serves as a placeholder, since PxScene::addActor sets the counter
        // again for a simulated body.
        self.m_WakeCounter = m_Scene ? m_Scene->getWakeCounterResetValue() : 0.4f;
        self.m_WasSleeping = false;
    }
    // Pairs were filtered under the old flag, so cached decisions are dropped first and the scene
    // then looks for the pairs anew.
    for (int i = 0; i < m_ShapeCount; ++i)
        m_Shapes[i]->InvalidateFiltering();
    if (m_Scene != nullptr)
        m_Scene->ActorShapesChanged(*this);
}

PxRigidDynamic::PxRigidDynamic(PxPhysics& physics, const PxTransform& pose) : PxRigidBody(physics, pose)
{
    PushMassToBullet();
}

// Only stored here; KitWorld reads it in each step to scale the velocity.
void PxRigidDynamic::setLinearDamping(PxReal damping)
{
    if (!IsFiniteNonNegativeBodyValue(damping))
        return (void)KIT_INVALID("PxRigidDynamic::setLinearDamping", "the damping must be finite and not negative.");
    m_LinearDamping = damping;
}

void PxRigidDynamic::setAngularDamping(PxReal damping)
{
    if (!IsFiniteNonNegativeBodyValue(damping))
        return (void)KIT_INVALID("PxRigidDynamic::setAngularDamping", "the damping must be finite and not negative.");
    m_AngularDamping = damping;
}

// Compared with the kinetic energy divided by mass. At 0 a body never becomes ready to sleep by
// itself, as no energy is below 0.
void PxRigidDynamic::setSleepThreshold(PxReal threshold)
{
    if (!IsFiniteNonNegativeBodyValue(threshold))
        return (void)KIT_INVALID("PxRigidDynamic::setSleepThreshold", "the threshold must be finite and not negative.");
    m_SleepThreshold = threshold;
}

// A counter of 0 does not put the body to sleep at once; it becomes ready in a later step if its
// energy is then under the threshold.
void PxRigidDynamic::setWakeCounter(PxReal seconds)
{
    if (!IsFiniteNonNegativeBodyValue(seconds))
        return (void)KIT_INVALID("PxRigidDynamic::setWakeCounter", "the counter must be finite and not negative.");
    if (seconds > 0 && m_Scene != nullptr && IsSimulated())
        m_Body->activate(true);
    m_WakeCounter = seconds;
}

// A body that is ready to sleep but waits for its island still counts as awake.
bool PxRigidDynamic::isSleeping() const
{
    return m_Body->getActivationState() == ISLAND_SLEEPING;
}

void PxRigidDynamic::wakeUp()
{
    if (m_Scene == nullptr || !IsSimulated())
        return;
    m_Body->activate(true);
    // Keeps a longer counter that was set before.
    m_WakeCounter = std::max(m_WakeCounter, m_Scene->getWakeCounterResetValue());
    // Left set, the next step would take the body for one woken by a touch and overwrite the
    // counter.
    m_WasSleeping = false;
}

// Works outside a scene too. Waiting forces are dropped, so they cannot act after a later wake-up.
void PxRigidDynamic::putToSleep()
{
    if (!IsSimulated())
        return;
    m_Body->setLinearVelocity(btVector3(0, 0, 0));
    m_Body->setAngularVelocity(btVector3(0, 0, 0));
    m_Body->forceActivationState(ISLAND_SLEEPING);
    m_WakeCounter = 0;
    m_WasSleeping = true;
    clearForce();
    clearTorque();
}

void PxRigidDynamic::setKinematicTarget(const PxTransform& target)
{
    if (!target.isSane())
        return (void)KIT_INVALID("PxRigidDynamic::setKinematicTarget", "the pose is not finite or its rotation not of unit length.");
    if (m_Scene == nullptr || (m_BodyFlags & PxRigidBodyFlag::eKINEMATIC) == 0)
    {
        KIT_REPORT(PxErrorCode::eINVALID_OPERATION,
                   "PxRigidDynamic::setKinematicTarget: the body must be kinematic and in a scene.");
        return;
    }
    // The last target set before a step wins. The body moves in PxScene::simulate, and
    // fetchResults clears the target.
    m_Target = Normalized(target);
    m_HasTarget = true;
    m_Scene->QueuePending(*this);
}

// Leaves the argument untouched when there is no target.
bool PxRigidDynamic::getKinematicTarget(PxTransform& target) const
{
    if (!m_HasTarget)
        return false;
    target = m_Target;
    return true;
}

// Counts are clamped, not refused: 0 becomes 1 and 300 becomes 255. The scene steps with the
// largest position count among its dynamic actors.
void PxRigidDynamic::setSolverIterationCounts(PxU32 minPositionIters, PxU32 minVelocityIters)
{
    m_PositionIterations = std::clamp<PxU32>(minPositionIters, 1, 255);
    m_VelocityIterations = std::clamp<PxU32>(minVelocityIters, 1, 255);
}

void PxRigidDynamic::getSolverIterationCounts(PxU32& minPositionIters, PxU32& minVelocityIters) const
{
    minPositionIters = m_PositionIterations;
    minVelocityIters = m_VelocityIterations;
}
