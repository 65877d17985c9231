/*
 * Gathers Box2D's fixture contact callbacks into one record per collider pair and turns those
 * records into enter, stay and exit messages. During a step, begin, pre-solve and end change only
 * the records in m_Contacts and the modifiers' own lists. The report then copies what is due into
 * m_Pending and sends from the copies, so a callback that destroys shapes and so ends contacts can
 * change the map without upsetting the delivery loop. A collision message carries a pointer to its
 * pending copy, which MakeCollision2DView turns into the receiver's view.
 */
#include "Runtime/Physics2D/CollisionListener2D.h"

#include <algorithm>

#include <box2d/box2d.h>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Physics2D/Body2D.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/ContactModifier2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"

namespace
{
Collider2D* ColliderOf(b2Fixture* fixture)
{
    return reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer);
}

// Runs twice per contact, once from each collider's side with the arguments swapped. The other
// collider may be null, so its body is taken from the fixture and not from the collider.
void ContactModifierBegin(Collider2D* own, b2Fixture* ownFixture, int32_t ownChild, Collider2D* other,
                          b2Fixture* otherFixture, int32_t otherChild, b2Contact* contact, bool ownIsA)
{
    if (own == nullptr || !own->m_UsedByModifier || own->GetContactModifier() == nullptr)
        return;
    ContactModifier2D& modifier = *own->GetContactModifier();
    ContactModifier2DContact record{own->GetShapeBody(), own,       ownFixture, ownChild,       otherFixture->GetBody(),
                                    other,               otherFixture, otherChild, contact, uint8_t(ownIsA ? 1 : 0)};
    // Tracking comes before the enabled test, so a disabled modifier still keeps its contact list
    // up to date; it only misses the callback.
    if (modifier.TracksContacts())
        modifier.m_Contacts.push_back(record);
    if (modifier.GetEnabled())
        modifier.OnContactBegin(record);
}

void ContactModifierPreSolve(Collider2D* own, b2Fixture* ownFixture, int32_t ownChild, Collider2D* other,
                             b2Fixture* otherFixture, int32_t otherChild, b2Contact* contact, bool ownIsA)
{
    if (own == nullptr || !own->m_UsedByModifier || own->GetContactModifier() == nullptr ||
        !own->GetContactModifier()->GetEnabled())
        return;
    ContactModifier2DContact record{own->GetShapeBody(), own,       ownFixture, ownChild,       otherFixture->GetBody(),
                                    other,               otherFixture, otherChild, contact, uint8_t(ownIsA ? 1 : 0)};
    own->GetContactModifier()->OnContactPreSolve(record);
}

// Does not look at m_UsedByModifier or TracksContacts: a contact recorded at its begin must leave
// the list even if either has changed since, or the list would keep a pointer to an ended contact.
void ContactModifierEnd(Collider2D* collider, b2Contact* contact)
{
    if (collider == nullptr || collider->GetContactModifier() == nullptr)
        return;
    dynamic_array<ContactModifier2DContact>& contacts = collider->GetContactModifier()->m_Contacts;
    for (auto it = contacts.begin(); it != contacts.end(); ++it)
    {
        // Removes one entry per call. When both colliders share a modifier, begin added two
        // entries for the contact, and the two calls from EndContact take out one each.
        if (it->contact == contact)
        {
            contacts.erase(it);
            return;
        }
    }
}

bool IsLiveAndEnabled(Collider2D* collider)
{
    return collider != nullptr && collider->GetGameObjectPtr() != nullptr &&
           collider->GetGameObject().IsActiveInHierarchy() && collider->GetEnabled();
}

// A collider on the ground body has no Body2D, so its velocity is read from the ground body
// instead.
b2Body* VelocityBody(Collider2D* collider, Body2D* body)
{
    if (body != nullptr && body->GetBox2DBody() != nullptr)
        return body->GetBox2DBody();
    (void)collider;
    return GetBox2DGroundBody();
}

// Velocity of the body's material at a world point: linear velocity plus spin about the centre of
// mass. With v = (1, 0), w = 2 and r = (0, 3) the result is (1 - 2 * 3, 0 + 2 * 0) = (-5, 0).
b2Vec2 PointVelocity(const b2Body* body, const b2Vec2& point)
{
    if (body == nullptr)
        return b2Vec2(0.0f, 0.0f);
    const b2Vec2 r = point - body->GetWorldCenter();
    const b2Vec2& v = body->GetLinearVelocity();
    const float w = body->GetAngularVelocity();
    return b2Vec2(v.x - w * r.y, v.y + w * r.x);
}

void Deliver(Component* target, const MessageIdentifier& message, MessageData& data)
{
    if (target != nullptr && target->GetGameObjectPtr() != nullptr)
        target->SendMessageToGameObject(message, data);
}

