/*
 * Advances the Box2D world one fixed step at a time, copies poses between its bodies and the
 * transforms, and creates, resets and deletes that world. The loop hooks reach the manager through
 * the world state, so a step needs both. Step runs the behaviours, saves pose history, steps the
 * world, writes poses back and reports contacts; Interpolate then blends or extends the saved
 * poses between steps. Both keep collider transform messages off while they write.
 * InstallPhysics2DLoopHooks captures the interface that CreatePhysics2DManager publishes, so the
 * manager has to be created first.
 */
#include "Runtime/Physics2D/Physics2DManager.h"

#include <algorithm>
#include <cmath>

#include <box2d/box2d.h>

#include "Runtime/Core/Math/Rotation.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
constexpr float kDegreesToRadians = 0.017453292f;
// Stands in for the settings' gravity when the first world is created and whenever no settings
// object exists.
const b2Vec2 kDefaultGravity(0.0f, -9.81f);

Physics2DManager* s_Manager = nullptr;
Physics2DWorldState* s_WorldState = nullptr;

// Twice the half angle held in z and w, in radians: z = w = 0.7071 gives 2 * 0.7854 = 1.5708, a
// quarter turn. Any x and y part is ignored.
float Twist(const Quaternionf& q)
{
    return 2.0f * std::atan2(q.z, q.w);
}

Quaternionf AboutZ(float angle)
{
    return Quaternionf(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f));
}

// The rotation about the world z axis over elapsed seconds at omega radians per second.
Quaternionf ExtrapolatedTurn(float omega, float elapsed)
{
    // The half angle is taken from the magnitude and the sign goes onto z: omega -2 over 0.02 s
    // gives half = 0.02, z = -0.02 and w = 0.9998.
    const float half = std::fabs(omega) * elapsed * 0.5f;
    Quaternionf turn(0.0f, 0.0f, (omega < 0.0f ? -1.0f : 1.0f) * std::sin(half), std::cos(half));
    const float length = Magnitude(turn);
    if (length < 1e-5f)
        return Quaternionf::identity();
    return turn / length;
}

