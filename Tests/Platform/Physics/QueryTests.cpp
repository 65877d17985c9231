// Rays, sweeps and overlaps against a scene: exact answers on each geometry, the filter's calls, touch
// batches and the refusal of bad arguments.
#include <cmath>
#include <limits>
#include <vector>

#include "Tests/Platform/Physics/KitTestSupport.h"

namespace
{
// Records what the filter saw and answers by shape.
class TestFilter : public PxQueryFilterCallback
{
public:
    // The shape set as blocked is refused here, before the exact test, and any other shape gets
    // the shared answer. With blocked left null no real shape matches, so nothing is refused.
    PxQueryHitType::Enum preFilter(const PxFilterData&, const PxShape* shape, const PxRigidActor*, PxHitFlags&) override
    {
        preFiltered.push_back(shape);
        return shape == blocked ? PxQueryHitType::eNONE : answer;
    }
    // Runs on a computed hit, so the shape is read from the hit itself. It gives the same answer
    // as preFilter and does not look at blocked.
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit& hit) override
    {
        postFiltered.push_back(hit.shape);
        return answer;
    }
    PxQueryHitType::Enum answer = PxQueryHitType::eBLOCK;
    const PxShape* blocked = nullptr;
    // Both lists grow across queries in call order. A test that reuses the filter has to clear
    // them before it counts again.
    std::vector<const PxShape*> preFiltered, postFiltered;
};

// Copies every batch, as the engine's all-hits callback does.
class CollectingCallback : public PxRaycastCallback
{
public:
    // The base gets the address of an array that is a member of this class, so the 4 has to stay
    // equal to the size of buffer. A larger number would let a batch run past its end.
    CollectingCallback() : PxRaycastCallback(buffer, 4) {}
    // The hits sit in storage that the next batch overwrites, so they are copied out before
    // returning. Returning true asks the query to go on; false would end it after this batch.
    bool processTouches(const PxRaycastHit* hits, PxU32 count) override
    {
        batches.push_back(count);
        all.insert(all.end(), hits, hits + count);
        return true;
    }
    PxRaycastHit buffer[4];
    std::vector<PxU32> batches;
    std::vector<PxRaycastHit> all;
};

// Gives each test a fresh scene, plus helpers to place fixed shapes in it and to get a shape back
// from its actor.
class QueryTest : public KitTest
{
protected:
    // The shape is attached before the actor enters the scene, so the scene receives it complete.
    // The actor is returned for comparing with the one in a hit.
    PxRigidStatic* AddStatic(const PxVec3& position, const PxGeometry& geometry, const PxQuat& rotation = PxQuat())
    {
        PxRigidStatic* actor = physics->createRigidStatic(PxTransform(position, rotation));
        actor->createShape(geometry, *material);
        scene->addActor(*actor);
        return actor;
    }
    // Asks for at most one pointer. An actor without shapes leaves it null, so the result is null
    // in that case.
    PxShape* FirstShape(PxRigidActor* actor)
    {
        PxShape* shape = nullptr;
        actor->getShapes(&shape, 1);
        return shape;
    }
    void SetUp() override
    {
        // The base set-up has to come first, because CreateScene builds on what the fixture
        // prepares there.
        KitTest::SetUp();
        scene = CreateScene();
    }
    PxScene* scene = nullptr;
};

// One row of the ray table. When hit is false the test stops after the count, so distance and
// normal are placeholders in those rows.
struct RayCase
{
    const char* name;
    // Index into the geometries array of the test, whose order has to match this list.
    int geometry; // 0 box, 1 sphere, 2 capsule
    PxVec3 origin, direction;
    bool hit;
    PxReal distance;
    PxVec3 normal;
};