bool ChangeStopsCallbacks()
{
    Physics2DSettings* settings = GetPhysics2DSettingsOrNull();
    return settings != nullptr && settings->m_ChangeStopsCallbacks;
}

// Pending copies get kNone from MarkColliderContacts, which is how a change made inside a callback
// shows up here.
bool Stopped(const ContactRecord2D& record)
{
    return record.state == ContactRecord2D::kNone || record.state == ContactRecord2D::kSuspended;
}
} // namespace

// Gives one key for a pair whichever fixture Box2D calls A: instance IDs 12 and 7 give {7, 12} in
// either argument order.
ColliderPair2D MakeColliderPair2D(Collider2D* a, Collider2D* b)
{
    if (a != nullptr && b != nullptr && b->GetInstanceID() < a->GetInstanceID())
        return ColliderPair2D{b, a};
    return ColliderPair2D{a, b};
}

CollisionListener2D::CollisionListener2D() : m_Pending(kMemPhysics2D) {}

CollisionListener2D::~CollisionListener2D() = default;

void CollisionListener2D::BeginContact(b2Contact* contact)
{
    b2Fixture* fixtureA = contact->GetFixtureA();
    b2Fixture* fixtureB = contact->GetFixtureB();
    Collider2D* colliderA = ColliderOf(fixtureA);
    Collider2D* colliderB = ColliderOf(fixtureB);
    // Modifiers hear of the contact before the null test below, so they also see contacts with
    // fixtures that no collider owns.
    ContactModifierBegin(colliderA, fixtureA, contact->GetChildIndexA(), colliderB, fixtureB, contact->GetChildIndexB(),
                         contact, true);
    ContactModifierBegin(colliderB, fixtureB, contact->GetChildIndexB(), colliderA, fixtureA, contact->GetChildIndexA(),
                         contact, false);
    if (colliderA == nullptr || colliderB == nullptr)
        return;

    // A new pair gets a default record with state kNone and so takes the entered branch below.
    ContactRecord2D& record = m_Contacts[MakeColliderPair2D(colliderA, colliderB)];
    // A further fixture contact of a pair that already touches only raises the count. Two boxes
    // against one floor collider give touchCount 2 and still a single enter.
    if (record.state == ContactRecord2D::kEntered || record.state == ContactRecord2D::kStaying)
    {
        record.touchCount += 1;
        record.enabled = contact->IsEnabled() ? 1 : 0;
        return;
    }
    if (record.state == ContactRecord2D::kSuspended)
    {
        // The collider was rebuilt while touching. The reported flag is left alone, so a pair
        // whose enter was already sent still gets its exit later.
        record.state = ContactRecord2D::kStaying;
    }
    else
    {
        record.state = ContactRecord2D::kEntered;
        record.reported = 0;
    }
    // The record's sides follow this contact's fixtures A and B, not the key's ID order. The
    // bodies are looked up here and kept until the pair begins anew.
    record.bodyA = colliderA->GetAttachedBody();
    record.bodyB = colliderB->GetAttachedBody();
    record.colliderA = colliderA;
    record.colliderB = colliderB;
    record.touchCount = 1;
    // Box2D calls no pre-solve for sensor contacts, so a trigger record keeps these zeros.
    record.pointCount = 0;
    record.relativeVelocity = Vector2f(0.0f, 0.0f);
    record.deliverToA = 0;
    record.trigger = (fixtureA->IsSensor() || fixtureB->IsSensor()) ? 1 : 0;
    record.enabled = contact->IsEnabled() ? 1 : 0;
}