void SetBody2DTransformMessages(bool enabled)
{
    if (MessageHandler* table = GetMessageHandlerTable())
        table->SetMessageCallbackEnabled(kOnTransformChanged.messageID, kClassBody2D, enabled);
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// The manager

Physics2DManager::Physics2DManager()
    : m_ColliderClassIDs(kMemPhysics2D), m_TransformMessagesEnabled(1), m_RebuildInterpolationList(1)
{
    // The list is filled once, here, and SetTransformMessageEnabled walks it, so the collider
    // classes must be registered before the manager is constructed.
    CollectDerivedClassIDs(kClassCollider2D, m_ColliderClassIDs, true);
}

Physics2DManager::~Physics2DManager()
{
    // The links sit inside the bodies and behaviours, which can outlive the manager; unlinking
    // them leaves none pointing at a list head that is about to go.
    for (IntrusiveList<Body2D>& list : m_BodyLists)
        list.UnlinkAll();
    m_InterpolationList.UnlinkAll();
    m_FixedStepList.UnlinkAll();
}

void Physics2DManager::SetTransformMessageEnabled(bool enabled)
{
    if (MessageHandler* table = GetMessageHandlerTable())
        for (int32_t classID : m_ColliderClassIDs)
            table->SetMessageCallbackEnabled(kOnTransformChanged.messageID, classID, enabled);
    // Recorded even without a handler table, so the getter tells what was last requested.
    m_TransformMessagesEnabled = enabled ? 1 : 0;
}

bool Physics2DManager::IsCollisionIgnored(Collider2D* a, Collider2D* b) const
{
    // A collider is never ignored against itself, and the empty test spares the contact filter a
    // hash lookup when no pair is set.
    if (a == b || a == nullptr || b == nullptr || m_IgnoredPairs.empty())
        return false;
    return m_IgnoredPairs.count(MakeColliderPair2D(a, b)) != 0;
}

void Physics2DManager::SetCollisionIgnored(Collider2D* a, Collider2D* b, bool ignore)
{
    if (a == b || a == nullptr || b == nullptr)
        return;
    // The set absorbs repeats: adding a known pair or removing an unknown one changes nothing.
    if (ignore)
        m_IgnoredPairs.insert(MakeColliderPair2D(a, b));
    else
        m_IgnoredPairs.erase(MakeColliderPair2D(a, b));
}

void Physics2DManager::ForgetIgnoredPairs(Collider2D* collider)
{
    // erase returns the following iterator, so the loop never advances one that was just erased.
    for (auto it = m_IgnoredPairs.begin(); it != m_IgnoredPairs.end();)
        it = it->Contains(collider) ? m_IgnoredPairs.erase(it) : std::next(it);
}

void Physics2DManager::LinkBody(int depth, Body2D& body)
{
    // Depths outside the table share its end lists: 70 goes to list 63 and -1 to list 0.
    m_BodyLists[std::clamp(depth, 0, kBody2DListCount - 1)].PushBack(body.m_ListLink);
}

void Physics2DManager::Step()
{
    b2World* world = GetBox2DWorld();
    if (world == nullptr)
        return;
    const float dt = GetTimeManager().GetFixedDeltaTime();

    // Behaviours run ahead of the world step, so what they do to bodies counts in this step and
    // not the next.
    m_FixedStepList.ForEach([dt](FixedStepBehaviour2D& behaviour) {
        if (behaviour.m_Target != nullptr)
            behaviour.FixedUpdate(dt);
    });
    m_InterpolationList.ForEach([](Body2DPoseHistory& history) {
        Body2D& body = *history.body;
        if (!body.IsSimulated())
            return;
        // Must precede the world step, while the stored latest pose is still that of the previous
        // step. A body with interpolation off has its history marked invalid, so Interpolate
        // cannot blend from a stale pose if the mode is switched on again.
        if (body.m_Interpolation != Body2D::kNoInterpolation)
            body.ShiftPoseHistory();
        else
            history.historyValid = 0;
    });

    Physics2DSettings* settings = GetPhysics2DSettingsOrNull();
    world->Step(dt, settings != nullptr ? settings->m_VelocityIterations : 8,
                settings != nullptr ? settings->m_PositionIterations : 3);

    SetTransformMessageEnabled(false);
    // When a rebuild was requested, the list is emptied here and refilled during the walk below,
    // which visits each linked body anyway.
    const bool rebuild = m_RebuildInterpolationList != 0;
    if (rebuild)
        m_InterpolationList.UnlinkAll();
    // Shallow lists come first, so a parent's transform is written before its children's; the
    // other way round, moving the parent would drag a child that was already placed.
    for (IntrusiveList<Body2D>& list : m_BodyLists)
    {
        list.ForEach([this, rebuild](Body2D& body) {
            if (!body.IsSimulated())
                return;
            // Pending state is applied before the awake test, so a sleeping body receives it too.
            body.ApplyPendingLinearState();
            body.ApplyPendingAngularState();
            if (rebuild && body.m_Interpolation != Body2D::kNoInterpolation)
                m_InterpolationList.PushBack(body.m_PoseHistory.link);
            // A sleeping body has not moved, so its transform is left alone. It has already joined
            // the rebuilt list by now; Interpolate makes its own awake test each frame.
            if (!body.GetBox2DBody()->IsAwake())
                return;
            WriteBackBody(body);
        });
    }
    m_RebuildInterpolationList = 0;
    // Messages are back on before the contact report, so a transform moved by a script callback is
    // seen by its colliders.
    SetTransformMessageEnabled(true);

    // Scripts may destroy objects from their callbacks; they stay allocated until the report ends.
    const bool disallowed = IsImmediateDestroyDisallowed();
    SetDisallowImmediateDestroy(true);
    if (s_WorldState != nullptr)
        s_WorldState->listener.ReportContacts();
    // The earlier value is restored instead of false, so a ban set by a caller stays in force.
    SetDisallowImmediateDestroy(disallowed);
}

// Box2D knows only x, y and an angle, so z and any tilt come from the transform. A body at angle
// 1.0 over a transform twisted by 0.4 turns the transform by a further 0.6 about world z.
void Physics2DManager::WriteBackBody(Body2D& body)
{
    b2Body* box2DBody = body.GetBox2DBody();
    const b2Vec2& p = box2DBody->GetPosition();
    // The check comes before the pose is copied, and position and angle are read again below, so
    // whatever the reset sets is what reaches the transform.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(box2DBody->GetAngle()))
        body.ResetInvalidPose();

    Transform& transform = body.GetGameObject().GetTransform();
    Vector3f current;
    Quaternionf q;
    transform.GetPositionAndRotation(current, q);
    const Vector3f position(box2DBody->GetPosition().x, box2DBody->GetPosition().y, current.z);
    // The body's angle replaces the twist about z; tilt out of the plane stays.
    const Quaternionf rotation = AboutZ(box2DBody->GetAngle() - Twist(q)) * q;

    Body2DPoseHistory& history = body.m_PoseHistory;
    history.writing = 1;
    transform.SetPositionAndRotation(position, rotation);
    // latest is the end point Interpolate works from until the next write-back; current follows
    // the pose last put into the transform.
    history.latestPosition = history.currentPosition = position;
    history.latestRotation = history.currentRotation = rotation;
    history.writing = 0;
}

void Physics2DManager::Interpolate()
{
    if (m_InterpolationList.IsEmpty())
        return;
    SetTransformMessageEnabled(false);
    SetBody2DTransformMessages(false);

    const TimeManager& time = GetTimeManager();
    // Single precision on purpose: both clocks lose their fraction alike.
    const float elapsed = float(time.GetCurTime()) - float(time.GetFixedTime());
    // With a fixed step of 0.02 s and 0.015 s elapsed, t is 0.75: three quarters latest pose, one
    // quarter previous. Only t is clamped; extrapolation uses the raw elapsed time.
    const float fraction = elapsed / time.GetFixedDeltaTime();
    const float t = fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction);

    m_InterpolationList.ForEach([t, elapsed](Body2DPoseHistory& history) {
        Body2D& body = *history.body;
        // The mode is tested again because the list is only refilled in Step, so it can still hold
        // a body whose interpolation has since been turned off.
        if (!body.IsSimulated() || body.m_Interpolation == Body2D::kNoInterpolation || !history.historyValid ||
            !body.GetBox2DBody()->IsAwake())
            return;
        Vector3f position;
        Quaternionf rotation;
        if (body.m_Interpolation == Body2D::kInterpolate)
        {
            position = history.latestPosition * t + history.previousPosition * (1.0f - t);
            rotation = Slerp(history.previousRotation, history.latestRotation, t);
        }
        else
        {
            // Extrapolation runs on from the latest pose: 5 units per second for 0.01 s adds 0.05.
            // It starts from latest and not current, so frames do not accumulate.
            const Vector2f v = body.GetVelocity();
            position = Vector3f(history.latestPosition.x + elapsed * v.x, history.latestPosition.y + elapsed * v.y,
                                history.latestPosition.z);
            const float omega = body.GetAngularVelocity() * kDegreesToRadians;
            rotation = std::fabs(omega) > 1e-6f ? ExtrapolatedTurn(omega, elapsed) * history.latestRotation
                                                : history.latestRotation;
        }
        Transform& transform = body.GetGameObject().GetTransform();
        // Depth is not simulated, so the transform's present z wins over the one saved in the
        // history.
        position.z = transform.GetPosition().z;
        history.writing = 1;
        transform.SetPositionAndRotation(position, rotation);
        history.currentPosition = position;
        history.currentRotation = rotation;
        history.writing = 0;
    });

    SetBody2DTransformMessages(true);
    SetTransformMessageEnabled(true);
}

