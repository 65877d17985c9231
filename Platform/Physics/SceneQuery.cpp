// Scene and geometry queries. Rays are tested exactly against the kit's geometries (boxes, spheres,
// capsules) in each shape's frame; sweeps against convex shapes use Bullet's conservative advancement
// and overlaps its GJK distance, both with the shape's own Bullet shape; triangle meshes and height
// fields are met triangle by triangle (MeshSweeps.cpp). The broadphase finds the candidate actors.
#include <algorithm>
#include <cmath>

// Bullet's box instantiates its inline plane helpers here too (see Geometry.cpp).
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/NarrowPhaseCollision/btContinuousConvexCollision.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include "Platform/Physics/KitInternal.h"
#include "Platform/Physics/PxActor.h"
#include "Platform/Physics/PxQuery.h"
#include "Platform/Physics/SceneSimulation.h"

// Answers raycasts, sweeps and overlaps against a scene, and rays against a single geometry. A
// scene query clears the callback's results, checks its input and wraps a per-shape test in a
// QueryRun; a visitor then feeds the run the actors whose broadphase boxes are met, and Finish
// hands over the touches still held. Run and test share the hit callback: once a block is kept,
// its distance becomes the reach of later ray and sweep tests. The broadphase must be fetched
// through QueryBroadphase, which first brings its bounds up to the latest step. GatherQueryShapes
// and SweepQueryShapes split a sweep into collecting shapes and testing that list.
void RefreshQueryBounds(SceneSimulation& sim);

