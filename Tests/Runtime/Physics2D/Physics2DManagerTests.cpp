/*
 * Checks the manager that runs the 2D world: start-up hooks, world replacement, the fixed step,
 * writing poses back to transforms, and smoothing between steps. A step simulates, then copies
 * awake bodies into their transforms and pose histories, and interpolation later reads those
 * histories to place the transform between or beyond fixed steps. Some tests call Step directly,
 * while those that need frame time drive the loop through a fake clock. Settings and time are
 * shared state, so a test sets what it depends on before it steps.
 */
#include <cmath>
#include <limits>

#include <box2d/box2d.h>

#include "Runtime/Core/Math/Rotation.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Tests/Runtime/Physics2D/Physics2DTestSupport.h"

namespace
{
class Physics2DManagerTest : public Physics2DTest
{
};

Quaternionf AboutX(float angle)
{
    // A unit quaternion holds half the angle, so 0.3 rad about x gives sin(0.15) and cos(0.15).
    return Quaternionf(std::sin(angle * 0.5f), 0.0f, 0.0f, std::cos(angle * 0.5f));
}

Quaternionf AboutZ(float angle)
{
    return Quaternionf(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f));
}

// Counts its steps while its target is set.
class CountingBehaviour : public FixedStepBehaviour2D
{
public:
    void FixedUpdate(float deltaTime) override
    {
        ++steps;
        lastDelta = deltaTime;
    }
    int steps = 0;
    float lastDelta = 0.0f;
};
} // namespace

TEST_F(Physics2DManagerTest, StartUpPublishesTheModuleAndFillsTheLoopSlots)
{
    EXPECT_EQ(GetPhysics2DInterface(), GetPhysics2DManager());
    EXPECT_EQ(GetPhysics2DManagerFromWorldState(), GetPhysics2DManager());
    EXPECT_EQ(GetPlayerLoopCallbacks().physics2DFixedStep, &Physics2DStepHook);
    EXPECT_EQ(GetPlayerLoopCallbacks().physics2DInterpolation, &Physics2DInterpolateHook);
    ASSERT_NE(GetBox2DGroundBody(), nullptr);
    EXPECT_EQ(GetBox2DGroundBody()->GetType(), b2_staticBody);
    EXPECT_EQ(GetBox2DGroundBody()->GetPosition(), b2Vec2(0, 0));
    // The registered collider classes that can exist: only the test box.
    ASSERT_EQ(Manager().GetColliderClassIDs().size(), 1u);
    EXPECT_EQ(Manager().GetColliderClassIDs()[0], kClassTestBoxCollider2D);
}

TEST_F(Physics2DManagerTest, AWorldWithOnlyTheGroundBodyStepsQuietlyWithoutAllocating)
{
    FakeFrameClock clock;
    EXPECT_GE(clock.RunFrame(0.05), 1);
    EXPECT_GE(clock.RunFrame(0.05), 1);
    // The ground body is the one body counted, so an otherwise empty world reports 1, not 0.
    EXPECT_EQ(GetBox2DWorld()->GetBodyCount(), 1);
    EXPECT_EQ(Listener().GetRecordCount(), 0u);
    EXPECT_TRUE(Manager().GetInterpolationList().IsEmpty());
    EXPECT_TRUE(Message2DLog().empty());
}

TEST_F(Physics2DManagerTest, AnEmptyWorldIsReplacedAfterAnUnloadAndAnOccupiedOneKept)
{
    Settings().m_Gravity = Vector2f(0, -2);
    GetGlobalCallbacks().afterSceneUnloaded.Invoke();
    // The world is fetched only after the unload, since a pointer taken earlier would belong to
    // the replaced one.
    b2World* fresh = GetBox2DWorld();
    // The setting was never applied by hand, so this gravity shows that a new world was built from
    // the settings.
    EXPECT_EQ(fresh->GetGravity(), b2Vec2(0, -2));
    EXPECT_EQ(fresh->GetBodyCount(), 1);

    // A collider without a body puts a fixture on the ground body: the world stays.
    MakeBox("Wall", Vector3f(0, 0, 0), -1);
    Settings().m_Gravity = Vector2f(0, -5);
    ResetBox2DWorldIfEmpty();
    // A replaced world would have picked up -5; the old -2 shows that this one was kept.
    EXPECT_EQ(GetBox2DWorld()->GetGravity(), b2Vec2(0, -2));
}

