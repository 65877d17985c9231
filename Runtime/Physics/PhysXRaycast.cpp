/*
 * Answers ray queries against the physics scene, with a batched path for many short segments.
 * Intersect makes one overlap query around all its segments, keeps the shapes found with their
 * boxes and poses, and then casts each segment against those candidates only. The box tests are
 * cheap rejections ahead of the exact casts. The single-ray methods hand over to the shared query
 * functions, and the last two functions install and remove the object behind the raycast
 * interface.
 */
#include "Runtime/Physics/PhysXRaycast.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsQueries.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/ModuleInterfaces.h"

namespace
{
// Upper limit of shapes considered in one Intersect call, shared by all its segments; both
// temporary arrays have this size.
constexpr int kMaxCandidates = 256;
// Widens the boxes a little so that flat ones, such as the box of an axis-aligned segment, are not
// lost to rounding.
constexpr float kBoundsSlack = 1e-5f;

// A candidate's box, and its world pose kept for the exact casts of every segment.
struct CandidateBounds
{
    PxVec3 centre;
    PxVec3 halfExtents;
    PxTransform pose;
};

// Two boxes overlap when their centres are no further apart on each axis than the sum of the half
// extents. Touching boxes count as overlapping.
bool BoxesOverlap(const PxVec3& centreA, const PxVec3& halfA, const PxVec3& centreB, const PxVec3& halfB)
{
    return std::fabs(centreA.x - centreB.x) <= halfA.x + halfB.x &&
           std::fabs(centreA.y - centreB.y) <= halfA.y + halfB.y &&
           std::fabs(centreA.z - centreB.z) <= halfA.z + halfB.z;
}

PxVec3 Abs(const PxVec3& v)
{
    return PxVec3(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z));
}

// The overlap's touches, copied out of the kit's buffer as they come.
class CandidateCallback : public PxOverlapCallback
{
public:
    CandidateCallback(PxOverlapHit* buffer, PxU32 capacity) : PxOverlapCallback(buffer, capacity) {}
    bool processTouches(const PxOverlapHit*, PxU32 count) override
    {
        // The touches already lie in the caller's buffer, so only their number is kept. It stays 0
        // if nothing is reported.
        found = count;
        // A full buffer ends the search: further shapes are not candidates.
        return false;
    }
    PxU32 found = 0;
};

PxTransform ShapeWorldPose(const PxShape& shape)
{
    // Applies the shape's pose within its actor first and the actor's world pose second; the order
    // matters.
    return shape.getActor()->getGlobalPose() * shape.getLocalPose();
}

void ShapeWorldBounds(const PxShape& shape, CandidateBounds& bounds)
{
    bounds.pose = ShapeWorldPose(shape);
    // The factor 1.0 asks the kit for an unenlarged box, as the slack is added below.
    PxBounds3 box = PxGeometryQuery::getWorldBounds(shape.getGeometry().any(), bounds.pose, 1.0f);
    bounds.centre = box.getCenter();
    bounds.halfExtents = box.getExtents() + PxVec3(kBoundsSlack, kBoundsSlack, kBoundsSlack);
}

// Fills hits and bounds in parallel, so that bounds[i] belongs to hits[i], and returns how many
// are valid. Both arrays need room for kMaxCandidates entries. Without a scene the result is 0.
int OverlapCandidateShapes(const PxVec3& centre, const PxVec3& halfExtents, int layerMask, bool staticOnly,
                           int triggerInteraction, PxOverlapHit* hits, CandidateBounds* bounds)
{
    PxScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return 0;
    CastFilter filter(PxQueryHitType::eTOUCH, layerMask, triggerInteraction);
    CandidateCallback callback(hits, kMaxCandidates);
    // The prefilter flag is what makes the kit consult the filter, and with it the layer mask and
    // trigger interaction.
    PxQueryFlags flags = staticOnly
                             ? PxQueryFlags(PxQueryFlag::eSTATIC | PxQueryFlag::ePREFILTER)
                             : PxQueryFlags(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER);
    scene->overlap(PxBoxGeometry(halfExtents), PxTransform(centre), callback, PxQueryFilterData(PxFilterData(), flags),
                   &filter);
    int count = int(std::min<PxU32>(callback.found, kMaxCandidates));
    for (int i = 0; i < count; ++i)
        ShapeWorldBounds(*hits[i].shape, bounds[i]);
    return count;
}