namespace
{
// Longer rays and sweeps are cut here: Bullet's broadphase squares the ray's length, and nothing in
// a scene lies this far out.
constexpr PxReal kMaxQueryDistance = 1e15f;

// What a ray test found, in the geometry's own frame. The fields are not initialised, so they mean
// something only after a test has answered true.
struct RayAnswer
{
    PxReal distance;
    PxVec3 normal;
};

// Entry of the ray into a sphere at centre; false when it misses or enters beyond maxDist. A start
// inside answers 0.
bool RaySphere(const PxVec3& origin, const PxVec3& dir, const PxVec3& centre, PxReal radius, PxReal maxDist,
               RayAnswer& answer)
{
    // Solves |o + dir * t| = radius with a unit dir, so the quadratic's leading factor is 1 and t
    // is a distance. For o = (-5, 0, 0), dir = +X and radius 1: c = 24, b = -5, disc = 1, so t = 5
    // - 1 = 4 and the normal is (-1, 0, 0).
    PxVec3 o = origin - centre;
    PxReal c = o.magnitudeSquared() - radius * radius;
    if (c <= 0)
    {
        answer = {0.0f, -dir};
        return true;
    }
    PxReal b = o.dot(dir);
    PxReal disc = b * b - c;
    // With the start outside, b > 0 means the ray is heading away from the centre, and a negative
    // disc means its line passes the sphere by.
    if (b > 0 || disc < 0)
        return false;
    PxReal t = -b - std::sqrt(disc);
    if (t < 0 || t > maxDist)
        return false;
    answer = {t, (o + dir * t) * (1.0f / radius)};
    return true;
}

// Slab test against a box centred on the origin: the ray is inside the box while it is between
// both planes on all three axes, so it enters at the latest t0 and leaves at the earliest t1. With
// h = (1, 1, 1), o = (-3, 0.5, 0) and d = +X, the X slab gives t0 = 2 and t1 = 4, and the answer
// is distance 2 with normal (-1, 0, 0).
bool RayBox(const PxVec3& o, const PxVec3& d, const PxVec3& h, PxReal maxDist, RayAnswer& answer)
{
    const PxReal oc[3] = {o.x, o.y, o.z}, dc[3] = {d.x, d.y, d.z}, hc[3] = {h.x, h.y, h.z};
    // A start inside or on the surface has no entry face, so it answers 0 with the normal facing
    // back along the ray, as the sphere and capsule do.
    if (std::fabs(o.x) <= h.x && std::fabs(o.y) <= h.y && std::fabs(o.z) <= h.z)
    {
        answer = {0.0f, -d};
        return true;
    }
    // Starting leave at maxDist makes an entry beyond it fail the enter > leave test below, with
    // no separate check.
    PxReal enter = -1.0f, leave = maxDist;
    int enterAxis = -1;
    for (int i = 0; i < 3; ++i)
    {
        // A ray parallel to this pair of planes is between them for its whole length or not at
        // all. Dividing would give infinities, and 0 times infinity is NaN for a start lying
        // exactly on a plane.
        if (dc[i] == 0)
        {
            if (std::fabs(oc[i]) > hc[i])
                return false;
            continue;
        }
        PxReal inv = 1.0f / dc[i];
        PxReal t0 = (-hc[i] - oc[i]) * inv, t1 = (hc[i] - oc[i]) * inv;
        // A negative direction meets the far plane first, so the two are swapped to keep t0 as the
        // entry.
        if (t0 > t1)
            std::swap(t0, t1);
        if (t0 > enter)
        {
            enter = t0;
            enterAxis = i;
        }
        leave = std::min(leave, t1);
        if (enter > leave)
            return false;
    }
    // No axis is recorded when the slabs' entries all lie behind the start by 1 or more, which
    // leaves enter at its initial -1.
    if (enterAxis < 0 || enter < 0)
        return false;
    PxReal n[3] = {0, 0, 0};
    // The face entered looks against the ray on the axis that was entered last.
    n[enterAxis] = dc[enterAxis] > 0 ? -1.0f : 1.0f;
    answer = {enter, PxVec3(n[0], n[1], n[2])};
    return true;
}

// A capsule along X: the union of a cylinder and two spheres, so its entry is the earliest entry of
// the three (the cylinder's flat ends lie inside the spheres).
bool RayCapsule(const PxVec3& o, const PxVec3& d, PxReal radius, PxReal halfHeight, PxReal maxDist, RayAnswer& answer)
{
    // The closest point of the capsule's inner segment decides whether the start is inside. The
    // clamp needs halfHeight not to be negative.
    PxReal nearestX = std::clamp(o.x, -halfHeight, halfHeight);
    if ((o - PxVec3(nearestX, 0, 0)).magnitudeSquared() <= radius * radius)
    {
        answer = {0.0f, -d};
        return true;
    }
    bool found = false;
    // The squared part of the direction across the axis. Near zero the ray runs along X and can
    // only enter through an end sphere, and dividing by a would blow up.
    PxReal a = d.y * d.y + d.z * d.z;
    if (a > 1e-12f)
    {
        PxReal b = o.y * d.y + o.z * d.z;
        PxReal c = o.y * o.y + o.z * o.z - radius * radius;
        PxReal disc = b * b - a * c;
        if (disc >= 0)
        {
            // The entry into the endless cylinder around X; it counts only where x falls on the
            // capsule's straight part. With radius 1, halfHeight 2, o = (0, 5, 0) and d = (0, -1,
            // 0): a = 1, b = -5, c = 24, disc = 1, so t = 4 at x = 0, with normal (0, 1, 0).
            PxReal t = (-b - std::sqrt(disc)) / a;
            PxReal x = o.x + d.x * t;
            if (t >= 0 && t <= maxDist && std::fabs(x) <= halfHeight)
            {
                PxVec3 p = o + d * t;
                answer = {t, PxVec3(0, p.y, p.z) * (1.0f / radius)};
                found = true;
            }
        }
    }
    for (PxReal end : {-halfHeight, halfHeight})
    {
        RayAnswer cap;
        // Passing the best distance so far as the limit lets a sphere replace the answer only when
        // it is met no later, so the earliest entry remains.
        if (RaySphere(o, d, PxVec3(end, 0, 0), radius, found ? answer.distance : maxDist, cap))
        {
            answer = cap;
            found = true;
        }
    }
    return found;
}

// The collision margin of a query box: a fifth of the smallest half extent, at most 0.04. Half
// extents (0.1, 1, 1) give 0.02, while (1, 1, 1) gives the full 0.04. Bullet takes a box's margin
// out of its inner core, so the core keeps at least four fifths of each half extent and a thin box
// does not vanish into its margin.
PxReal SweptBoxMargin(const PxVec3& h)
{
    return std::min(0.04f, 0.2f * std::min(h.x, std::min(h.y, h.z)));
}

// A Bullet shape of the query's own geometry, on the stack.
class QueryShape
{
public:
    explicit QueryShape(const PxGeometry& geometry)
    {
        // Only these three types build a shape; for others Get answers null. GeometryValid turns
        // the others away, so it has to come before any use of Get.
        switch (geometry.getType())
        {
        case PxGeometryType::eSPHERE:
            m_Shape = new (m_Storage) btSphereShape(static_cast<const PxSphereGeometry&>(geometry).radius);
            break;
        case PxGeometryType::eCAPSULE:
        {
            const PxCapsuleGeometry& c = static_cast<const PxCapsuleGeometry&>(geometry);
            // Bullet's capsule takes the full distance between the sphere centres, hence twice
            // halfHeight.
            m_Shape = new (m_Storage) btCapsuleShapeX(c.radius, 2.0f * c.halfHeight);
            break;
        }
        case PxGeometryType::eBOX:
        {
            const PxVec3& h = static_cast<const PxBoxGeometry&>(geometry).halfExtents;
            btBoxShape* box = new (m_Storage) btBoxShape(ToBullet(h));
            box->setMargin(SweptBoxMargin(h));
            m_Shape = box;
            break;
        }
        default:
            break;
        }
    }
    ~QueryShape()
    {
        // The shape was built by placement new, so its destructor must be called by hand; the
        // storage itself goes with the object.
        if (m_Shape != nullptr)
            m_Shape->~btConvexShape();
    }
    // m_Shape points into this object's own storage, so a copy would point into the original.
    QueryShape(const QueryShape&) = delete;
    QueryShape& operator=(const QueryShape&) = delete;
    const btConvexShape* Get() const { return m_Shape; }

private:
    // Sized for the largest of the three shapes and aligned to 16 bytes, which Bullet's vectors
    // need when built with SIMD.
    alignas(16) unsigned char m_Storage[std::max({sizeof(btSphereShape), sizeof(btCapsuleShapeX), sizeof(btBoxShape)})];
    btConvexShape* m_Shape = nullptr;
};

bool GeometryValid(const PxGeometry& geometry)
{
    switch (geometry.getType())
    {
    case PxGeometryType::eSPHERE:
        return static_cast<const PxSphereGeometry&>(geometry).isValid();
    case PxGeometryType::eCAPSULE:
    {
        // A capsule of no length is a sphere: fine for a query, though no shape takes one.
        const PxCapsuleGeometry& c = static_cast<const PxCapsuleGeometry&>(geometry);
        // The comparisons are false for NaN, and isfinite rules out infinity.
        return c.radius > 0 && std::isfinite(c.radius) && c.halfHeight >= 0 && std::isfinite(c.halfHeight);
    }
    case PxGeometryType::eBOX:
        return static_cast<const PxBoxGeometry&>(geometry).isValid();
    default:
        return false;
    }
}

// Sweeps and overlaps run GJK on convex Bullet shapes; triangle meshes and height fields go triangle
// by triangle.
bool IsConvexShape(const PxShape& shape)
{
    PxGeometryType::Enum type = shape.getGeometryType();
    return type != PxGeometryType::eTRIANGLEMESH && type != PxGeometryType::eHEIGHTFIELD;
}

// The shape's world pose, from the actor's pose and the shape's place on it. The shape must be
// attached to an actor.
PxTransform ShapePose(const PxShape& shape)
{
    return shape.getActor()->getGlobalPose() * shape.getLocalPose();
}

// GJK's distance between a query geometry and a convex shape (negative inside) and the direction from
// the shape towards the geometry.
bool ConvexDistance(const btConvexShape& query, const btTransform& placed, const PxShape& shape, PxReal& distance,
                    PxVec3& normal)
{
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver penetration;
    // The cast to btConvexShape is unchecked, so callers must have asked IsConvexShape first.
    btGjkPairDetector detector(&query, static_cast<const btConvexShape*>(shape.GetBulletShape()), &simplex,
                               &penetration);
    btGjkPairDetector::ClosestPointInput input;
    input.m_transformA = placed;
    input.m_transformB = ToBullet(ShapePose(shape));
    btPointCollector output;
    detector.getClosestPoints(input, output, nullptr);
    // GJK may end without a result, and distance and normal are then left unset. Callers decide
    // what that means: overlap counts it as a hit, while ShapeSweep::Test and ShapePenetration do
    // not.
    if (!output.m_hasResult)
        return false;
    distance = output.m_distance;
    normal = ToKit(output.m_normalOnBInWorld);
    return true;
}

// A sweep against a triangle mesh or height field, in the shape's frame and back.
bool SweepMeshShape(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, PxReal distance,
                    const PxShape& shape, bool reportOverlap, PxSweepHit& hit)
{
    PxTransform shapePose = ShapePose(shape);
    // Moving the sweep into the shape's frame involves only rotation and translation, so the
    // direction keeps its length and distances mean the same in both frames. Normals are rotated
    // back, while positions need the whole pose.
    PxTransform local = Normalized(shapePose.getInverse() * pose);
    MeshSweepContact contact;
    if (!SweepAgainstMesh(geometry, local, shapePose.q.rotateInv(unitDir), distance, shape.getGeometry().any(),
                          reportOverlap, contact))
        return false;
    hit.distance = contact.distance;
    hit.normal = shapePose.q.rotate(contact.normal);
    hit.position = shapePose.transform(contact.position);
    hit.faceIndex = contact.faceIndex;
    // The flag is added to those Test has already put in hit, so hit.flags must be set before this
    // call.
    if (contact.overlapping)
        hit.flags |= PxHitFlag::eSTART_OVERLAP;
    return true;
}

// The filtering and hit keeping every query shares; Test fills a hit for one shape or answers false.
// One sweep's geometry, tested against shapes one at a time.
struct ShapeSweep
{
    // Does once what is the same for each shape: the Bullet shape, its placed transform and its
    // world bounds. Members are initialised in the order they are declared, so start must stay
    // declared before castReach, which reads it. The geometry and pose are held by reference and
    // must outlive the sweep.
    ShapeSweep(const PxGeometry& g, const PxTransform& p, const PxVec3& d, PxHitFlags hitFlags)
        : geometry(g), pose(p), unitDir(d), cast(g), from(ToBullet(Normalized(p))),
          start(PxGeometryQuery::getWorldBounds(g, p, 1.0f)), castReach(start.getExtents().magnitude()),
          reportOverlap((hitFlags & PxHitFlag::eSTART_OVERLAP) != 0),
          kept(PxHitFlags(hitFlags & (PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE)))
    {
    }

