/*
 * Implements the box queries by working one axis at a time on centre and extents or on min and
 * max. Distance queries share one clamp, ClosestPointOnAABB, which the sphere tests reach through
 * SqrDistanceToAABB. Transforms follow two routes: the absolute matrix applied to the extents, or
 * eight corners moved and gathered into a box that starts empty. The sphere test against a
 * transformed box uses the distance route when the scale is uniform and separating face directions
 * otherwise.
 */
#include "Runtime/Core/Math/AABB.h"

#include <algorithm>
#include <limits>

#include "Runtime/Core/Math/Rotation.h"

// Constant-initialised, so static initialisers in other files can read it whatever order they run
// in.
constinit const AABB ZeroAABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));

MinMaxAABB MinMaxAABB::Empty()
{
    // The inverted infinities make the first Encapsulate set both corners to that point. Until
    // then the centre is infinity minus infinity, a NaN, so add a point before asking for it.
    const float infinity = std::numeric_limits<float>::infinity();
    return MinMaxAABB(Vector3f(infinity, infinity, infinity), Vector3f(-infinity, -infinity, -infinity));
}

namespace
{
void CornersFromMinMax(const Vector3f& min, const Vector3f& max, Vector3f corners[8])
{
    corners[0] = Vector3f(min.x, min.y, min.z);
    corners[1] = Vector3f(max.x, min.y, min.z);
    corners[2] = Vector3f(max.x, max.y, min.z);
    corners[3] = Vector3f(min.x, max.y, min.z);
    corners[4] = Vector3f(min.x, min.y, max.z);
    corners[5] = Vector3f(max.x, min.y, max.z);
    corners[6] = Vector3f(max.x, max.y, max.z);
    corners[7] = Vector3f(min.x, max.y, max.z);
}

// Extents through the absolute values of the 3x3 part: the half sizes of the rotated box.
Vector3f TransformExtents(const Matrix4x4f& m, const Vector3f& extent)
{
    // Each row sums the largest reach of the three half sizes along one output axis. Extents (1,
    // 1, 1) turned 45 degrees about z give about (1.414, 1.414, 1).
    Vector3f result;
    for (int row = 0; row < 3; ++row)
        result[row] = std::fabs(m.Get(row, 0)) * extent.x + std::fabs(m.Get(row, 1)) * extent.y +
                      std::fabs(m.Get(row, 2)) * extent.z;
    return result;
}

MinMaxAABB BoundTransformedCorners(const Vector3f corners[8], const Matrix4x4f& m)
{
    MinMaxAABB bound = MinMaxAABB::Empty();
    for (int i = 0; i < 8; ++i)
        bound.Encapsulate(m.MultiplyPoint3(corners[i]));
    return bound;
}
} // namespace

void GetAABBCorners(const AABB& box, Vector3f corners[8])
{
    CornersFromMinMax(box.GetMin(), box.GetMax(), corners);
}

void GetAABBCorners(const MinMaxAABB& box, Vector3f corners[8])
{
    CornersFromMinMax(box.m_Min, box.m_Max, corners);
}

bool AABBContainsPoint(const AABB& box, const Vector3f& point)
{
    Vector3f offset = point - box.m_Center;
    for (int i = 0; i < 3; ++i)
        if (offset[i] < -box.m_Extent[i] || offset[i] > box.m_Extent[i])
            return false;
    return true;
}

float SqrDistanceToAABB(const Vector3f& point, const AABB& box)
{
    // Receives the squared distance, the only result wanted here; the closest point is dropped.
    float ignored;
    ClosestPointOnAABB(point, box, &ignored);
    return ignored;
}

// Clamps the offset from the centre to the extents, axis by axis, and sums the squared overshoots.
// For a box at the origin with extents 1, the point (3, 0, -2) overshoots by 2 and -1, giving (1,
// 0, -1) and a squared distance of 5.
Vector3f ClosestPointOnAABB(const Vector3f& point, const AABB& box, float* sqrDistance)
{
    Vector3f d = point - box.m_Center;
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        float e = box.m_Extent[i];
        if (d[i] < -e)
        {
            float over = d[i] + e;
            sum += over * over;
            d[i] = -e;
        }
        else if (d[i] > e)
        {
            float over = d[i] - e;
            sum += over * over;
            d[i] = e;
        }
    }
    *sqrDistance = sum;
    // Returning the input avoids the rounding of subtracting the centre and adding it back.
    if (sum == 0.0f)
        return point;
    return d + box.m_Center;
}

