#pragma once
// ContactFilter2D: the world's contact filter. Two fixtures may touch when at least one body is
// dynamic or one fixture is a sensor, both colliders are enabled, their layers collide in the
// settings' matrix (or the contact modifiers of colliders that use a collider mask accept the pair
// instead), and the manager does not ignore the pair.
//
// Main thread, inside b2World::Step and b2Fixture::Refilter.
#include <box2d/b2_world_callbacks.h>

class b2Fixture;
class Collider2D;

class ContactFilter2D : public b2ContactFilter
{
public:
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;
};

bool ContactModifiersAccept(Collider2D& a, Collider2D& b);
bool ContactModifierAccepts(Collider2D& own, Collider2D& other);
