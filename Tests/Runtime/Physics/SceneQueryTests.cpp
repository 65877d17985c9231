// Ray casts, capsule casts, collision ignoring and the ray-cast interface against colliders on the
// object model.
#include <cmath>
#include <limits>

#include "Runtime/Physics/PhysXRaycast.h"
#include "Runtime/Physics/PhysicsQueries.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Tests/Runtime/Physics/PhysicsTestSupport.h"

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// -1 has every bit set, so no layer is filtered out.
constexpr int kAllLayers = -1;

// Adds boxes without a rigidbody, which are static, and rays along +x. With the boxes placed on
// the x axis, expected distances follow from a box's centre minus half its width.
class SceneQueryTest : public PhysicsTest
{
protected:
    GameObject& MakeBox(const char* name, const Vector3f& position, const Vector3f& size = Vector3f(1, 1, 1))
    {
        GameObject& box = MakeObject(name, {"BoxCollider"}, position);
        Get<BoxCollider>(box).SetSize(size);
        return box;
    }
    Ray AlongX(float x = 0) { return Ray{Vector3f(x, 0, 0), Vector3f(1, 0, 0)}; }
};

TEST_F(SceneQueryTest, ARayStartingInsideABoxHitsTheNextOne)
{
    MakeBox("Around", Vector3f(0, 0, 0));
    GameObject& next = MakeBox("Next", Vector3f(5, 0, 0));
    RaycastHit hit{};
    // The ray starts in the middle of the first box, which is not reported. The next box's near
    // face is at 5 - 0.5 = 4.5.
    ASSERT_TRUE(RaycastClosest(AlongX(), hit, kAllLayers, 0, 100));
    EXPECT_EQ(hit.collider, &Get<BoxCollider>(next));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-5f);
    EXPECT_EQ(hit.faceIndex, -1);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-5f);
    EXPECT_TRUE(RaycastTest(AlongX(), kAllLayers, 0, 100));
    // The range of 4 ends before the face at 4.5, and the box around the start must not count here
    // either.
    EXPECT_FALSE(RaycastTest(AlongX(), kAllLayers, 0, 4.0f));
}

TEST_F(SceneQueryTest, LayerMaskAndTriggerInteraction)
{
    GameObject& solid = MakeBox("Solid", Vector3f(3, 0, 0));
    solid.SetLayer(8);
    GameObject& trigger = MakeBox("Trigger", Vector3f(2, 0, 0));
    trigger.SetLayer(8);
    Get<BoxCollider>(trigger).SetIsTrigger(true);
    // The nearest box of the three, but not on layer 8, so the masked casts below have to pass
    // through it.
    MakeBox("Other", Vector3f(1.5f, 0, 0), Vector3f(0.2f, 0.2f, 0.2f));

    struct Case
    {
        int interaction;
        bool queriesHitTriggers;
        const char* expected;
    };
    // Interaction 0 follows the manager's setting, 1 skips triggers and 2 hits them whatever the
    // setting. The trigger's face at 1.5 comes before the solid's at 2.5, so the name found shows
    // whether triggers counted.
    const Case cases[] = {
        {0, true, "Trigger"}, {0, false, "Solid"}, {1, true, "Solid"}, {2, false, "Trigger"}, {7, false, "Solid"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.interaction);
        Manager().SetQueriesHitTriggers(c.queriesHitTriggers);
        RaycastHit hit{};
        ASSERT_TRUE(RaycastClosest(AlongX(), hit, 1 << 8, c.interaction, kInfinity));
        EXPECT_STREQ(hit.collider->GetGameObject().GetName(), c.expected);
    }
    // The manager outlives this test, so the setting is put back to true for the tests that
    // follow.
    Manager().SetQueriesHitTriggers(true);
    RaycastHit hit{};
    ASSERT_TRUE(RaycastClosest(AlongX(), hit, kAllLayers, 1, kInfinity));
    EXPECT_STREQ(hit.collider->GetGameObject().GetName(), "Other");
    // No object is on layer 3, so the cast finds nothing even with triggers included.
    EXPECT_FALSE(RaycastClosest(AlongX(), hit, 1 << 3, 2, kInfinity));
}

