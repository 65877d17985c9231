// The physics manager's simulation-event callbacks, the delivery of their reports as messages, and the
// upkeep of the trigger pair maps.
#include "Runtime/Physics/CollisionReports.h"

#include <algorithm>

#include "Runtime/Objects/ClassID.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

namespace
{
// The kit uses the same bits for a trigger pair's status and for a contact pair's events, so one
// set of constants serves both.
constexpr uint32_t kTouchFound = PxPairFlag::eNOTIFY_TOUCH_FOUND;
constexpr uint32_t kTouchPersists = PxPairFlag::eNOTIFY_TOUCH_PERSISTS;
constexpr uint32_t kTouchLost = PxPairFlag::eNOTIFY_TOUCH_LOST;

// The component a pair's messages go to for a collider: its attached body, or the collider itself.
Component& BodyOrCollider(Collider& collider)
{
    Rigidbody* body = collider.GetRigidbody();
    return body != nullptr ? static_cast<Component&>(*body) : collider;
}

// Reads the interest mask of the game object that BodyOrCollider picks: the attached body's when
// there is one, else the collider's own.
bool WantsTriggerStay(Collider& collider)
{
    return (BodyOrCollider(collider).GetGameObject().GetMessageInterest() & kTriggerStayInterest) != 0;
}

void SendCollider(Component& target, const MessageIdentifier& message, Collider& argument)
{
    MessageData data(&argument, kClassCollider);
    target.SendMessageToGameObject(message, data);
}

// Delivers one trigger event to both sides, each receiving the other's collider. With trigger T
// under body A and collider O under body B, all on separate game objects, T gets O, B gets T, O
// gets T only if it is a trigger too, and A gets O. The game object comparisons keep a body that
// shares its collider's game object from getting the message twice.
void SendTriggerMessage(Collider& trigger, Collider& other, const MessageIdentifier& message)
{
    SendCollider(trigger, message, other);
    Component& target = BodyOrCollider(other);
    SendCollider(target, message, trigger);
    if (target.GetGameObjectPtr() != other.GetGameObjectPtr() && other.GetIsTrigger())
        SendCollider(other, message, trigger);
    Component& body = BodyOrCollider(trigger);
    if (body.GetGameObjectPtr() != trigger.GetGameObjectPtr())
        SendCollider(body, message, other);
}

// A missing or static actor counts as standing still, and the type check must come before the
// cast, since only dynamic actors are PxRigidDynamic.
Vector3f LinearVelocity(PxRigidActor* actor)
{
    if (actor == nullptr || actor->getType() != PxActorType::eRIGID_DYNAMIC)
        return Vector3f(0, 0, 0);
    return FromPx(static_cast<PxRigidDynamic*>(actor)->getLinearVelocity());
}

void EraseKey(TriggerPairMap& map, PxShape* trigger, PxShape* other)
{
    // Keys are ordered by serials, which a removed shape can no longer tell; removals are rare.
    for (auto it = map.begin(); it != map.end(); ++it)
    {
        if (it->first.triggerShape == trigger && it->first.otherShape == other)
        {
            map.erase(it);
            return;
        }
    }
}

// Erases each entry for which names returns true. The iterator comes from erase or next, so
// removing the current entry does not break the walk.
template <class Names> void EraseWhere(TriggerPairMap& map, Names names)
{
    for (auto it = map.begin(); it != map.end();)
        it = names(it->second) ? map.erase(it) : std::next(it);
}
} // namespace

// Only records what happened; messages go out later from ProcessSimulationEvents, because
// receivers may change the scene and the kit does not allow that inside its callbacks.
void PhysicsManager::OnKitTrigger(PxTriggerPair* pairs, PxU32 count)
{
    for (PxU32 i = 0; i < count; ++i)
    {
        const PxTriggerPair& pair = pairs[i];
        // Tested before userData is read, since a removed shape may no longer be valid. Its
        // pointer then serves only for comparison in EraseKey.
        if (pair.flags & (PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER | PxTriggerPairFlag::eREMOVED_SHAPE_OTHER))
        {
            // A pair ended by a removed shape ends silently.
            EraseKey(m_StayPairs, pair.triggerShape, pair.otherShape);
            EraseKey(m_SilentPairs, pair.triggerShape, pair.otherShape);
            continue;
        }
        m_TriggerReports.push_back({uint32_t(pair.status), static_cast<Collider*>(pair.triggerShape->userData),
                                    static_cast<Collider*>(pair.otherShape->userData)});
    }
}