AABB TransformAABB(const AABB& box, const Matrix4x4f& m)
{
    return AABB(m.MultiplyPoint3(box.m_Center), TransformExtents(m, box.m_Extent));
}

AABB TransformAABBByRotationTranslation(const AABB& box, const Vector3f& translation, const Quaternionf& rotation)
{
    Matrix4x4f m;
    m.SetTR(translation, rotation);
    return TransformAABB(box, m);
}

// The conjugate inverts only a unit quaternion, so rotation must be normalised. The translation
// comes off before the inverse rotation is applied, undoing the pose in reverse order.
AABB InverseTransformAABB(const AABB& box, const Vector3f& translation, const Quaternionf& rotation)
{
    Matrix4x4f inverseRotation;
    QuaternionToMatrix4x4(Conjugate(rotation), inverseRotation);
    return AABB(inverseRotation.MultiplyVector3(box.m_Center - translation),
                TransformExtents(inverseRotation, box.m_Extent));
}

AABB TransformAABBCornersCenterExtents(const AABB& box, const Matrix4x4f& m)
{
    Vector3f corners[8];
    GetAABBCorners(box, corners);
    MinMaxAABB bound = BoundTransformedCorners(corners, m);
    return AABB(bound.GetCenter(), bound.GetExtent());
}

MinMaxAABB TransformAABBByCorners(const MinMaxAABB& box, const Matrix4x4f& m)
{
    Vector3f corners[8];
    GetAABBCorners(box, corners);
    return BoundTransformedCorners(corners, m);
}

bool IsAABBInsideAABB(const AABB& a, const AABB& b)
{
    Vector3f aMin = a.GetMin(), aMax = a.GetMax(), bMin = b.GetMin(), bMax = b.GetMax();
    for (int i = 0; i < 3; ++i)
        if (aMin[i] < bMin[i] || aMax[i] > bMax[i])
            return false;
    return true;
}

bool AABBOverlap(const AABB& a, const AABB& b)
{
    // The negated comparison makes a NaN in either box report no overlap. Centres 0 and 2 with
    // extents 1 touch: 2 <= 2 passes here and 2 < 2 fails in the strict form.
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(a.m_Center[i] - b.m_Center[i]) <= a.m_Extent[i] + b.m_Extent[i]))
            return false;
    return true;
}

bool AABBOverlapStrict(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(a.m_Center[i] - b.m_Center[i]) < a.m_Extent[i] + b.m_Extent[i]))
            return false;
    return true;
}

bool MinMaxAABBOverlap(const MinMaxAABB& a, const MinMaxAABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (a.m_Min[i] > b.m_Max[i] || a.m_Max[i] < b.m_Min[i])
            return false;
    return true;
}

bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out)
{
    // Overlap is settled first, so the min of the result never exceeds its max; boxes that only
    // touch give a box of zero thickness.
    if (!MinMaxAABBOverlap(a, b))
        return false;
    out = MinMaxAABB(Max(a.m_Min, b.m_Min), Min(a.m_Max, b.m_Max));
    return true;
}

// Distances count in lengths of direction, which need not be normalised. From (-5, 0, 0) towards a
// box at the origin with extents 1, direction (1, 0, 0) gives 4 and 6, and (2, 0, 0) gives 2 and
// 3. Both outputs stay unwritten on a miss.
bool IntersectRayAABB(const Vector3f& origin, const Vector3f& direction, const AABB& box, float* nearDistance, float* farDistance)
{
    float tNear = -std::numeric_limits<float>::infinity();
    float tFar = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 3; ++i)
    {
        // A zero direction component gives infinite slab distances, which the comparisons handle.
        float k = 1.0f / direction[i];
        float t1 = k * (box.m_Center[i] - origin[i] - box.m_Extent[i]);
        float t2 = k * (box.m_Center[i] - origin[i] + box.m_Extent[i]);
        tNear = std::max(tNear, std::min(t1, t2));
        tFar = std::min(tFar, std::max(t1, t2));
        if (tFar < tNear || tFar < 0.0f)
            return false;
    }
    *nearDistance = tNear;
    *farDistance = tFar;
    return true;
}

