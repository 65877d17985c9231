/*
 * Answers ray casts, point overlaps and 3D rays against the colliders of the Box2D world. Box2D
 * calls a query object's ReportFixture with candidate fixtures, a shared filter maps each to its
 * collider or rejects it, and the query collects the accepted ones. Ray casts use the point
 * overlap to find colliders around the origin; 3D rays use a flat ray cast to find candidates and
 * then test each at its own depth. The limited forms gather the full result and copy its front.
 * Without a world nothing is found.
 */
#include "Runtime/Physics2D/Physics2DQueries.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <box2d/box2d.h>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Body2D.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"

namespace
{
// The length actually cast for an infinite distance, and also the fallback when an end point is
// too far away to measure.
constexpr float kInfiniteRayLength = 100000.0f;
// 2^-46: shorter rays are not cast.
constexpr float kMinimumRayLengthSquared = 1.4210855e-14f;
// The largest finite float. NormalizeDepthRange turns open bounds into it so that AcceptedCollider
// can recognise the full range by plain equality.
constexpr float kFloatMax = 3.4028235e38f;

// Without a settings object triggers are hit.
bool QueriesHitTriggers()
{
    Physics2DSettings* settings = GetPhysics2DSettingsOrNull();
    return settings == nullptr || settings->m_QueriesHitTriggers;
}

bool QueriesStartInColliders()
{
    Physics2DSettings* settings = GetPhysics2DSettingsOrNull();
    return settings == nullptr || settings->m_QueriesStartInColliders;
}

// The fixture's collider when it passes the trigger, layer and depth filters.
Collider2D* AcceptedCollider(b2Fixture* fixture, int layerMask, float minimumDepth, float maximumDepth)
{
    if (fixture->IsSensor() && !QueriesHitTriggers())
        return nullptr;
    // The cast is unchecked: fixture user data has to be a Collider2D pointer or zero.
    Collider2D* collider = reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer);
    if (collider == nullptr || collider->GetGameObjectPtr() == nullptr)
        return nullptr;
    // One common bit is enough: mask 5 accepts a collider whose mask is 4 and rejects one whose
    // mask is 2.
    if ((uint32_t(layerMask) & collider->GetGameObject().GetLayerMask()) == 0)
        return nullptr;
    // The whole float range (the managed default) takes every depth: the transform is not read.
    if (minimumDepth == -kFloatMax && maximumDepth == kFloatMax)
        return collider;
    // Both bounds are inclusive, so a collider exactly at a limit is accepted.
    const float depth = GetColliderDepth(*collider);
    if (depth < minimumDepth || depth > maximumDepth)
        return nullptr;
    return collider;
}

// A zero vector comes back unchanged instead of dividing by zero; as a ray direction it yields a
// zero-length ray, which Run does not cast.
Vector2f Normalized(const Vector2f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 0.0f ? Vector2f(v.x / length, v.y / length) : v;
}

Vector3f Normalized(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.0f ? v / length : v;
}

bool ByFraction(const RaycastHit2DRecord& a, const RaycastHit2DRecord& b)
{
    return a.fraction < b.fraction;
}
} // namespace

float GetColliderDepth(const Collider2D& collider)
{
    return collider.GetGameObject().GetTransform().GetPosition().z;
}

void NormalizeDepthRange(float& minimumDepth, float& maximumDepth)
{
    if (minimumDepth == -std::numeric_limits<float>::infinity())
        minimumDepth = -kFloatMax;
    if (maximumDepth == std::numeric_limits<float>::infinity())
        maximumDepth = kFloatMax;
    // A reversed range such as (5, 2) becomes (2, 5). Equal bounds swap without effect and leave a
    // range of a single depth.
    if (!(minimumDepth < maximumDepth))
        std::swap(minimumDepth, maximumDepth);
}

// ---------------------------------------------------------------------------------------------------
// Ray casts

Raycast2DQuery::Raycast2DQuery(int layerMask, float minimumDepth, float maximumDepth, const Vector2f& origin,
                               const Vector2f& end, dynamic_array<RaycastHit2DRecord>& hits)
    : m_LayerMask(layerMask), m_MinimumDepth(minimumDepth), m_MaximumDepth(maximumDepth), m_Origin(origin), m_End(end),
      m_Hits(hits), m_StartInCount(0)
{
}

