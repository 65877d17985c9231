/*
 * Checks that the mass, inertia, centre of mass and freeze flags set on a Body2D reach the b2Body
 * it drives. The tests set values through the component and read the simulated body back. Expected
 * inertia is worked out separately from plain Box2D shapes, and frozen axes are checked through
 * the body's own joint list.
 */
#include <cmath>

#include <box2d/box2d.h>

#include "Runtime/Physics2D/Body2DMass.h"
#include "Tests/Runtime/Physics2D/Physics2DTestSupport.h"

namespace
{
class Body2DMassTest : public Physics2DTest
{
protected:
    // The centred inertia Box2D's shapes give two unit boxes side by side at unit density.
    static float TwoBoxInertia()
    {
        // ComputeMass gives inertia about the body origin, so the last line moves it to the common
        // centre by the parallel axis theorem. Each box has mass 1: a.I is 1/6, b.I is 1/6 + 1,
        // the centre is (0.5, 0), and the result is 4/3 - 2 * 0.25 = 5/6.
        b2PolygonShape left;
        left.SetAsBox(0.5f, 0.5f, b2Vec2(0.0f, 0.0f), 0.0f);
        b2PolygonShape right;
        right.SetAsBox(0.5f, 0.5f, b2Vec2(1.0f, 0.0f), 0.0f);
        b2MassData a;
        b2MassData b;
        left.ComputeMass(&a, 1.0f);
        right.ComputeMass(&b, 1.0f);
        const float mass = a.mass + b.mass;
        const b2Vec2 centre = (1.0f / mass) * (a.mass * a.center + b.mass * b.center);
        return a.I + b.I - mass * b2Dot(centre, centre);
    }
    static int CountJointsToGround(b2Body& body)
    {
        int count = 0;
        // A joint has a separate edge in each of its two bodies' lists, so this walk meets it
        // once; edge->other is the body at the far end.
        for (b2JointEdge* edge = body.GetJointList(); edge != nullptr; edge = edge->next)
            if (edge->other == GetBox2DGroundBody() && edge->joint->GetType() == e_wheelJoint)
                ++count;
        return count;
    }
};
} // namespace

TEST_F(Body2DMassTest, TheRecordsMassScalesTheShapeInertia)
{
    GameObject& box = MakeBox("Box", Vector3f(0, 0, 0), Body2D::kDynamic, Vector2f(1, 1), 2);
    Body2D& body = BodyOf(box);
    body.SetMass(4.0f);
    b2Body& simulated = *body.GetBox2DBody();
    EXPECT_FLOAT_EQ(simulated.GetMass(), 4.0f);
    // GetInertia is about the body origin; the centre sits between the two boxes.
    const b2Vec2 centre = simulated.GetLocalCenter();
    EXPECT_NEAR(centre.x, 0.5f, 1e-6f);
    // At unit density the shapes weigh 2, so a mass of 4 doubles their centred inertia to 2 * 5/6
    // = 5/3.
    EXPECT_NEAR(simulated.GetInertia() - 4.0f * b2Dot(centre, centre), 2.0f * TwoBoxInertia(), 1e-4f);
}

