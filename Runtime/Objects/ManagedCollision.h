#pragma once
// Turns one side of a physics contact report into the managed "Collision" object that script
// collision messages receive. The physics integration calls it for each side a message goes to.
//
// The managed objects come from the scripting bridge through ManagedCollisionServices (wrappers of
// engine objects, a "ContactPoint" array, a "Collision" object); until the bridge installs them no
// managed object can exist and the conversion answers null. Main thread.
#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"

class Object;

// One contact point of a report.
struct ContactReportPoint
{
    Object* collider0;
    Object* collider1;
    Vector3f point;
    Vector3f normal; // points from side 1 towards side 0
};

// A contact report as the physics integration produces it. Bodies may be null.
struct ContactReport
{
    bool flipped; // the message goes to side 1; clear: to side 0
    Object* body0;
    Object* body1;
    Object* collider0;
    Object* collider1;
    Vector3f impulse;
    Vector3f relativeVelocity;
    const ContactReportPoint* contacts;
    int32_t contactCount;
};

// The managed "ContactPoint" value, 32 bytes.
struct ManagedContactPoint
{
    Vector3f point;
    Vector3f normal;
    int32_t thisColliderInstanceID;  // the receiving side's, 0 when missing
    int32_t otherColliderInstanceID; // 0 when missing
};
static_assert(sizeof(ManagedContactPoint) == 32, "ContactPoint values are 32 bytes in managed arrays");

// The fields of a managed "Collision" object after its header, in managed field order.
struct ManagedCollisionFields
{
    Vector3f impulse;
    Vector3f relativeVelocity;
    void* body;     // wrapper of the other side's body, null when it has none
    void* collider; // wrapper of the other side's collider
    void* contacts; // managed array of ContactPoint
};

struct ManagedCollisionServices
{
    // The managed wrapper of an engine object, created on first request; null for null.
    void* (*getOrCreateWrapper)(Object* object);
    // A zero-filled managed array of count "ContactPoint" values; elements receives its first element.
    void* (*createContactPointArray)(int32_t count, ManagedContactPoint** elements);
    // A new managed "Collision" object; fields receives the address of its fields.
    void* (*createCollision)(ManagedCollisionFields** fields);
};
void SetManagedCollisionServices(const ManagedCollisionServices* services);

// The managed Collision for the side that receives the message: the other side's wrappers, the
// relative velocity negated unless flipped, the impulse as is, and each contact's normal negated when
// flipped. Null when no scripting bridge is installed.
void* CreateManagedCollisionObject(const ContactReport& report);
