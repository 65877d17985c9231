/*
 * Turns a contact report into a script-side collision object through installed callbacks, told
 * from the receiver's point of view. The wrappers and the contact array are made first, then
 * stored in the fields of the collision object.
 */
#include "Runtime/Objects/ManagedCollision.h"

#include "Runtime/Objects/Object.h"

namespace
{
const ManagedCollisionServices s_NoServices = {};
// Never null, so callers test only the individual callbacks. The installed table is kept by
// pointer and must outlive its use.
const ManagedCollisionServices* s_Services = &s_NoServices;

int32_t InstanceIDOf(Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

Vector3f Negated(const Vector3f& v)
{
    return Vector3f(-v.x, -v.y, -v.z);
}
} // namespace

void SetManagedCollisionServices(const ManagedCollisionServices* services)
{
    s_Services = services != nullptr ? services : &s_NoServices;
}

void* CreateManagedCollisionObject(const ContactReport& report)
{
    if (s_Services->getOrCreateWrapper == nullptr || s_Services->createContactPointArray == nullptr ||
        s_Services->createCollision == nullptr)
        return nullptr;

    // Side 0 receives unless the report is flipped; the record describes the other side.
    bool flipped = report.flipped;
    void* body = s_Services->getOrCreateWrapper(flipped ? report.body0 : report.body1);
    void* collider = s_Services->getOrCreateWrapper(flipped ? report.collider0 : report.collider1);

    // A negative count is treated as zero and still yields an empty array.
    int32_t count = report.contactCount > 0 ? report.contactCount : 0;
    ManagedContactPoint* elements = nullptr;
    void* contacts = s_Services->createContactPointArray(count, &elements);
    for (int32_t i = 0; i < count && elements != nullptr; ++i)
    {
        const ContactReportPoint& contact = report.contacts[i];
        ManagedContactPoint& point = elements[i];
        point.point = contact.point;
        // The receiver's own collider goes into thisCollider, so a flipped report swaps the IDs
        // and reverses the normal together.
        point.normal = flipped ? Negated(contact.normal) : contact.normal;
        point.thisColliderInstanceID = InstanceIDOf(flipped ? contact.collider1 : contact.collider0);
        point.otherColliderInstanceID = InstanceIDOf(flipped ? contact.collider0 : contact.collider1);
    }

    ManagedCollisionFields* fields = nullptr;
    void* collision = s_Services->createCollision(&fields);
    if (fields == nullptr)
        return collision;
    fields->impulse = report.impulse;
    // The sign rule is the reverse of the normal's: a reported (0, -3, 0) is stored as (0, 3, 0)
    // unflipped and unchanged when flipped. The impulse is passed on as reported either way.
    fields->relativeVelocity = flipped ? report.relativeVelocity : Negated(report.relativeVelocity);
    fields->body = body;
    fields->collider = collider;
    fields->contacts = contacts;
    return collision;
}