// Compares the segment's bounding box with each candidate, so a true result only means that a hit
// is possible.
bool SegmentOverlapsAnyBounds(const PxVec3& start, const PxVec3& end, const CandidateBounds* bounds, int count)
{
    PxVec3 centre = (start + end) * 0.5f, half = Abs(end - start) * 0.5f;
    for (int i = 0; i < count; ++i)
        if (BoxesOverlap(centre, half, bounds[i].centre, bounds[i].halfExtents))
            return true;
    return false;
}

// Finds the nearest accepted hit on one segment; direction must have unit length. Hits at
// distances 5, 3 and 4 compare as 25, 9 and 16, so the second replaces the first and the third is
// dropped. Without a hit, out is left untouched.
bool SegmentRaycastShapes(const PxVec3& origin, const PxVec3& direction, float length, const PxOverlapHit* candidates,
                          const CandidateBounds* bounds, int count, IntersectHit& out)
{
    PxVec3 halfRay = direction * (length * 0.5f);
    PxVec3 rayCentre = origin + halfRay, rayHalf = Abs(halfRay) + PxVec3(kBoundsSlack, kBoundsSlack, kBoundsSlack);
    float best = std::numeric_limits<float>::infinity();
    for (int i = 0; i < count; ++i)
    {
        PxShape* shape = candidates[i].shape;
        if (shape == nullptr || !BoxesOverlap(rayCentre, rayHalf, bounds[i].centre, bounds[i].halfExtents))
            continue;
        PxRaycastHit hit;
        if (PxGeometryQuery::raycast(origin, direction, shape->getGeometry().any(), bounds[i].pose, length,
                                     PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE, 1, &hit) == 0)
            continue;
        float squared = (hit.position - origin).magnitudeSquared();
        Collider* collider = static_cast<Collider*>(shape->userData);
        // A distance of 0 means the segment starts inside or on the shape, and such shapes do not
        // stop it. Written as negations, the tests also reject NaN.
        if (!(hit.distance > 0) || !(squared < best) || collider == nullptr)
            continue;
        // Triggers never stop a segment, whatever the trigger interaction.
        if (collider->SupportsIsTrigger() && collider->GetIsTrigger())
            continue;
        best = squared;
        out.point = FromPx(hit.position);
        out.normal = FromPx(hit.normal);
        out.colliderInstanceID = collider->GetInstanceID();
        Rigidbody* body = collider->GetRigidbody();
        // A collider without a rigidbody reports its own ID in place of the body's.
        out.bodyInstanceID = body != nullptr ? body->GetInstanceID() : collider->GetInstanceID();
    }
    // best is still infinite if no candidate was accepted.
    return std::isfinite(best);
}
} // namespace

