/*
 * Places box colliders in the live 2D world and runs ray casts, point overlaps and 3D ray
 * intersections against them, checking hit order, distances, fractions and filters. The expected
 * numbers follow from the box geometry: a box reaches half its size to each side of its position,
 * and a ray is measured to the near face. Queries go through the free functions, the manager, the
 * player's physics interface and the native behind the scripting call. Several tests change the
 * shared settings halfway through, which is allowed because the base fixture resets them around
 * each test.
 */
#include <cmath>
#include <limits>

#include <box2d/box2d.h>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Physics2D/Physics2DInternalCalls.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Physics2D/Physics2DQueries.h"
#include "Tests/Runtime/Physics2D/Physics2DTestSupport.h"

namespace
{
class Physics2DQueryTest : public Physics2DTest
{
protected:
    // As a ray length this asks for an unlimited cast, and the pair -kInfinity, kInfinity leaves
    // the depth range open.
    const float kInfinity = std::numeric_limits<float>::infinity();
};
} // namespace

TEST_F(Physics2DQueryTest, ARayStartingInsideAColliderReportsItFirstAtFractionZero)
{
    // The box spans -1 to 1 on both axes, so the ray origin (0.2, 0.1) lies inside it. Body type
    // -1 makes a collider without a body.
    GameObject& inside = MakeBox("Inside", Vector3f(0, 0, 0), -1, Vector2f(2, 2));
    GameObject& ahead = MakeBox("Ahead", Vector3f(5, 0, 0), -1);
    dynamic_array<RaycastHit2DRecord> hits(kMemTempAlloc);
    // The direction has length 2 on purpose: the distances expected below only come out if it is
    // normalised first.
    const int count = RaycastAll2D(Vector2f(0.2f, 0.1f), Vector2f(2, 0), -1, false, hits, 10.0f, -kInfinity, kInfinity);
    // The start-in hit, then the box ahead (Box2D's ray does not hit a polygon from inside).
    ASSERT_EQ(count, 2);
    EXPECT_EQ(hits[0].collider, &BoxOf(inside));
    EXPECT_EQ(hits[0].fraction, 0.0f);
    EXPECT_EQ(hits[0].point, Vector2f(0.2f, 0.1f));
    EXPECT_EQ(hits[0].centroid, Vector2f(0.2f, 0.1f));
    // A start-in hit has no surface to take a normal from, so it reports the reversed unit
    // direction: (2, 0) becomes (-1, 0).
    EXPECT_EQ(hits[0].normal, Vector2f(-1, 0));
    EXPECT_EQ(hits[1].collider, &BoxOf(ahead));
    // The near face of the box ahead is at 5 - 0.5 = 4.5, which is 4.3 from the origin at x 0.2.
    // Over a length of 10 that gives the fraction 0.43.
    EXPECT_NEAR(hits[1].distance, 4.3f, 1e-5f);
    EXPECT_NEAR(hits[1].fraction, 0.43f, 1e-5f);

    // Without start-in, the settings decide.
    Settings().m_QueriesStartInColliders = false;
    hits.clear();
    RaycastAll2D(Vector2f(0.2f, 0.1f), Vector2f(1, 0), -1, false, hits, 10.0f, -kInfinity, kInfinity);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].collider, &BoxOf(ahead));
}

TEST_F(Physics2DQueryTest, AnInfiniteRayIsOneHundredThousandLongWithFractionsAsDistances)
{
    MakeBox("Far", Vector3f(500, 0, 0), -1);
    RaycastHit2DRecord hit{};
    ASSERT_EQ(RaycastLimited2D(Vector2f(0, 0), Vector2f(1, 0), -1, false, &hit, 1, kInfinity, -kInfinity, kInfinity), 1);
    // The near face is at 500 - 0.5 = 499.5. Divided by the cast length of 100000 the fraction
    // would be about 0.005, but for an infinite ray it equals the distance.
    EXPECT_NEAR(hit.fraction, 499.5f, 1e-2f);
    EXPECT_NEAR(hit.distance, 499.5f, 1e-2f);
    // With room for no hits the result is 0, although the same ray has just found the box.
    EXPECT_EQ(RaycastLimited2D(Vector2f(0, 0), Vector2f(1, 0), -1, false, &hit, 0, kInfinity, -kInfinity, kInfinity), 0);
}

