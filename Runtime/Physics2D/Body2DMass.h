#pragma once
// The engine decides a 2D body's mass: shapes give the centre and the shape inertia, the Body2D record
// imposes its mass, and optionally its inertia and centre of mass; triggers add nothing. Box2D 2.4.1
// runs its own mass reset inside CreateFixture, DestroyFixture, SetType and SetFixedRotation, so the
// engine calls those only through the wrappers below, which apply ResetBodyMassData right after.
//
// Freeze flags: rotation becomes Box2D's fixed rotation; a frozen X or Y axis becomes a wheel joint from
// the ground body along the other axis at the body's centre of mass, rebuilt on every mass reset.
//
// Main thread, never inside a world step (joints cannot be created while the world is locked).
#include <box2d/b2_body.h>

class Body2D;
struct b2FixtureDef;
class b2Fixture;

// The engine's mass reset: static and kinematic bodies get the library's (mass 0); a dynamic body gets
// the record's mass and its shapes' (or the record's) inertia and centre, then its constraints. A
// dynamic body without a record keeps the library's values.
void ResetBodyMassData(b2Body& body);
// Fixed rotation from freeze bit 2, then the frozen-axis joints destroyed and (unless destroyOnly)
// made anew at the body's current centre of mass.
void ApplyBody2DConstraints(Body2D& record, bool destroyOnly);

b2Fixture* CreateBox2DFixture(b2Body& body, const b2FixtureDef& def);
void DestroyBox2DFixture(b2Body& body, b2Fixture* fixture);
void SetBox2DBodyType(b2Body& body, b2BodyType type);
// Only a change resets the mass (and zeroes the angular velocity).
void SetBox2DFixedRotation(b2Body& body, bool fixedRotation);
