#pragma once
// ContactModifier2D (class ID 248): a behaviour through which colliders marked "used by a modifier"
// take part in contacts: it may track their contacts, see each begin and pre-solve, restrict their
// partners to a layer mask, or reject every contact. The player registers no such class; the contact
// listener and filter call these operations on whatever program registers one (the tests).
//
// Main thread, inside b2World::Step (begin, pre-solve, end) and the filter.
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Objects/Behaviour.h"

class b2Body;
class b2Contact;
class b2Fixture;
class Collider2D;

// One Box2D contact seen from one collider of the pair.
struct ContactModifier2DContact
{
    b2Body* ownBody;
    Collider2D* ownCollider;
    b2Fixture* ownFixture;
    int32_t ownChildIndex;
    b2Body* otherBody;
    Collider2D* otherCollider;
    b2Fixture* otherFixture;
    int32_t otherChildIndex;
    b2Contact* contact;
    uint8_t ownIsFixtureA;
};

class ContactModifier2D : public Behaviour
{
public:
    ContactModifier2D(MemoryLabel label, ObjectCreationMode mode)
        : Behaviour(label, mode), m_Contacts(label), m_UseColliderMask(0), m_ColliderMask(0xFFFFFFFFu)
    {
    }
    virtual void OnContactBegin(ContactModifier2DContact& contact) = 0;
    virtual void OnContactPreSolve(ContactModifier2DContact& contact) = 0;
    virtual bool TracksContacts() const = 0;
    virtual bool RejectsAllContacts() const = 0;

    dynamic_array<ContactModifier2DContact> m_Contacts;
    uint8_t m_UseColliderMask;
    uint32_t m_ColliderMask;
};