    // The shape met nearer than reach, into hit.
    bool Test(PxShape& shape, PxReal reach, PxSweepHit& hit) const
    {
        hit.flags = kept;
        if (!IsConvexShape(shape))
            return SweepMeshShape(geometry, pose, unitDir, reach, shape, reportOverlap, hit);
        // Starting overlaps are looked for only when the caller asked for them. Otherwise a convex
        // shape already overlapped goes on to the cast, which drops hits at distance 0.
        if (reportOverlap)
        {
            PxReal gap;
            PxVec3 normal;
            // Mere touching, a gap of 0, is not an overlap here. The normal must have some length
            // because it is divided by it below.
            if (ConvexDistance(*cast.Get(), from, shape, gap, normal) && gap < 0 && normal.magnitudeSquared() > 0)
            {
                hit.flags |= PxHitFlag::eSTART_OVERLAP;
                hit.distance = 0;
                hit.normal = normal * (1.0f / normal.magnitude());
                hit.position = pose.p;
                return true;
            }
        }
        // Each cast runs only as far as the shape could be met, so long sweeps keep their precision.
        PxTransform shapePose = ShapePose(shape);
        PxBounds3 bounds = PxGeometryQuery::getWorldBounds(shape.getGeometry().any(), shapePose, 1.0f);
        // Treats both bounds as spheres: contact can only happen while the travel is between along
        // - extent and along + extent. With the shape's centre 100 ahead and radii 1 and 2, extent
        // is 3, so the cast runs 103 and the shape is skipped when reach is 97 or less.
        PxReal along = unitDir.dot(bounds.getCenter() - start.getCenter());
        PxReal extent = castReach + bounds.getExtents().magnitude();
        PxReal length = std::min(reach, along + extent);
        // A length of 0 or less means the shape lies wholly behind the start, or that reach is 0.
        if (length <= 0 || along - extent >= reach)
            return false;
        // Only the origin moves, so the geometry does not turn during the sweep. The target gets
        // the same transform at both ends because it stands still.
        btTransform to = from;
        to.setOrigin(from.getOrigin() + ToBullet(unitDir * length));
        btVoronoiSimplexSolver simplex;
        btGjkEpaPenetrationDepthSolver penetration;
        btContinuousConvexCollision caster(cast.Get(), static_cast<const btConvexShape*>(shape.GetBulletShape()),
                                           &simplex, &penetration);
        btTransform target = ToBullet(shapePose);
        btConvexCast::CastResult result;
        if (!caster.calcTimeOfImpact(from, to, target, target, result))
            return false;
        // The fraction is of the shortened cast, so it is scaled by length and not by the caller's
        // distance.
        PxReal at = result.m_fraction * length;
        btVector3 normal = result.m_normal;
        // A hit at the very start is not reported by the cast, and a normal this short has no
        // direction to normalise.
        if (at <= 0 || normal.length2() < 1e-8f)
            return false;
        normal.normalize();
        // Touching at the start and leaving is no hit.
        if (ToKit(normal).dot(unitDir) >= 0 || at >= reach)
            return false;
        hit.distance = at;
        hit.normal = ToKit(normal);
        hit.position = ToKit(result.m_hitPoint);
        return true;
    }

