/*
 * Casts rays and capsules into the physics scene and turns the kit's hits into RaycastHit records.
 * Each query builds a CastFilter, which judges shapes before the exact test and hits after it,
 * then runs the scene call and reads the outcome. The closest-hit and any-hit queries ask for
 * blocking hits and read a single block; the all-hits query asks for touches, which
 * RaycastCallback copies batch by batch into an array owned by the manager. IgnoreCollision, a
 * manager method kept here, records an ignored pair on both colliders and has the scene filter
 * their actors again.
 */
#include "Runtime/Physics/PhysicsQueries.h"

#include <cmath>
#include <limits>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsManager.h"

namespace
{
// The largest finite float. It stands in for an infinite ray length and is the block distance
// before a query has found anything.
constexpr float kLargestDistance = 3.4028235e38f;

// Static and dynamic shapes, both filter calls.
constexpr PxQueryFlags kQueryFlags =
    PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER | PxQueryFlag::ePOSTFILTER;
constexpr PxHitFlags kHitFlags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE | PxHitFlag::eUV;

// Positive infinity alone is replaced; other lengths pass through unchanged.
float RayDistance(float maxDistance)
{
    return maxDistance == std::numeric_limits<float>::infinity() ? kLargestDistance : maxDistance;
}

template <class Buffer> void PrepareBlock(Buffer& buffer)
{
    buffer.block.faceIndex = 0xFFFFFFFF;
    buffer.block.distance = kLargestDistance;
}
} // namespace

// The trigger rule is settled once, here, so preFilter applies the same answer to all shapes of a
// query.
CastFilter::CastFilter(PxQueryHitType::Enum type, int mask, int triggerInteraction)
    : hitType(int32_t(type)), layerMask(mask), hitTriggers(false)
{
    if (triggerInteraction == kQueryTriggerIgnore)
        hitTriggers = false;
    else if (triggerInteraction == kQueryTriggerCollide)
        hitTriggers = true;
    else
    {
        // Without a manager the global rule reads as off and triggers are skipped.
        PhysicsManager* manager = GetPhysicsManagerOrNull();
        hitTriggers = manager != nullptr && manager->GetQueriesHitTriggers();
    }
}

PxQueryHitType::Enum CastFilter::preFilter(const PxFilterData&, const PxShape* shape, const PxRigidActor*, PxHitFlags&)
{
    if ((shape->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) && !hitTriggers)
        return PxQueryHitType::eNONE;
    // Masking with 31 keeps the shift below within 32 bits. A word0 of 0x25 gives layer 5, whose
    // bit 0x20 must be set in layerMask; a mask of -1 accepts every layer.
    uint32_t layer = shape->getQueryFilterData().word0 & 31;
    if ((uint32_t(layerMask) & (1u << layer)) == 0)
        return PxQueryHitType::eNONE;
    return PxQueryHitType::Enum(hitType);
}

// The cast to PxLocationHit holds for ray and sweep hits, the two kinds this file's queries
// produce; an overlap hit has no distance to read.
PxQueryHitType::Enum CastFilter::postFilter(const PxFilterData&, const PxQueryHit& hit)
{
    return static_cast<const PxLocationHit&>(hit).distance > 0 ? PxQueryHitType::Enum(hitType) : PxQueryHitType::eNONE;
}

bool RaycastCallback::processTouches(const PxRaycastHit* hits, PxU32 count)
{
    m_Destination->Reserve(m_Destination->size() + count);
    for (PxU32 i = 0; i < count; ++i)
    {
        RaycastHit hit;
        FillRaycastHit(hits[i], hit);
        hit.u = hits[i].u;
        hit.v = hits[i].v;
        m_Destination->push_back(hit);
    }
    // True lets the query go on to further batches; false would end it with the hits gathered so
    // far.
    return true;
}

void FillRaycastHit(const PxLocationHit& source, RaycastHit& hit)
{
    hit.collider = static_cast<Collider*>(source.shape->userData);
    hit.point = FromPx(source.position);
    hit.normal = FromPx(source.normal);
    hit.distance = source.distance;
    // The kit answers a triangle mesh's face already mapped back through the cooked mesh's remap table,
    // so it is the triangle's index in the mesh the collider was made from; other shapes have no faces.
    hit.faceIndex = source.shape->getGeometryType() == PxGeometryType::eTRIANGLEMESH ? int(source.faceIndex) : -1;
}

bool RaycastClosest(const Ray& ray, RaycastHit& hit, int layerMask, int triggerInteraction, float maxDistance)
{
    PxScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return false;
    // With eBLOCK an accepted hit shortens the ray, so the block left at the end is the closest
    // one.
    CastFilter filter(PxQueryHitType::eBLOCK, layerMask, triggerInteraction);
    PxRaycastBuffer buffer;
    PrepareBlock(buffer);
    scene->raycast(ToPx(ray.origin), ToPx(ray.direction), RayDistance(maxDistance), buffer, kHitFlags,
                   PxQueryFilterData(PxFilterData(), kQueryFlags), &filter);
    // On a miss the caller's hit is left untouched.
    if (!buffer.hasBlock)
        return false;
    FillRaycastHit(buffer.block, hit);
    hit.u = buffer.block.u;
    hit.v = buffer.block.v;
    return true;
}

