/*
 * Drives the fixed physics step and the pose interpolation between steps, then compares each
 * object's Transform with its Rigidbody. Tests of the step alone call the fixture's Step, while
 * those that depend on frame time go through a FrameRunner, beginning with a frame of zero length.
 * Several tests plant a pose with SetPositionWithoutNotification: the body does not hear of it, so
 * the pose found afterwards tells whether the code under test wrote the Transform. Log checks rely
 * on clearing m_Log first wherever earlier text could blur the result.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Physics/PhysicsStep.h"
#include "Tests/Runtime/Physics/PhysicsTestSupport.h"

namespace
{
class PhysicsStepTest : public PhysicsTest
{
};

TEST_F(PhysicsStepTest, StepWritesFallingBodiesBackIntoTheirTransforms)
{
    MakeGround();
    GameObject& box = MakeObject("Box", {"Rigidbody", "BoxCollider"}, Vector3f(0, 5, 0));
    // Only the difference is checked, so the manager's time need not start at zero: 10 steps of
    // 0.02 s add 0.2 s.
    double before = Manager().GetAccumulatedSimulationTime();
    Step(10);
    EXPECT_NEAR(Manager().GetAccumulatedSimulationTime() - before, 0.2, 1e-6);
    Vector3f position = box.GetTransform().GetPosition();
    EXPECT_LT(position.y, 5.0f);
    EXPECT_EQ(position, Get<Rigidbody>(box).GetPosition());
    EXPECT_TRUE(Manager().GetTransformMessagesEnabled());
    // At rest on the ground after a while.
    Step(400);
    // 400 steps are 8 s of simulation. A box one unit high resting on a surface at y = 0 has its
    // centre at 0.5, and the tolerance leaves room for contact offsets.
    EXPECT_NEAR(box.GetTransform().GetPosition().y, 0.5f, 0.05f);
}

TEST_F(PhysicsStepTest, KinematicBodyMovedByItsTransformIsNotWrittenBack)
{
    GameObject& gameObject = MakeObject("Mover", {"Rigidbody", "BoxCollider"});
    Rigidbody& body = Get<Rigidbody>(gameObject);
    body.SetIsKinematic(true);
    // The notifying setter hands x = 3 to the body as its kinematic target; the silent one below
    // then leaves the Transform at 9. With the two values apart, a write-back would show as 3 in
    // the Transform.
    gameObject.GetTransform().SetPosition(Vector3f(3, 0, 0));
    EXPECT_TRUE(body.GetFlags() & Rigidbody::kKinematicTargetFromTransform);
    // The transform is the truth: set it elsewhere silently, the step must not pull it back.
    gameObject.GetTransform().SetPositionWithoutNotification(Vector3f(9, 0, 0));
    Step();
    EXPECT_EQ(gameObject.GetTransform().GetPosition(), Vector3f(9, 0, 0));
    EXPECT_NEAR(body.GetPosition().x, 3.0f, 1e-5f);
}

TEST_F(PhysicsStepTest, NestedBodiesAreWrittenParentFirstAndDeepOnesAtTheLastDepth)
{
    GameObject& parent = MakeObject("Parent", {"Rigidbody", "BoxCollider"}, Vector3f(0, 10, 0));
    GameObject& child = MakeObject("Child", {}, Vector3f(3, 10, 0));
    child.GetTransform().SetParent(&parent.GetTransform());
    // The components come after SetParent, so the body joins the manager's lists when its object
    // already sits at depth 1.
    AddComponentsByNames(child, "Rigidbody", "BoxCollider", nullptr);
    Rigidbody& childBody = Get<Rigidbody>(child);
    EXPECT_EQ(Manager().GetDepthList(0).Count(), 1);
    EXPECT_EQ(Manager().GetDepthList(1).Count(), 1);
    // Writing the parent's Transform carries the child along, so the child's own pose has to be
    // written after it. In the other order the parent's move would shift the child a second time.
    Step(5);
    // Both fell alike; the child's world pose is its own body's, not the parent's moved one.
    EXPECT_EQ(child.GetTransform().GetPosition(), childBody.GetPosition());
    EXPECT_NEAR(child.GetTransform().GetPosition().x, 3.0f, 1e-4f);

    m_Log.Clear();
    GameObject* top = &MakeObject("Level0", {});
    // Depth counts Transform parents whether or not they have a body. None of these levels has
    // one, yet the last object, with 70 ancestors, is past the range of the lists and is filed in
    // list 63, the deepest.
    for (int depth = 1; depth <= 70; ++depth)
    {
        GameObject& next = MakeObject("Level", {});
        next.GetTransform().SetParent(&top->GetTransform());
        top = &next;
    }
    AddComponentsByNames(*top, "Rigidbody", nullptr);
    EXPECT_NE(m_Log.Text().find("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look "
                                "strange"),
              std::string::npos);
    EXPECT_TRUE(Get<Rigidbody>(*top).GetDepthLink().IsInList());
    EXPECT_EQ(Manager().GetDepthList(63).Count(), 1);
}

TEST_F(PhysicsStepTest, CollidersHearNoTransformChangesWhileTheStepWritesPoses)
{
    GameObject& body = MakeObject("Body", {"Rigidbody"}, Vector3f(0, 20, 0));
    GameObject& child = MakeObject("Child", {}, Vector3f(1, 20, 0));
    child.GetTransform().SetParent(&body.GetTransform());
    AddComponentsByNames(child, "MeshCollider", nullptr);
    // The cast relies on the test program creating its MeshCollider components as
    // RecordingCollider objects.
    RecordingCollider& collider = *static_cast<RecordingCollider*>(child.FindComponentByClassID(kClassMeshCollider));
    // Set-up may already have counted changes, so counting starts afresh here.
    collider.transformChanges = 0;
    Step(3);
    EXPECT_LT(body.GetTransform().GetPosition().y, 20.0f);
    EXPECT_EQ(collider.transformChanges, 0);
    // Outside the step the collider hears its moves again.
    body.GetTransform().SetPosition(Vector3f(0, 30, 0));
    EXPECT_EQ(collider.transformChanges, 1);
}

TEST_F(PhysicsStepTest, SleepingBodiesAreNotWrittenBack)
{
    GameObject& box = MakeObject("Box", {"Rigidbody", "BoxCollider"}, Vector3f(0, 5, 0));
    Rigidbody& body = Get<Rigidbody>(box);
    body.GetActor()->putToSleep();
    // The sleeping body still holds y = 5, so a write-back would replace the 7.
    box.GetTransform().SetPositionWithoutNotification(Vector3f(0, 7, 0));
    Step();
    EXPECT_EQ(box.GetTransform().GetPosition(), Vector3f(0, 7, 0));
}

TEST_F(PhysicsStepTest, QueuedColliderErrorsAreLoggedOnceWithTheHierarchyPath)
{
    GameObject& parent = MakeObject("Reef", {});
    GameObject& child = MakeObject("Rock", {"BoxCollider"});
    child.GetTransform().SetParent(&parent.GetTransform());
    // The manager links this very record into its pending list through record.link. The record
    // therefore has to outlive the step that logs and unlinks it, which the checks below confirm
    // before it leaves scope.
    PendingColliderError record;
    record.message = "The mesh cannot be used.";
    record.collider = &Get<BoxCollider>(child);
    Manager().QueueColliderError(record);
    Step();
    EXPECT_NE(m_Log.Text().find("The mesh cannot be used. Scene hierarchy path \"Reef/Rock\""), std::string::npos)
        << m_Log.Text();
    EXPECT_TRUE(Manager().GetPendingColliderErrors().IsEmpty());
    EXPECT_FALSE(record.link.IsInList());
    m_Log.Clear();
    Step();
    EXPECT_TRUE(m_Log.Text().empty());
}

TEST_F(PhysicsStepTest, FramesOfAThirtiethWithAFiftiethStep)
{
    GameObject& box = MakeObject("Box", {"Rigidbody", "BoxCollider"}, Vector3f(0, 50, 0));
    Get<Rigidbody>(box).SetInterpolation(Rigidbody::kInterpolate);
    FrameRunner frames;
    frames.RunFrame(0.0);
    for (int frame = 0; frame < 3; ++frame)
        frames.RunFrame(1.0 / 30.0);
    ASSERT_EQ(frames.stepsPerFrame.size(), 4u);
    int framesWithSteps = 0;
    // A frame of 1/30 s spans about 1.67 steps of 0.02 s, so it runs one or two. The opening
    // zero-length frame at index 0 is left out of this rule.
    for (size_t i = 1; i < frames.stepsPerFrame.size(); ++i)
    {
        EXPECT_GE(frames.stepsPerFrame[i], 1);
        EXPECT_LE(frames.stepsPerFrame[i], 2);
    }
    for (int steps : frames.stepsPerFrame)
        framesWithSteps += steps > 0 ? 1 : 0;
    // The callback before the steps runs once in a frame that steps at all, even if it steps
    // twice; interpolation runs in all four frames, stepping or not.
    EXPECT_EQ(frames.beforeStepsCalls, framesWithSteps);
    EXPECT_EQ(frames.interpolationCalls, 4);
}

TEST_F(PhysicsStepTest, InterpolationBlendsFromThePoseBeforeTheLastStep)
{
    GameObject& box = MakeObject("Box", {"Rigidbody", "BoxCollider"}, Vector3f(0, 50, 0));
    Rigidbody& body = Get<Rigidbody>(box);
    body.SetInterpolation(Rigidbody::kInterpolate);
    body.SetVelocity(Vector3f(10, 0, 0));
    // Without gravity the motion stays along x, the one axis compared below.
    body.SetUseGravity(false);
    FrameRunner frames;
    frames.RunFrame(0.0);
    frames.RunFrame(0.02);
    frames.RunFrame(0.03);
    const TimeManager& time = GetTimeManager();
    // The frames add up to 0.05 s and steps are 0.02 s apart. With the last step at 0.04, elapsed
    // is 0.01 and t is 0.5.
    float elapsed = float(time.GetCurTime()) - float(time.GetFixedTime());
    float t = elapsed / time.GetFixedDeltaTime();
    ASSERT_GT(t, 0.0f);
    ASSERT_LT(t, 1.0f);
    RigidbodyInterpolationRecord* record = body.GetInterpolationRecord();
    ASSERT_NE(record, nullptr);
    // At speed 10 a step moves the body 0.2, so with t = 0.5 the drawn pose lies 0.1 behind the
    // body.
    float expected = t * body.GetPosition().x + (1.0f - t) * record->previousPosition.x;
    EXPECT_FLOAT_EQ(box.GetTransform().GetPosition().x, expected);
    EXPECT_LT(box.GetTransform().GetPosition().x, body.GetPosition().x);

    // A teleport between steps: no interpolation until the next step.
    body.SetPosition(Vector3f(100, 50, 0));
    EXPECT_EQ(record->poseInvalid, 1);
    // A marker pose that neither the body nor its record holds: it survives only if interpolation
    // skips the body.
    box.GetTransform().SetPositionWithoutNotification(Vector3f(-1, -1, -1));
    InterpolateRigidbodyPoses(Manager());
    EXPECT_EQ(box.GetTransform().GetPosition(), Vector3f(-1, -1, -1));
}

TEST_F(PhysicsStepTest, ExtrapolationMovesAlongTheVelocityBeyondTheStep)
{
    GameObject& box = MakeObject("Box", {"Rigidbody", "BoxCollider"}, Vector3f(0, 50, 0));
    Rigidbody& body = Get<Rigidbody>(box);
    body.SetInterpolation(Rigidbody::kExtrapolate);
    body.SetUseGravity(false);
    FrameRunner frames;
    frames.RunFrame(0.0);
    frames.RunFrame(0.02);
    frames.RunFrame(0.03);
    const TimeManager& time = GetTimeManager();
    float elapsed = float(time.GetCurTime()) - float(time.GetFixedTime());
    ASSERT_GT(elapsed, 0.0f);
    body.SetVelocity(Vector3f(2, 0, 0));
    // The elapsed time read above is used again after this call, so the test depends on Step
    // leaving the TimeManager's times alone. With 0.01 s elapsed, the Transform lies 2 * 0.01 =
    // 0.02 ahead of the body.
    Step();
    InterpolateRigidbodyPoses(Manager());
    EXPECT_FLOAT_EQ(box.GetTransform().GetPosition().x, body.GetPosition().x + 2.0f * elapsed);
    EXPECT_EQ(box.GetTransform().GetRotation(), body.GetRotation());

    // Spinning about Y: the rotation over the elapsed time is applied in world space, on the left.
    body.SetAngularDrag(0.0f);
    // A turn of 45 degrees about Z, since sin(22.5 degrees) is 0.3827. It tilts the body's own Y
    // axis away from the world's; without it both orders of the product below would give the same
    // rotation.
    body.SetRotation(Quaternionf(0, 0, 0.38268343f, 0.92387953f));
    body.SetAngularVelocity(Vector3f(0, 3, 0));
    Step();
    InterpolateRigidbodyPoses(Manager());
    // A quaternion takes half the angle: 0.01 s at 3 rad/s turns 0.03 rad, so half is 0.015.
    float half = elapsed * 3.0f * 0.5f;
    Quaternionf expected = Quaternionf(0, std::sin(half), 0, std::cos(half)) * body.GetRotation();
    Quaternionf actual = box.GetTransform().GetRotation();
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
    EXPECT_NEAR(actual.w, expected.w, 1e-5f);
}

TEST_F(PhysicsStepTest, ResetBeforeTheStepsUndoesTheInterpolatedPose)
{
    GameObject& box = MakeObject("Box", {"Rigidbody", "BoxCollider"}, Vector3f(0, 50, 0));
    Rigidbody& body = Get<Rigidbody>(box);
    body.SetInterpolation(Rigidbody::kInterpolate);
    box.GetTransform().SetPositionWithoutNotification(Vector3f(4, 4, 4));
    // No step has run, so the body is still where it was made and the planted pose has to give way
    // to it.
    ResetTransformsToBodyPoses(Manager());
    EXPECT_EQ(box.GetTransform().GetPosition(), body.GetPosition());
}

TEST_F(PhysicsStepTest, WriteBackAndInterpolationAllocateNothing)
{
    MakeGround();
    std::vector<GameObject*> boxes;
    for (int i = 0; i < 20; ++i)
    {
        GameObject& box = MakeObject("Box", {"Rigidbody", "BoxCollider"}, Vector3f(0, 1.0f + 1.2f * i, 0));
        // Odd boxes interpolate and even ones extrapolate, so both ways of computing a pose are
        // covered by the counts.
        Get<Rigidbody>(box).SetInterpolation(i % 2 ? Rigidbody::kInterpolate : Rigidbody::kExtrapolate);
        boxes.push_back(&box);
    }
    Step(3);
    // Counted after the steps, so that allocations for creating and simulating the boxes stay out
    // of the comparison.
    uint64_t before = GetLabelAllocationCount(kMemPhysics);
    uint64_t objectsBefore = GetLabelAllocationCount(kMemBaseObject);
    ResetTransformsToBodyPoses(Manager());
    InterpolateRigidbodyPoses(Manager());
    EXPECT_EQ(GetLabelAllocationCount(kMemBaseObject), objectsBefore);
    EXPECT_EQ(GetLabelAllocationCount(kMemPhysics), before);
}

TEST_F(PhysicsStepTest, TheSamePileGivesTheSameTransformsBitForBit)
{
    auto run = [this]() {
        // Each run starts in a new scene, as a scene load leaves it.
        RecreatePhysicsSceneCallback();
        GameObject& ground = MakeGround();
        std::vector<GameObject*> bodies;
        for (int i = 0; i < 30; ++i)
        {
            const char* shape = i % 3 == 0 ? "CapsuleCollider" : "BoxCollider";
            // The small sideways offsets, repeating every 4 and 3 pieces, make an uneven column,
            // so the result depends on many contacts.
            GameObject& body = MakeObject("Piece", {"Rigidbody", shape},
                                          Vector3f(0.3f * (i % 4), 0.8f + 1.1f * i, 0.2f * (i % 3)));
            // A tilt of about 0.2 rad around X, as 0.0998 is sin(0.1).
            body.GetTransform().SetRotation(Quaternionf(0.0998f, 0, 0, 0.995f));
            bodies.push_back(&body);
        }
        GameObject& compound = MakeObject("Compound", {"Rigidbody", "BoxCollider"}, Vector3f(4, 3, 0));
        GameObject& arm = MakeObject("Arm", {}, Vector3f(5, 3, 0));
        arm.GetTransform().SetParent(&compound.GetTransform());
        // The arm has no Rigidbody of its own, so its capsule becomes a second shape of the
        // compound's body.
        AddComponentsByNames(arm, "CapsuleCollider", nullptr);
        bodies.push_back(&compound);
        GameObject& smooth = MakeObject("Smooth", {"Rigidbody", "BoxCollider"}, Vector3f(-4, 6, 0));
        // This body's Transform ends on a blended pose, which brings frame timing into the hash as
        // well as the simulation.
        Get<Rigidbody>(smooth).SetInterpolation(Rigidbody::kInterpolate);
        bodies.push_back(&smooth);
        FrameRunner frames;
        frames.RunFrame(0.0);
        for (int frame = 0; frame < 120; ++frame)
            frames.RunFrame(1.0 / 30.0);
        // The hash has to be taken while the objects still exist; they are then destroyed so that
        // the second run does not collide with the first run's pieces.
        uint64_t hash = HashTransforms(bodies);
        DestroyObjectImmediate(&ground);
        for (GameObject* body : bodies)
            DestroyObjectImmediate(body);
        return hash;
    };
    uint64_t first = run();
    uint64_t second = run();
    EXPECT_EQ(first, second);
}
} // namespace