TEST_F(Physics2DManagerTest, FixedStepBehavioursRunOnlyWithATarget)
{
    CountingBehaviour idle;
    CountingBehaviour targeted;
    int target = 0;
    // The integer serves only as an address that is not null; its value plays no part.
    targeted.m_Target = &target;
    Manager().LinkFixedStepBehaviour(idle);
    Manager().LinkFixedStepBehaviour(targeted);
    Step(3);
    EXPECT_EQ(idle.steps, 0);
    EXPECT_EQ(targeted.steps, 3);
    EXPECT_FLOAT_EQ(targeted.lastDelta, 0.02f);
}

TEST_F(Physics2DManagerTest, StepWritesAwakeBodiesBackKeepingDepthAndTilt)
{
    GameObject& box = MakeBox("Box", Vector3f(1, 2, 7));
    Transform& transform = box.GetTransform();
    // Tilted about x: the body's angle replaces only the twist about z.
    const Quaternionf tilt = AboutX(0.3f);
    transform.SetRotation(tilt);
    Body2D& body = BodyOf(box);
    // The body is put back to angle 0 after the tilt, so the angle it reaches comes from the spin
    // alone: up to 5 * 0.02 = 0.1 rad.
    body.GetBox2DBody()->SetTransform(b2Vec2(1, 2), 0.0f);
    body.GetBox2DBody()->SetAngularVelocity(5.0f);
    Step();
    const b2Body& simulated = *body.GetBox2DBody();
    EXPECT_FLOAT_EQ(transform.GetPosition().x, simulated.GetPosition().x);
    EXPECT_FLOAT_EQ(transform.GetPosition().y, simulated.GetPosition().y);
    EXPECT_LT(transform.GetPosition().y, 2.0f);
    EXPECT_FLOAT_EQ(transform.GetPosition().z, 7.0f);
    // The body's angle is applied about world z on top of the tilt, which a rotation built from
    // the angle alone would lose.
    const Quaternionf expected = AboutZ(simulated.GetAngle()) * tilt;
    const Quaternionf actual = transform.GetRotation();
    // A quaternion and its negative are the same rotation, so the absolute dot product is compared
    // with 1.
    EXPECT_NEAR(std::fabs(Dot(expected, actual)), 1.0f, 1e-5f);
    EXPECT_EQ(body.m_PoseHistory.latestPosition, transform.GetPosition());
}

TEST_F(Physics2DManagerTest, SleepingBodiesAreNotWrittenBack)
{
    GameObject& box = MakeBox("Box", Vector3f(0, 5, 0));
    b2Body* simulated = BodyOf(box).GetBox2DBody();
    simulated->SetAwake(false);
    // SetTransform does not wake a body, so it sleeps on at (3, 3) and its transform must stay at
    // (0, 5, 0).
    simulated->SetTransform(b2Vec2(3, 3), 0.0f);
    Step();
    EXPECT_EQ(box.GetTransform().GetPosition(), Vector3f(0, 5, 0));
}