TEST_F(SceneQueryTest, AllHitsCollectsMoreThanOneTouchBuffer)
{
    for (int i = 0; i < 200; ++i)
        MakeBox("Box", Vector3f(2.0f + 2.0f * float(i), 0, 0));
    // The result refers to the manager's reused hit array, so it is valid only until the next such
    // call; the colliders are copied out before that.
    const dynamic_array<RaycastHit>& hits = RaycastAllHits(Manager(), AlongX(), kAllLayers, 0, kInfinity);
    ASSERT_EQ(hits.size(), 200u);
    std::vector<Collider*> colliders;
    for (const RaycastHit& hit : hits)
        colliders.push_back(hit.collider);
    // Equal pointers have to be neighbours for unique to find them. A collider reported twice, for
    // instance where one touch buffer ends and the next begins, would then shorten the range.
    std::sort(colliders.begin(), colliders.end());
    EXPECT_EQ(std::unique(colliders.begin(), colliders.end()), colliders.end());
    // The ray runs from x = -1000 to -990, far from the first box, and must leave no old hits in
    // the array.
    EXPECT_EQ(RaycastAllHits(Manager(), AlongX(-1000), kAllLayers, 0, 10).size(), 0u);

    dynamic_array<RaycastHit> copied(kMemTempAlloc);
    PhysXRaycast raycast;
    // Near faces lie at 1.5, 3.5, 5.5 and so on. The 50th is at 1.5 + 2 × 49 = 99.5 and the next
    // at 101.5, so a range of 100.5 takes 50 boxes.
    raycast.RaycastAll(AlongX(), kAllLayers, 0, copied, 100.5f);
    EXPECT_EQ(copied.size(), 50u);
}

TEST_F(SceneQueryTest, QueriesAllocateNothingOnceTheHitArrayHasGrown)
{
    for (int i = 0; i < 20; ++i)
        MakeBox("Box", Vector3f(2.0f + 2.0f * float(i), 0, 0));
    RaycastHit hit{};
    // This first call grows the hit array to 20 entries. The counts are taken after it, so growth
    // during the loop would show up as a new allocation.
    RaycastAllHits(Manager(), AlongX(), kAllLayers, 0, kInfinity);
    MemoryLabel managerLabel = Manager().GetHitArray().GetLabel();
    uint64_t physics = GetLabelAllocationCount(kMemPhysics), manager = GetLabelAllocationCount(managerLabel);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_TRUE(RaycastClosest(AlongX(), hit, kAllLayers, 0, kInfinity));
        EXPECT_TRUE(RaycastTest(AlongX(), kAllLayers, 0, kInfinity));
        EXPECT_EQ(RaycastAllHits(Manager(), AlongX(), kAllLayers, 0, kInfinity).size(), 20u);
        EXPECT_TRUE(CapsuleCast(Vector3f(0, 0, 0), Vector3f(0, 0.5f, 0), Vector3f(1, 0, 0), hit, 0.2f, kInfinity,
                                kAllLayers, 0));
    }
    EXPECT_EQ(GetLabelAllocationCount(kMemPhysics), physics);
    EXPECT_EQ(GetLabelAllocationCount(managerLabel), manager);
}

TEST_F(SceneQueryTest, CapsuleCastsAndTheirPose)
{
    MakeGround();
    RaycastHit hit{};
    // Two equal points: a sphere cast.
    ASSERT_TRUE(
        CapsuleCast(Vector3f(0, 3, 0), Vector3f(0, 3, 0), Vector3f(0, -1, 0), hit, 0.5f, kInfinity, kAllLayers, 0));
    // The sphere's lowest point starts at 3 - 0.5 = 2.5 above the ground's top at y = 0.
    EXPECT_NEAR(hit.distance, 2.5f, 2e-3f);
    EXPECT_EQ(hit.u, 0.0f);
    EXPECT_EQ(hit.v, 0.0f);
    EXPECT_EQ(hit.faceIndex, -1);
    // A lying capsule keeps its lowest point: the radius, not the length, meets the ground.
    ASSERT_TRUE(CapsuleCast(Vector3f(-2, 3, 0), Vector3f(2, 3, 0), Vector3f(0, -1, 0), hit, 0.5f, 10, kAllLayers, 0));
    EXPECT_NEAR(hit.distance, 2.5f, 2e-3f);
    // A standing one meets it with its lower end.
    ASSERT_TRUE(CapsuleCast(Vector3f(0, 3, 0), Vector3f(0, 5, 0), Vector3f(0, -1, 0), hit, 0.5f, 10, kAllLayers, 0));
    EXPECT_NEAR(hit.distance, 2.5f, 2e-3f);
    // The lower end is 2.5 above the ground, so a range of 2.4 falls just short.
    EXPECT_FALSE(CapsuleCast(Vector3f(0, 3, 0), Vector3f(0, 5, 0), Vector3f(0, -1, 0), hit, 0.5f, 2.4f, kAllLayers, 0));
}

