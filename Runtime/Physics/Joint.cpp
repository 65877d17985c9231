/*
 * Ties the lifetime of a kit joint to its component and reads the load on its constraint back in
 * engine vectors.
 */
#include "Runtime/Physics/Joint.h"

#include "Runtime/Physics/PhysicsConversions.h"

Joint::Joint(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode), m_KitJoint(nullptr) {}

void Joint::SetKitJoint(PxJoint* joint)
{
    if (m_KitJoint != nullptr)
        m_KitJoint->release();
    m_KitJoint = joint;
    if (m_KitJoint != nullptr)
        m_KitJoint->userData = this;
}

void Joint::CleanupBeforeDelete()
{
    // Released ahead of the base class teardown, because the kit joint's userData still points at
    // this component until then.
    SetKitJoint(nullptr);
    Component::CleanupBeforeDelete();
}

void GetJointConstraintForce(const Joint& joint, Vector3f& linearForce, Vector3f& angularForce)
{
    linearForce = Vector3f(0, 0, 0);
    angularForce = Vector3f(0, 0, 0);
    if (joint.GetKitJoint() == nullptr)
        return;
    PxVec3 linear, angular;
    joint.GetKitJoint()->getConstraint()->getForce(linear, angular);
    linearForce = FromPx(linear);
    angularForce = FromPx(angular);
}
