/*
 * Keeps a component's settings and its live Box2D body in step. The settings outlast the body: a
 * setter stores its value first and touches Box2D only if a body exists, and creation reads the
 * stored values again. Changes that affect mass go through the reset in Body2DMass, which also
 * rebuilds the freeze joints. Angular velocity and linear drag wait in the pose history until the
 * ApplyPending methods run. Creating or destroying the body also moves colliders from one body to
 * another.
 */
#include "Runtime/Physics2D/Body2D.h"

#include <algorithm>
#include <cmath>

#include <box2d/box2d.h>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Body2DMass.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"

namespace
{
constexpr float kRadiansToDegrees = 57.29578f;

// Any value other than kStatic and kKinematic, even one out of range, gives a dynamic body.
b2BodyType ToBox2D(Body2D::BodyType type)
{
    switch (type)
    {
    case Body2D::kStatic:
        return b2_staticBody;
    case Body2D::kKinematic:
        return b2_kinematicBody;
    default:
        return b2_dynamicBody;
    }
}
} // namespace

Body2D::Body2D(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_Mass(1.0f), m_LinearDrag(0.0f), m_AngularDrag(0.05f), m_FreezeFlags(0),
      m_Interpolation(kNoInterpolation), m_CentreOfMassSet(0), m_InertiaSet(0), m_Inertia(0.0f), m_Body(nullptr),
      m_FreezeXJoint(nullptr), m_FreezeYJoint(nullptr), m_BodyType(kDynamic)
{
    m_PoseHistory.body = this;
}

Body2D::~Body2D() = default;

// The null test lets Awake run again without making a second Box2D body.
void Body2D::Awake(AwakeMode mode)
{
    Component::Awake(mode);
    if (m_Body == nullptr && GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy())
        CreateBox2DBody();
}

void Body2D::Deactivate(int mode)
{
    Component::Deactivate(mode);
    DestroyBox2DBody();
}

void Body2D::CleanupBeforeDelete()
{
    DestroyBox2DBody();
    Component::CleanupBeforeDelete();
}

bool Body2D::IsSimulated() const
{
    return m_Body != nullptr && m_Body->IsEnabled();
}

void Body2D::CreateBox2DBody()
{
    b2World* world = GetBox2DWorld();
    Physics2DManager* manager = GetPhysics2DManager();
    if (world == nullptr || manager == nullptr)
        return;
    Transform& transform = GetGameObject().GetTransform();
    Vector3f position;
    Quaternionf rotation;
    transform.GetPositionAndRotation(position, rotation);

    b2BodyDef def;
    def.type = ToBox2D(m_BodyType);
    def.position.Set(position.x, position.y);
    // Takes only the turn about Z from the quaternion. A 90 degree turn has z = w = 0.7071, so
    // atan2 gives 0.7854 and the angle is 1.5708 radians.
    def.angle = 2.0f * std::atan2(rotation.z, rotation.w);
    def.linearDamping = m_LinearDrag;
    def.angularDamping = m_AngularDrag;
    def.fixedRotation = (m_FreezeFlags & kFreezeRotation) != 0;
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    // The user data and m_Body must both be set before the mass reset, which finds this record
    // through the first and skips the freeze joints while the second is null.
    m_Body = world->CreateBody(&def);
    ResetBodyMassData(*m_Body);

    // All three poses start equal and the history stays invalid until ShiftPoseHistory has run
    // once.
    m_PoseHistory.latestPosition = m_PoseHistory.currentPosition = m_PoseHistory.previousPosition = position;
    m_PoseHistory.latestRotation = m_PoseHistory.currentRotation = m_PoseHistory.previousRotation = rotation;
    m_PoseHistory.historyValid = 0;
    manager->LinkBody(transform.GetDepth(), *this);
    manager->RequestInterpolationListRebuild();

    // Colliders below this body that sat on another body (or the ground) move onto it.
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    // Only colliders whose nearest body is now this one are rebuilt; those under a nearer Body2D
    // stay where they are.
    CollectColliders2DInHierarchy(transform, colliders);
    for (Collider2D* collider : colliders)
        if (collider->IsAddedToManager() && FindAttachedBody2D(collider->GetGameObject(), nullptr) == this &&
            collider->GetAttachedBody() != this)
            collider->Recreate(true, nullptr);
}

void Body2D::DestroyBox2DBody()
{
    if (m_Body == nullptr)
        return;
    // The colliders on this body move to the next body up (or the ground body), without it.
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    // A collider can own several fixtures, so each is gathered once. The list must be complete
    // before any shape is destroyed, because that edits the fixture list being walked.
    for (b2Fixture* fixture = m_Body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
    {
        Collider2D* collider = reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer);
        if (collider != nullptr && std::find(colliders.begin(), colliders.end(), collider) == colliders.end())
            colliders.push_back(collider);
    }
    // Box2D frees the remaining fixtures together with their body, so the colliders must let go of
    // theirs first or they would hold dangling pointers.
    for (Collider2D* collider : colliders)
        collider->DestroyShapes(false);

    b2World* world = m_Body->GetWorld();
    ApplyBody2DConstraints(*this, true);
    // Listeners that Box2D calls during DestroyBody then find no record on the body.
    m_Body->GetUserData().pointer = 0;
    world->DestroyBody(m_Body);
    m_Body = nullptr;
    m_FreezeXJoint = m_FreezeYJoint = nullptr;
    m_ListLink.Unlink();
    m_PoseHistory.link.Unlink();
    m_PoseHistory.historyValid = 0;

    // This component is still on its game object, so it is passed as the body to disregard when
    // the colliders look for a new one.
    for (Collider2D* collider : colliders)
        collider->Recreate(false, this);
}

Vector2f Body2D::GetVelocity() const
{
    if (m_PoseHistory.linearPending)
        return m_PoseHistory.pendingVelocity;
    if (m_Body == nullptr)
        return Vector2f(0, 0);
    const b2Vec2& v = m_Body->GetLinearVelocity();
    return Vector2f(v.x, v.y);
}

float Body2D::GetAngularVelocity() const
{
    if (m_PoseHistory.angularPending)
        return m_PoseHistory.pendingAngularVelocity * kRadiansToDegrees;
    if (m_Body == nullptr)
        return 0.0f;
    return m_Body->GetAngularVelocity() * kRadiansToDegrees;
}

void Body2D::SetPendingAngularVelocity(float radiansPerSecond)
{
    m_PoseHistory.pendingAngularVelocity = radiansPerSecond;
    m_PoseHistory.angularPending = 1;
}

// The drag reaches Box2D when ApplyPendingLinearState runs. Until then GetVelocity returns the
// velocity copied here.
void Body2D::SetPendingLinearDrag(float drag)
{
    m_LinearDrag = drag;
    m_PoseHistory.linearPending = 1;
    if (m_Body != nullptr)
        m_PoseHistory.pendingVelocity = Vector2f(m_Body->GetLinearVelocity().x, m_Body->GetLinearVelocity().y);
}

void Body2D::SetAngularDrag(float drag)
{
    m_AngularDrag = drag;
    if (m_Body != nullptr)
        m_Body->SetAngularDamping(drag);
}

void Body2D::SetBodyType(BodyType type)
{
    m_BodyType = type;
    if (m_Body != nullptr)
        SetBox2DBodyType(*m_Body, ToBox2D(type));
}

// The test is "greater than 0", so zero, negative and NaN masses all become 0.0001.
void Body2D::SetMass(float mass)
{
    // The mass reset divides by it.
    m_Mass = mass > 0.0f ? mass : 0.0001f;
    if (m_Body != nullptr)
        ResetBodyMassData(*m_Body);
}

// The flag marks the inertia as explicit, not its value, so the shapes no longer decide it.
void Body2D::SetInertia(float inertia)
{
    m_Inertia = inertia;
    m_InertiaSet = 1;
    if (m_Body != nullptr)
        ResetBodyMassData(*m_Body);
}

void Body2D::SetCentreOfMass(const Vector2f& centre)
{
    m_CentreOfMass = centre;
    m_CentreOfMassSet = 1;
    if (m_Body != nullptr)
        ResetBodyMassData(*m_Body);
}

// Replaces the whole set of flags. On a dynamic body the mass reset then applies them.
void Body2D::SetFreezeFlags(uint32_t flags)
{
    m_FreezeFlags = flags;
    if (m_Body != nullptr)
        ResetBodyMassData(*m_Body);
}

void Body2D::SetInterpolation(Interpolation mode)
{
    m_Interpolation = mode;
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->RequestInterpolationListRebuild();
}

void Body2D::ShiftPoseHistory()
{
    m_PoseHistory.previousPosition = m_PoseHistory.latestPosition;
    m_PoseHistory.previousRotation = m_PoseHistory.latestRotation;
    m_PoseHistory.historyValid = 1;
}

// A body must exist if a drag is pending, since m_Body is used unchecked after the early return.
void Body2D::ApplyPendingLinearState()
{
    if (!m_PoseHistory.linearPending)
        return;
    m_PoseHistory.linearPending = 0;
    m_Body->SetLinearDamping(m_LinearDrag);
}

// Needs a live body even when nothing is pending, because the damping is written on each call.
void Body2D::ApplyPendingAngularState()
{
    if (m_PoseHistory.angularPending)
    {
        m_PoseHistory.angularPending = 0;
        // A static or rotation-locked body drops the queued velocity; it is not kept for later.
        if (m_Body->GetType() != b2_staticBody && !m_Body->IsFixedRotation())
        {
            const float omega = m_PoseHistory.pendingAngularVelocity;
            // A queued velocity of 0 leaves a sleeping body asleep.
            if (omega * omega > 0.0f && !m_Body->IsAwake())
                m_Body->SetAwake(true);
            m_Body->SetAngularVelocity(omega);
        }
    }
    m_Body->SetAngularDamping(m_AngularDrag);
}

void Body2D::ResetInvalidPose()
{
    m_Body->SetTransform(b2Vec2(0.0f, 0.0f), 0.0f);
    if (m_Body->GetType() != b2_staticBody)
    {
        m_Body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
        if (!m_Body->IsFixedRotation())
            m_Body->SetAngularVelocity(0.0f);
    }
    RecreateJoints();
}

void Body2D::RecreateJoints()
{
    // Destroying a joint edits the edge list, so the components are gathered first.
    dynamic_array<JointComponent2D*> joints(kMemTempAlloc);
    // Freeze joints carry no user data, so they are passed over here; the mass reset rebuilds
    // those.
    for (b2JointEdge* edge = m_Body->GetJointList(); edge != nullptr; edge = edge->next)
        if (uintptr_t component = edge->joint->GetUserData().pointer)
            joints.push_back(reinterpret_cast<JointComponent2D*>(component));
    for (JointComponent2D* joint : joints)
    {
        // The player is always playing, so the joint state is never kept.
        joint->DestroyJoint(false);
        // Joints that are disabled or on an inactive game object stay destroyed.
        if (joint->GetGameObject().IsActiveInHierarchy() && joint->GetEnabled())
            joint->CreateJoint();
    }
}