void CollisionListener2D::PreSolve(b2Contact* contact, const b2Manifold*)
{
    b2Fixture* fixtureA = contact->GetFixtureA();
    b2Fixture* fixtureB = contact->GetFixtureB();
    Collider2D* colliderA = ColliderOf(fixtureA);
    Collider2D* colliderB = ColliderOf(fixtureB);
    // Box2D 2.4.1 keeps the restitution threshold per contact, not as a global constant.
    if (Physics2DSettings* settings = GetPhysics2DSettingsOrNull())
        contact->SetRestitutionThreshold(settings->m_VelocityThreshold);

    // Box2D enables a contact again at each update, so a held contact has to be disabled here
    // every time. Its modifiers are not asked.
    if (IsContactHeldDisabled(contact))
    {
        contact->SetEnabled(false);
    }
    else
    {
        ContactModifierPreSolve(colliderA, fixtureA, contact->GetChildIndexA(), colliderB, fixtureB,
                                contact->GetChildIndexB(), contact, true);
        ContactModifierPreSolve(colliderB, fixtureB, contact->GetChildIndexB(), colliderA, fixtureA,
                                contact->GetChildIndexA(), contact, false);
    }
    if (colliderA == nullptr || colliderB == nullptr)
        return;
    auto found = m_Contacts.find(MakeColliderPair2D(colliderA, colliderB));
    if (found == m_Contacts.end())
        return;
    ContactRecord2D& record = found->second;
    // Read after the modifiers ran, so a contact they disabled is recorded as disabled.
    record.enabled = contact->IsEnabled() ? 1 : 0;
    if (record.state != ContactRecord2D::kEntered && record.state != ContactRecord2D::kStaying &&
        record.state != ContactRecord2D::kSuspended)
        return;

    const b2Manifold* manifold = contact->GetManifold();
    record.pointCount = manifold->pointCount;
    record.worldManifold.Initialize(manifold, fixtureA->GetBody()->GetTransform(), fixtureA->GetShape()->m_radius,
                                    fixtureB->GetBody()->GetTransform(), fixtureB->GetShape()->m_radius);
    // Measured at the first manifold point, before the solver changes the velocities, as B's
    // velocity minus A's. With A moving at (3, 0) and B at rest the record holds (-3, 0), which
    // the A side's view negates to (3, 0).
    const b2Vec2 point = record.worldManifold.points[0];
    const b2Vec2 va = PointVelocity(VelocityBody(record.colliderA, record.bodyA), point);
    const b2Vec2 vb = PointVelocity(VelocityBody(record.colliderB, record.bodyB), point);
    record.relativeVelocity = Vector2f(vb.x - va.x, vb.y - va.y);
}

// Box2D also calls this outside a step, when a fixture or body with touching contacts is
// destroyed.
void CollisionListener2D::EndContact(b2Contact* contact)
{
    Collider2D* colliderA = ColliderOf(contact->GetFixtureA());
    Collider2D* colliderB = ColliderOf(contact->GetFixtureB());
    ContactModifierEnd(colliderA, contact);
    ContactModifierEnd(colliderB, contact);
    // Box2D reuses contact memory, so a mark left behind could disable an unrelated later contact
    // at the same address.
    m_HeldDisabled.erase(contact);
    contact->SetEnabled(true);
    if (colliderA == nullptr || colliderB == nullptr)
        return;

    auto found = m_Contacts.find(MakeColliderPair2D(colliderA, colliderB));
    if (found == m_Contacts.end())
        return;
    ContactRecord2D& record = found->second;
    // The pair parts only when its last fixture contact ends: with a count of 2, the first end
    // leaves 1 and returns.
    record.touchCount -= 1;
    if (record.touchCount > 0)
        return;
    // A pair with a disabled or inactive collider becomes kNone, which the report erases without a
    // message. A suspended pair stays suspended, waiting for a new begin or the report. An exit is
    // queued only if the pair was reported before; one that began and ended between two reports
    // vanishes without any message.
    if (!IsLiveAndEnabled(colliderA) || !IsLiveAndEnabled(colliderB))
        record.state = ContactRecord2D::kNone;
    else if (record.state == ContactRecord2D::kNone || record.state == ContactRecord2D::kSuspended)
        return;
    else if (record.reported)
        record.state = ContactRecord2D::kExited;
    else
        m_Contacts.erase(found);
}

