#pragma once
// The records the physics manager buffers from the scene's simulation events during fetchResults and
// delivers as messages right after the step has written the body poses back (ProcessSimulationEvents),
// and the maps of touching trigger pairs behind "OnTriggerStay".
//
// A collision message's argument is the address of its ContactReportRecord, valid during the message
// only. How the receiver reads it: with flipped 0 it is side A (the other side is body B / collider B,
// the relative velocity it sees is the stored one negated, each point keeps its colliders and normal);
// with flipped 1 it is side B (the other side is body A / collider A, the relative velocity is the
// stored one, each point's colliders swap and its normal is negated). The impulse is the same for both.
//
// Main thread: the kit calls the event callbacks inside fetchResults on the thread that runs it.
#include <cstdint>
#include <map>

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Core/Math/Vector3.h"

class Collider;
class Rigidbody;

// Kit pair status: 4 touch found, 16 touch lost.
struct TriggerReportRecord
{
    uint32_t status;
    Collider* triggerCollider;
    Collider* otherCollider;
};

struct ContactPointRecord
{
    Collider* thisCollider;  // collider A of the record
    Collider* otherCollider; // collider B
    Vector3f point;
    Vector3f normal; // from collider B towards collider A
};

constexpr int kMaxContactPointsPerReport = 16;

struct ContactReportRecord
{
    uint32_t events; // kit bits: 4 touch found, 8 touch persists, 16 touch lost
    uint8_t flipped;
    Rigidbody* bodyA; // null for a static actor
    Rigidbody* bodyB;
    Collider* colliderA;
    Collider* colliderB;
    Vector3f impulse;
    // Linear velocity of the first actor minus that of the second (0 for one that is not a dynamic body).
    Vector3f relativeVelocity;
    // The first points in the kit's order; the record keeps them in place, so a report costs no
    // allocation beyond the buffer's growth.
    int32_t pointCount;
    ContactPointRecord points[kMaxContactPointsPerReport];
};

// A pair of kit shapes ordered by their creation serials (trigger first, then other): the order in
// which "OnTriggerStay" goes out is the same on every run. The shape pointers are identities only; a
// removed shape's pointer is never followed.
struct TriggerPairKey
{
    uint32_t triggerSerial;
    uint32_t otherSerial;
    PxShape* triggerShape;
    PxShape* otherShape;

    TriggerPairKey(PxShape& trigger, PxShape& other)
        : triggerSerial(trigger.GetSerial()), otherSerial(other.GetSerial()), triggerShape(&trigger), otherShape(&other)
    {
    }
    bool operator<(const TriggerPairKey& o) const
    {
        return triggerSerial != o.triggerSerial ? triggerSerial < o.triggerSerial : otherSerial < o.otherSerial;
    }
};

struct TriggerPairEntry
{
    Collider* triggerCollider;
    Collider* otherCollider;
};

typedef std::map<TriggerPairKey, TriggerPairEntry> TriggerPairMap;

// The game object's message-interest bit of an "OnTriggerStay" receiver.
constexpr uint32_t kTriggerStayInterest = 0x200;