    const PxGeometry& geometry;
    const PxTransform& pose;
    PxVec3 unitDir;
    QueryShape cast;
    btTransform from;
    PxBounds3 start;
    PxReal castReach;
    bool reportOverlap;
    PxHitFlags kept;
};

// Carries one query from the first actor to the final answer: a visitor calls Visit for each
// candidate actor, then the query calls Finish once. stopped ends the search, delivered records
// that touches were handed over, and refused records that the callback wanted no more. Results are
// written straight into hitCall, where the test can read the current block.
template <class HitType, class Test> struct QueryRun
{
    PxHitCallback<HitType>& hitCall;
    const PxQueryFilterData& filterData;
    PxQueryFilterCallback* filterCall;
    PxHitFlags hitFlags;
    Test test;
    bool stopped = false;
    bool delivered = false;
    bool refused = false;

    void Visit(PxRigidActor& actor)
    {
        // Bullet's walk may keep calling after a visitor has answered false, so a stopped run has
        // to turn actors away itself.
        if (stopped)
            return;
        PxQueryFlags wanted =
            actor.getType() == PxActorType::eRIGID_STATIC ? PxQueryFlag::eSTATIC : PxQueryFlag::eDYNAMIC;
        if ((filterData.flags & wanted) == 0)
            return;
        // stopped is tested again for each shape, since a block or a refused batch can end the
        // query in the middle of an actor.
        for (int s = 0; s < actor.GetShapeCount() && !stopped; ++s)
            VisitShape(actor, *actor.GetShape(s));
    }

    void VisitShape(PxRigidActor& actor, PxShape& shape)
    {
        if ((shape.getFlags() & PxShapeFlag::eSCENE_QUERY_SHAPE) == 0)
            return;
        // Without a filter each hit blocks. A prefilter can turn the shape away before the
        // costlier geometry test.
        PxQueryHitType::Enum type = PxQueryHitType::eBLOCK;
        PxHitFlags flags = hitFlags;
        if (filterCall != nullptr && (filterData.flags & PxQueryFlag::ePREFILTER))
            type = filterCall->preFilter(filterData.data, &shape, &actor, flags);
        if (type == PxQueryHitType::eNONE)
            return;
        HitType hit;
        // Set before the test so that the postfilter sees a complete hit; the test fills in the
        // rest.
        hit.actor = &actor;
        hit.shape = &shape;
        if (!test(shape, hit))
            return;
        // The postfilter's answer replaces the prefilter's, so it can still turn a block into a
        // touch or drop the hit.
        if (filterCall != nullptr && (filterData.flags & PxQueryFlag::ePOSTFILTER))
            type = filterCall->postFilter(filterData.data, hit);
        if (type == PxQueryHitType::eBLOCK)
            KeepBlock(hit);
        else if (type == PxQueryHitType::eTOUCH)
            KeepTouch(hit);
    }

    void KeepBlock(const HitType& hit)
    {
        // Only a strictly nearer hit replaces the block, so among equal distances the first one
        // found stays.
        if (!hitCall.hasBlock || Distance(hit) < Distance(hitCall.block))
        {
            hitCall.block = hit;
            hitCall.hasBlock = true;
        }
        // Only a block ends an any-hit query; touches let it go on.
        if (filterData.flags & PxQueryFlag::eANY_HIT)
            stopped = true;
    }

    // Touches are handed over each time the buffer fills, and the buffer is then reused. With room
    // for 2 and 5 touches accepted by the callback, two full batches go out here and the last
    // touch waits for Finish. Without a buffer, touches are dropped.
    void KeepTouch(const HitType& hit)
    {
        if (hitCall.maxNbTouches == 0 || hitCall.touches == nullptr)
            return;
        hitCall.touches[hitCall.nbTouches++] = hit;
        if (hitCall.nbTouches == hitCall.maxNbTouches)
        {
            delivered = true;
            // stopped ends the walk, and refused keeps Finish from handing the same batch over
            // again.
            if (!hitCall.processTouches(hitCall.touches, hitCall.nbTouches))
                stopped = refused = true;
            else
                hitCall.nbTouches = 0;
        }
    }

    // The last batch: touches beyond the block are behind it.
    bool Finish()
    {
        if (refused)
            return true;
        if (hitCall.hasBlock)
        {
            PxU32 kept = 0;
            // Tests made after the block was found are already limited by its distance, but
            // touches gathered earlier may lie beyond it. With the block at 5, touches at 3, 7 and
            // 5 become 3 and 5. Packing in place works because kept never passes i. Batches
            // already handed over are not looked at again.
            for (PxU32 i = 0; i < hitCall.nbTouches; ++i)
                if (Distance(hitCall.touches[i]) <= Distance(hitCall.block))
                    hitCall.touches[kept++] = hitCall.touches[i];
            hitCall.nbTouches = kept;
        }
        if (hitCall.nbTouches > 0)
        {
            delivered = true;
            hitCall.processTouches(hitCall.touches, hitCall.nbTouches);
        }
        // True also when there were only touches, even if the last full batch left nbTouches at 0.
        return hitCall.hasBlock || delivered;
    }

    static PxReal Distance(const PxLocationHit& hit) { return hit.distance; }
    // Overlaps have no distance, so they all tie: the first block stays and Finish drops no
    // touches.
    static PxReal Distance(const PxOverlapHit&) { return 0.0f; }
};

// Deduces the type of the test, since a lambda's type cannot be written out. The run keeps hitCall
// and filterData by reference, so both must outlive it.
template <class HitType, class Test>
QueryRun<HitType, Test> MakeRun(PxHitCallback<HitType>& hitCall, const PxQueryFilterData& filterData,
                                PxQueryFilterCallback* filterCall, PxHitFlags hitFlags, Test test)
{
    return QueryRun<HitType, Test>{hitCall, filterData, filterCall, hitFlags, test};
}

// The actor behind a broadphase entry, or null when its user index does not mark it as the kit's.
// The mark must be checked before the user pointer is cast, as other objects may keep something
// else there.
PxRigidActor* KitActor(const btBroadphaseProxy* proxy)
{
    const btCollisionObject* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return object->getUserIndex() == kKitShapeMark ? static_cast<PxRigidActor*>(object->getUserPointer()) : nullptr;
}

// Passes the actors a ray meets to the run. Bullet's base class does not fill in the inverse
// direction, signs and length that its tree walk reads, so the caller must set them along with run
// before rayTest.
template <class Run> struct RayVisitor : btBroadphaseRayCallback
{
    Run* run;
    bool process(const btBroadphaseProxy* proxy) override
    {
        if (PxRigidActor* actor = KitActor(proxy))
            run->Visit(*actor);
        return !run->stopped;
    }
};

template <class Run> struct BoxVisitor : btBroadphaseAabbCallback
{
    Run* run;
    bool process(const btBroadphaseProxy* proxy) override
    {
        if (PxRigidActor* actor = KitActor(proxy))
            run->Visit(*actor);
        return !run->stopped;
    }
};

// Dynamic bodies' broadphase boxes are those the step's collision pass saw; queries want the poses
// after it.
btDbvtBroadphase& QueryBroadphase(SceneSimulation& sim)
{
    // The first query after a step pays for the refresh; later ones find the counts equal and use
    // the bounds as they are.
    if (sim.queryBoundsStep != sim.stepCount)
    {
        RefreshQueryBounds(sim);
        sim.queryBoundsStep = sim.stepCount;
    }
    return *sim.broadphase;
}

// The tolerance is on the squared length, so the length may be off by about 0.0005: 1.0004 passes,
// as its square is about 1.0008, and 1.001 does not. The ray tests take t as a distance, which
// holds only for unit directions.
bool UnitDirection(const PxVec3& dir)
{
    return dir.isFinite() && std::fabs(dir.magnitudeSquared() - 1.0f) < 1e-3f;
}
} // namespace