// Tests the geometry routine alone, without a scene, each shape at the identity pose. Expected
// distances are the start's distance along the ray less the shape's reach: the box face lies at x
// = -1, so a ray from -5 travels 4. A ray that starts inside the box hits at distance 0 with a
// normal opposite to its direction.
TEST_F(QueryTest, RaysHitEachGeometryExactly)
{
    const RayCase cases[] = {
        {"box face", 0, PxVec3(-5, 0, 0), PxVec3(1, 0, 0), true, 4.0f, PxVec3(-1, 0, 0)},
        {"box from above", 0, PxVec3(0.5f, 10, 0.5f), PxVec3(0, -1, 0), true, 8.0f, PxVec3(0, 1, 0)},
        {"box missed", 0, PxVec3(-5, 3, 0), PxVec3(1, 0, 0), false, 0, PxVec3()},
        {"box inside", 0, PxVec3(0, 0, 0), PxVec3(1, 0, 0), true, 0.0f, PxVec3(-1, 0, 0)},
        {"sphere", 1, PxVec3(0, 0, -7), PxVec3(0, 0, 1), true, 6.0f, PxVec3(0, 0, -1)},
        {"sphere behind", 1, PxVec3(0, 0, 7), PxVec3(0, 0, 1), false, 0, PxVec3()},
        {"capsule side", 2, PxVec3(1, -5, 0), PxVec3(0, 1, 0), true, 4.5f, PxVec3(0, -1, 0)},
        {"capsule cap", 2, PxVec3(10, 0, 0), PxVec3(-1, 0, 0), true, 7.5f, PxVec3(1, 0, 0)},
        {"capsule past the cap", 2, PxVec3(3, -5, 0), PxVec3(0, 1, 0), false, 0, PxVec3()},
    };
    // Half extents: the box reaches 2 along Y, so the ray from height 10 travels 8.
    PxBoxGeometry box(1, 2, 3);
    PxSphereGeometry sphere(1);
    // The capsule lies along X with radius 0.5 and half height 2, so its tip is at x = 2.5. The
    // ray from 10 travels 7.5, and the one going up at x = 3 passes the cap.
    PxCapsuleGeometry capsule(0.5f, 2);
    const PxGeometry* geometries[] = {&box, &sphere, &capsule};
    for (const RayCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        PxRaycastHit hit;
        PxU32 count =
            PxGeometryQuery::raycast(c.origin, c.direction, *geometries[c.geometry], PxTransform(), 100.0f,
                                     PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE, 1, &hit);
        // An assertion rather than an expectation, since hit holds nothing to compare if the count
        // is wrong.
        ASSERT_EQ(count, c.hit ? 1u : 0u);
        if (!c.hit)
            continue;
        EXPECT_NEAR(hit.distance, c.distance, 1e-5f);
        EXPECT_NEAR((hit.normal - c.normal).magnitude(), 0.0f, 1e-5f);
        // Ties the reported point to the ray itself: it has to be the origin moved along the
        // direction by the expected distance.
        EXPECT_NEAR((hit.position - (c.origin + c.direction * c.distance)).magnitude(), 0.0f, 1e-4f);
    }
}

TEST_F(QueryTest, GeometryRaysFollowThePoseAndTheLength)
{
    // A box turned 90° about Y: its 3-long Z side now lies along X.
    PxQuat turn(0, std::sqrt(0.5f), 0, std::sqrt(0.5f));
    PxRaycastHit hit;
    // With the centre at x = 10 and the half extent of 3 turned onto X, the near face is at x = 7.
    // A ray of length 100 reaches it and one of 6.9 falls short. Without the turn the face would
    // be at 9.
    PxTransform pose(PxVec3(10, 0, 0), turn);
    ASSERT_EQ(
        PxGeometryQuery::raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), PxBoxGeometry(1, 2, 3), pose, 100.0f, 7, 1, &hit),
        1u);
    EXPECT_NEAR(hit.distance, 7.0f, 1e-4f);
    EXPECT_EQ(
        PxGeometryQuery::raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), PxBoxGeometry(1, 2, 3), pose, 6.9f, 7, 1, &hit), 0u);
}

// The nearest shape is added second, between the two farther ones, so neither the first nor the
// last one added gives the right answer by luck.
TEST_F(QueryTest, TheClosestBlockWinsWhateverTheOrder)
{
    AddStatic(PxVec3(9, 0, 0), PxBoxGeometry(0.5f, 0.5f, 0.5f));
    PxRigidStatic* near = AddStatic(PxVec3(3, 0, 0), PxSphereGeometry(0.5f));
    AddStatic(PxVec3(6, 0, 0), PxCapsuleGeometry(0.5f, 1));
    PxRaycastBuffer buffer;
    ASSERT_TRUE(scene->raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), 100.0f, buffer));
    ASSERT_TRUE(buffer.hasBlock);
    EXPECT_EQ(buffer.block.actor, near);
    // The sphere's centre is at 3 and its radius is 0.5, so its surface is at 2.5. The ray of
    // length 2.4 further down stops just before it.
    EXPECT_NEAR(buffer.block.distance, 2.5f, 1e-5f);
    // A sphere has no faces, so the index carries the value for no face.
    EXPECT_EQ(buffer.block.faceIndex, 0xFFFFFFFFu);
    EXPECT_FALSE(scene->raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), 2.4f, buffer));
    EXPECT_FALSE(scene->raycast(PxVec3(0, 0, 0), PxVec3(-1, 0, 0), 100.0f, buffer));
}