bool IntersectAABBSphere(const AABB& box, const Sphere& sphere)
{
    return SqrDistanceToAABB(sphere.m_Center, box) < sphere.m_Radius * sphere.m_Radius;
}

bool IntersectSphereTransformedAABB(const AABB& localBox, const Matrix4x4f& localToWorld, int transformKind, const Sphere& sphere)
{
    const Matrix4x4f& m = localToWorld;
    const float radius = sphere.m_Radius;
    Vector3f axes[3] = {m.GetAxisX(), m.GetAxisY(), m.GetAxisZ()};

    if ((transformKind & kNonUniformScaleTransform) == 0)
    {
        // Rigid or uniformly scaled: take the sphere into the box's space, where the box is axis aligned.
        Vector3f offset = sphere.m_Center - m.GetPosition();
        // Only the x axis is measured, so transformKind must match the matrix: a scale hidden
        // behind kNoScaleTransform would be ignored.
        float invScale = transformKind != kNoScaleTransform ? 1.0f / Magnitude(axes[0]) : 1.0f;
        float invScaleSqr = invScale * invScale;
        // One inverse scale normalises the axis and the other converts to local units. At scale 2,
        // an offset of 4 along x gives 8 * 0.25 = 2, and a radius of 1 becomes 0.5.
        Vector3f localCenter(invScaleSqr * Dot(offset, axes[0]), invScaleSqr * Dot(offset, axes[1]),
                             invScaleSqr * Dot(offset, axes[2]));
        float localRadius = invScale * radius;
        return SqrDistanceToAABB(localCenter, localBox) < localRadius * localRadius;
    }

    Vector3f boxCenter = m.MultiplyPoint3(localBox.m_Center);
    Vector3f offset = sphere.m_Center - boxCenter;
    if (SqrMagnitude(offset) < radius * radius)
        return true;

    float lengths[3];
    Vector3f normals[3];
    for (int i = 0; i < 3; ++i)
    {
        lengths[i] = Magnitude(axes[i]);
        normals[i] = axes[i] / lengths[i];
    }
    // The largest cosine between two axes; the three index pairs are 0-1, 1-2 and 2-0.
    float skew = 0.0f;
    for (int i = 0; i < 3; ++i)
        skew = std::max(skew, std::fabs(Dot(normals[i], normals[(i + 1) % 3])));
    const bool skewed = skew > 1e-4f;
    if (skewed)
    {
        // A sheared basis: the faces are no longer perpendicular to the axes. Their normals are the rows
        // of the inverse axis matrix (each perpendicular to the two other axes).
        Matrix3x3f axisMatrix;
        for (int i = 0; i < 3; ++i)
            axisMatrix.SetColumn(i, axes[i]);
        axisMatrix.Invert();
        for (int i = 0; i < 3; ++i)
        {
            Vector3f row(axisMatrix.Get(i, 0), axisMatrix.Get(i, 1), axisMatrix.Get(i, 2));
            float length = Magnitude(row);
            // A zero normal gives zero separation below, so that direction cannot rule out a hit.
            normals[i] = length > 1e-5f ? row / length : Vector3f::zero;
        }
    }

    float separation[3];
    for (int i = 0; i < 3; ++i)
    {
        // Half the thickness between the two faces. With x (1, 0, 0) and y sheared to (1, 1, 0),
        // the x normal is (0.707, -0.707, 0), so an extent of 1 gives 0.707.
        float faceDistance = skewed ? localBox.m_Extent[i] * Dot(axes[i], normals[i]) : localBox.m_Extent[i] * lengths[i];
        separation[i] = std::max(std::fabs(Dot(offset, normals[i])) - std::fabs(faceDistance), 0.0f);
    }
    // Squares add up to a distance only along perpendicular normals. For a sheared box the largest
    // gap stands in: a lower bound of the distance, so a sphere just beyond an edge can still
    // count as a hit.
    if (skewed)
        return std::max(separation[0], std::max(separation[1], separation[2])) < radius;
    return separation[0] * separation[0] + separation[1] * separation[1] + separation[2] * separation[2] < radius * radius;
}