PxU32 PxGeometryQuery::raycast(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geometry,
                               const PxTransform& pose, PxReal maxDist, PxU16 hitFlags, PxU32 maxHits,
                               PxRaycastHit* rayHits)
{
    // Written as a negated comparison so that a NaN maxDist is refused too. At most one hit is
    // written, however large maxHits is.
    if (maxHits == 0 || rayHits == nullptr || !(maxDist >= 0))
        return 0;
    // The pose has no scale, so a distance found in the geometry's frame holds in the world as
    // well.
    PxVec3 o = pose.transformInv(origin), d = pose.q.rotateInv(unitDir);
    RayAnswer answer;
    bool hit = false;
    // Only the triangle mesh case sets a face; hits on other geometries keep this value.
    PxU32 faceIndex = 0xFFFFFFFF;
    switch (geometry.getType())
    {
    case PxGeometryType::eBOX:
        hit = RayBox(o, d, static_cast<const PxBoxGeometry&>(geometry).halfExtents, maxDist, answer);
        break;
    case PxGeometryType::eSPHERE:
        hit = RaySphere(o, d, PxVec3(), static_cast<const PxSphereGeometry&>(geometry).radius, maxDist, answer);
        break;
    case PxGeometryType::eCAPSULE:
    {
        const PxCapsuleGeometry& c = static_cast<const PxCapsuleGeometry&>(geometry);
        hit = RayCapsule(o, d, c.radius, c.halfHeight, maxDist, answer);
        break;
    }
    case PxGeometryType::eCONVEXMESH:
        hit = RayConvexMesh(o, d, static_cast<const PxConvexMeshGeometry&>(geometry), maxDist, answer.distance,
                            answer.normal);
        break;
    case PxGeometryType::eTRIANGLEMESH:
        hit = RayTriangleMesh(o, d, static_cast<const PxTriangleMeshGeometry&>(geometry), maxDist, answer.distance,
                              answer.normal, faceIndex);
        break;
    case PxGeometryType::eHEIGHTFIELD:
        hit = RayHeightField(o, d, static_cast<const PxHeightFieldGeometry&>(geometry), maxDist, answer.distance,
                             answer.normal);
        break;
    default:
        break;
    }
    if (!hit)
        return 0;
    PxRaycastHit& out = rayHits[0];
    out.flags =
        PxHitFlags(hitFlags & (PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE | PxHitFlag::eUV));
    out.distance = answer.distance;
    // Worked out from the world ray rather than carried back from the geometry's frame, which
    // would add rounding.
    out.position = origin + unitDir * answer.distance;
    out.normal = pose.q.rotate(answer.normal);
    out.faceIndex = faceIndex;
    out.u = out.v = 0;
    return 1;
}

