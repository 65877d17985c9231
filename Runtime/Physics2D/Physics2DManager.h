#pragma once
// Physics2DManager: the 2D physics module. It owns the lists the fixed step walks (64 body lists in
// transform-depth order, the interpolation list, the fixed-step behaviours), the ignored collider
// pairs the contact filter consults, and it is the IPhysics2D interface the player loop and the camera
// reach 2D physics through.
//
// Physics2DWorldState holds the one Box2D world with its static ground body (colliders without a body
// put their fixtures on it; frozen-axis joints attach to it), the contact listener and the filter. The
// settings' class start-up creates both (InstallPhysics2DLoopHooks) and its cleanup destroys them; the
// world is replaced by an empty one after a scene unload when nothing but the ground body is left.
//
// Main thread only: the hooks run inside the player loop. A step allocates nothing once the lists and
// the contact map have reached their size.
#include <cstdint>
#include <unordered_set>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Physics2D/Body2D.h"
#include "Runtime/Physics2D/ColliderPair2D.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/ContactFilter2D.h"
#include "Runtime/Core/Utilities/IntrusiveList.h"
#include "Runtime/Player/IPhysics2D.h"

class b2World;
class b2Body;
class Collider2D;

constexpr int kBody2DListCount = 64;

class Physics2DManager : public IPhysics2D
{
public:
    Physics2DManager();
    ~Physics2DManager() override;

    // One fixed step: behaviours, pose history, the world step, write-back, contact reports.
    void Step() override;
    // Once a frame after the fixed steps: interpolated or extrapolated poses into the transforms.
    void Interpolate() override;
    void* CollisionToScripting(const ContactRecord2D& record) override;
    bool GetRayIntersection(const Ray& ray, int layerMask, RaycastHit2DRecord& hit, float distance) override;
    GameObject* GetHitGameObject(const RaycastHit2DRecord& hit) override;

    // Colliders' OnTransformChanged delivery on or off (off while physics writes poses).
    void SetTransformMessageEnabled(bool enabled);
    bool GetTransformMessageEnabled() const { return m_TransformMessagesEnabled != 0; }

    bool IsCollisionIgnored(Collider2D* a, Collider2D* b) const;
    // Adds or removes an ignored pair (order does not matter).
    void SetCollisionIgnored(Collider2D* a, Collider2D* b, bool ignore);
    // A collider going away leaves no pair behind.
    void ForgetIgnoredPairs(Collider2D* collider);

    void LinkBody(int depth, Body2D& body);
    void LinkFixedStepBehaviour(FixedStepBehaviour2D& behaviour) { m_FixedStepList.PushBack(behaviour.m_Link); }
    void RequestInterpolationListRebuild() { m_RebuildInterpolationList = 1; }
    IntrusiveList<Body2DPoseHistory>& GetInterpolationList() { return m_InterpolationList; }
    const dynamic_array<int32_t>& GetColliderClassIDs() const { return m_ColliderClassIDs; }

private:
    void WriteBackBody(Body2D& body);

    std::unordered_set<ColliderPair2D, ColliderPair2DHash> m_IgnoredPairs;
    IntrusiveList<Body2D> m_BodyLists[kBody2DListCount];
    IntrusiveList<Body2DPoseHistory> m_InterpolationList;
    IntrusiveList<FixedStepBehaviour2D> m_FixedStepList;
    dynamic_array<int32_t> m_ColliderClassIDs;
    uint8_t m_TransformMessagesEnabled;
    uint8_t m_RebuildInterpolationList;
};

struct Physics2DWorldState
{
    IPhysics2D* physics;
    b2World* world;
    b2Body* groundBody;
    CollisionListener2D listener;
    ContactFilter2D filter;
};

// The module's life: CreatePhysics2DManager publishes the manager as the IPhysics2D interface,
// DestroyPhysics2DManager withdraws and deletes it.
void CreatePhysics2DManager();
void DestroyPhysics2DManager();
// Null outside the module's life.
Physics2DManager* GetPhysics2DManager();

// The world's life (the settings' class start-up and cleanup).
void InstallPhysics2DLoopHooks();
void ShutdownPhysics2DWorld();
void CreateBox2DWorld(Physics2DWorldState& state, float gravityX, float gravityY);
void DestroyBox2DWorld(Physics2DWorldState& state);
// After a scene unload: a world holding only a bare ground body is replaced by a new one with the
// settings' gravity; any other body or joint keeps it.
void ResetBox2DWorldIfEmpty();

// Null before InstallPhysics2DLoopHooks and after ShutdownPhysics2DWorld.
Physics2DWorldState* GetPhysics2DWorldState();
b2World* GetBox2DWorld();
b2Body* GetBox2DGroundBody();
IPhysics2D* GetPhysics2DManagerFromWorldState();
CollisionListener2D* GetCollisionListener2D();

void Physics2DStepHook();
void Physics2DInterpolateHook();