// ---------------------------------------------------------------------------------------------------
// Module and world life

void CreatePhysics2DManager()
{
    if (s_Manager != nullptr)
        return;
    s_Manager = new Physics2DManager();
    SetPhysics2DInterface(s_Manager);
}

// The world state keeps its own copy of the interface pointer, so no loop hook may run between
// this call and ShutdownPhysics2DWorld.
void DestroyPhysics2DManager()
{
    // Withdrawn only while it is still this manager, so another published implementation stays in
    // place.
    if (GetPhysics2DInterface() == s_Manager)
        SetPhysics2DInterface(nullptr);
    delete s_Manager;
    s_Manager = nullptr;
}

Physics2DManager* GetPhysics2DManager()
{
    return s_Manager;
}

void CreateBox2DWorld(Physics2DWorldState& state, float gravityX, float gravityY)
{
    // Box2D keeps bare pointers to the listener and filter, which live in the state, so the state
    // must outlive the world. A default b2BodyDef makes the ground body static at the origin.
    state.world = new b2World(b2Vec2(gravityX, gravityY));
    state.world->SetContactListener(&state.listener);
    state.world->SetContactFilter(&state.filter);
    b2BodyDef ground;
    state.groundBody = state.world->CreateBody(&ground);
}

void DestroyBox2DWorld(Physics2DWorldState& state)
{
    if (state.world == nullptr)
        return;
    state.world->DestroyBody(state.groundBody);
    delete state.world;
    state.world = nullptr;
    state.groundBody = nullptr;
}