TEST_F(Physics2DQueryTest, SensorsAreInvisibleWhenQueriesHitNoTriggers)
{
    MakeBox("Sensor", Vector3f(2, 0, 0), Body2D::kStatic, Vector2f(1, 1), 1, true);
    dynamic_array<RaycastHit2DRecord> hits(kMemTempAlloc);
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    // Both queries must find the sensor while the flag is on. Without this the zeros below could
    // also come from a misplaced box.
    EXPECT_EQ(RaycastAll2D(Vector2f(0, 0), Vector2f(1, 0), -1, false, hits, 10.0f, -kInfinity, kInfinity), 1);
    EXPECT_EQ(OverlapPoint2D(Vector2f(2, 0), -1, colliders, -kInfinity, kInfinity), 1);
    Settings().m_QueriesHitTriggers = false;
    hits.clear();
    EXPECT_EQ(RaycastAll2D(Vector2f(0, 0), Vector2f(1, 0), -1, false, hits, 10.0f, -kInfinity, kInfinity), 0);
    EXPECT_EQ(OverlapPoint2D(Vector2f(2, 0), -1, colliders, -kInfinity, kInfinity), 0);
}

TEST_F(Physics2DQueryTest, PointQueriesSortByDepthAndHonourTheDepthRangeAndLayerMask)
{
    GameObject& deep = MakeBox("Deep", Vector3f(0, 0, 5), -1);
    GameObject& shallow = MakeBox("Shallow", Vector3f(0, 0, -3), -1);
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    // Lower z comes first, so -3 precedes 5 although the deep box was created earlier.
    ASSERT_EQ(OverlapPoint2D(Vector2f(0, 0), -1, colliders, -kInfinity, kInfinity), 2);
    EXPECT_EQ(colliders[0], &BoxOf(shallow));
    EXPECT_EQ(colliders[1], &BoxOf(deep));
    // A reversed range is swapped.
    ASSERT_EQ(OverlapPoint2D(Vector2f(0, 0), -1, colliders, 10.0f, 0.0f), 1);
    // The range 10 to 0 is read as 0 to 10, which keeps the box at z 5 and drops the one at z -3.
    EXPECT_EQ(colliders[0], &BoxOf(deep));
    deep.SetLayer(3);
    // The mask has every bit set but bit 3, the layer the deep box has just moved to, so only the
    // shallow box is left.
    ASSERT_EQ(OverlapPoint2D(Vector2f(0, 0), ~(1 << 3), colliders, -kInfinity, kInfinity), 1);
    EXPECT_EQ(colliders[0], &BoxOf(shallow));
}

TEST_F(Physics2DQueryTest, ACastWithoutHitsGivesAnEmptyListAndAZeroDirectionOnlyStartInHits)
{
    dynamic_array<RaycastHit2DRecord> hits(kMemTempAlloc);
    EXPECT_EQ(RaycastAll2D(Vector2f(0, 0), Vector2f(0, 1), -1, false, hits, 10.0f, -kInfinity, kInfinity), 0);
    EXPECT_TRUE(hits.empty());

    GameObject& box = MakeBox("Box", Vector3f(0, 0, 0), -1);
    MakeBox("Other", Vector3f(0, 3, 0), -1);
    // With no direction nothing can be travelled to. Only the box containing the origin counts,
    // and the one at y 3 is not reached.
    EXPECT_EQ(RaycastAll2D(Vector2f(0, 0), Vector2f(0, 0), -1, false, hits, 10.0f, -kInfinity, kInfinity), 1);
    EXPECT_EQ(hits[0].collider, &BoxOf(box));
    // There is no direction to reverse, so the normal stays zero.
    EXPECT_EQ(hits[0].normal, Vector2f(0, 0));
}

TEST_F(Physics2DQueryTest, AThreeDimensionalRayMeetsTheNearestColliderPlaneFirst)
{
    GameObject& front = MakeBox("Front", Vector3f(0, 0, 2), -1, Vector2f(4, 4));
    GameObject& back = MakeBox("Back", Vector3f(0, 0, 6), -1, Vector2f(4, 4));
    MakeBox("Behind", Vector3f(0, 0, -4), -1, Vector2f(4, 4));
    const float kInfinite = std::numeric_limits<float>::infinity();
    Ray ray{Vector3f(0.5f, 0, 0), Vector3f(0, 0, 1)};
    dynamic_array<RaycastHit2DRecord> hits(kMemTempAlloc);
    // The ray starts at z 0 and runs towards positive z, crossing the planes at 2 and 6 inside the
    // 4 by 4 boxes. The plane at z -4 lies behind the origin and gives no hit.
    ASSERT_EQ(GetRayIntersectionAll2D(ray, -1, hits, kInfinite), 2);
    EXPECT_EQ(hits[0].collider, &BoxOf(front));
    EXPECT_FLOAT_EQ(hits[0].distance, 2.0f);
    EXPECT_EQ(hits[1].collider, &BoxOf(back));
    // A finite distance scales fractions by its reciprocal.
    ASSERT_EQ(GetRayIntersectionAll2D(ray, -1, hits, 10.0f), 2);
    // The front plane is 2 away, so over a distance of 10 its fraction is 2 / 10 = 0.2.
    EXPECT_FLOAT_EQ(hits[0].fraction, 0.2f);

    // The interface: nearest hit and its game object; a ray starting on a plane does not count it.
    RaycastHit2DRecord hit{};
    // The origin lies exactly on the front box's plane at z 2, so the nearest hit that counts is
    // the back box at z 6.
    ASSERT_TRUE(GetPhysics2DManager()->GetRayIntersection(Ray{Vector3f(0, 0, 2), Vector3f(0, 0, 1)}, -1, hit, kInfinite));
    EXPECT_EQ(hit.collider, &BoxOf(back));
    EXPECT_EQ(GetPhysics2DManager()->GetHitGameObject(hit), &back);
    // Parallel to the planes: nothing.
    EXPECT_FALSE(GetPhysics2DManager()->GetRayIntersection(Ray{Vector3f(0, 0, 0), Vector3f(1, 0, 0)}, -1, hit, 5.0f));
}