// Copies all that the later messages need, because the kit's pair and contact data are valid only
// during the callback.
void PhysicsManager::OnKitContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 count)
{
    // A removed actor's pointer may be stale, so the whole report is dropped before any userData
    // is read.
    if (header.flags & (PxContactPairHeaderFlag::eREMOVED_ACTOR_0 | PxContactPairHeaderFlag::eREMOVED_ACTOR_1))
        return;
    for (PxU32 i = 0; i < count; ++i)
    {
        const PxContactPair& pair = pairs[i];
        if (pair.flags & (PxContactPairFlag::eREMOVED_SHAPE_0 | PxContactPairFlag::eREMOVED_SHAPE_1))
            continue;
        ContactReportRecord& record = m_ContactReports.EmplaceBackSlot();
        // Starts from a fresh value because some fields are not always written below: pointCount,
        // for one, is set only when the pair has contacts.
        record = ContactReportRecord();
        record.events = pair.events;
        record.bodyA = header.actors[0] ? static_cast<Rigidbody*>(header.actors[0]->userData) : nullptr;
        record.bodyB = header.actors[1] ? static_cast<Rigidbody*>(header.actors[1]->userData) : nullptr;
        record.colliderA = pair.shapes[0] ? static_cast<Collider*>(pair.shapes[0]->userData) : nullptr;
        record.colliderB = pair.shapes[1] ? static_cast<Collider*>(pair.shapes[1]->userData) : nullptr;
        record.impulse = Vector3f(0, 0, 0);
        if (pair.contactCount > 0)
        {
            PxContactPairPoint points[kMaxContactPointsPerReport];
            // Extraction stops at the capacity of the array, so points beyond it reach neither the
            // record nor the impulse sum.
            PxU32 extracted = pair.extractContacts(points, kMaxContactPointsPerReport);
            bool impulses = (pair.flags & PxContactPairFlag::eHAS_IMPULSES) != 0;
            for (PxU32 p = 0; p < extracted; ++p)
            {
                record.points[p] = {record.colliderA, record.colliderB, FromPx(points[p].position),
                                    FromPx(points[p].normal)};
                // The kit's point impulse is already the normal scaled by the solver's impulse.
                if (impulses)
                    record.impulse += FromPx(points[p].impulse);
            }
            record.pointCount = int32_t(extracted);
        }
        // Velocity of the first actor as seen from the second: (3, 0, 0) against a static actor
        // gives (3, 0, 0), and against (1, 0, 0) gives (2, 0, 0).
        record.relativeVelocity = LinearVelocity(header.actors[0]) - LinearVelocity(header.actors[1]);
    }
}

void PhysicsManager::OnKitConstraintBreak(PxConstraintInfo* constraints, PxU32 count)
{
    for (PxU32 i = 0; i < count; ++i)
    {
        const PxJoint* kitJoint = static_cast<const PxJoint*>(constraints[i].externalReference);
        const Joint* joint = kitJoint != nullptr ? static_cast<const Joint*>(kitJoint->userData) : nullptr;
        // The ID, not the pointer, crosses to the delivery: a receiver may destroy the joint first.
        const int32_t instanceID = joint != nullptr ? joint->GetInstanceID() : 0;
        if (FindObjectInMap(instanceID) != nullptr)
            m_BrokenJoints.push_back(instanceID);
    }
}

