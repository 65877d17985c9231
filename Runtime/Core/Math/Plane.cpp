/*
 * Culls boxes and spheres against sets of planes and finds where a ray or segment crosses one
 * plane. The scalar box tests share one predicate and stop at the first plane that rejects the
 * box. The packed route takes two steps: the planes are first regrouped four at a time, then that
 * array and the padded count it returned go to the kernels from GetVectorKernels().
 */
#include "Runtime/Core/Math/Plane.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/VectorKernels.h"

namespace
{
// Rays and segments this close to parallel with a plane are taken as not crossing it.
const float kParallelEpsilon = 1e-6f;

// The same sums, in the same order, as the packed test: the two agree to the bit.
bool AABBBehindPlane(const AABB& box, const Plane& plane)
{
    const Vector3f& n = plane.normal;
    float distance = n.x * box.m_Center.x + n.y * box.m_Center.y + n.z * box.m_Center.z + plane.distance;
    // The extents projected onto the normal give the box's reach towards the front of the plane.
    // For n = (0, 1, 0), d = 0, centre y = -3 and extent y = 2 the sum is -3 + 2 = -1: even the
    // foremost corner is behind.
    float radius = std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y + std::fabs(n.z) * box.m_Extent.z;
    return distance + radius < 0.0f;
}
} // namespace

bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
        if (AABBBehindPlane(box, planes[i]))
            return false;
    return true;
}

bool IntersectAABBFrustum(const AABB& box, const Plane frustumPlanes[kFrustumPlaneCount])
{
    return IntersectAABBPlanes(box, frustumPlanes, kFrustumPlaneCount);
}

bool IntersectAABBPlanesMasked(const AABB& box, const Plane* planes, uint32_t mask)
{
    // Bit i stands for planes[i], and the loop ends once no set bits remain, so the array need
    // only reach the highest set bit. Mask 0b100101 tests planes 0, 2 and 5.
    for (int i = 0; mask != 0; ++i, mask >>= 1)
        if ((mask & 1) && AABBBehindPlane(box, planes[i]))
            return false;
    return true;
}

int PackPlanesForSIMD(const Plane* planes, int count, float* out)
{
    int paddedCount = (count + 3) & ~3;
    for (int group = 0; group < paddedCount; group += 4)
    {
        float* packed = out + group * 4;
        for (int lane = 0; lane < 4; ++lane)
        {
            // Clamping the index repeats the last plane, which cannot change a culling result. Six
            // planes pad to 8, and the second group holds planes 4, 5, 5, 5. A count of 0 never
            // gets here, so planes[-1] is not read.
            const Plane& plane = planes[std::min(group + lane, count - 1)];
            packed[lane] = plane.normal.x;
            packed[4 + lane] = plane.normal.y;
            packed[8 + lane] = plane.normal.z;
            packed[12 + lane] = plane.distance;
        }
    }
    return paddedCount;
}

bool IntersectAABBPackedPlanes(const AABB& box, const float* packedPlanes, int paddedCount)
{
    const float centerExtents[6] = {box.m_Center.x, box.m_Center.y, box.m_Center.z,
                                    box.m_Extent.x, box.m_Extent.y, box.m_Extent.z};
    return GetVectorKernels().intersectAABBPackedPlanes(centerExtents, packedPlanes, paddedCount);
}

bool IntersectSpherePackedPlanes(const float sphere[4], const float* packedPlanes, int paddedCount)
{
    return GetVectorKernels().intersectSpherePackedPlanes(sphere, packedPlanes, paddedCount);
}

float DistanceBehindNearestPlane(const Vector3f& point, const Plane* planes, int count)
{
    float nearest = 0.0f;
    bool behindAny = false;
    for (int i = 0; i < count; ++i)
    {
        float distance = planes[i].GetDistanceToPoint(point);
        // The flag lets the first negative distance replace the initial 0, which no negative value
        // could exceed. Distances -5, -2 and 3 give 2.
        if (distance < 0.0f && (!behindAny || distance > nearest))
        {
            nearest = distance;
            behindAny = true;
        }
    }
    return behindAny ? -nearest : 0.0f;
}

bool IntersectRayPlane(const Vector3f& origin, const Vector3f& direction, const Plane& plane, float* distance)
{
    // Solves n.(origin + t * direction) + d = 0 for t. An origin on the plane gives 0 and so
    // returns false.
    float denominator = Dot(plane.normal, direction);
    if (std::fabs(denominator) <= kParallelEpsilon)
        return false;
    *distance = (-Dot(plane.normal, origin) - plane.distance) / denominator;
    return *distance > 0.0f;
}

bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f* point)
{
    Vector3f delta = b - a;
    float denominator = Dot(plane.normal, delta);
    if (std::fabs(denominator) <= kParallelEpsilon)
        return false;
    // t is the fraction of the way from a to b, with both ends included. From y = 0 to y = 4 the
    // plane y = 1 gives t = 0.25.
    float t = (-Dot(plane.normal, a) - plane.distance) / denominator;
    if (t < 0.0f || t > 1.0f)
        return false;
    *point = a + delta * t;
    return true;
}