TEST_F(Body2DMassTest, ATriggerAddsNothing)
{
    GameObject& box = MakeBox("Box", Vector3f(0, 0, 0));
    GameObject& sensor = MakeBox("Sensor", Vector3f(0, 0, 0), -1, Vector2f(1, 1), 1, true);
    BoxOf(sensor).offset = Vector2f(5, 0);
    sensor.GetTransform().SetParent(&box.GetTransform());
    BoxOf(sensor).Recreate(false, nullptr);
    ASSERT_EQ(BoxOf(sensor).GetAttachedBody(), &BodyOf(box));
    b2Body& simulated = *BodyOf(box).GetBox2DBody();
    // Counting the sensor would pull the centre towards x = 5, which shows even if the total mass
    // stayed 1.
    EXPECT_NEAR(simulated.GetLocalCenter().x, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(simulated.GetMass(), 1.0f);
}

TEST_F(Body2DMassTest, FreezingRotationZeroesTheInertiaAndTheSpin)
{
    GameObject& box = MakeBox("Box", Vector3f(0, 0, 0));
    Body2D& body = BodyOf(box);
    body.GetBox2DBody()->SetAngularVelocity(3.0f);
    body.SetFreezeFlags(Body2D::kFreezeRotation);
    EXPECT_TRUE(body.GetBox2DBody()->IsFixedRotation());
    // GetInertia adds mass times the squared centre offset, so an exact zero also needs the box
    // centred on its body.
    EXPECT_EQ(body.GetBox2DBody()->GetInertia(), 0.0f);
    EXPECT_EQ(body.GetBox2DBody()->GetAngularVelocity(), 0.0f);
    EXPECT_FLOAT_EQ(body.GetBox2DBody()->GetMass(), 1.0f);
}

TEST_F(Body2DMassTest, FreezingBothAxesJoinsTheBodyToTheGroundButLetsItTurn)
{
    Settings().m_Gravity = Vector2f(3, -9.81f);
    Settings().ApplyGravity();
    GameObject& box = MakeBox("Box", Vector3f(2, 3, 0));
    Body2D& body = BodyOf(box);
    body.SetFreezeFlags(Body2D::kFreezeX | Body2D::kFreezeY);
    ASSERT_NE(body.m_FreezeXJoint, nullptr);
    ASSERT_NE(body.m_FreezeYJoint, nullptr);
    EXPECT_EQ(CountJointsToGround(*body.GetBox2DBody()), 2);
    body.GetBox2DBody()->SetAngularVelocity(2.0f);
    // In 30 steps of 0.02 s a free body would drift about 0.5 * 3 * 0.36 = 0.54 in x, far past the
    // tolerance, while 2 rad/s turns it by up to 1.2 rad.
    Step(30);
    EXPECT_NEAR(body.GetBox2DBody()->GetPosition().x, 2.0f, 1e-2f);
    EXPECT_NEAR(body.GetBox2DBody()->GetPosition().y, 3.0f, 1e-2f);
    EXPECT_GT(std::fabs(body.GetBox2DBody()->GetAngle()), 0.1f);

    body.SetFreezeFlags(0);
    EXPECT_EQ(CountJointsToGround(*body.GetBox2DBody()), 0);
    EXPECT_EQ(body.m_FreezeXJoint, nullptr);
}

TEST_F(Body2DMassTest, AKinematicBodyHasNoMassAndNoJoints)
{
    GameObject& box = MakeBox("Box", Vector3f(0, 0, 0), Body2D::kKinematic);
    Body2D& body = BodyOf(box);
    body.SetFreezeFlags(Body2D::kFreezeX | Body2D::kFreezeY);
    EXPECT_EQ(body.GetBox2DBody()->GetMass(), 0.0f);
    EXPECT_EQ(CountJointsToGround(*body.GetBox2DBody()), 0);
}

TEST_F(Body2DMassTest, AnExplicitCentreMovesTheCentreAndTheVelocityFollowsTheSpin)
{
    GameObject& box = MakeBox("Box", Vector3f(0, 0, 0));
    b2Body& simulated = *BodyOf(box).GetBox2DBody();
    simulated.SetAngularVelocity(2.0f);
    simulated.SetLinearVelocity(b2Vec2(0, 0));
    BodyOf(box).SetCentreOfMass(Vector2f(1, 0));
    EXPECT_EQ(simulated.GetWorldCenter(), b2Vec2(1, 0));
    // v += w x (new centre - old centre) = 2 x (1, 0) = (0, 2).
    EXPECT_NEAR(simulated.GetLinearVelocity().x, 0.0f, 1e-6f);
    EXPECT_NEAR(simulated.GetLinearVelocity().y, 2.0f, 1e-6f);
}

TEST_F(Body2DMassTest, ExplicitInertiaAndABodyWithoutShapes)
{
    GameObject& bare = MakeObject("Bare", {"Body2D"});
    Body2D& body = BodyOf(bare);
    body.SetMass(3.0f);
    EXPECT_FLOAT_EQ(body.GetBox2DBody()->GetMass(), 3.0f);
    // With no shapes to derive an inertia from, the body gets 1, not scaled by its mass of 3.
    EXPECT_FLOAT_EQ(body.GetBox2DBody()->GetInertia(), 1.0f);
    body.SetInertia(0.25f);
    EXPECT_FLOAT_EQ(body.GetBox2DBody()->GetInertia(), 0.25f);
}