// Sends the break message, then destroys the joint. It must run with immediate destruction
// disallowed, as ProcessSimulationEvents does, because it leaves that setting on after each joint
// it destroys.
void PhysicsManager::ProcessBrokenJoints()
{
    // Indexing with the size read on each round stays valid if the list grows during a send.
    for (size_t i = 0; i < m_BrokenJoints.size(); ++i)
    {
        const int32_t instanceID = m_BrokenJoints[i];
        Joint* joint = dynamic_cast<Joint*>(FindObjectInMap(instanceID));
        // An inactive game object gets no message, but its joint is still destroyed below.
        if (joint != nullptr && joint->GetGameObjectPtr() != nullptr && joint->GetGameObject().IsActiveInHierarchy())
        {
            Vector3f linear, angular;
            GetJointConstraintForce(*joint, linear, angular);
            // The parameter is the length of the linear force alone: (3, 4, 0) is sent as 5. The
            // angular part is not reported.
            MessageData data = MessageData::FromFloat(Magnitude(linear));
            joint->GetGameObject().SendMessageToComponents(kOnJointBreak, data);
        }
        // A receiver may have destroyed the joint (deferred destruction ran) or its game object.
        joint = dynamic_cast<Joint*>(FindObjectInMap(instanceID));
        if (joint != nullptr && joint->GetGameObjectPtr() != nullptr)
        {
            // The ban is lifted for this one destruction and restored at once, so the next joint's
            // receivers run under it again.
            SetDisallowImmediateDestroy(false);
            DestroyObjectImmediate(joint);
            SetDisallowImmediateDestroy(true);
        }
    }
    m_BrokenJoints.resize_uninitialized(0);
}

// Delivers what the callbacks queued in a fixed order: trigger enter and exit, trigger stay,
// contacts, broken joints. Since the stay pass follows the enter pass, a pair that has just
// entered with a stay receiver gets both messages in the same call.
void PhysicsManager::ProcessSimulationEvents()
{
    // The queued records and pair maps hold plain pointers to colliders and bodies, so receivers
    // must not destroy objects at once while they are being walked.
    SetDisallowImmediateDestroy(true);

    for (const TriggerReportRecord& record : m_TriggerReports)
    {
        PxShape* triggerShape = record.triggerCollider ? record.triggerCollider->GetShape() : nullptr;
        PxShape* otherShape = record.otherCollider ? record.otherCollider->GetShape() : nullptr;
        // A receiver of an earlier message may have released a shape, and the map key cannot be
        // built without both.
        if (triggerShape == nullptr || otherShape == nullptr)
            continue;
        TriggerPairKey key(*triggerShape, *otherShape);
        if (record.status == kTouchLost)
        {
            // Erased from both maps, because the TrackTriggerStay methods copy a silent pair into
            // the stay map without removing the silent entry.
            m_StayPairs.erase(key);
            m_SilentPairs.erase(key);
            SendTriggerMessage(*record.triggerCollider, *record.otherCollider, kOnTriggerExit);
        }
        else if (record.status == kTouchFound)
        {
            // One interested side is enough. Pairs without one wait in the silent map, where a
            // later stay receiver can still find them.
            bool stay = WantsTriggerStay(*record.otherCollider) || WantsTriggerStay(*record.triggerCollider);
            (stay ? m_StayPairs : m_SilentPairs)
                .insert_or_assign(key, TriggerPairEntry{record.triggerCollider, record.otherCollider});
            SendTriggerMessage(*record.triggerCollider, *record.otherCollider, kOnTriggerEnter);
        }
    }
    m_TriggerReports.resize_uninitialized(0);

    for (auto it = m_StayPairs.begin(); it != m_StayPairs.end();)
    {
        TriggerPairEntry entry = it->second;
        // Drops a pair once either collider has released or replaced its shape. This is how stay
        // entries end when a collider is deactivated, as the forget methods for that case touch
        // only the silent map.
        bool valid = entry.triggerCollider->GetShape() == it->first.triggerShape &&
                     entry.otherCollider->GetShape() == it->first.otherShape && it->first.triggerShape != nullptr;
        if (!valid)
        {
            it = m_StayPairs.erase(it);
            continue;
        }
        // A receiver may end pairs (deactivating a collider erases silent entries only), so the
        // iterator moves on before the send.
        ++it;
        SendTriggerMessage(*entry.triggerCollider, *entry.otherCollider, kOnTriggerStay);
    }

    static const MessageIdentifier* const kContactMessages[3] = {&kOnCollisionEnter, &kOnCollisionExit,
                                                                 &kOnCollisionStay};
    const uint32_t contactBits[3] = {kTouchFound, kTouchLost, kTouchPersists};
    for (size_t r = 0; r < m_ContactReports.size(); ++r)
    {
        ContactReportRecord& record = m_ContactReports[r];
        // Events are bits, so one record can send several messages: found and persists together
        // send enter first, then stay.
        for (int e = 0; e < 3; ++e)
        {
            if ((record.events & contactBits[e]) == 0)
                continue;
            MessageData data;
            data.parameterType = MessageIdentifier::kParameterCollision;
            data.value = reinterpret_cast<intptr_t>(&record);
            // Both sides share one record by pointer; flipped tells the receiver which side it is
            // on, so it must be set before each send.
            record.flipped = 0;
            // A body takes precedence over its collider. A side with neither gets no message.
            Component* sideA = record.bodyA ? static_cast<Component*>(record.bodyA) : record.colliderA;
            if (sideA != nullptr)
                sideA->SendMessageToGameObject(*kContactMessages[e], data);
            record.flipped = 1;
            Component* sideB = record.bodyB ? static_cast<Component*>(record.bodyB) : record.colliderB;
            if (sideB != nullptr)
                sideB->SendMessageToGameObject(*kContactMessages[e], data);
        }
    }
    // Emptied only after the last send, since the messages carry pointers into this list.
    m_ContactReports.resize_uninitialized(0);

    ProcessBrokenJoints();

    SetDisallowImmediateDestroy(false);
}