void InstallPhysics2DLoopHooks()
{
    // A repeated call keeps the existing world and only sets the slots again; the interface
    // pointer is captured just once, with the world.
    if (s_WorldState == nullptr)
    {
        s_WorldState = new Physics2DWorldState();
        s_WorldState->physics = GetPhysics2DInterface();
        CreateBox2DWorld(*s_WorldState, kDefaultGravity.x, kDefaultGravity.y);
    }
    PlayerLoopCallbacks& slots = GetPlayerLoopCallbacks();
    slots.physics2DFixedStep = &Physics2DStepHook;
    slots.physics2DInterpolation = &Physics2DInterpolateHook;
}

void ShutdownPhysics2DWorld()
{
    PlayerLoopCallbacks& slots = GetPlayerLoopCallbacks();
    // A slot is cleared only while it still holds this module's hook.
    if (slots.physics2DFixedStep == &Physics2DStepHook)
        slots.physics2DFixedStep = nullptr;
    if (slots.physics2DInterpolation == &Physics2DInterpolateHook)
        slots.physics2DInterpolation = nullptr;
    if (s_WorldState == nullptr)
        return;
    // The world goes before the state because it points into it.
    DestroyBox2DWorld(*s_WorldState);
    s_WorldState->physics = nullptr;
    delete s_WorldState;
    s_WorldState = nullptr;
}

void ResetBox2DWorldIfEmpty()
{
    if (s_WorldState == nullptr || s_WorldState->world == nullptr)
        return;
    b2World& world = *s_WorldState->world;
    b2Body& ground = *s_WorldState->groundBody;
    // The count of 1 is the ground body itself. Fixtures or joints on it belong to live colliders
    // or joints, so they keep the world too.
    if (world.GetBodyCount() > 1 || world.GetJointCount() > 0 || ground.GetFixtureList() != nullptr ||
        ground.GetJointList() != nullptr)
        return;
    DestroyBox2DWorld(*s_WorldState);
    // Records of colliders destroyed since the last report belong to the old world.
    s_WorldState->listener.Clear();
    Physics2DSettings* settings = GetPhysics2DSettingsOrNull();
    const Vector2f gravity = settings != nullptr ? settings->m_Gravity : Vector2f(kDefaultGravity.x, kDefaultGravity.y);
    CreateBox2DWorld(*s_WorldState, gravity.x, gravity.y);
}

Physics2DWorldState* GetPhysics2DWorldState()
{
    return s_WorldState;
}

b2World* GetBox2DWorld()
{
    return s_WorldState != nullptr ? s_WorldState->world : nullptr;
}

b2Body* GetBox2DGroundBody()
{
    return s_WorldState != nullptr ? s_WorldState->groundBody : nullptr;
}

IPhysics2D* GetPhysics2DManagerFromWorldState()
{
    return s_WorldState != nullptr ? s_WorldState->physics : nullptr;
}

CollisionListener2D* GetCollisionListener2D()
{
    return s_WorldState != nullptr ? &s_WorldState->listener : nullptr;
}

void Physics2DStepHook()
{
    if (IPhysics2D* physics = GetPhysics2DManagerFromWorldState())
        physics->Step();
}

void Physics2DInterpolateHook()
{
    if (IPhysics2D* physics = GetPhysics2DManagerFromWorldState())
        physics->Interpolate();
}