bool RaycastTest(const Ray& ray, int layerMask, int triggerInteraction, float maxDistance)
{
    PxScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return false;
    CastFilter filter(PxQueryHitType::eBLOCK, layerMask, triggerInteraction);
    PxRaycastBuffer buffer;
    PrepareBlock(buffer);
    // eANY_HIT ends the search at the first accepted hit, which need not be the closest. No hit
    // details are requested because only hasBlock is read.
    scene->raycast(ToPx(ray.origin), ToPx(ray.direction), RayDistance(maxDistance), buffer, PxHitFlags(0),
                   PxQueryFilterData(PxFilterData(), kQueryFlags | PxQueryFlag::eANY_HIT), &filter);
    return buffer.hasBlock;
}

const dynamic_array<RaycastHit>& RaycastAllHits(PhysicsManager& manager, const Ray& ray, int layerMask,
                                                int triggerInteraction, float maxDistance)
{
    dynamic_array<RaycastHit>& hits = manager.GetHitArray();
    // Emptied before the scene check, so a call without a scene does not return the previous
    // cast's hits.
    hits.resize_uninitialized(0);
    PxScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return hits;
    // Touches do not shorten the ray, so hits behind the first one are reported too.
    CastFilter filter(PxQueryHitType::eTOUCH, layerMask, triggerInteraction);
    RaycastCallback callback(manager.GetRaycastTouchBuffer(), PhysicsManager::kRaycastTouchCapacity, hits);
    PrepareBlock(callback);
    scene->raycast(ToPx(ray.origin), ToPx(ray.direction), RayDistance(maxDistance), callback, kHitFlags,
                   PxQueryFilterData(PxFilterData(), kQueryFlags), &filter);
    return hits;
}

// From (0,0,0) to (0,2,0): length 2, half height 1, centre (0,1,0), and q = (0,0,2,2), which
// normalises to a quarter turn about Z and carries +X onto +Y.
void MakeCapsuleFromSegment(const Vector3f& point1, const Vector3f& point2, float radius, PxCapsuleGeometry& geometry,
                            PxTransform& pose)
{
    PxVec3 a = ToPx(point1), b = ToPx(point2);
    PxVec3 d = b - a;
    float length = d.magnitude();
    geometry = PxCapsuleGeometry(radius, length * 0.5f);
    pose.p = (a + b) * 0.5f;
    // The shortest arc from +X onto d; along −X (or with no length) that arc is any half turn, and a
    // half turn about Z it is.
    PxQuat q(0.0f, -d.z, d.y, length + d.x);
    // For d = (-2,0,0) w is 2 - 2 = 0 and the whole quaternion is zero, which could not be
    // normalised; coinciding points end here too.
    if (q.w < 1e-4f)
        q = PxQuat(-0.0f, 0.0f, 1.0f, 0.0f);
    float magnitude = q.magnitude();
    if (magnitude != 0)
        q = PxQuat(q.x / magnitude, q.y / magnitude, q.z / magnitude, q.w / magnitude);
    pose.q = q;
}

bool CapsuleCast(const Vector3f& point1, const Vector3f& point2, const Vector3f& direction, RaycastHit& hit,
                 float radius, float maxDistance, int layerMask, int triggerInteraction)
{
    PxScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return false;
    PxCapsuleGeometry capsule;
    PxTransform pose;
    MakeCapsuleFromSegment(point1, point2, radius, capsule, pose);
    CastFilter filter(PxQueryHitType::eBLOCK, layerMask, triggerInteraction);
    PxSweepBuffer buffer;
    PrepareBlock(buffer);
    scene->sweep(capsule, pose, ToPx(direction), maxDistance, buffer, kHitFlags,
                 PxQueryFilterData(PxFilterData(), kQueryFlags), &filter, nullptr, 0.0f);
    if (!buffer.hasBlock)
        return false;
    FillRaycastHit(buffer.block, hit);
    // A sweep hit has no barycentric coordinates; zeros replace whatever the caller's record held.
    hit.u = 0.0f;
    hit.v = 0.0f;
    return true;
}

void PhysicsManager::IgnoreCollision(Collider& a, Collider& b, bool ignore)
{
    PxShape* shapeA = a.GetShape();
    PxShape* shapeB = b.GetShape();
    if (shapeA == nullptr || shapeB == nullptr)
    {
        ErrorString("Ignore collision failed. Both colliders need to be activated when calling IgnoreCollision");
        return;
    }
    // Asking one side is enough, because both sides are written together below.
    if (a.IsIgnoringCollision(&b) == ignore)
        return;
    // The scene keeps its filter verdicts until told: both actors' pairs are filtered again next step.
    if (PxScene* scene = GetPhysicsScene())
    {
        scene->resetFiltering(*shapeA->getActor());
        scene->resetFiltering(*shapeB->getActor());
    }
    a.SetIgnoreCollision(&b, ignore);
    b.SetIgnoreCollision(&a, ignore);
}