// Computes one box around all segments. The segment (0, 0, 0) to (2, 0, 0) gives the centre (1, 0,
// 0) and half extents of about (1.00001, 0.00001, 0.00001). The slack keeps each extent above
// zero, which the kit requires of a box geometry. At least one segment is needed, as low and high
// start out inverted.
void SegmentBounds(const IntersectSegment* segments, int segmentCount, PxVec3& centre, PxVec3& halfExtents)
{
    PxVec3 low(std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
    PxVec3 high = -low;
    for (int i = 0; i < segmentCount; ++i)
    {
        for (const Vector3f& p : {segments[i].start, segments[i].end})
        {
            low = PxVec3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
            high = PxVec3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
        }
    }
    PxVec3 slack(kBoundsSlack, kBoundsSlack, kBoundsSlack);
    low = low - slack;
    high = high + slack;
    centre = (low + high) * 0.5f;
    halfExtents = (high - low) * 0.5f;
}

// Writes at most one hit per segment, packed at the front of hits, which needs room for
// segmentCount entries. If the middle one of three segments misses, hits[0] and hits[1] carry the
// segment positions 0 and 2 and the result is 2. It also returns 0 if a temporary array cannot be
// allocated.
int PhysXRaycast::Intersect(const IntersectSegment* segments, int segmentCount, IntersectHit* hits, int layerMask,
                            bool staticOnly, int triggerInteraction)
{
    if (segmentCount <= 0)
        return 0;
    PxVec3 centre, halfExtents;
    SegmentBounds(segments, segmentCount, centre, halfExtents);
    PxOverlapHit* candidates =
        static_cast<PxOverlapHit*>(ZENTU_MALLOC(kMemTempAlloc, sizeof(PxOverlapHit) * kMaxCandidates));
    CandidateBounds* bounds =
        static_cast<CandidateBounds*>(ZENTU_MALLOC(kMemTempAlloc, sizeof(CandidateBounds) * kMaxCandidates));
    int written = 0;
    if (candidates != nullptr && bounds != nullptr)
    {
        for (int i = 0; i < kMaxCandidates; ++i)
            new (&candidates[i]) PxOverlapHit();
        int count =
            OverlapCandidateShapes(centre, halfExtents, layerMask, staticOnly, triggerInteraction, candidates, bounds);
        for (int s = 0; s < segmentCount && count > 0; ++s)
        {
            PxVec3 start = ToPx(segments[s].start), end = ToPx(segments[s].end);
            if (!SegmentOverlapsAnyBounds(start, end, bounds, count))
                continue;
            PxVec3 d = end - start;
            float length = d.magnitude();
            // Guards the division below; a segment this short has no usable direction and reports
            // no hit.
            if (length <= 1e-6f)
                continue;
            // written advances only on a hit, so the next segment reuses the slot after a miss.
            IntersectHit& out = hits[written];
            if (SegmentRaycastShapes(start, d * (1.0f / length), length, candidates, bounds, count, out))
            {
                out.segmentPosition = uint32_t(s);
                ++written;
            }
        }
    }
    ZENTU_FREE(kMemTempAlloc, bounds);
    ZENTU_FREE(kMemTempAlloc, candidates);
    return written;
}

bool PhysXRaycast::Raycast(const Ray& ray, int layerMask, int triggerInteraction, RaycastHit& hit, float maxDistance)
{
    return RaycastClosest(ray, hit, layerMask, triggerInteraction, maxDistance);
}

void PhysXRaycast::RaycastAll(const Ray& ray, int layerMask, int triggerInteraction, dynamic_array<RaycastHit>& hits,
                              float maxDistance)
{
    PhysicsManager* manager = GetPhysicsManagerOrNull();
    if (manager == nullptr)
    {
        // Emptied so that the caller does not take results of an earlier query for new ones.
        hits.resize_uninitialized(0);
        return;
    }
    // The result is a reference to an array held elsewhere, so the hits are copied into the
    // caller's own array.
    const dynamic_array<RaycastHit>& found = RaycastAllHits(*manager, ray, layerMask, triggerInteraction, maxDistance);
    hits.resize_uninitialized(found.size());
    std::copy(found.begin(), found.end(), hits.begin());
}

// Prefers the rigidbody's game object, so a hit on a child collider of a compound body yields the
// object that carries the body.
GameObject* PhysXRaycast::GetHitGameObject(const RaycastHit& hit) const
{
    if (hit.collider == nullptr)
        return nullptr;
    Rigidbody* body = hit.collider->GetRigidbody();
    return body != nullptr ? body->GetGameObjectPtr() : hit.collider->GetGameObjectPtr();
}

// The raw pointer in the raycast interface is the owner; DestroyPhysXRaycast deletes the object
// through it.
void CreatePhysXRaycast()
{
    SetRaycastInterface(new PhysXRaycast());
}

void DestroyPhysXRaycast()
{
    if (IRaycast* raycast = GetRaycastInterface())
        delete raycast;
    // Cleared after the delete so that later callers find null and not a dangling pointer.
    SetRaycastInterface(nullptr);
}