TEST_F(QueryTest, MovedBodiesAreFoundWhereTheStepLeftThem)
{
    PxRigidDynamic* ball = AddBody(*scene, PxVec3(0, 10, 0), PxSphereGeometry(0.5f));
    Step(*scene, 60);
    // The height is read back instead of computed, so the ray is checked against the pose the
    // simulation really produced. The bound of 5 only proves that the ball has fallen well away
    // from its start at 10.
    PxReal y = ball->getGlobalPose().p.y;
    ASSERT_LT(y, 5.0f);
    PxRaycastBuffer buffer;
    ASSERT_TRUE(scene->raycast(PxVec3(0, -20, 0), PxVec3(0, 1, 0), 100.0f, buffer));
    // The ray comes from below and meets the underside, one radius of 0.5 under the centre.
    EXPECT_NEAR(buffer.block.position.y, y - 0.5f, 1e-3f);
    // A teleported body too.
    ball->setGlobalPose(PxTransform(PxVec3(30, 0, 0)));
    // No step runs between the teleport and this ray, so the query has to pick up the new pose
    // without the help of a simulate call.
    ASSERT_TRUE(scene->raycast(PxVec3(30, -20, 0), PxVec3(0, 1, 0), 100.0f, buffer));
    EXPECT_EQ(buffer.block.actor, ball);
}

// The body at 4 stands in front of the wall at 8. Finding the wall therefore proves that the body
// was left out, first by the static flag and at the end by its cleared shape flag.
TEST_F(QueryTest, QueryFlagsSelectActorKindsAndShapesWithoutTheQueryFlagAreSkipped)
{
    PxRigidStatic* wall = AddStatic(PxVec3(8, 0, 0), PxBoxGeometry(0.5f, 5, 5));
    PxRigidDynamic* body = AddBody(*scene, PxVec3(4, 0, 0), PxSphereGeometry(0.5f));
    PxRaycastBuffer buffer;
    PxHitFlags flags = PxHitFlag::eDISTANCE;
    ASSERT_TRUE(scene->raycast(PxVec3(), PxVec3(1, 0, 0), 100, buffer, flags,
                               PxQueryFilterData(PxFilterData(), PxQueryFlag::eSTATIC)));
    EXPECT_EQ(buffer.block.actor, wall);
    ASSERT_TRUE(scene->raycast(PxVec3(), PxVec3(1, 0, 0), 100, buffer, flags,
                               PxQueryFilterData(PxFilterData(), PxQueryFlag::eDYNAMIC)));
    EXPECT_EQ(buffer.block.actor, body);
    FirstShape(body)->setFlag(PxShapeFlag::eSCENE_QUERY_SHAPE, false);
    // Uses the default filter data, which admits static and dynamic actors alike, so the shape
    // flag alone hides the body.
    ASSERT_TRUE(scene->raycast(PxVec3(), PxVec3(1, 0, 0), 100, buffer));
    EXPECT_EQ(buffer.block.actor, wall);
}

// Refusing the near sphere in preFilter makes the ray go on to the far one. The recorded calls
// show which shapes reached each stage: two were asked about beforehand, one afterwards.
TEST_F(QueryTest, TheFilterIsAskedBeforeAndAfterTheExactTest)
{
    PxRigidStatic* near = AddStatic(PxVec3(3, 0, 0), PxSphereGeometry(0.5f));
    PxRigidStatic* far = AddStatic(PxVec3(6, 0, 0), PxSphereGeometry(0.5f));
    AddStatic(PxVec3(0, 50, 0), PxSphereGeometry(0.5f));
    TestFilter filter;
    filter.blocked = FirstShape(near);
    PxRaycastBuffer buffer;
    PxQueryFilterData data(PxFilterData(), PxQueryFlag::eSTATIC | PxQueryFlag::ePREFILTER | PxQueryFlag::ePOSTFILTER);
    ASSERT_TRUE(scene->raycast(PxVec3(), PxVec3(1, 0, 0), 100, buffer, PxHitFlag::eDISTANCE, data, &filter));
    EXPECT_EQ(buffer.block.actor, far);
    EXPECT_EQ(filter.preFiltered.size(), 2u);  // the sphere far off the ray is not a candidate
    ASSERT_EQ(filter.postFiltered.size(), 1u); // the refused shape is never tested
    EXPECT_EQ(filter.postFiltered[0], FirstShape(far));
    // Without the filter flags the callback is not asked.
    filter.preFiltered.clear();
    // Default filter data lacks the prefilter flag. The filter is still passed and still has near
    // as blocked, yet near is hit.
    ASSERT_TRUE(
        scene->raycast(PxVec3(), PxVec3(1, 0, 0), 100, buffer, PxHitFlag::eDISTANCE, PxQueryFilterData(), &filter));
    EXPECT_EQ(buffer.block.actor, near);
    EXPECT_TRUE(filter.preFiltered.empty());
}

