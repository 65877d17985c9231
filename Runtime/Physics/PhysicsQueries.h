#pragma once
// Scene queries: ray casts (closest hit, any hit, all hits) and capsule casts against the physics
// scene, filtered by a layer mask and by how trigger colliders count, and collision ignoring between two
// colliders. Scripts reach them through the physics natives; other subsystems through IRaycast
// (PhysXRaycast.h).
//
// Rays are an origin and a unit direction (callers normalise). Hits at distance 0 (a cast starting
// inside or touching a collider) are never reported. Without a physics scene every query answers false
// or no hits.
//
// Main thread, outside the fixed step's simulation. RaycastAllHits fills the manager's hit array and
// is not reentrant; no query allocates except when that array outgrows its capacity.
#include <cstdint>

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Player/IRaycast.h"

class PhysicsManager;

// How a query treats trigger colliders: 0 the manager's m_QueriesHitTriggers, 1 never, 2 always. Other
// values count as 0.
enum QueryTriggerInteraction
{
    kQueryTriggerUseGlobal = 0,
    kQueryTriggerIgnore = 1,
    kQueryTriggerCollide = 2
};

// The engine's query filter: layer bit of the shape's query filter data (word0 & 31) and the trigger
// rule before the exact test, distance above 0 after it.
class CastFilter : public PxQueryFilterCallback
{
public:
    CastFilter(PxQueryHitType::Enum hitType, int layerMask, int triggerInteraction);
    PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor* actor,
                                   PxHitFlags& queryFlags) override;
    PxQueryHitType::Enum postFilter(const PxFilterData& filterData, const PxQueryHit& hit) override;

    int32_t hitType;
    int32_t layerMask;
    bool hitTriggers;
};

// The all-hits callback: every batch of touches from the manager's touch buffer is appended to the
// manager's hit array.
class RaycastCallback : public PxRaycastCallback
{
public:
    RaycastCallback(PxRaycastHit* touchBuffer, PxU32 capacity, dynamic_array<RaycastHit>& destination)
        : PxRaycastCallback(touchBuffer, capacity), m_Destination(&destination)
    {
    }
    bool processTouches(const PxRaycastHit* hits, PxU32 count) override;

private:
    dynamic_array<RaycastHit>* m_Destination;
};

bool RaycastClosest(const Ray& ray, RaycastHit& hit, int layerMask, int triggerInteraction, float maxDistance);
bool RaycastTest(const Ray& ray, int layerMask, int triggerInteraction, float maxDistance);
// Every hit of the ray, in the kit's reporting order (not sorted); valid until the next all-hits cast.
const dynamic_array<RaycastHit>& RaycastAllHits(PhysicsManager& manager, const Ray& ray, int layerMask,
                                                int triggerInteraction, float maxDistance);
// point1 and point2 are the centres of the capsule's end spheres.
bool CapsuleCast(const Vector3f& point1, const Vector3f& point2, const Vector3f& direction, RaycastHit& hit,
                 float radius, float maxDistance, int layerMask, int triggerInteraction);

// The kit capsule (lying along its X axis) whose end spheres sit at point1 and point2.
void MakeCapsuleFromSegment(const Vector3f& point1, const Vector3f& point2, float radius, PxCapsuleGeometry& geometry,
                            PxTransform& pose);
// Collider, point, normal, distance and face index of a kit hit; u and v are left to the caller.
void FillRaycastHit(const PxLocationHit& source, RaycastHit& hit);