bool PxScene::raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastCallback& hitCall,
                      PxHitFlags hitFlags, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall,
                      const PxQueryCache*) const
{
    // Cleared before the checks, so a refused query leaves no hits from an earlier use of the
    // callback.
    hitCall.hasBlock = false;
    hitCall.nbTouches = 0;
    if (!origin.isFinite() || !UnitDirection(unitDir) || !(distance >= 0))
        return KIT_INVALID("PxScene::raycast",
                           "the ray is not finite, its direction not of unit length or its distance negative."),
               false;
    if (m_Simulating)
        return KIT_REPORT(PxErrorCode::eINVALID_OPERATION, "PxScene::raycast: the scene is simulating."), false;
    // 1e15 squared is 1e30, well under a float's limit of about 3.4e38, so callers may pass an
    // infinite or largest-float distance.
    distance = std::min(distance, kMaxQueryDistance);
    auto test = [&](PxShape& shape, PxRaycastHit& hit)
    {
        // Once a block is known, shapes farther away can no longer answer. The broadphase walk
        // itself keeps the full length.
        PxReal reach = hitCall.hasBlock ? hitCall.block.distance : distance;
        return PxGeometryQuery::raycast(origin, unitDir, shape.getGeometry().any(), ShapePose(shape), reach, hitFlags,
                                        1, &hit) == 1;
    };
    auto run = MakeRun(hitCall, filterData, filterCall, hitFlags, test);
    RayVisitor<decltype(run)> visitor;
    visitor.run = &run;
    btVector3 from = ToBullet(origin), to = ToBullet(origin + unitDir * distance);
    const PxReal dir[3] = {unitDir.x, unitDir.y, unitDir.z};
    for (int i = 0; i < 3; ++i)
    {
        // Bullet's tree walk multiplies by the inverse direction, and a large finite number stands
        // in for 1/0. For the direction (0, -1, 0) the inverses are large, -1, large and the signs
        // 0, 1, 0.
        visitor.m_rayDirectionInverse[i] = dir[i] == 0.0f ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0f / dir[i]);
        visitor.m_signs[i] = visitor.m_rayDirectionInverse[i] < 0.0f;
    }
    // The limit is in units of the direction used for the inverses. That direction has unit
    // length, so the distance itself is right.
    visitor.m_lambda_max = distance;
    QueryBroadphase(*m_Simulation).rayTest(from, to, visitor);
    return run.Finish();
}