// Ten spheres stand in a row from x = 2 to x = 20. As touches they do not end the ray, so with
// room for 4 hits they arrive as 4, 4 and a last part batch of 2.
TEST_F(QueryTest, TouchesArriveInBatchesOfTheBufferAndAnyHitStopsEarly)
{
    for (int i = 0; i < 10; ++i)
        AddStatic(PxVec3(2.0f + 2.0f * i, 0, 0), PxSphereGeometry(0.5f));
    TestFilter filter;
    filter.answer = PxQueryHitType::eTOUCH;
    CollectingCallback callback;
    PxQueryFilterData data(PxFilterData(), PxQueryFlag::eSTATIC | PxQueryFlag::ePREFILTER);
    // The call reports success on touches alone, as hasBlock stays false below.
    ASSERT_TRUE(scene->raycast(PxVec3(), PxVec3(1, 0, 0), 100, callback, PxHitFlag::eDISTANCE, data, &filter));
    EXPECT_EQ(callback.batches, (std::vector<PxU32>{4, 4, 2}));
    EXPECT_EQ(callback.all.size(), 10u);
    EXPECT_FALSE(callback.hasBlock);

    filter.answer = PxQueryHitType::eBLOCK;
    filter.preFiltered.clear();
    PxRaycastBuffer buffer;
    // Added to the flags already there, so preFilter is still called. The first accepted hit ends
    // the query, and one call for ten spheres on the ray shows it.
    data.flags |= PxQueryFlag::eANY_HIT;
    ASSERT_TRUE(scene->raycast(PxVec3(), PxVec3(1, 0, 0), 100, buffer, 0, data, &filter));
    EXPECT_EQ(filter.preFiltered.size(), 1u);
}

// A ray of the largest finite float length is accepted and still finds a sphere a million units
// away. A direction that is not of unit length and a distance that is not a number both return
// false.
TEST_F(QueryTest, AnUnboundedRayIsCutAndBadRaysAreRefused)
{
    AddStatic(PxVec3(1e6f, 0, 0), PxSphereGeometry(1));
    PxRaycastBuffer buffer;
    EXPECT_TRUE(scene->raycast(PxVec3(), PxVec3(1, 0, 0), 3.4028235e38f, buffer));
    // Has to stand before the two refused rays, which are expected to report errors.
    EXPECT_TRUE(errors.reports.empty());
    EXPECT_FALSE(scene->raycast(PxVec3(), PxVec3(2, 0, 0), 10, buffer));
    EXPECT_FALSE(scene->raycast(PxVec3(), PxVec3(1, 0, 0), std::numeric_limits<PxReal>::quiet_NaN(), buffer));
    EXPECT_TRUE(Reported(PxErrorCode::eINVALID_PARAMETER, "PxScene::raycast"));
}