TEST_F(SceneQueryTest, MakeCapsuleFromSegmentTurnsXOntoTheSegment)
{
    struct Case
    {
        Vector3f a, b;
        PxQuat expected;
        float halfHeight;
    };
    // The sine and cosine of 45°. A quarter turn about z, which takes x onto y, is the quaternion
    // (0, 0, h, h).
    const float h = std::sqrt(0.5f);
    // A segment pointing along -x has no single shortest turn, so the expected result fixes a half
    // turn about z. Two equal points give the same turn with a half height of 0, where the
    // direction no longer matters.
    const Case cases[] = {
        {Vector3f(0, 0, 0), Vector3f(2, 0, 0), PxQuat(0, 0, 0, 1), 1.0f},
        {Vector3f(0, 0, 0), Vector3f(0, 2, 0), PxQuat(0, 0, h, h), 1.0f},
        {Vector3f(0, 0, 0), Vector3f(-2, 0, 0), PxQuat(-0.0f, 0, 1, 0), 1.0f},
        {Vector3f(1, 1, 1), Vector3f(1, 1, 1), PxQuat(-0.0f, 0, 1, 0), 0.0f},
    };
    for (const Case& c : cases)
    {
        PxCapsuleGeometry geometry;
        PxTransform pose;
        MakeCapsuleFromSegment(c.a, c.b, 0.25f, geometry, pose);
        EXPECT_FLOAT_EQ(geometry.radius, 0.25f);
        EXPECT_FLOAT_EQ(geometry.halfHeight, c.halfHeight);
        EXPECT_NEAR(pose.q.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(pose.q.y, c.expected.y, 1e-6f);
        EXPECT_NEAR(pose.q.z, c.expected.z, 1e-6f);
        EXPECT_NEAR(pose.q.w, c.expected.w, 1e-6f);
        // Checks direction and centre together: the local +x end has to land on b and not on a.
        // The half height leaves out the radius, so the end is the centre of the cap.
        PxVec3 end = pose.transform(PxVec3(geometry.halfHeight, 0, 0));
        EXPECT_NEAR((end - PxVec3(c.b.x, c.b.y, c.b.z)).magnitude(), 0.0f, 1e-5f);
    }
}

TEST_F(SceneQueryTest, IgnoreCollisionLetsABodyFallThrough)
{
    GameObject& ground = MakeGround();
    GameObject& ball = MakeObject("Ball", {"Rigidbody", "BoxCollider"}, Vector3f(0, 2, 0));
    Collider& a = Get<BoxCollider>(ground);
    Collider& b = Get<BoxCollider>(ball);
    Manager().IgnoreCollision(a, b, true);
    // Ignoring works both ways, whichever collider was passed first.
    EXPECT_TRUE(a.IsIgnoringCollision(&b));
    EXPECT_TRUE(b.IsIgnoringCollision(&a));
    // Repeating the call on an ignored pair is allowed and logs nothing.
    Manager().IgnoreCollision(a, b, true);
    EXPECT_EQ(m_Log.Text(), "");
    Step(100);
    float y = ball.GetTransform().GetPosition().y;
    // A ball resting on the ground would stay near y = 0.5. The ground's underside is at -1, so a
    // height below -5 means the ball passed right through.
    EXPECT_LT(y, -5.0f);

    // Deactivating either collider is enough for the call to be refused with an error.
    ball.SetActive(false);
    Manager().IgnoreCollision(a, b, false);
    EXPECT_NE(
        m_Log.Text().find("Ignore collision failed. Both colliders need to be activated when calling IgnoreCollision"),
        std::string::npos);
}

TEST_F(SceneQueryTest, TheInterfaceIsPublishedAndFindsTheBodysGameObject)
{
    IRaycast* raycast = GetRaycastInterface();
    ASSERT_NE(raycast, nullptr);
    GameObject& body = MakeObject("Body", {"Rigidbody"}, Vector3f(5, 0, 0));
    Get<Rigidbody>(body).SetIsKinematic(true);
    GameObject& child = MakeBox("Child", Vector3f(5, 0, 0));
    // The child has no rigidbody of its own, so its collider now belongs to the parent's body.
    child.GetTransform().SetParent(&body.GetTransform());
    RaycastHit hit{};
    ASSERT_TRUE(raycast->Raycast(AlongX(), kAllLayers, 0, hit, kInfinity));
    EXPECT_EQ(hit.collider, &Get<BoxCollider>(child));
    // The hit names the child's collider, but the game object reported for it is the one that
    // holds the rigidbody.
    EXPECT_EQ(raycast->GetHitGameObject(hit), &body);
    hit.collider = nullptr;
    EXPECT_EQ(raycast->GetHitGameObject(hit), nullptr);
}

// Runs a batch of segments through the ray-cast interface. The result array has one entry per
// segment, the most a batch can fill, and the call returns how many were written.
class IntersectTest : public SceneQueryTest
{
protected:
    int Run(const std::vector<IntersectSegment>& segments, bool staticOnly, int interaction = 0)
    {
        // Resets every entry, so nothing from an earlier run can pass for a new hit.
        hits.assign(segments.size(), IntersectHit{});
        return GetRaycastInterface()->Intersect(segments.data(), int(segments.size()), hits.data(), kAllLayers,
                                                staticOnly, interaction);
    }
    std::vector<IntersectHit> hits;
};

TEST_F(IntersectTest, EachSegmentGetsItsClosestHit)
{
    GameObject& near = MakeBox("Near", Vector3f(3, 0, 0));
    GameObject& far = MakeBox("Far", Vector3f(6, 0, 0));
    std::vector<IntersectSegment> segments = {
        {10, Vector3f(0, 0, 0), Vector3f(10, 0, 0)},    // hits near
        {11, Vector3f(0, 5, 0), Vector3f(10, 5, 0)},    // misses everything
        {12, Vector3f(3, 0, 0), Vector3f(10, 0, 0)},    // starts inside near: hits far
        {13, Vector3f(1, 0, 0), Vector3f(1, 0, 1e-7f)}, // too short
        {14, Vector3f(10, 0, 0), Vector3f(0, 0, 0)},    // backwards: far first
    };
    // Hits are packed at the front in segment order, not left at their segment's index: segments
    // 0, 2 and 4 fill entries 0, 1 and 2. segmentPosition gives the index in the batch, not the
    // number stored in the segment.
    ASSERT_EQ(Run(segments, false), 3);
    EXPECT_EQ(hits[0].segmentPosition, 0u);
    EXPECT_EQ(hits[0].colliderInstanceID, Get<BoxCollider>(near).GetInstanceID());
    // Without a rigidbody, the body ID is the collider's own ID.
    EXPECT_EQ(hits[0].bodyInstanceID, Get<BoxCollider>(near).GetInstanceID());
    EXPECT_NEAR(hits[0].point.x, 2.5f, 1e-5f);
    EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-5f);
    EXPECT_EQ(hits[1].segmentPosition, 2u);
    EXPECT_EQ(hits[1].colliderInstanceID, Get<BoxCollider>(far).GetInstanceID());
    EXPECT_EQ(hits[2].segmentPosition, 4u);
    EXPECT_EQ(hits[2].colliderInstanceID, Get<BoxCollider>(far).GetInstanceID());
    // An empty batch is valid input and returns 0.
    EXPECT_EQ(Run({}, false), 0);
}

