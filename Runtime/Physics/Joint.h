#pragma once
// Joint: the base of the joint components. A joint owns one kit joint (PxJoint.h) and stands in its
// userData, so a constraint the kit breaks during a step comes back to it: after the step the physics
// manager sends "OnJointBreak" with the force that broke it to the joint's game object and then
// destroys the joint (CollisionReports.cpp).
//
// No joint class is in the class table yet; the joint components will derive from this and hand their
// kit joint to SetKitJoint when they build it.
//
// Main thread.
#include "Platform/Physics/PxJoint.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Component.h"

class Joint : public Component
{
public:
    Joint(MemoryLabel label, ObjectCreationMode mode);

    // Takes joint over (releasing the one held before) and points its userData here; null just releases.
    void SetKitJoint(PxJoint* joint);
    PxJoint* GetKitJoint() const { return m_KitJoint; }
    // The kit joint goes with the component.
    void CleanupBeforeDelete() override;

private:
    PxJoint* m_KitJoint;
};

// The force and torque the joint's constraint carried in the last step (zero without a kit joint): the
// broken-joint report sends the length of the force.
void GetJointConstraintForce(const Joint& joint, Vector3f& linearForce, Vector3f& angularForce);