// Expected distances are the gap between surfaces along the motion. Sweeps are compared with a
// tolerance of 2e-3, wider than the one for rays.
TEST_F(QueryTest, CapsuleSweepsStopAtTheFirstSurface)
{
    AddGround(*scene);
    PxRigidStatic* post = AddStatic(PxVec3(5, 1, 0), PxBoxGeometry(0.5f, 1, 0.5f));
    PxSweepBuffer buffer;
    // A capsule lying along X at height 2 drops onto the ground: it stops when its underside meets it.
    PxTransform pose(PxVec3(-10, 2, 0));
    ASSERT_TRUE(scene->sweep(PxCapsuleGeometry(0.5f, 1), pose, PxVec3(0, -1, 0), 10, buffer));
    // From a centre height of 2, less the radius of 0.5, to the ground at 0 leaves 1.5.
    EXPECT_NEAR(buffer.block.distance, 1.5f, 2e-3f);
    EXPECT_NEAR(buffer.block.normal.y, 1.0f, 1e-3f);
    // Sideways into the post.
    PxTransform side(PxVec3(0, 1, 0));
    ASSERT_TRUE(scene->sweep(PxCapsuleGeometry(0.5f, 1), side, PxVec3(1, 0, 0), 10, buffer, PxHitFlag::eDISTANCE,
                             PxQueryFilterData(PxFilterData(), PxQueryFlag::eSTATIC)));
    EXPECT_EQ(buffer.block.actor, post);
    // The capsule's front tip starts at 1 + 0.5 = 1.5 and the post's face is at 5 - 0.5 = 4.5,
    // which leaves 3. Its underside at height 0.5 stays clear of the ground.
    EXPECT_NEAR(buffer.block.distance, 3.0f, 2e-3f);
    EXPECT_NEAR(buffer.block.normal.x, -1.0f, 1e-3f);
}

// The box face is at x = 1. A sphere of radius 0.5 centred at 1.2 reaches back to 0.7, so it
// starts in contact, and the sweep ignores the box whichever way it moves.
TEST_F(QueryTest, ASweepStartingInContactIsNoHit)
{
    AddStatic(PxVec3(0, 0, 0), PxBoxGeometry(1, 1, 1));
    PxSweepBuffer buffer;
    // Overlapping at the start, moving in or out.
    EXPECT_FALSE(scene->sweep(PxSphereGeometry(0.5f), PxTransform(PxVec3(1.2f, 0, 0)), PxVec3(-1, 0, 0), 5, buffer));
    EXPECT_FALSE(scene->sweep(PxSphereGeometry(0.5f), PxTransform(PxVec3(1.2f, 0, 0)), PxVec3(1, 0, 0), 5, buffer));
    // Clear of it, moving away.
    EXPECT_FALSE(scene->sweep(PxSphereGeometry(0.5f), PxTransform(PxVec3(3, 0, 0)), PxVec3(1, 0, 0), 5, buffer));
    EXPECT_TRUE(scene->sweep(PxSphereGeometry(0.5f), PxTransform(PxVec3(3, 0, 0)), PxVec3(-1, 0, 0), 5, buffer));
    // From 3, less the radius of 0.5 and the half extent of 1, leaves 1.5.
    EXPECT_NEAR(buffer.block.distance, 1.5f, 2e-3f);
}

TEST_F(QueryTest, OverlapsReportEveryTouchedShapeAsTouches)
{
    // The query box spans x from 0 to 2. This sphere spans -1 to 1 and the box after it 1.5 to
    // 3.5, so both overlap; the sphere at 6 begins at 5 and does not.
    PxRigidStatic* a = AddStatic(PxVec3(0, 0, 0), PxSphereGeometry(1));
    PxRigidStatic* b = AddStatic(PxVec3(2.5f, 0, 0), PxBoxGeometry(1, 1, 1));
    AddStatic(PxVec3(6, 0, 0), PxSphereGeometry(1));
    // A sphere whose box reaches the box but whose body does not touch the turned-away corner.
    AddStatic(PxVec3(1.3f, 1.9f, 0), PxSphereGeometry(0.3f));
    TestFilter filter;
    // Answering touch lets the query collect several shapes instead of settling for one blocking
    // hit. The buffer has room for 8, more than the scene holds.
    filter.answer = PxQueryHitType::eTOUCH;
    PxHitBuffer<PxOverlapHit, 8> buffer;
    PxQueryFilterData data(PxFilterData(), PxQueryFlag::eSTATIC | PxQueryFlag::ePREFILTER);
    ASSERT_TRUE(scene->overlap(PxBoxGeometry(1, 1, 1), PxTransform(PxVec3(1, 0, 0)), buffer, data, &filter));
    // Traversal order: no order is promised.
    ASSERT_EQ(buffer.nbTouches, 2u);
    std::vector<PxRigidActor*> found{buffer.touches[0].actor, buffer.touches[1].actor};
    EXPECT_TRUE((found == std::vector<PxRigidActor*>{a, b}) || (found == std::vector<PxRigidActor*>{b, a}));
}
} // namespace
