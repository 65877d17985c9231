#pragma once
// Axis-aligned boxes in centre/extents form (AABB) and in min/max form (MinMaxAABB), spheres, and the
// box queries that culling, lighting, physics, particles and the managed Bounds API run: containment,
// distance, closest point, transforms, overlap and sphere tests.
//
// Pure functions on the caller's values: reentrant and safe on any thread (culling jobs call them from
// worker threads). Single precision throughout.
//
// Eight corners of a box or a frustum always come in this order (bit 0 picks x, bit 1 y, bit 2 z as
// drawn; corners 0-3 are the near face, 4-7 the far face, and corner i + 4 lies on the side edge that
// starts at corner i):
//
//        7-------6          0 (-x, -y, -z)   4 (-x, -y, +z)
//       /|      /|          1 (+x, -y, -z)   5 (+x, -y, +z)
//      3-------2 |          2 (+x, +y, -z)   6 (+x, +y, +z)
//      | 4-----|-5          3 (-x, +y, -z)   7 (-x, +y, +z)
//      |/      |/
//      0-------1
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

struct AABB
{
    Vector3f m_Center;
    Vector3f m_Extent; // half sizes, non-negative in use

    AABB() = default;
    constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}

    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }
};

extern const AABB ZeroAABB;

struct MinMaxAABB
{
    Vector3f m_Min;
    Vector3f m_Max;

    MinMaxAABB() = default;
    MinMaxAABB(const Vector3f& min, const Vector3f& max) : m_Min(min), m_Max(max) {}
    explicit MinMaxAABB(const AABB& box) : m_Min(box.GetMin()), m_Max(box.GetMax()) {}

    // The empty box (+infinity, -infinity) that Encapsulate grows from.
    static MinMaxAABB Empty();
    void Encapsulate(const Vector3f& p)
    {
        m_Min = Min(m_Min, p);
        m_Max = Max(m_Max, p);
    }
    Vector3f GetCenter() const { return (m_Min + m_Max) * 0.5f; }
    Vector3f GetExtent() const { return (m_Max - m_Min) * 0.5f; }
};

struct Sphere
{
    Vector3f m_Center;
    float m_Radius;
};

void GetAABBCorners(const AABB& box, Vector3f corners[8]);
void GetAABBCorners(const MinMaxAABB& box, Vector3f corners[8]);

// Faces count as inside.
bool AABBContainsPoint(const AABB& box, const Vector3f& point);
// Squared distance from point to the box; 0 inside.
float SqrDistanceToAABB(const Vector3f& point, const AABB& box);
// The point of the box closest to point and its squared distance; an inside point returns itself and 0.
Vector3f ClosestPointOnAABB(const Vector3f& point, const AABB& box, float* sqrDistance);

// Transformed boxes bound the transformed box: centre transformed as a point, extents through |M3|.
AABB TransformAABB(const AABB& box, const Matrix4x4f& m);
AABB TransformAABBByRotationTranslation(const AABB& box, const Vector3f& translation, const Quaternionf& rotation);
// Into the space of the pose (translation, rotation).
AABB InverseTransformAABB(const AABB& box, const Vector3f& translation, const Quaternionf& rotation);
// Bound of the eight corners transformed as points (no perspective divide).
AABB TransformAABBCornersCenterExtents(const AABB& box, const Matrix4x4f& m);
MinMaxAABB TransformAABBByCorners(const MinMaxAABB& box, const Matrix4x4f& m);

// a inside b; touching faces count as inside.
bool IsAABBInsideAABB(const AABB& a, const AABB& b);
// Touching faces overlap; the strict form says they do not.
bool AABBOverlap(const AABB& a, const AABB& b);
bool AABBOverlapStrict(const AABB& a, const AABB& b);
bool MinMaxAABBOverlap(const MinMaxAABB& a, const MinMaxAABB& b);
// When a and b overlap: their common box in out, and true. out is untouched otherwise.
bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out);

// Slab test of the ray origin + t * direction: the entry and exit distances (near negative when the
// origin is inside). False as soon as the exit comes before the entry or behind the origin.
bool IntersectRayAABB(const Vector3f& origin, const Vector3f& direction, const AABB& box, float* nearDistance, float* farDistance);

// Strictly inside the radius.
bool IntersectAABBSphere(const AABB& box, const Sphere& sphere);

// How the local-to-world matrix of IntersectSphereTransformedAABB scales: bit 0 uniform scale, bit 1
// non-uniform (general) scale; 0 none. The transform hierarchy keeps this kind for every transform.
enum TransformKind
{
    kNoScaleTransform = 0,
    kUniformScaleTransform = 1,
    kNonUniformScaleTransform = 2
};
// A box in local space against a sphere in world space.
bool IntersectSphereTransformedAABB(const AABB& localBox, const Matrix4x4f& localToWorld, int transformKind, const Sphere& sphere);
