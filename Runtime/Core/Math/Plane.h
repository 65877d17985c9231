#pragma once
// Planes and the plane-set tests of culling: boxes against frustum planes (all, masked, or four planes
// at a time from packed planes), spheres against packed planes, and the ray and segment crossings of
// a plane. Pure functions; any thread.
//
// A plane is a normal n and a distance d: the signed distance of p is n.p + d and "behind" means
// negative. A box or sphere is culled when it lies wholly behind one plane; one that straddles a plane
// counts as inside it.
#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"

struct Plane
{
    Vector3f normal;
    float distance;

    Plane() = default;
    Plane(const Vector3f& n, float d) : normal(n), distance(d) {}
    Plane(float a, float b, float c, float d) : normal(a, b, c), distance(d) {}

    float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + distance; }
};

enum
{
    kFrustumPlaneCount = 6
};

// False when the box lies wholly behind some plane; true otherwise, also for count <= 0.
bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count);
bool IntersectAABBFrustum(const AABB& box, const Plane frustumPlanes[kFrustumPlaneCount]);
// Only the planes whose bit is set in mask are tested; mask 0 gives true.
bool IntersectAABBPlanesMasked(const AABB& box, const Plane* planes, uint32_t mask);

// Packed planes: groups of four planes as four 4-float vectors (the normals' x, y, z, then d), the last
// group padded by repeating the last plane. out needs room for PackedPlanesFloatCount(count) floats.
// Returns the padded plane count, count + 3 with the two lowest bits cleared.
int PackPlanesForSIMD(const Plane* planes, int count, float* out);
inline int PackedPlanesFloatCount(int count) { return ((count + 3) & ~3) * 4; }
// The four-planes-at-a-time tests; they stop at the first group with an outside plane.
bool IntersectAABBPackedPlanes(const AABB& box, const float* packedPlanes, int paddedCount);
// sphere: centre x, y, z and radius. Outside a plane when n.c + d < -radius.
bool IntersectSpherePackedPlanes(const float sphere[4], const float* packedPlanes, int paddedCount);

// Among the planes the point lies behind, the distance of the one closest to it, as a positive
// number; 0 when the point is behind none.
float DistanceBehindNearestPlane(const Vector3f& point, const Plane* planes, int count);

// The distance along the ray to the plane (direction need not be unit: the distance is in its units).
// False for a ray parallel to the plane (|n.direction| <= 1e-6); otherwise the distance is written and
// the result is true when it is positive.
bool IntersectRayPlane(const Vector3f& origin, const Vector3f& direction, const Plane& plane, float* distance);
// The crossing of segment a-b with the plane; false when the segment is parallel or does not reach it.
bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f* point);