// Starts stay messages for touches already under way, for which the kit will not report another
// enter. The silent entry remains, and repeating the call only overwrites the same stay entry.
void PhysicsManager::TrackTriggerStayForCollider(Collider* collider)
{
    if (collider == nullptr)
        return;
    for (const auto& [key, entry] : m_SilentPairs)
    {
        if (entry.triggerCollider != collider && entry.otherCollider != collider)
            continue;
        // The key is built from the current shapes, since the stay pass compares it with GetShape
        // and would drop a key naming an old one.
        PxShape* trigger = entry.triggerCollider->GetShape();
        PxShape* other = entry.otherCollider->GetShape();
        if (trigger != nullptr && other != nullptr)
            m_StayPairs.insert_or_assign(TriggerPairKey(*trigger, *other), entry);
    }
}

void PhysicsManager::TrackTriggerStayForRigidbody(Rigidbody* body)
{
    // Needed because GetRigidbody returns null for static colliders: a null body would match every
    // silent pair that has one.
    if (body == nullptr)
        return;
    for (const auto& [key, entry] : m_SilentPairs)
    {
        if (entry.triggerCollider->GetRigidbody() != body && entry.otherCollider->GetRigidbody() != body)
            continue;
        PxShape* trigger = entry.triggerCollider->GetShape();
        PxShape* other = entry.otherCollider->GetShape();
        if (trigger != nullptr && other != nullptr)
            m_StayPairs.insert_or_assign(TriggerPairKey(*trigger, *other), entry);
    }
}

void PhysicsManager::ForgetTriggerPairsOfCollider(Collider* collider)
{
    EraseWhere(m_SilentPairs, [collider](const TriggerPairEntry& entry)
               { return entry.triggerCollider == collider || entry.otherCollider == collider; });
}

// Matches through the body each collider reports now, so it finds a pair only while the collider's
// shape is still on this body's actor.
void PhysicsManager::ForgetTriggerPairsOfRigidbody(Rigidbody* body)
{
    EraseWhere(m_SilentPairs,
               [body](const TriggerPairEntry& entry) {
                   return entry.triggerCollider->GetRigidbody() == body || entry.otherCollider->GetRigidbody() == body;
               });
}

// A deleted collider must leave the stay map as well: the validity check in the stay pass calls
// GetShape on the stored pointers, so it cannot weed out a collider that no longer exists.
void PhysicsManager::ForgetTriggerPairsOfDeletedCollider(Collider* collider)
{
    auto names = [collider](const TriggerPairEntry& entry)
    { return entry.triggerCollider == collider || entry.otherCollider == collider; };
    EraseWhere(m_SilentPairs, names);
    EraseWhere(m_StayPairs, names);
}

// Both maps go together, as one pair may be in each. Touches in progress then get no more stay
// messages unless the kit reports them as found again.
void PhysicsManager::ClearTriggerPairs()
{
    m_StayPairs.clear();
    m_SilentPairs.clear();
}