TEST_F(Physics2DQueryTest, ACollidersHitGameObjectIsItsBodysWhenItHasOne)
{
    GameObject& carrier = MakeObject("Carrier", {"Body2D"});
    GameObject& child = MakeBox("Child", Vector3f(0, 0, 0), -1);
    // The child has no body of its own, so once it is parented its collider belongs to the
    // carrier's body, and the hit resolves to the carrier instead of the child.
    child.GetTransform().SetParent(&carrier.GetTransform());
    RaycastHit2DRecord hit{};
    hit.collider = &BoxOf(child);
    EXPECT_EQ(GetPhysics2DManager()->GetHitGameObject(hit), &carrier);
    // A hit without a collider, as after a miss, must give null and not be dereferenced.
    hit.collider = nullptr;
    EXPECT_EQ(GetPhysics2DManager()->GetHitGameObject(hit), nullptr);
}

TEST_F(Physics2DQueryTest, TheNearestHitNativeWritesOnlyWhenItHits)
{
    ScriptingRaycastHit2D hit{};
    // A distance no cast can return marks the record, so that any write on a miss would show.
    hit.distance = -7.0f;
    EXPECT_EQ(Physics2D_INTERNAL_CALL_Internal_Raycast(Vector2f(0, 0), Vector2f(1, 0), kInfinity, -1, -kInfinity,
                                                       kInfinity, hit),
              0);
    EXPECT_EQ(hit.distance, -7.0f);

    // The origin inside a collider counts only when the settings say so.
    MakeBox("Inside", Vector3f(0, 0, 0), -1, Vector2f(2, 2));
    MakeBox("Ahead", Vector3f(4, 0, 0), -1);
    ASSERT_EQ(Physics2D_INTERNAL_CALL_Internal_Raycast(Vector2f(0, 0), Vector2f(1, 0), 10.0f, -1, -kInfinity,
                                                       kInfinity, hit),
              1);
    // The origin is the centre of the 2 by 2 box, so the start-in hit wins over the box ahead at
    // distance 0.
    EXPECT_EQ(hit.distance, 0.0f);
    Settings().m_QueriesStartInColliders = false;
    ASSERT_EQ(Physics2D_INTERNAL_CALL_Internal_Raycast(Vector2f(0, 0), Vector2f(1, 0), 10.0f, -1, -kInfinity,
                                                       kInfinity, hit),
              1);
    // With start-in off the ray passes on to the box at x 4. Its near face is at 4 - 0.5 = 3.5, a
    // fraction of 3.5 / 10 = 0.35.
    EXPECT_NEAR(hit.distance, 3.5f, 1e-5f);
    EXPECT_NEAR(hit.fraction, 0.35f, 1e-5f);
    EXPECT_EQ(hit.point, Vector2f(3.5f, 0));
    // Without a managed runtime there is no wrapper to hand out.
    EXPECT_EQ(hit.collider, nullptr);
}

TEST_F(Physics2DQueryTest, TheCamerasRayTestAllocatesNothingWhenNothingIsHit)
{
    // The box is in front of the ray in depth but 10 units aside in x and y, so the world holds a
    // collider and the query still misses.
    MakeBox("Aside", Vector3f(10, 10, 4), -1);
    RaycastHit2DRecord hit{};
    const Ray ray{Vector3f(0, 0, -5), Vector3f(0, 0, 1)};
    // The hit record and the ray are set up before this reading, so that only the query and its
    // check fall between the two counts.
    const uint64_t before = GetTotalAllocationCount();
    EXPECT_FALSE(GetPhysics2DInterface()->GetRayIntersection(ray, -1, hit, kInfinity));
    EXPECT_EQ(GetTotalAllocationCount(), before);
}