// The return value steers Box2D: -1 skips the fixture and goes on, 1 goes on with the ray at full
// length. Neither shortens the ray, so farther colliders are reported as well.
float Raycast2DQuery::ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction)
{
    Collider2D* collider = AcceptedCollider(fixture, m_LayerMask, m_MinimumDepth, m_MaximumDepth);
    if (collider == nullptr)
        return -1.0f;
    const float dx = point.x - m_Origin.x;
    const float dy = point.y - m_Origin.y;
    const float distance = fraction > 0.0f ? std::sqrt(dx * dx + dy * dy) : 0.0f;

    // A collider of one fixture can already be listed only through a start-in hit, so the search is
    // short unless colliders have several fixtures.
    const size_t searched = collider->GetShapes().size() > 1 ? m_Hits.size() : m_StartInCount;
    for (size_t i = 0; i < searched; ++i)
    {
        RaycastHit2DRecord& hit = m_Hits[i];
        if (hit.collider != collider)
            continue;
        // Box2D reports fixtures in no fixed order, so the nearer hit wins: a collider listed at
        // 0.6 and met again at 0.3 is moved to 0.3. A start-in hit at fraction 0 is never
        // replaced.
        if (hit.fraction > fraction)
        {
            hit.point = Vector2f(point.x, point.y);
            hit.normal = Vector2f(normal.x, normal.y);
            hit.distance = distance;
            hit.fraction = fraction;
            hit.collider = collider;
        }
        return 1.0f;
    }
    RaycastHit2DRecord hit{};
    hit.point = Vector2f(point.x, point.y);
    hit.normal = Vector2f(normal.x, normal.y);
    hit.distance = distance;
    hit.fraction = fraction;
    hit.collider = collider;
    m_Hits.push_back(hit);
    return 1.0f;
}

int Raycast2DQuery::Run(bool startInColliders)
{
    const float ex = m_End.x - m_Origin.x;
    const float ey = m_End.y - m_Origin.y;
    const float lengthSquared = ex * ex + ey * ey;
    // Either the caller or the settings can ask for start-in hits; the argument cannot turn them
    // off.
    if (startInColliders || QueriesStartInColliders())
    {
        dynamic_array<Collider2D*> inside(kMemTempAlloc);
        OverlapPoint2D(m_Origin, m_LayerMask, inside, m_MinimumDepth, m_MaximumDepth);
        // The ray has no surface to report inside a collider, so the normal points back along it:
        // a ray towards +x gives (-1, 0). A ray too short to have a direction gives a zero normal.
        const Vector2f normal =
            lengthSquared > kMinimumRayLengthSquared ? Normalized(Vector2f(-ex, -ey)) : Vector2f(0.0f, 0.0f);
        for (Collider2D* collider : inside)
        {
            RaycastHit2DRecord hit{m_Origin, m_Origin, normal, 0.0f, 0.0f, collider};
            m_Hits.push_back(hit);
        }
        // Set before the cast, because ReportFixture searches only this many entries for a
        // collider with a single shape.
        m_StartInCount = m_Hits.size();
    }
    b2World* world = GetBox2DWorld();
    // Box2D requires a ray of non-zero length, so a shorter one returns its start-in hits alone.
    if (lengthSquared > kMinimumRayLengthSquared && world != nullptr)
    {
        world->RayCast(this, b2Vec2(m_Origin.x, m_Origin.y), b2Vec2(m_End.x, m_End.y));
        // Stable, so start-in hits stay ahead of ray hits at fraction 0.
        std::stable_sort(m_Hits.begin(), m_Hits.end(), &ByFraction);
    }
    return int(m_Hits.size());
}

// The depth range is used as given, so callers pass it through NormalizeDepthRange first. Hits are
// appended to the list.
int Raycast2DSegment(const Vector2f& origin, const Vector2f& end, int layerMask, bool startInColliders,
                     dynamic_array<RaycastHit2DRecord>& hits, float minimumDepth, float maximumDepth)
{
    Raycast2DQuery query(layerMask, minimumDepth, maximumDepth, origin, end, hits);
    return query.Run(startInColliders);
}