TEST_F(IntersectTest, StaticOnlyAndTriggersAreNeverHit)
{
    GameObject& body = MakeObject("Body", {"Rigidbody", "BoxCollider"}, Vector3f(3, 0, 0));
    Get<Rigidbody>(body).SetIsKinematic(true);
    GameObject& trigger = MakeBox("Trigger", Vector3f(4, 0, 0));
    Get<BoxCollider>(trigger).SetIsTrigger(true);
    GameObject& wall = MakeBox("Wall", Vector3f(6, 0, 0));
    std::vector<IntersectSegment> segments = {{0, Vector3f(0, 0, 0), Vector3f(10, 0, 0)}};
    ASSERT_EQ(Run(segments, false, 2), 1);
    EXPECT_EQ(hits[0].colliderInstanceID, Get<BoxCollider>(body).GetInstanceID());
    EXPECT_EQ(hits[0].bodyInstanceID, Get<Rigidbody>(body).GetInstanceID());
    // With the kinematic body left out, the trigger's face at 3.5 comes before the wall's at 5.5.
    // Hitting the wall shows that the batch skips triggers even with interaction 2.
    ASSERT_EQ(Run(segments, true, 2), 1);
    EXPECT_EQ(hits[0].colliderInstanceID, Get<BoxCollider>(wall).GetInstanceID());
    // Raycast with interaction 2 does hit the trigger behind the body's side.
    RaycastHit hit{};
    ASSERT_TRUE(
        GetRaycastInterface()->Raycast(Ray{Vector3f(4, 5, 0), Vector3f(0, -1, 0)}, kAllLayers, 2, hit, kInfinity));
    EXPECT_EQ(hit.collider, &Get<BoxCollider>(trigger));
}

TEST_F(IntersectTest, OnlyTheFirst256OverlappingShapesAreCandidates)
{
    // 300 boxes along a line, all inside the batch box; the segments each cross one box.
    std::vector<IntersectSegment> segments;
    for (int i = 0; i < 300; ++i)
    {
        MakeBox("Box", Vector3f(2.0f * float(i), 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        // Each segment crosses its own box from top to bottom; boxes are 2 apart and 0.5 wide, so
        // it cannot touch a neighbour.
        segments.push_back({uint32_t(i), Vector3f(2.0f * float(i), 2, 0), Vector3f(2.0f * float(i), -2, 0)});
    }
    // The limit covers the whole batch and not each segment, so 300 - 256 = 44 segments report no
    // hit although each crosses a box. Only the count is checked, not which boxes were left out.
    EXPECT_EQ(Run(segments, false), 256);
}
} // namespace
