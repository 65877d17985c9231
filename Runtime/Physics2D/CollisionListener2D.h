#pragma once
// CollisionListener2D: the world's contact listener. Box2D reports fixture contacts; the listener folds
// all contacts of one collider pair into one ContactRecord2D, and after each step (ReportContacts)
// turns the records into "OnTriggerEnter2D" / "Stay2D" / "Exit2D" and "OnCollisionEnter2D" / "Stay2D" /
// "Exit2D" messages to the colliders' and bodies' game objects.
//
// Pair life: new -> entered -> (report) staying -> ... -> last contact ends -> exit pending ->
// (report) erased. A collider rebuilt while touching suspends its pairs; touching again before the
// report resumes them as staying. A disabled or destroyed collider drops its pairs silently.
//
// Main thread, inside b2World::Step (begin, pre-solve, end) and right after it (report). The report
// allocates only while records are pending and releases that storage afterwards.
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include <box2d/b2_collision.h>
#include <box2d/b2_world_callbacks.h>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Objects/Transform/Vector2.h"
#include "Runtime/Physics2D/ColliderPair2D.h"

class Body2D;
class Collider2D;

struct ContactRecord2D
{
    enum State : uint32_t
    {
        kNone = 0,
        kEntered = 1,
        kExited = 2,
        kStaying = 3,
        kSuspended = 4
    };

    Body2D* bodyA = nullptr;
    Body2D* bodyB = nullptr;
    Collider2D* colliderA = nullptr;
    Collider2D* colliderB = nullptr;
    int32_t pointCount = 0;
    int32_t touchCount = 0;
    b2WorldManifold worldManifold{};
    Vector2f relativeVelocity;
    uint32_t state = kNone;
    uint8_t deliverToA = 0;
    uint8_t trigger = 0;
    uint8_t reported = 0;
    uint8_t enabled = 0;
};

class CollisionListener2D : public b2ContactListener
{
public:
    CollisionListener2D();
    ~CollisionListener2D() override;

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;

    void ReportContacts();
    // Every record of the collider (state not 0) takes the state; pending copies of it are dropped.
    void MarkColliderContacts(Collider2D& collider, uint32_t state);

    // The held-disabled mark: the contact stays disabled in every pre-solve until it ends.
    void HoldContactDisabled(b2Contact* contact) { m_HeldDisabled.insert(contact); }
    bool IsContactHeldDisabled(b2Contact* contact) const { return m_HeldDisabled.count(contact) != 0; }

    // Tests and tools.
    const ContactRecord2D* FindRecord(Collider2D* a, Collider2D* b) const;
    size_t GetRecordCount() const { return m_Contacts.size(); }
    void Clear();

private:
    std::unordered_map<ColliderPair2D, ContactRecord2D, ColliderPair2DHash> m_Contacts;
    dynamic_array<ContactRecord2D> m_Pending;
    std::unordered_set<b2Contact*> m_HeldDisabled;
};

// A record as the receiving side sees it (the managed Collision2D's contents): rigidbody and collider
// are the other side's, otherCollider the receiver's own; delivered to the A side, the normal and the
// relative velocity are negated.
struct ContactPoint2DView
{
    Vector2f point;
    Vector2f normal;
    Collider2D* collider;
    Collider2D* otherCollider;
};
struct Collision2DView
{
    Body2D* rigidbody;
    Collider2D* collider;
    Collider2D* otherCollider;
    int32_t pointCount;
    ContactPoint2DView contacts[2];
    Vector2f relativeVelocity;
    bool enabled;
};
Collision2DView MakeCollision2DView(const ContactRecord2D& record);

// Through the world state's listener; nothing without a world.
void MarkColliderContacts2D(Collider2D& collider, uint32_t state);