bool PxScene::sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, PxReal distance,
                    PxSweepCallback& hitCall, PxHitFlags hitFlags, const PxQueryFilterData& filterData,
                    PxQueryFilterCallback* filterCall, const PxQueryCache*, PxReal) const
{
    hitCall.hasBlock = false;
    hitCall.nbTouches = 0;
    if (!GeometryValid(geometry) || !pose.isSane() || !UnitDirection(unitDir) || !(distance >= 0))
        return KIT_INVALID("PxScene::sweep", "the geometry, pose, direction or distance is not valid."), false;
    if (m_Simulating)
        return KIT_REPORT(PxErrorCode::eINVALID_OPERATION, "PxScene::sweep: the scene is simulating."), false;
    distance = std::min(distance, kMaxQueryDistance);
    // Built after the checks, because the sweep's Bullet shape exists only for a valid sphere,
    // capsule or box.
    ShapeSweep sweeper(geometry, pose, unitDir, hitFlags);
    auto test = [&](PxShape& shape, PxSweepHit& hit)
    { return sweeper.Test(shape, hitCall.hasBlock ? hitCall.block.distance : distance, hit); };
    auto run = MakeRun(hitCall, filterData, filterCall, hitFlags, test);
    // The broadphase walks the boxes that the geometry's box meets along its path.
    RayVisitor<decltype(run)> visitor;
    visitor.run = &run;
    const PxReal dir[3] = {unitDir.x, unitDir.y, unitDir.z};
    for (int i = 0; i < 3; ++i)
    {
        visitor.m_rayDirectionInverse[i] = dir[i] == 0.0f ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0f / dir[i]);
        visitor.m_signs[i] = visitor.m_rayDirectionInverse[i] < 0.0f;
    }
    visitor.m_lambda_max = distance;
    // The path starts at the centre of the geometry's bounds, not at the pose's origin, so that
    // the extents reach equally far on both sides.
    PxVec3 centre = sweeper.start.getCenter(), extents = sweeper.start.getExtents();
    QueryBroadphase(*m_Simulation)
        .rayTest(ToBullet(centre), ToBullet(centre + unitDir * distance), visitor, ToBullet(-extents),
                 ToBullet(extents));
    return run.Finish();
}

bool PxScene::overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hitCall,
                      const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall) const
{
    hitCall.hasBlock = false;
    hitCall.nbTouches = 0;
    if (!GeometryValid(geometry) || !pose.isSane())
        return KIT_INVALID("PxScene::overlap", "the geometry or pose is not valid."), false;
    if (m_Simulating)
        return KIT_REPORT(PxErrorCode::eINVALID_OPERATION, "PxScene::overlap: the scene is simulating."), false;
    QueryShape query(geometry);
    btTransform placed = ToBullet(Normalized(pose));
    auto test = [&](PxShape& shape, PxOverlapHit&)
    {
        if (!IsConvexShape(shape))
        {
            PxTransform shapePose = ShapePose(shape);
            return OverlapsMesh(geometry, Normalized(shapePose.getInverse() * pose), shape.getGeometry().any());
        }
        PxReal gap;
        PxVec3 normal;
        // Touching counts as overlapping here, unlike the strict test for a sweep's start. A
        // missing GJK result counts as well, since overlap needs neither depth nor normal.
        return !ConvexDistance(*query.Get(), placed, shape, gap, normal) || gap <= 0;
    };
    auto run = MakeRun(hitCall, filterData, filterCall, PxHitFlags(0), test);
    BoxVisitor<decltype(run)> visitor;
    visitor.run = &run;
    // The world box only picks candidates; the test above decides for each shape.
    PxBounds3 bounds = PxGeometryQuery::getWorldBounds(geometry, pose, 1.0f);
    QueryBroadphase(*m_Simulation).aabbTest(ToBullet(bounds.minimum), ToBullet(bounds.maximum), visitor);
    return run.Finish();
}

