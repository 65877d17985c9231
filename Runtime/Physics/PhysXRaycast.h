#pragma once
// PhysXRaycast: the physics module's IRaycast. Keeps no state; every call goes to the scene queries
// (PhysicsQueries.h). InitializePhysicsKit publishes one (CreatePhysXRaycast) before the kit starts,
// so callers find it even when the kit cannot start (its queries then find nothing);
// CleanupPhysicsKit withdraws it (DestroyPhysXRaycast). Main thread only.
#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Player/IRaycast.h"

class PhysXRaycast : public IRaycast
{
public:
    // One broad box overlap for the whole batch finds at most 256 candidate shapes; each segment is then
    // cast exactly against the candidates whose bounds its box meets.
    int Intersect(const IntersectSegment* segments, int segmentCount, IntersectHit* hits, int layerMask,
                  bool staticOnly, int triggerInteraction) override;
    bool Raycast(const Ray& ray, int layerMask, int triggerInteraction, RaycastHit& hit, float maxDistance) override;
    void RaycastAll(const Ray& ray, int layerMask, int triggerInteraction, dynamic_array<RaycastHit>& hits,
                    float maxDistance) override;
    GameObject* GetHitGameObject(const RaycastHit& hit) const override;
};

void CreatePhysXRaycast();
void DestroyPhysXRaycast();

// The box around the segments' end points (each side pushed out by 1e-5), as centre and half extents.
void SegmentBounds(const IntersectSegment* segments, int segmentCount, PxVec3& centre, PxVec3& halfExtents);
