/*
 * Replaces the mass Box2D works out from densities with the one held in the Body2D record. Each
 * wrapper makes the Box2D call and then runs ResetBodyMassData, which sums the shapes, imposes the
 * record's values and finishes with the constraints. The constraints can change fixed rotation and
 * so re-enter the reset once; SetBox2DFixedRotation ends that loop by returning when nothing
 * changes.
 */
#include "Runtime/Physics2D/Body2DMass.h"

#include <box2d/box2d.h>

#include "Runtime/Physics2D/Body2D.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"

namespace
{
constexpr float kFreezeJointDampingRatio = 0.7f;

bool IsTriggerFixture(b2Fixture& fixture)
{
    const Collider2D* collider = reinterpret_cast<const Collider2D*>(fixture.GetUserData().pointer);
    return collider != nullptr && collider->m_IsTrigger != 0;
}

// Returns null without a ground body or while the world is locked; that axis then stays free until
// a later reset succeeds.
b2Joint* CreateFreezeJoint(b2Body& body, const b2Vec2& axis)
{
    b2Body* ground = GetBox2DGroundBody();
    if (ground == nullptr || body.GetWorld()->IsLocked())
        return nullptr;
    b2WheelJointDef def;
    def.Initialize(ground, &body, body.GetWorldCenter(), axis);
    // Colliders without a body sit on the ground body, and a joint would otherwise switch off
    // contacts between them and this body.
    def.collideConnected = true;
    // No spring: a frequency of 0 gives stiffness 0 and damping 0 whatever the damping ratio.
    float stiffness = 0.0f;
    float damping = 0.0f;
    b2LinearStiffness(stiffness, damping, 0.0f, kFreezeJointDampingRatio, ground, &body);
    def.stiffness = stiffness;
    def.damping = damping;
    def.enableMotor = false;
    def.maxMotorTorque = 0.0f;
    def.motorSpeed = 0.0f;
    return body.GetWorld()->CreateJoint(&def);
}
} // namespace

void ResetBodyMassData(b2Body& body)
{
    Body2D* record = reinterpret_cast<Body2D*>(body.GetUserData().pointer);
    if (body.GetType() != b2_dynamicBody || record == nullptr)
    {
        body.ResetMassData();
        return;
    }

    float mass = 0.0f;
    float inertia = 0.0f;
    b2Vec2 centre(0.0f, 0.0f);
    for (b2Fixture* fixture = body.GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
    {
        if (fixture->GetDensity() == 0.0f || IsTriggerFixture(*fixture))
            continue;
        b2MassData shapeMass;
        fixture->GetShape()->ComputeMass(&shapeMass, fixture->GetDensity());
        mass += shapeMass.mass;
        // Sums mass times centre, divided by the total below: 2 at x = 0 and 1 at x = 3 give 3 / 3
        // = 1.
        centre += shapeMass.mass * shapeMass.center;
        inertia += shapeMass.I;
    }
    if (mass > 0.0f)
        centre *= 1.0f / mass;
    else
        mass = 1.0f;

    const float imposedMass = record->m_Mass;
    float imposedInertia = 0.0f;
    // Shape inertia is about the body origin, so it is first moved to the centre and then scaled
    // by mass. With shape mass 2, inertia 10, centre (1, 0) and record mass 6: (6 / 2) * (10 - 2)
    // = 24, passed on below as 24 + 6 = 30.
    if (!body.IsFixedRotation())
    {
        if (record->m_InertiaSet)
            imposedInertia = record->m_Inertia;
        else if (inertia > 0.0f)
            imposedInertia = (imposedMass / mass) * (inertia - mass * b2Dot(centre, centre));
        else
            imposedInertia = 1.0f;
    }
    if (record->m_CentreOfMassSet)
        centre.Set(record->m_CentreOfMass.x, record->m_CentreOfMass.y);

    // SetMassData takes the inertia about the body origin and moves the sweep and the velocity to the
    // new centre; with fixed rotation it leaves the inertia at 0.
    b2MassData data;
    data.mass = imposedMass;
    data.center = centre;
    data.I = imposedInertia + imposedMass * b2Dot(centre, centre);
    body.SetMassData(&data);

    // Must follow SetMassData, since the freeze joints are anchored at the centre of mass it has
    // just moved.
    ApplyBody2DConstraints(*record, false);
}

void ApplyBody2DConstraints(Body2D& record, bool destroyOnly)
{
    b2Body* body = record.m_Body;
    if (body == nullptr)
        return;
    // Comes first because a change here can re-enter the reset and build joints, which the lines
    // below then remove.
    SetBox2DFixedRotation(*body, (record.m_FreezeFlags & Body2D::kFreezeRotation) != 0);
    if (record.m_FreezeXJoint != nullptr)
    {
        body->GetWorld()->DestroyJoint(record.m_FreezeXJoint);
        record.m_FreezeXJoint = nullptr;
    }
    if (record.m_FreezeYJoint != nullptr)
    {
        body->GetWorld()->DestroyJoint(record.m_FreezeYJoint);
        record.m_FreezeYJoint = nullptr;
    }
    if (destroyOnly)
        return;
    // The wheel joint lets the body slide along its axis and holds it across, so freezing X takes
    // the Y axis.
    if (record.m_FreezeFlags & Body2D::kFreezeX)
        record.m_FreezeXJoint = CreateFreezeJoint(*body, b2Vec2(0.0f, 1.0f));
    if (record.m_FreezeFlags & Body2D::kFreezeY)
        record.m_FreezeYJoint = CreateFreezeJoint(*body, b2Vec2(1.0f, 0.0f));
}

// The definition must already carry its user data, as the reset uses it to tell triggers apart.
b2Fixture* CreateBox2DFixture(b2Body& body, const b2FixtureDef& def)
{
    b2Fixture* fixture = body.CreateFixture(&def);
    ResetBodyMassData(body);
    return fixture;
}

void DestroyBox2DFixture(b2Body& body, b2Fixture* fixture)
{
    body.DestroyFixture(fixture);
    ResetBodyMassData(body);
}

void SetBox2DBodyType(b2Body& body, b2BodyType type)
{
    body.SetType(type);
    ResetBodyMassData(body);
}

void SetBox2DFixedRotation(b2Body& body, bool fixedRotation)
{
    if (body.IsFixedRotation() == fixedRotation)
        return;
    body.SetFixedRotation(fixedRotation);
    ResetBodyMassData(body);
}
