// Joints: holding a body, breaking past either limit exactly once, and leaving the simulation with
// their actors.
#include "Tests/Platform/Physics/KitTestSupport.h"

namespace
{
constexpr PxReal kInfinite = std::numeric_limits<PxReal>::infinity();

class JointTest : public KitTest
{
protected:
    // A 1 kg ball hung from the world at its centre, or at a point `arm` metres to its side.
    PxJoint* HangBall(PxScene& scene, PxReal force, PxReal torque, PxReal arm = 0)
    {
        ball = AddBody(scene, PxVec3(0, 5, 0), PxSphereGeometry(0.5f));
        PxJoint* joint =
            PxFixedJointCreate(scene, nullptr, PxTransform(PxVec3(arm, 5, 0)), *ball, PxTransform(PxVec3(arm, 0, 0)));
        joint->setBreakForce(force, torque);
        return joint;
    }
    PxRigidDynamic* ball = nullptr;
};

TEST_F(JointTest, AJointUnderItsLimitsHoldsTheBodyAndNeverBreaks)
{
    PxScene* scene = CreateScene();
    PxJoint* joint = HangBall(*scene, 20.0f, 20.0f);
    Step(*scene, 100);
    EXPECT_TRUE(events.breaks.empty());
    EXPECT_EQ(joint->getConstraint()->getFlags(), 0);
    EXPECT_NEAR(ball->getGlobalPose().p.y, 5.0f, 0.05f);
    // It carries the ball's weight.
    PxVec3 linear, angular;
    joint->getConstraint()->getForce(linear, angular);
    EXPECT_NEAR(linear.magnitude(), 9.81f, 0.5f);
    joint->release();
    scene->release();
}

TEST_F(JointTest, PastEitherLimitTheJointBreaksOnceAndLetsGo)
{
    struct Case
    {
        const char* name;
        PxReal force;
        PxReal torque;
        PxReal arm;
    };
    // The weight is 9.81 N; held 1 m to the side it also needs 9.81 N m.
    for (const Case& c : {Case{"force", 5.0f, kInfinite, 0.0f}, Case{"torque", kInfinite, 5.0f, 1.0f}})
    {
        events.breaks.clear();
        PxScene* scene = CreateScene();
        PxJoint* joint = HangBall(*scene, c.force, c.torque, c.arm);
        joint->userData = this;
        // The solver settles on the full load within a few steps.
        for (int i = 0; i < 20 && events.breaks.empty(); ++i)
            Step(*scene, 1);
        ASSERT_EQ(events.breaks.size(), 1u) << c.name;
        EXPECT_EQ(events.breaks[0].externalReference, joint) << c.name;
        EXPECT_EQ(events.breaks[0].constraint, joint->getConstraint()) << c.name;
        EXPECT_EQ(joint->getConstraint()->getExternalReference(), joint) << c.name;
        EXPECT_EQ(joint->getConstraint()->getFlags(), PxConstraintFlag::eBROKEN) << c.name;
        // The constraint keeps the force of the step that broke it.
        PxVec3 linear, angular;
        joint->getConstraint()->getForce(linear, angular);
        EXPECT_GT(c.arm > 0 ? angular.magnitude() : linear.magnitude(), 5.0f) << c.name;
        Step(*scene, 50);
        EXPECT_EQ(events.breaks.size(), 1u) << c.name;
        EXPECT_LT(ball->getGlobalPose().p.y, 2.0f) << c.name;
        joint->release();
        scene->release();
    }
}

TEST_F(JointTest, JointsLeaveTheSimulationWithTheirActorsAndTheirScene)
{
    PxScene* scene = CreateScene();
    PxRigidStatic* anchor = physics->createRigidStatic(PxTransform(PxVec3(0, 6, 0)));
    anchor->createShape(PxBoxGeometry(0.1f, 0.1f, 0.1f), *material);
    scene->addActor(*anchor);
    PxRigidDynamic* body = AddBody(*scene, PxVec3(0, 5, 0), PxSphereGeometry(0.5f));
    PxJoint* held = PxFixedJointCreate(*scene, anchor, PxTransform(PxVec3(0, -1, 0)), *body, PxTransform());
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->getActor0(), anchor);
    Step(*scene, 10);
    EXPECT_NEAR(body->getGlobalPose().p.y, 5.0f, 0.05f);
    // The anchor goes first: the joint is out, the body falls, and the joint can still be released.
    anchor->release();
    EXPECT_EQ(held->getActor0(), nullptr);
    Step(*scene, 50);
    EXPECT_LT(body->getGlobalPose().p.y, 2.0f);
    held->release();

    // A joint whose scene is released before it.
    PxRigidDynamic* other = AddBody(*scene, PxVec3(3, 5, 0), PxSphereGeometry(0.5f));
    PxJoint* orphan = PxFixedJointCreate(*scene, nullptr, PxTransform(PxVec3(3, 5, 0)), *other, PxTransform());
    scene->release();
    orphan->release();
    EXPECT_TRUE(events.breaks.empty());
}

TEST_F(JointTest, BadJointsAndLimitsAreRefused)
{
    PxScene* scene = CreateScene();
    PxRigidStatic* ground = AddGround(*scene);
    PxRigidDynamic* body = AddBody(*scene, PxVec3(0, 5, 0), PxSphereGeometry(0.5f));
    PxRigidDynamic* outside = physics->createRigidDynamic(PxTransform());
    EXPECT_EQ(PxFixedJointCreate(*scene, body, PxTransform(), *ground, PxTransform()), nullptr);
    EXPECT_EQ(PxFixedJointCreate(*scene, nullptr, PxTransform(), *outside, PxTransform()), nullptr);
    EXPECT_EQ(PxFixedJointCreate(*scene, body, PxTransform(), *body, PxTransform()), nullptr);
    EXPECT_EQ(PxFixedJointCreate(*scene, nullptr, PxTransform(PxVec3(kInfinite, 0, 0)), *body, PxTransform()), nullptr);
    EXPECT_TRUE(Reported(PxErrorCode::eINVALID_PARAMETER, "PxFixedJointCreate"));

    PxJoint* joint = PxFixedJointCreate(*scene, nullptr, PxTransform(PxVec3(0, 5, 0)), *body, PxTransform());
    joint->setBreakForce(10.0f, 10.0f);
    joint->setBreakForce(-1.0f, 10.0f);
    joint->setBreakForce(10.0f, std::nanf(""));
    PxReal force, torque;
    joint->getBreakForce(force, torque);
    EXPECT_EQ(force, 10.0f);
    EXPECT_EQ(torque, 10.0f);
    EXPECT_TRUE(Reported(PxErrorCode::eINVALID_PARAMETER, "PxJoint::setBreakForce"));
    outside->release();
    joint->release();
    scene->release();
}
} // namespace
