/*
 * Checks boxes, rays, planes, triangles, frustum corners and clipping, bounding spheres, integer
 * rectangles and a transfer-time estimate against results that can be worked out by hand. An AABB
 * is given as centre and half-size, a MinMaxAABB as its two corners, and a plane keeps the side
 * where normal · p + d is at least zero. Results are compared exactly where the inputs allow it
 * and within a tolerance where rotations, roots or inversions round. The tests share only a
 * constant box and a comparison helper, so they do not depend on their order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/FrustumGeometry.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Rotation.h"
#include "Runtime/Core/Math/TransferTime.h"
#include "Runtime/Core/Math/Triangle.h"

namespace
{
// Compares each component on its own, not the distance between the points. A NaN fails too,
// because its difference is never within the tolerance.
void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The 1s are half-sizes, so the box runs from -1 to 1 and its edges are 2 long. Many expected
// values below rest on this.
const AABB kUnitBox(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
} // namespace

TEST(AABB, CornersFollowTheSharedOrder)
{
    Vector3f corners[8];
    // Centre and half-size are equal, so the box runs from the origin to (2, 4, 6), and the
    // different sizes reveal swapped axes. Corners 0 to 3 go round the low z face and i + 4 is the
    // same corner at high z, a pairing the frustum tests rely on.
    GetAABBCorners(AABB(Vector3f(1, 2, 3), Vector3f(1, 2, 3)), corners);
    const Vector3f expected[8] = {{0, 0, 0}, {2, 0, 0}, {2, 4, 0}, {0, 4, 0}, {0, 0, 6}, {2, 0, 6}, {2, 4, 6}, {0, 4, 6}};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], expected[i]) << i;
}

TEST(AABB, DistanceAndClosestPoint)
{
    EXPECT_EQ(SqrDistanceToAABB(Vector3f(0, 0, 0), kUnitBox), 0.0f);
    EXPECT_EQ(SqrDistanceToAABB(Vector3f(4, 0, 0), kUnitBox), 9.0f);
    // The point is 1 outside in x and 2 outside in y: 1 + 4 = 5. The result stays squared.
    EXPECT_EQ(SqrDistanceToAABB(Vector3f(-2, 3, 0), kUnitBox), 5.0f);

    // Starts at a value no squared distance can have, so the 0 below must really have been
    // written.
    float sqrDistance = -1.0f;
    Vector3f inside(0.5f, -0.25f, 0.9f);
    EXPECT_EQ(ClosestPointOnAABB(inside, kUnitBox, &sqrDistance), inside);
    EXPECT_EQ(sqrDistance, 0.0f);
    // Each axis is clamped separately: x from 3 to 1, z from -4 to -1, y unchanged. The squared
    // distance is 2 * 2 + 3 * 3 = 13.
    EXPECT_EQ(ClosestPointOnAABB(Vector3f(3, 0.5f, -4), kUnitBox, &sqrDistance), Vector3f(1, 0.5f, -1));
    EXPECT_EQ(sqrDistance, 13.0f);

    // A point exactly on a corner counts as contained.
    EXPECT_TRUE(AABBContainsPoint(kUnitBox, Vector3f(1, -1, 1)));
    EXPECT_FALSE(AABBContainsPoint(kUnitBox, Vector3f(1.0001f, 0, 0)));
}

TEST(AABB, OverlapAndContainment)
{
    // Spans x from 1 to 3, so the two boxes share only the face x = 1. The plain test accepts this
    // contact and the strict one does not.
    AABB touching(Vector3f(2, 0, 0), Vector3f(1, 1, 1));
    EXPECT_TRUE(AABBOverlap(kUnitBox, touching));
    EXPECT_FALSE(AABBOverlapStrict(kUnitBox, touching));
    EXPECT_FALSE(AABBOverlap(kUnitBox, AABB(Vector3f(2.5f, 0, 0), Vector3f(1, 1, 1))));

    // The inner box spans x from 0 to 1 and shares faces with the outer one, so containment
    // includes the boundary. Swapped, it fails because the unit box reaches down to x = -1.
    EXPECT_TRUE(IsAABBInsideAABB(AABB(Vector3f(0.5f, 0, 0), Vector3f(0.5f, 1, 1)), kUnitBox));
    EXPECT_FALSE(IsAABBInsideAABB(kUnitBox, AABB(Vector3f(0.5f, 0, 0), Vector3f(0.5f, 1, 1))));

    MinMaxAABB a(Vector3f(0, 0, 0), Vector3f(2, 2, 2)), b(Vector3f(1, -1, 1), Vector3f(3, 1, 5)), out;
    // The intersection takes the larger minimum and the smaller maximum on each axis; in y that is
    // max(0, -1) = 0 and min(2, 1) = 1.
    ASSERT_TRUE(IntersectMinMaxAABB(a, b, out));
    EXPECT_EQ(out.m_Min, Vector3f(1, 0, 1));
    EXPECT_EQ(out.m_Max, Vector3f(2, 1, 2));
    EXPECT_FALSE(MinMaxAABBOverlap(a, MinMaxAABB(Vector3f(3, 0, 0), Vector3f(4, 1, 1))));

    EXPECT_TRUE(IntersectAABBSphere(kUnitBox, Sphere{Vector3f(2.9f, 0, 0), 2.0f}));
    // The gap from x = 1 to x = 3 equals the radius of 2. Mere contact is not an intersection
    // here, unlike in AABBOverlap.
    EXPECT_FALSE(IntersectAABBSphere(kUnitBox, Sphere{Vector3f(3, 0, 0), 2.0f}));
}

TEST(AABB, Transforms)
{
    Quaternionf quarterTurn = EulerToQuaternion(Vector3f(0, 0, 1.5707964f));
    AABB box(Vector3f(1, 0, 0), Vector3f(2, 1, 0.5f));
    // The quarter turn about z takes the centre (1, 0, 0) to (0, 1, 0) before the translation adds
    // 10 in x. The half-sizes in x and y trade places.
    AABB turned = TransformAABBByRotationTranslation(box, Vector3f(10, 0, 0), quarterTurn);
    ExpectNear(turned.m_Center, Vector3f(10, 1, 0));
    ExpectNear(turned.m_Extent, Vector3f(1, 2, 0.5f));
    // The round trip gives the box back only because a quarter turn keeps it aligned with the
    // axes. At 45 degrees, each direction would enlarge the enclosing box.
    AABB back = InverseTransformAABB(turned, Vector3f(10, 0, 0), quarterTurn);
    ExpectNear(back.m_Center, box.m_Center);
    ExpectNear(back.m_Extent, box.m_Extent);

    // The corner route and the extents route give the same box.
    Matrix4x4f m;
    m.SetTRS(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0, 0.7853982f, 0)), Vector3f(1, 1, 1));
    AABB viaExtents = TransformAABB(kUnitBox, m);
    AABB viaCorners = TransformAABBCornersCenterExtents(kUnitBox, m);
    ExpectNear(viaExtents.m_Center, viaCorners.m_Center);
    ExpectNear(viaExtents.m_Extent, viaCorners.m_Extent);
    MinMaxAABB minMax = TransformAABBByCorners(MinMaxAABB(kUnitBox), m);
    ExpectNear(minMax.GetCenter(), viaCorners.m_Center);
}

TEST(AABB, RayTest)
{
    float nearDistance, farDistance;
    ASSERT_TRUE(IntersectRayAABB(Vector3f(0, 0, 0), Vector3f(1, 0, 0), kUnitBox, &nearDistance, &farDistance));
    // The ray starts inside the box, so its entry lies behind the origin. The negative distance is
    // reported as it is, not clamped to 0.
    EXPECT_EQ(nearDistance, -1.0f);
    EXPECT_EQ(farDistance, 1.0f);
    // Distances count in lengths of the direction vector, which need not be normalised. From x =
    // -5 with a step of 2, the faces at -1 and 1 are reached after 4 / 2 = 2 and 6 / 2 = 3.
    ASSERT_TRUE(IntersectRayAABB(Vector3f(-5, 0.5f, 0), Vector3f(2, 0, 0), kUnitBox, &nearDistance, &farDistance));
    EXPECT_EQ(nearDistance, 2.0f);
    EXPECT_EQ(farDistance, 3.0f);
    EXPECT_FALSE(IntersectRayAABB(Vector3f(-5, 0, 0), Vector3f(-1, 0, 0), kUnitBox, &nearDistance, &farDistance));
    // The direction has no y or z part, so the ray can never leave y = 3, outside the box; a zero
    // component must not turn into a hit.
    EXPECT_FALSE(IntersectRayAABB(Vector3f(-5, 3, 0), Vector3f(1, 0, 0), kUnitBox, &nearDistance, &farDistance));
}

TEST(AABB, SphereAgainstTransformedBox)
{
    struct Case
    {
        Vector3f scale;
        int kind;
        Vector3f sphereCenter;
        float radius;
        bool expected;
    };
    // A unit box turned a quarter about z and moved to (10, 0, 0).
    const Case cases[] = {
        {{1, 1, 1}, kNoScaleTransform, {10, 0, 0}, 0.1f, true},
        {{1, 1, 1}, kNoScaleTransform, {12.5f, 0, 0}, 1.4f, false},
        {{1, 1, 1}, kNoScaleTransform, {12.5f, 0, 0}, 1.6f, true},
        {{2, 2, 2}, kUniformScaleTransform, {12.5f, 0, 0}, 0.4f, false},
        {{2, 2, 2}, kUniformScaleTransform, {12.5f, 0, 0}, 0.6f, true},
        {{1, 3, 1}, kNonUniformScaleTransform, {13.5f, 0, 0}, 0.4f, false},
        {{1, 3, 1}, kNonUniformScaleTransform, {13.5f, 0, 0}, 0.6f, true},
        {{1, 3, 1}, kNonUniformScaleTransform, {10, 1.5f, 0}, 0.6f, true},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f m;
        m.SetTRS(Vector3f(10, 0, 0), EulerToQuaternion(Vector3f(0, 0, 1.5707964f)), c.scale);
        // The kind is passed in by the caller, so it must describe the scale that is really in the
        // matrix.
        EXPECT_EQ(IntersectSphereTransformedAABB(kUnitBox, m, c.kind, Sphere{c.sphereCenter, c.radius}), c.expected)
            << c.sphereCenter.x << " r " << c.radius;
    }

    // A sheared basis: the face normals are no longer the axes.
    Matrix4x4f sheared = Matrix4x4f::identity;
    // A box point (x, y) now lands at (x + y, y), so the top face lies at y = 1 and spans x from 0
    // to 2. The first sphere is 1.5 above it with radius 1; the second is 0.5 above its edge with
    // radius 0.6.
    sheared.Get(0, 1) = 1.0f; // the y axis leans towards +x
    EXPECT_FALSE(IntersectSphereTransformedAABB(kUnitBox, sheared, kNonUniformScaleTransform, Sphere{Vector3f(0, 2.5f, 0), 1.0f}));
    EXPECT_TRUE(IntersectSphereTransformedAABB(kUnitBox, sheared, kNonUniformScaleTransform, Sphere{Vector3f(2, 1.5f, 0), 0.6f}));
}

TEST(Plane, BoxTests)
{
    // The first plane keeps x >= 0, the second y >= 5. The unit box straddles the first and lies
    // wholly behind the second.
    Plane planes[2] = {Plane(1, 0, 0, 0), Plane(0, 1, 0, -5)};
    // With no planes to test, nothing can reject the box, so the answer is true.
    EXPECT_TRUE(IntersectAABBPlanes(kUnitBox, planes, 0));
    EXPECT_TRUE(IntersectAABBPlanes(kUnitBox, planes, 1)); // straddles x = 0
    EXPECT_FALSE(IntersectAABBPlanes(kUnitBox, planes, 2));
    EXPECT_TRUE(IntersectAABBPlanesMasked(kUnitBox, planes, 0));
    EXPECT_TRUE(IntersectAABBPlanesMasked(kUnitBox, planes, 1));
    // Read as a bit mask, 2 selects planes[1] alone, whereas in the unmasked call above it is a
    // count covering both planes.
    EXPECT_FALSE(IntersectAABBPlanesMasked(kUnitBox, planes, 2));

    // The point is 3 behind the first plane and 5 behind the second; the smaller depth is
    // returned, as a positive number.
    EXPECT_EQ(DistanceBehindNearestPlane(Vector3f(-3, 0, 0), planes, 2), 3.0f);
    EXPECT_EQ(DistanceBehindNearestPlane(Vector3f(2, 9, 0), planes, 2), 0.0f);
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign bit is checked separately.
    EXPECT_EQ(std::signbit(DistanceBehindNearestPlane(Vector3f(2, 9, 0), planes, 2)), false);
}

TEST(Plane, RayAndSegmentCrossings)
{
    Plane ground(0, 1, 0, 0);
    float distance = 0;
    // From height 4, falling 2 per unit of distance, the ray meets the ground at 2. The direction
    // is not normalised.
    EXPECT_TRUE(IntersectRayPlane(Vector3f(0, 4, 0), Vector3f(0, -2, 0), ground, &distance));
    EXPECT_EQ(distance, 2.0f);
    EXPECT_FALSE(IntersectRayPlane(Vector3f(0, 4, 0), Vector3f(0, 2, 0), ground, &distance));
    // The distance is written even when the call returns false: a plane behind the start gives a
    // negative value.
    EXPECT_LT(distance, 0.0f);
    EXPECT_FALSE(IntersectRayPlane(Vector3f(0, 4, 0), Vector3f(1, 0, 0), ground, &distance));

    Vector3f point;
    // Heights 1 and -1 put the crossing halfway along the segment, at x = 1.
    EXPECT_TRUE(IntersectSegmentPlane(Vector3f(0, 1, 0), Vector3f(2, -1, 0), ground, &point));
    EXPECT_EQ(point, Vector3f(1, 0, 0));
    // Both ends are above the ground. The endless line would hit it, but the segment stops at
    // height 0.5.
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 1, 0), Vector3f(0, 0.5f, 0), ground, &point));
}

TEST(Triangle, RayAreaAndWeights)
{
    Vector3f a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
    EXPECT_EQ(TriangleArea(a, b, c), 2.0f);
    float distance = -1;
    EXPECT_TRUE(IntersectRayTriangle(Vector3f(0.5f, 0.5f, 3), Vector3f(0, 0, -1), a, b, c, &distance));
    EXPECT_EQ(distance, 3.0f);
    // A start point lying on the triangle is a hit at distance 0.
    EXPECT_TRUE(IntersectRayTriangle(Vector3f(0.5f, 0.5f, 0), Vector3f(0, 0, -1), a, b, c, &distance));
    EXPECT_EQ(distance, 0.0f);
    EXPECT_FALSE(IntersectRayTriangle(Vector3f(0.5f, 0.5f, -1), Vector3f(0, 0, -1), a, b, c, &distance));
    // The ray reaches the triangle's plane at (1.5, 1.5), beyond the slanted edge where x + y = 2.
    // The next case runs parallel to the plane.
    EXPECT_FALSE(IntersectRayTriangle(Vector3f(1.5f, 1.5f, 3), Vector3f(0, 0, -1), a, b, c, &distance));
    EXPECT_FALSE(IntersectRayTriangle(Vector3f(0.5f, 0.5f, 3), Vector3f(1, 0, 0), a, b, c, &distance));
}

TEST(Triangle, BarycentricWeights)
{
    struct Case
    {
        Vector3f a, b, c, p, expected;
    };
    // The weights belong to a, b and c in that order and add up to 1: in the first row 0.5a +
    // 0.25b + 0.25c = (5, 0.25, 0.25). A negative weight, as in the last row, means the point lies
    // outside the edge opposite that vertex.
    const Case cases[] = {
        {{5, 0, 0}, {5, 1, 0}, {5, 0, 1}, {5, 0.25f, 0.25f}, {0.5f, 0.25f, 0.25f}},
        {{5, 0, 0}, {5, 1, 0}, {5, 0, 1}, {7, 0.25f, 0.25f}, {0.5f, 0.25f, 0.25f}}, // off the plane
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}, {1, 0, 0}},                 // works in (x, z)
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0, 1}},                 // works in (x, y)
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {-1, 1, 1}},                // beyond edge bc
    };
    for (const Case& c : cases)
        ExpectNear(TriangleBarycentricWeights(c.a, c.b, c.c, c.p), c.expected);

    Vector3f a(1, 2, 3), b(4, -1, 2), c(0, 5, -2);
    Vector3f centroid = TriangleBarycentricWeights(a, b, c, (a + b + c) / 3.0f);
    ExpectNear(centroid, Vector3f(1.0f / 3, 1.0f / 3, 1.0f / 3));

    // The three vertices lie on one line, so the area is zero and the weights are not finite. No
    // failure is returned, so a caller has to test for it.
    Vector3f degenerate = TriangleBarycentricWeights(Vector3f(0, 0, 0), Vector3f(1, 1, 1), Vector3f(2, 2, 2), Vector3f(1, 0, 0));
    EXPECT_FALSE(std::isfinite(degenerate.x));
}

TEST(FrustumGeometry, CornersOfTheIdentityAreTheClipCube)
{
    Vector3f corners[8];
    GetFrustumCorners(Matrix4x4f::identity, corners);
    Vector3f cube[8];
    // The identity maps the clip cube to itself, so this also ties the corner order of the frustum
    // to that of the box.
    GetAABBCorners(kUnitBox, cube);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], cube[i]);

    Vector3f same[8];
    GetSubFrustumCorners(corners, 0.0f, 1.0f, same);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(same[i], corners[i]);
    Vector3f slice[8];
    // Each near corner is blended with its far partner at i + 4. With z from -1 to 1, fraction
    // 0.25 gives -0.5 and fraction 0.5 gives 0.
    GetSubFrustumCorners(corners, 0.25f, 0.5f, slice);
    EXPECT_EQ(slice[0], Vector3f(-1, -1, -0.5f));
    EXPECT_EQ(slice[4], Vector3f(-1, -1, 0.0f));
}

TEST(FrustumGeometry, PerspectiveFrustumCornersLieOnTheNearAndFarPlanes)
{
    Matrix4x4f projection, inverse;
    // At 90 degrees the half-height equals the distance, and the aspect of 2 doubles the
    // half-width: 2 by 1 at the near distance 1, 20 by 10 at the far distance 10. The view looks
    // along -z.
    projection.SetPerspective(90.0f, 2.0f, 1.0f, 10.0f);
    ASSERT_TRUE(InvertMatrixFull(projection, inverse));
    Vector3f corners[8];
    GetFrustumCorners(inverse, corners);
    ExpectNear(corners[0], Vector3f(-2, -1, -1), 1e-4f);
    ExpectNear(corners[6], Vector3f(20, 10, -10), 1e-3f);

    Vector3f pyramid[5];
    Matrix4x4f pose;
    pose.SetTranslate(Vector3f(1, 1, 1));
    // The tip sits at the pose's origin and the base lies 4 further along z, reaching 2 to each
    // side: (1 - 2, 1 - 2, 1 + 4) = (-1, -1, 5).
    GetPyramidPoints(pose, 4.0f, 2.0f, pyramid);
    EXPECT_EQ(pyramid[0], Vector3f(1, 1, 1));
    EXPECT_EQ(pyramid[1], Vector3f(-1, -1, 5));
    EXPECT_EQ(pyramid[3], Vector3f(3, 3, 5));
}

TEST(FrustumGeometry, ClipPolygonByPlane)
{
    Plane plane(1, 0, 0, 0); // keeps x >= 0
    const Vector3f behind[3] = {{-1, 0, 0}, {-2, 1, 0}, {-1, 2, 0}};
    Vector3f out[6], newPoints[6];
    // outCount starts at -1 so that the expected 0 must have been written, even though the whole
    // polygon is clipped away.
    int outCount = -1, newCount = 0;
    EXPECT_FALSE(ClipPolygonByPlane(behind, 3, plane, out, &outCount, newPoints, &newCount));
    EXPECT_EQ(outCount, 0);
    EXPECT_EQ(newCount, 0);

    const Vector3f quad[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    Vector3f quadOut[8];
    ASSERT_TRUE(ClipPolygonByPlane(quad, 4, plane, quadOut, &outCount, newPoints, &newCount));
    // Two corners survive and two edges cross x = 0, which makes four vertices. The crossings are
    // also listed separately, in the order in which the polygon's edges are walked.
    EXPECT_EQ(outCount, 4);
    EXPECT_EQ(newCount, 2);
    for (int i = 0; i < outCount; ++i)
        EXPECT_GE(quadOut[i].x, 0.0f);
    EXPECT_EQ(newPoints[0], Vector3f(0, -1, 0));
    EXPECT_EQ(newPoints[1], Vector3f(0, 1, 0));

    // Two points do not form a polygon, so the call is refused.
    EXPECT_FALSE(ClipPolygonByPlane(quad, 2, plane, quadOut, &outCount, newPoints, &newCount));
}

TEST(FrustumGeometry, ClipPolygonsAndProjectBounds)
{
    // The polygons lie back to back in one array, and the counts tell where each ends: four points
    // for the quad, then three for the triangle.
    const Vector3f points[7] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {0.5f, 0, 1}, {3, 0, 1}, {0.5f, 0.2f, 1}};
    const uint8_t counts[2] = {4, 3};
    MinMaxAABB bounds = MinMaxAABB::Empty();
    ASSERT_TRUE(ClipPolygonsAndProjectBounds(points, counts, 2, Plane(1, 0, 0, 0), Matrix4x4f::identity, bounds));
    // Clipped to x >= 0; the triangle's x = 3 vertex is clamped to 1 in x; z is not clamped.
    EXPECT_EQ(bounds.m_Min, Vector3f(0, -1, 0));
    EXPECT_EQ(bounds.m_Max, Vector3f(1, 1, 1));

    std::vector<Vector3f> many(65 * 3, Vector3f(1, 1, 1));
    std::vector<uint8_t> manyCounts(65, 3);
    MinMaxAABB untouched = MinMaxAABB::Empty();
    // Sixty-five polygons are refused as a whole. All the points are on the kept side of the
    // plane, so clipping is not what rejects them, and the bounds keep their empty state with an
    // infinite minimum.
    EXPECT_FALSE(ClipPolygonsAndProjectBounds(many.data(), manyCounts.data(), 65, Plane(1, 0, 0, 0), Matrix4x4f::identity, untouched));
    EXPECT_EQ(untouched.m_Min.x, std::numeric_limits<float>::infinity());
}

TEST(FrustumGeometry, ClipFrustumToBoxAndExtrude)
{
    // The clip cube [-1, 1]^3 against a box holding its x >= 0 half: the result is that half, each
    // point extended against the direction to the box's -z face... here direction +z, so towards -z.
    Vector3f corners[8];
    GetAABBCorners(kUnitBox, corners);
    // Only the face x = 0 cuts the cube; the other sides, at 5 and -5, lie outside it and only
    // decide where the extruded points end.
    MinMaxAABB box(Vector3f(0, -5, -5), Vector3f(5, 5, 5));
    dynamic_array<Vector3f> points;
    ASSERT_TRUE(ClipFrustumToAABBAndExtrude(corners, Vector3f(0, 0, 1), box, points));
    // The x = 1 face, four cut faces of four vertices and the new x = 0 face of their eight crossings,
    // each vertex with its exit point.
    ASSERT_EQ(points.size(), 2u * (4 + 4 * 4 + 8));
    int onCut = 0;
    // Points come in pairs, the vertex first and its exit point second, hence the step of two.
    for (size_t i = 0; i < points.size(); i += 2)
    {
        if (points[i].x == 0.0f)
        {
            // Cut points are where the cube's edges along x cross x = 0.
            ++onCut;
            EXPECT_EQ(std::fabs(points[i].y), 1.0f);
            EXPECT_EQ(std::fabs(points[i].z), 1.0f);
        }
        EXPECT_LE(std::fabs(points[i].y), 1.0f);
        EXPECT_LE(std::fabs(points[i].z), 1.0f);
        EXPECT_GE(points[i].x, -1e-6f);
        EXPECT_LE(points[i].x, 1.0f);
        // Every point is followed by its exit from the box towards -z.
        EXPECT_EQ(points[i + 1].x, points[i].x);
        EXPECT_EQ(points[i + 1].y, points[i].y);
        EXPECT_EQ(points[i + 1].z, -5.0f);
    }
    // Each of the four cut faces has two vertices on x = 0, making 8. The new face adds 8 more,
    // since each of its four corners is found once from both faces that share the edge.
    EXPECT_EQ(onCut, 16);

    dynamic_array<Vector3f> none;
    MinMaxAABB away(Vector3f(10, 10, 10), Vector3f(11, 11, 11));
    EXPECT_FALSE(ClipFrustumToAABBAndExtrude(corners, Vector3f(0, 0, 1), away, none));
    // A miss returns false and leaves the output empty.
    EXPECT_TRUE(none.empty());
}

TEST(FrustumGeometry, BoundingSpheres)
{
    Sphere sphere;
    ASSERT_TRUE(GetCircumsphere(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), &sphere));
    ExpectNear(sphere.m_Center, Vector3f(0, 0, 0));
    EXPECT_NEAR(sphere.m_Radius, 1.0f, 1e-6f);
    // These points all lie 1 away from (2, 2, 1), so a solver that ignored the offset from the
    // origin would fail here.
    ASSERT_TRUE(GetCircumsphere(Vector3f(3, 2, 1), Vector3f(1, 2, 1), Vector3f(2, 3, 1), Vector3f(2, 2, 2), &sphere));
    ExpectNear(sphere.m_Center, Vector3f(2, 2, 1));
    // All four points have z = 0, and points in one plane do not determine a sphere.
    EXPECT_FALSE(GetCircumsphere(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0), &sphere));

    // A cube's slice: every corner lies within the sphere.
    Vector3f corners[8];
    GetAABBCorners(AABB(Vector3f(0, 0, -5), Vector3f(1, 1, 4)), corners);
    Sphere bound = GetCornersBoundingSphere(corners);
    for (const Vector3f& corner : corners)
        EXPECT_LE(Magnitude(corner - bound.m_Center), bound.m_Radius + 1e-4f);
}

TEST(RectInt, Intersection)
{
    RectInt a{0, 0, 10, 10};
    // The result replaces the first rectangle. In x, 0 to 10 meets 5 to 15, leaving 5 to 10; in y,
    // 0 to 10 meets -5 to 5, leaving 0 to 5.
    IntersectRectInt(a, RectInt{5, -5, 10, 10});
    EXPECT_EQ(a.x, 5);
    EXPECT_EQ(a.y, 0);
    EXPECT_EQ(a.width, 5);
    EXPECT_EQ(a.height, 5);
    RectInt disjoint{0, 0, 10, 10};
    IntersectRectInt(disjoint, RectInt{20, 0, 5, 5});
    // The plain difference would be 10 - 20 = -10; the width stops at 0.
    EXPECT_EQ(disjoint.width, 0);
}

TEST(TransferTime, UsesATenthOfASecondAtLeast)
{
    // No time has passed, so 0.1 s is used instead, which avoids a division by zero: 100 units in
    // 0.1 s leave the other 1000 needing 1 s.
    EXPECT_DOUBLE_EQ(TransferTimeRemaining(100, 1100, 5.0, 5.0), 10.0 * 0.1);
    // 500 units in 2 s is 250 per second, so the other 500 need 2 s more. A transfer past its
    // total gives 0, and one without progress gives infinity.
    EXPECT_DOUBLE_EQ(TransferTimeRemaining(500, 1000, 0.0, 2.0), 2.0);
    EXPECT_DOUBLE_EQ(TransferTimeRemaining(2000, 1000, 0.0, 2.0), 0.0);
    EXPECT_TRUE(std::isinf(TransferTimeRemaining(0, 1000, 0.0, 2.0)));
}