namespace
{
// Steps 2 and 3 shared by the limited and the full ray cast; the hits stay in the list.
int CastRay(const Vector2f& origin, const Vector2f& direction, int layerMask, bool startInColliders,
            dynamic_array<RaycastHit2DRecord>& hits, float distance, float minimumDepth, float maximumDepth)
{
    const Vector2f d = Normalized(direction);
    const bool infinite = distance == std::numeric_limits<float>::infinity();
    const float range = infinite ? kInfiniteRayLength : distance;
    // The direction's length does not matter: origin (1, 2), direction (0, 5) and distance 3 end
    // at (1, 5).
    Vector2f end(origin.x + range * d.x, origin.y + range * d.y);
    const float ex = end.x - origin.x;
    const float ey = end.y - origin.y;
    // A huge finite distance such as 1e30 overflows when squared; the ray is then cut to the
    // fallback length.
    if (!std::isfinite(std::sqrt(ex * ex + ey * ey)))
        end = Vector2f(origin.x + kInfiniteRayLength * d.x, origin.y + kInfiniteRayLength * d.y);
    NormalizeDepthRange(minimumDepth, maximumDepth);
    const int count = Raycast2DSegment(origin, end, layerMask, startInColliders, hits, minimumDepth, maximumDepth);
    // Fractions of an infinite ray are turned back into units: a hit 25 units away has fraction
    // 0.00025 and ends up with 25.
    if (infinite)
        for (RaycastHit2DRecord& hit : hits)
            hit.fraction *= kInfiniteRayLength;
    return count;
}
} // namespace

int RaycastLimited2D(const Vector2f& origin, const Vector2f& direction, int layerMask, bool startInColliders,
                     RaycastHit2DRecord* out, int maximumCount, float distance, float minimumDepth, float maximumDepth)
{
    // Returns before out is touched, so a zero count needs no buffer.
    if (maximumCount <= 0)
        return 0;
    dynamic_array<RaycastHit2DRecord> hits(kMemTempAlloc);
    const int count =
        CastRay(origin, direction, layerMask, startInColliders, hits, distance, minimumDepth, maximumDepth);
    // The hits are sorted by fraction, so cutting the list keeps the nearest ones.
    const int written = std::min(count, maximumCount);
    std::copy(hits.begin(), hits.begin() + written, out);
    return written;
}

// The list is not cleared here. Pass an empty one, since the sort, the returned count and the
// infinite-ray scaling cover everything in it.
int RaycastAll2D(const Vector2f& origin, const Vector2f& direction, int layerMask, bool startInColliders,
                 dynamic_array<RaycastHit2DRecord>& hits, float distance, float minimumDepth, float maximumDepth)
{
    return CastRay(origin, direction, layerMask, startInColliders, hits, distance, minimumDepth, maximumDepth);
}

// ---------------------------------------------------------------------------------------------------
// Point queries

OverlapPointQuery2D::OverlapPointQuery2D(const Vector2f& point, int layerMask, float minimumDepth, float maximumDepth,
                                         dynamic_array<Collider2D*>& results)
    : m_Point(point), m_LayerMask(layerMask), m_MinimumDepth(minimumDepth), m_MaximumDepth(maximumDepth),
      m_Results(results)
{
}

bool OverlapPointQuery2D::ReportFixture(b2Fixture* fixture)
{
    Collider2D* collider = AcceptedCollider(fixture, m_LayerMask, m_MinimumDepth, m_MaximumDepth);
    if (collider == nullptr)
        return true;
    // A collider with several fixtures is listed once, and the test also spares it further shape
    // checks.
    if (std::find(m_Results.begin(), m_Results.end(), collider) != m_Results.end())
        return true;
    // The world query only compares bounding boxes, so the shape itself decides whether the point
    // is inside.
    if (fixture->GetShape()->TestPoint(fixture->GetBody()->GetTransform(), b2Vec2(m_Point.x, m_Point.y)))
        m_Results.push_back(collider);
    return true;
}

int OverlapPointQuery2D::Run()
{
    // Unlike the ray casts, this query replaces what the list held, even when there is no world.
    m_Results.clear();
    b2World* world = GetBox2DWorld();
    if (world == nullptr)
        return 0;
    b2AABB box;
    box.lowerBound.Set(m_Point.x, m_Point.y);
    box.upperBound = box.lowerBound;
    world->QueryAABB(this, box);
    // Lowest z first; colliders at equal depth keep the order in which Box2D reported them.
    std::stable_sort(m_Results.begin(), m_Results.end(), [](const Collider2D* a, const Collider2D* b) {
        return GetColliderDepth(*a) < GetColliderDepth(*b);
    });
    return int(m_Results.size());
}

int OverlapPoint2D(const Vector2f& point, int layerMask, dynamic_array<Collider2D*>& results, float minimumDepth,
                   float maximumDepth)
{
    NormalizeDepthRange(minimumDepth, maximumDepth);
    OverlapPointQuery2D query(point, layerMask, minimumDepth, maximumDepth, results);
    return query.Run();
}

// ---------------------------------------------------------------------------------------------------
// 3D rays through the 2D planes