TEST_F(Physics2DManagerTest, ANaNBodyIsResetToTheOriginAtRestAndWrittenThere)
{
    GameObject& box = MakeBox("Box", Vector3f(4, 5, 2));
    b2Body* simulated = BodyOf(box).GetBox2DBody();
    Settings().m_Gravity = Vector2f(0, 0);
    // Without gravity the reset body gains no speed, so the checks below can ask for exact zeros.
    Settings().ApplyGravity();
    simulated->SetTransform(b2Vec2(std::nanf(""), 1.0f), 0.0f);
    simulated->SetLinearVelocity(b2Vec2(std::nanf(""), 3.0f));
    Step();
    EXPECT_EQ(simulated->GetPosition(), b2Vec2(0, 0));
    // The finite y speed of 3 is cleared along with the NaN: the whole state is reset, not just
    // the bad component.
    EXPECT_EQ(simulated->GetLinearVelocity(), b2Vec2(0, 0));
    EXPECT_EQ(simulated->GetAngularVelocity(), 0.0f);
    // The depth of 2 survives, because the 2D body holds no z.
    EXPECT_EQ(box.GetTransform().GetPosition(), Vector3f(0, 0, 2));
}

TEST_F(Physics2DManagerTest, PendingDragAndAngularVelocityReachTheBodyAfterTheStep)
{
    GameObject& box = MakeBox("Box", Vector3f(0, 0, 0));
    Body2D& body = BodyOf(box);
    // The body sleeps so that the test can show the pending spin waking it.
    body.GetBox2DBody()->SetAwake(false);
    body.SetPendingLinearDrag(0.7f);
    body.SetPendingAngularVelocity(2.0f);
    // Before the step the getter already answers with the pending value, in degrees: 2 rad/s reads
    // as about 114.59.
    EXPECT_FLOAT_EQ(body.GetAngularVelocity(), 2.0f * 57.29578f);
    Step();
    EXPECT_FLOAT_EQ(body.GetBox2DBody()->GetLinearDamping(), 0.7f);
    EXPECT_TRUE(body.GetBox2DBody()->IsAwake());
    // The body itself works in radians and holds exactly 2, as the value is handed over after the
    // simulation.
    EXPECT_FLOAT_EQ(body.GetBox2DBody()->GetAngularVelocity(), 2.0f);
    EXPECT_EQ(body.m_PoseHistory.angularPending, 0);
}

TEST_F(Physics2DManagerTest, InterpolationBlendsTheLastTwoStepsAndClampsItsFraction)
{
    Settings().m_Gravity = Vector2f(0, 0);
    Settings().ApplyGravity();
    GameObject& box = MakeBox("Box", Vector3f(0, 0, 3));
    Body2D& body = BodyOf(box);
    body.SetInterpolation(Body2D::kInterpolate);
    body.GetBox2DBody()->SetLinearVelocity(b2Vec2(10, 0));
    FakeFrameClock clock;
    clock.RunFrame(0.02); // builds the list
    clock.RunFrame(0.02); // a valid history: previous 0.2, latest 0.4
    // One step leaves only one pose, so the history becomes valid with the second; at 10 units per
    // second the poses lie 0.2 apart.
    ASSERT_TRUE(body.m_PoseHistory.historyValid);
    const float previous = body.m_PoseHistory.previousPosition.x;
    const float latest = body.m_PoseHistory.latestPosition.x;
    ASSERT_GT(latest, previous);

    // Half a step past the last fixed step: halfway between the two poses.
    clock.RunFrame(0.01);
    // The frame ends 0.01 s into a step of 0.02 s, a fraction of 0.5, so x lies near 0.3.
    EXPECT_NEAR(box.GetTransform().GetPosition().x, 0.5f * (previous + latest), 1e-4f);
    EXPECT_FLOAT_EQ(box.GetTransform().GetPosition().z, 3.0f);

    // A fraction beyond 1 (the fixed step shortened since) stops at the latest pose.
    GetTimeManager().SetFixedDeltaTime(0.002f);
    // The elapsed 0.01 s over a step of 0.002 s gives a fraction of 5; unclamped, the box would
    // shoot past its latest pose.
    Manager().Interpolate();
    EXPECT_FLOAT_EQ(box.GetTransform().GetPosition().x, latest);
    // The time manager is shared, so the step length is put back for whatever runs next.
    GetTimeManager().SetFixedDeltaTime(0.02f);
}

