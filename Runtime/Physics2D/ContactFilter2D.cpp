/*
 * Decides for Box2D whether two fixtures may make a contact. The tests run from body types through
 * ownership and enabled state to layers or modifier masks, and end with the ignored pairs; the
 * first refusal settles it. A modifier check is made from both sides, and both must accept.
 */
#include "Runtime/Physics2D/ContactFilter2D.h"

#include <box2d/box2d.h>

#include "Runtime/Objects/GameObject.h"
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

bool UsesColliderMask(const Collider2D& collider)
{
    return collider.m_UsedByModifier && collider.GetContactModifier() != nullptr &&
           collider.GetContactModifier()->m_UseColliderMask;
}

// A collider without a game object counts as layer 0.
int LayerOf(const Collider2D& collider)
{
    return collider.GetGameObjectPtr() != nullptr ? int(collider.GetGameObject().GetLayer()) : 0;
}
} // namespace

bool ContactFilter2D::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    if (fixtureA->GetBody()->GetType() != b2_dynamicBody && fixtureB->GetBody()->GetType() != b2_dynamicBody &&
        !fixtureA->IsSensor() && !fixtureB->IsSensor())
        return false;
    Collider2D* a = ColliderOf(fixtureA);
    Collider2D* b = ColliderOf(fixtureB);
    // Fixtures that no collider owns (made by tools or tests directly) follow Box2D's own filter.
    if (a == nullptr || b == nullptr)
        return b2ContactFilter::ShouldCollide(fixtureA, fixtureB);
    if (!a->GetEnabled() || !b->GetEnabled())
        return false;
    // One collider with a mask is enough to bypass the layer matrix for the whole pair.
    if (UsesColliderMask(*a) || UsesColliderMask(*b))
    {
        if (!ContactModifiersAccept(*a, *b))
            return false;
    }
    else if (Physics2DSettings* settings = GetPhysics2DSettingsOrNull())
    {
        if (settings->GetIgnoreLayerCollision(LayerOf(*a), LayerOf(*b)))
            return false;
    }
    // Reached on both paths, so an ignored pair stays apart even when the modifiers accept it.
    Physics2DManager* manager = GetPhysics2DManager();
    return manager == nullptr || !manager->IsCollisionIgnored(a, b);
}

bool ContactModifiersAccept(Collider2D& a, Collider2D& b)
{
    return a.GetEnabled() && b.GetEnabled() && ContactModifierAccepts(a, b) && ContactModifierAccepts(b, a);
}

bool ContactModifierAccepts(Collider2D& own, Collider2D& other)
{
    if (!own.m_UsedByModifier)
        return true;
    // A collider marked as used by a modifier but without one accepts nothing.
    ContactModifier2D* modifier = own.GetContactModifier();
    if (modifier == nullptr || modifier->RejectsAllContacts())
        return false;
    // Bit n stands for layer n: layer 8 tests 0x100. The & 31 keeps the shift within 32 bits.
    if ((modifier->m_ColliderMask & (1u << (LayerOf(other) & 31))) == 0)
        return false;
    // The partner must also have shapes, and on a body that is not static.
    b2Body* otherBody = other.GetShapeBody();
    return otherBody != nullptr && otherBody->GetType() != b2_staticBody;
}