int GetRayIntersectionAll2D(const Ray& ray, int layerMask, dynamic_array<RaycastHit2DRecord>& hits, float distance)
{
    hits.clear();
    const Vector3f& o = ray.origin;
    const Vector3f d = Normalized(ray.direction);
    const bool infinite = distance == std::numeric_limits<float>::infinity();
    // Converts units along the ray to the stored fraction: 5 units of a distance of 20 give 0.25.
    // An infinite ray uses 1 and so keeps units.
    const float scale = infinite ? 1.0f : 1.0f / distance;
    const float range = infinite ? kInfiniteRayLength : distance;
    const float endZ = o.z + range * d.z;
    // A ray that stays at one depth crosses no collider plane.
    if (std::fabs(o.z - endZ) <= 1e-6f)
        return 0;

    // A ray towards lower z gives its bounds reversed, and NormalizeDepthRange puts them in order.
    float minimumDepth = o.z;
    float maximumDepth = endZ;
    NormalizeDepthRange(minimumDepth, maximumDepth);
    dynamic_array<RaycastHit2DRecord> found(kMemTempAlloc);
    // The ray is flattened onto the xy plane to find candidates. Start-in hits are requested
    // because a ray straight along z flattens to a point, and only they can find its colliders.
    Raycast2DSegment(Vector2f(o.x, o.y), Vector2f(o.x + range * d.x, o.y + range * d.y), layerMask, true, found,
                     minimumDepth, maximumDepth);

    const bool forward = o.z < endZ;
    // Reorders from flat distance to the order in which the ray crosses the planes, so the first
    // hit that survives is the one met first.
    std::stable_sort(found.begin(), found.end(), [forward](const RaycastHit2DRecord& a, const RaycastHit2DRecord& b) {
        const float da = GetColliderDepth(*a.collider);
        const float db = GetColliderDepth(*b.collider);
        return forward ? da < db : da > db;
    });
    const float normalZ = forward ? 1.0f : -1.0f;
    for (RaycastHit2DRecord& hit : found)
    {
        const float depth = GetColliderDepth(*hit.collider);
        const float denominator = d.z * normalZ;
        if (std::fabs(denominator) <= 1e-6f)
            continue;
        // Distance along the ray to the collider's plane: from z = -8 with direction (0.6, 0,
        // 0.8), a collider at depth 0 gives t = 8 / 0.8 = 10 and the point x = 6.
        const float t = (depth - o.z) * normalZ / denominator;
        // A collider in the plane of the ray's origin gives t = 0 and is left out.
        if (!(t > 0.0f))
            continue;
        const Vector2f p(o.x + t * d.x, o.y + t * d.y);
        // The flat cast shows only that the ray passes over the collider somewhere; the crossing
        // point itself has to lie inside it.
        if (!hit.collider->OverlapPoint(p))
            continue;
        hit.point = p;
        hit.distance = hit.fraction = t * scale;
        hits.push_back(hit);
    }
    return int(hits.size());
}

int GetRayIntersectionLimited2D(const Ray& ray, int layerMask, RaycastHit2DRecord* out, int maximumCount,
                                float distance)
{
    if (maximumCount <= 0)
        return 0;
    dynamic_array<RaycastHit2DRecord> hits(kMemTempAlloc);
    const int count = GetRayIntersectionAll2D(ray, layerMask, hits, distance);
    const int written = std::min(count, maximumCount);
    std::copy(hits.begin(), hits.begin() + written, out);
    return written;
}

// ---------------------------------------------------------------------------------------------------
// The interface's query operations

bool Physics2DManager::GetRayIntersection(const Ray& ray, int layerMask, RaycastHit2DRecord& hit, float distance)
{
    // Asking for one hit gives the first plane crossing; hit stays untouched when there is none.
    return GetRayIntersectionLimited2D(ray, layerMask, &hit, 1, distance) == 1;
}

GameObject* Physics2DManager::GetHitGameObject(const RaycastHit2DRecord& hit)
{
    if (hit.collider == nullptr)
        return nullptr;
    // The attached body's object takes precedence, so a collider on a child object reports the
    // object that carries the body.
    if (Body2D* body = hit.collider->GetAttachedBody())
        return body->GetGameObjectPtr();
    return hit.collider->GetGameObjectPtr();
}

void* Physics2DManager::CollisionToScripting(const ContactRecord2D&)
{
    // The managed 2D classes (Collision2D, ContactPoint2D) are not part of the managed API yet, so no
    // script method takes the record; MakeCollision2DView is what their wrapping will copy.
    return nullptr;
}