TEST_F(Physics2DManagerTest, ExtrapolationRunsOnWithTheFullElapsedTime)
{
    Settings().m_Gravity = Vector2f(0, 0);
    Settings().ApplyGravity();
    GameObject& box = MakeBox("Box", Vector3f(0, 0, 0));
    Body2D& body = BodyOf(box);
    body.SetInterpolation(Body2D::kExtrapolate);
    body.GetBox2DBody()->SetLinearVelocity(b2Vec2(10, 0));
    body.GetBox2DBody()->SetAngularVelocity(1.0f);
    FakeFrameClock clock;
    clock.RunFrame(0.02);
    clock.RunFrame(0.02);
    const Vector3f latest = body.m_PoseHistory.latestPosition;
    const Quaternionf latestRotation = body.m_PoseHistory.latestRotation;
    clock.RunFrame(0.01);
    // Elapsed time is used in seconds, not as a fraction of a step: 0.01 s at 10 units per second
    // puts x about 0.1 past the latest pose.
    const float elapsed = float(GetTimeManager().GetCurTime()) - float(GetTimeManager().GetFixedTime());
    ASSERT_GT(elapsed, 0.0f);
    EXPECT_NEAR(box.GetTransform().GetPosition().x, latest.x + 10.0f * elapsed, 1e-4f);
    // At 1 rad/s the elapsed seconds are also the extra angle.
    const Quaternionf expected = AboutZ(elapsed) * latestRotation;
    EXPECT_NEAR(std::fabs(Dot(expected, box.GetTransform().GetRotation())), 1.0f, 1e-5f);
}

TEST_F(Physics2DManagerTest, ABodyWhoseInterpolationIsTurnedOffLosesItsHistoryAndLeavesTheList)
{
    Settings().m_Gravity = Vector2f(0, 0);
    Settings().ApplyGravity();
    GameObject& box = MakeBox("Box", Vector3f(0, 0, 0));
    Body2D& body = BodyOf(box);
    body.SetInterpolation(Body2D::kInterpolate);
    body.GetBox2DBody()->SetLinearVelocity(b2Vec2(1, 0));
    Step(2);
    EXPECT_EQ(Manager().GetInterpolationList().Count(), 1);
    EXPECT_TRUE(body.m_PoseHistory.historyValid);

    // Writing the field directly skips the setter, so the body stays listed, but the next step
    // must still drop its history.
    body.m_Interpolation = Body2D::kNoInterpolation; // without asking for a rebuild
    Step();
    EXPECT_FALSE(body.m_PoseHistory.historyValid);
    EXPECT_EQ(Manager().GetInterpolationList().Count(), 1);
    // The field already holds this value, yet the setter still asks for a rebuild, and the next
    // step empties the list.
    body.SetInterpolation(Body2D::kNoInterpolation);
    Step();
    EXPECT_TRUE(Manager().GetInterpolationList().IsEmpty());
}

TEST_F(Physics2DManagerTest, IgnoredPairsAreOrderFreeAndForgottenWithTheirCollider)
{
    GameObject& a = MakeBox("A", Vector3f(0, 0, 0));
    GameObject& b = MakeBox("B", Vector3f(5, 0, 0));
    Collider2D* ca = &BoxOf(a);
    Collider2D* cb = &BoxOf(b);
    EXPECT_FALSE(Manager().IsCollisionIgnored(ca, cb));
    Manager().SetCollisionIgnored(cb, ca, true);
    EXPECT_TRUE(Manager().IsCollisionIgnored(ca, cb));
    EXPECT_TRUE(Manager().IsCollisionIgnored(cb, ca));
    // A collider paired with itself or with null is never reported as ignored, even while it
    // belongs to an ignored pair.
    EXPECT_FALSE(Manager().IsCollisionIgnored(ca, ca));
    EXPECT_FALSE(Manager().IsCollisionIgnored(ca, nullptr));
    // The pair was stored with this collider second, and forgetting either member must remove it.
    Manager().ForgetIgnoredPairs(ca);
    EXPECT_FALSE(Manager().IsCollisionIgnored(ca, cb));
}