// Gives the world direction and the depth by which the geometry is sunk into the shape. For convex
// shapes the direction points from the shape towards the geometry, so a gap of -0.3 gives depth
// 0.3, and moving the geometry that far along it brings the two to touching. Touching alone
// answers false.
bool ShapePenetration(const PxGeometry& geometry, const PxTransform& pose, const PxShape& shape, PxVec3& direction,
                      PxReal& depth)
{
    if (!GeometryValid(geometry))
        return false;
    if (!IsConvexShape(shape))
    {
        PxTransform shapePose = ShapePose(shape);
        if (!MeshPenetration(geometry, Normalized(shapePose.getInverse() * pose), shape.getGeometry().any(), direction,
                             depth))
            return false;
        direction = shapePose.q.rotate(direction);
        return true;
    }
    QueryShape query(geometry);
    PxReal gap;
    PxVec3 normal;
    if (!ConvexDistance(*query.Get(), ToBullet(Normalized(pose)), shape, gap, normal) || gap >= 0 ||
        normal.magnitudeSquared() == 0)
        return false;
    direction = normal * (1.0f / normal.magnitude());
    depth = -gap;
    return true;
}

// Collects the shapes of actors whose broadphase boxes meet the box, without testing each shape
// against it, so the list may hold shapes outside the box. Answers the count, or -1 when the scene
// is simulating or the shapes do not fit. Only the prefilter is asked, and shapes it calls touches
// are kept as well as blocks.
int GatherQueryShapes(const PxScene& scene, const PxBounds3& box, const PxQueryFilterData& filterData,
                      PxQueryFilterCallback* filterCall, PxShape** shapes, int capacity)
{
    if (scene.IsSimulating())
        return -1;
    int count = 0;
    bool overflowed = false;
    auto visit = [&](PxRigidActor& actor)
    {
        // Bullet's box walk goes on whatever a visit answers.
        if (overflowed)
            return false;
        PxQueryFlags wanted =
            actor.getType() == PxActorType::eRIGID_STATIC ? PxQueryFlag::eSTATIC : PxQueryFlag::eDYNAMIC;
        if ((filterData.flags & wanted) == 0)
            return true;
        for (int s = 0; s < actor.GetShapeCount(); ++s)
        {
            PxShape& shape = *actor.GetShape(s);
            if ((shape.getFlags() & PxShapeFlag::eSCENE_QUERY_SHAPE) == 0)
                continue;
            PxHitFlags flags = 0;
            if (filterCall != nullptr && (filterData.flags & PxQueryFlag::ePREFILTER) &&
                filterCall->preFilter(filterData.data, &shape, &actor, flags) == PxQueryHitType::eNONE)
                continue;
            // Checked before writing, so exactly capacity shapes still fit. With a capacity of 4,
            // four shapes answer 4 and a fifth makes the result -1, with the array holding only
            // part of the list.
            if (count == capacity)
            {
                overflowed = true;
                return false;
            }
            shapes[count++] = &shape;
        }
        return true;
    };
    struct Visitor : btBroadphaseAabbCallback
    {
        decltype(visit)* each;
        bool process(const btBroadphaseProxy* proxy) override
        {
            PxRigidActor* actor = KitActor(proxy);
            // Objects that are not the kit's are passed over and the walk goes on.
            return actor == nullptr || (*each)(*actor);
        }
    } visitor;
    visitor.each = &visit;
    QueryBroadphase(scene.GetSimulation()).aabbTest(ToBullet(box.minimum), ToBullet(box.maximum), visitor);
    return overflowed ? -1 : count;
}

// Finds the nearest block among the given shapes. The prefilter and the query-shape flag are not
// looked at here, so the list should already be filtered, as GatherQueryShapes does. The geometry
// is not checked either and must be one that GeometryValid accepts.
bool SweepQueryShapes(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, PxReal distance,
                      PxShape* const* shapes, int count, PxHitFlags hitFlags, const PxQueryFilterData& filterData,
                      PxQueryFilterCallback* filterCall, PxSweepHit& block)
{
    ShapeSweep sweeper(geometry, pose, unitDir, hitFlags);
    bool found = false;
    for (int i = 0; i < count; ++i)
    {
        PxSweepHit hit;
        hit.shape = shapes[i];
        hit.actor = shapes[i]->getActor();
        if (!sweeper.Test(*shapes[i], found ? block.distance : distance, hit))
            continue;
        // Touches are skipped along with rejected hits, and neither shortens the reach for the
        // shapes that follow.
        if (filterCall != nullptr && (filterData.flags & PxQueryFlag::ePOSTFILTER) &&
            filterCall->postFilter(filterData.data, hit) != PxQueryHitType::eBLOCK)
            continue;
        // No distances are compared, because the reach given to Test already limits it to the
        // block so far. Of several convex shapes overlapped at the start, when those are reported,
        // the last one accepted stays, as each answers 0.
        block = hit;
        found = true;
    }
    return found;
}