// Works in two passes: the first settles every record's state and copies those due for a message,
// the second sends them.
void CollisionListener2D::ReportContacts()
{
    for (auto it = m_Contacts.begin(); it != m_Contacts.end();)
    {
        ContactRecord2D& record = it->second;
        switch (record.state)
        {
        case ContactRecord2D::kNone:
            it = m_Contacts.erase(it);
            continue;
        case ContactRecord2D::kSuspended:
            // The rebuilt collider has not touched its partner again by now, so the suspension
            // ends as an exit.
            record.state = ContactRecord2D::kExited;
            [[fallthrough]];
        case ContactRecord2D::kExited:
            m_Pending.push_back(record);
            it = m_Contacts.erase(it);
            continue;
        default:
        {
            record.reported = 1;
            // A staying pair falls silent while both bodies sleep. A side without a Body2D never
            // counts as asleep, so a sleeping body resting on ground colliders keeps getting stay
            // messages.
            const bool bothAsleep = record.state == ContactRecord2D::kStaying && record.bodyA != nullptr &&
                                    record.bodyB != nullptr && record.bodyA->GetBox2DBody() != nullptr &&
                                    record.bodyB->GetBox2DBody() != nullptr &&
                                    !record.bodyA->GetBox2DBody()->IsAwake() && !record.bodyB->GetBox2DBody()->IsAwake();
            // The copy is made before the state moves on: it still says kEntered in a pair's first
            // report, while the map already holds kStaying for the next one.
            if (!bothAsleep)
                m_Pending.push_back(record);
            record.state = ContactRecord2D::kStaying;
            ++it;
        }
        }
    }

    const bool changeStops = ChangeStopsCallbacks();
    // By index: callbacks may change a pending record's state (MarkColliderContacts), never the count.
    for (size_t i = 0; i < m_Pending.size(); ++i)
    {
        ContactRecord2D& record = m_Pending[i];
        // Slots 0 and 1 belong to side A, 2 and 3 to side B. Messages go to whole game objects, so
        // when body and collider share one, the collider's slot is cleared to avoid sending twice.
        Component* targets[4] = {record.bodyA, record.colliderA, record.bodyB, record.colliderB};
        if (record.bodyA != nullptr && record.colliderA != nullptr &&
            record.bodyA->GetGameObjectPtr() == record.colliderA->GetGameObjectPtr())
            targets[1] = nullptr;
        if (record.bodyB != nullptr && record.colliderB != nullptr &&
            record.bodyB->GetGameObjectPtr() == record.colliderB->GetGameObjectPtr())
            targets[3] = nullptr;

        // Taken before any delivery, because a callback may set the record's state to kNone and
        // the remaining targets must still get the same message.
        const uint32_t kind = record.state;
        const MessageIdentifier* message;
        if (record.trigger)
            message = kind == ContactRecord2D::kEntered ? &kOnTriggerEnter2D
                      : kind == ContactRecord2D::kExited ? &kOnTriggerExit2D
                                                         : &kOnTriggerStay2D;
        else
            message = kind == ContactRecord2D::kEntered ? &kOnCollisionEnter2D
                      : kind == ContactRecord2D::kExited ? &kOnCollisionExit2D
                                                         : &kOnCollisionStay2D;
        for (int delivery = 0; delivery < 4; ++delivery)
        {
            if (delivery > 0 && changeStops && Stopped(record))
                break;
            const bool sideA = delivery < 2;
            MessageData data;
            if (record.trigger)
                data = MessageData(sideA ? record.colliderB : record.colliderA, kClassCollider2D);
            else
            {
                // All four deliveries share one record, so the side is set anew before each. The
                // pointer is valid only until m_Pending is released below.
                record.deliverToA = sideA ? 1 : 0;
                data.parameterType = MessageIdentifier::kParameterCollision2D;
                data.value = reinterpret_cast<intptr_t>(&record);
            }
            Deliver(targets[delivery], *message, data);
        }
    }
    m_Pending.ClearAndDeallocate();
}

void CollisionListener2D::MarkColliderContacts(Collider2D& collider, uint32_t state)
{
    // Records already at kNone stay dropped, so a later suspend cannot bring them back. Pending
    // copies become kNone whatever state was asked for.
    for (auto& [key, record] : m_Contacts)
        if (key.Contains(&collider) && record.state != ContactRecord2D::kNone)
            record.state = state;
    for (ContactRecord2D& record : m_Pending)
        if (record.colliderA == &collider || record.colliderB == &collider)
            record.state = ContactRecord2D::kNone;
}

const ContactRecord2D* CollisionListener2D::FindRecord(Collider2D* a, Collider2D* b) const
{
    auto found = m_Contacts.find(MakeColliderPair2D(a, b));
    return found == m_Contacts.end() ? nullptr : &found->second;
}

void CollisionListener2D::Clear()
{
    m_Contacts.clear();
    m_Pending.ClearAndDeallocate();
    m_HeldDisabled.clear();
}

// Box2D's normal points from A to B, so after the sign flip it points towards the receiver on
// either side. With A below B it is (0, 1) for B and (0, -1) for A.
Collision2DView MakeCollision2DView(const ContactRecord2D& record)
{
    Collision2DView view{};
    const bool flip = record.deliverToA != 0;
    const float sign = flip ? -1.0f : 1.0f;
    view.rigidbody = flip ? record.bodyB : record.bodyA;
    view.collider = flip ? record.colliderB : record.colliderA;
    view.otherCollider = flip ? record.colliderA : record.colliderB;
    view.relativeVelocity = Vector2f(sign * record.relativeVelocity.x, sign * record.relativeVelocity.y);
    view.enabled = record.enabled != 0;
    // Keeps the loop inside the two-element contacts array.
    view.pointCount = std::clamp(record.pointCount, 0, 2);
    const Vector2f normal(sign * record.worldManifold.normal.x, sign * record.worldManifold.normal.y);
    for (int i = 0; i < view.pointCount; ++i)
        view.contacts[i] = ContactPoint2DView{
            Vector2f(record.worldManifold.points[i].x, record.worldManifold.points[i].y), normal, view.collider,
            view.otherCollider};
    return view;
}

void MarkColliderContacts2D(Collider2D& collider, uint32_t state)
{
    if (CollisionListener2D* listener = GetCollisionListener2D())
        listener->MarkColliderContacts(collider, state);
}
