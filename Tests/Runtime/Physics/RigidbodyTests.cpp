/*
 * Checks that a body component and its simulation actor agree: what is set on the component is
 * read back from the actor, bad input is clamped or refused, and state survives deactivation and
 * kinematic switches. One test reads an earlier serialized layout into a body without a game
 * object; the others build theirs through the shared fixture. Forces take effect only when a step
 * runs, so those tests step before reading velocities. The root motion test drives whole frames
 * instead, to bring the time manager to a zero delta time.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Tests/Runtime/Physics/PhysicsTestSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
// The version 1 data of a body, with one flag for frozen rotation where the body now keeps
// constraint bits. The field names have to match the serialized ones, because the safe read finds
// its values through the type tree.
struct FirstBodyLayout
{
    static const char* GetTypeString() { return "Rigidbody"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(mass, "m_Mass");
        transfer.Transfer(freezeRotation, "m_FreezeRotation");
        transfer.Align();
    }
    float mass = 0.0f;
    bool freezeRotation = true;
};

class RigidbodyTest : public PhysicsTest
{
};

TEST_F(RigidbodyTest, ActorCarriesTheSettings)
{
    GameObject& gameObject = MakeObject("Body", {"Rigidbody"}, Vector3f(1, 2, 3));
    Rigidbody& body = Get<Rigidbody>(gameObject);
    PxRigidDynamic* actor = body.GetActor();
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->userData, &body);
    EXPECT_TRUE(body.IsInScene());
    EXPECT_EQ(actor->getScene(), GetPhysicsScene());
    EXPECT_EQ(actor->getGlobalPose().p, PxVec3(1, 2, 3));
    EXPECT_FLOAT_EQ(actor->getSleepThreshold(), Manager().GetSleepThreshold());
    // The getter fills both counts, but only the position count is checked.
    PxU32 positionIterations, velocityIterations;
    actor->getSolverIterationCounts(positionIterations, velocityIterations);
    EXPECT_EQ(positionIterations, 6u);
    EXPECT_FLOAT_EQ(actor->getAngularDamping(), 0.05f);
    EXPECT_TRUE(body.GetUseGravity());
    body.SetUseGravity(false);
    EXPECT_FALSE(body.GetUseGravity());
    // The actor's flag is the inverse of the component's setting: gravity off means the disable
    // flag is on.
    EXPECT_TRUE(actor->getActorFlags() & PxActorFlag::eDISABLE_GRAVITY);
}

TEST_F(RigidbodyTest, MassIsClampedAndNaNKeepsTheOldMass)
{
    Rigidbody& body = Get<Rigidbody>(MakeObject("Body", {"Rigidbody"}));
    // The cases run in order on one body. NaN is refused and leaves the mass as it was, so its
    // expected 1e9 is the result of the case before it; moving that row changes what it should
    // expect.
    const struct
    {
        float set, expected;
    } cases[] = {{4.0f, 4.0f}, {0.0f, 1e-7f}, {-3.0f, 1e-7f}, {1e12f, 1e9f}, {std::nanf(""), 1e9f}};
    for (const auto& c : cases)
    {
        body.SetMass(c.set);
        EXPECT_FLOAT_EQ(body.GetMass(), c.expected) << c.set;
    }
}

TEST_F(RigidbodyTest, BodyOfTriggersOnlyHasUnitInertiaAtTheOrigin)
{
    GameObject& gameObject = MakeObject("Body", {"Rigidbody", "BoxCollider"});
    BoxCollider& box = Get<BoxCollider>(gameObject);
    Rigidbody& body = Get<Rigidbody>(gameObject);
    box.SetCenter(Vector3f(0, 3, 0));
    body.SetMass(2.0f);
    // While the box is solid, its centre at y = 3 sets the centre of mass.
    EXPECT_NEAR(body.GetCenterOfMass().y, 3.0f, 1e-5f);
    box.SetIsTrigger(true);
    // With its only shape a trigger, nothing solid is left to derive mass properties from. The
    // centre falls back to the origin and the inertia to 1, but the mass that was set stays 2.
    EXPECT_EQ(body.GetCenterOfMass(), Vector3f(0, 0, 0));
    EXPECT_EQ(body.GetActor()->getMassSpaceInertiaTensor(), PxVec3(1, 1, 1));
    EXPECT_FLOAT_EQ(body.GetMass(), 2.0f);
}

TEST_F(RigidbodyTest, ForceModesReachTheKitAsTheirKitModes)
{
    GameObject& gameObject = MakeObject("Body", {"Rigidbody", "BoxCollider"}, Vector3f(0, 10, 0));
    Rigidbody& body = Get<Rigidbody>(gameObject);
    body.SetUseGravity(false);
    body.SetMass(4.0f);
    // Even a small drag would spoil the check below: 0.05 over a 0.02 s step takes about 0.1 %
    // off, leaving 1.998 where 2 ± 0.0001 is expected.
    body.SetAngularDrag(0.0f);
    // A velocity change of 1 is an impulse of mass × 1: the body moves at 1 whatever its mass.
    body.AddForce(Vector3f(1, 0, 0), 2);
    // A torque's velocity change reaches the kit unchanged.
    body.AddTorque(Vector3f(0, 2, 0), 2);
    Step();
    EXPECT_NEAR(body.GetVelocity().x, 1.0f, 1e-4f);
    EXPECT_NEAR(body.GetAngularVelocity().y, 2.0f, 1e-4f);

    // An impulse of 4 on mass 4 adds 1; an acceleration of 50 for 0.02 s adds 1.
    body.AddForce(Vector3f(4, 0, 0), 1);
    body.AddForce(Vector3f(0, 0, 50), 5);
    Step();
    // The speed of the first step is still there: x is 1 + 4 / 4 = 2, and z is 0 + 50 × 0.02 = 1.
    EXPECT_NEAR(body.GetVelocity().x, 2.0f, 1e-4f);
    EXPECT_NEAR(body.GetVelocity().z, 1.0f, 1e-4f);

    // Ignored: zero vectors and kinematic bodies.
    body.AddForce(Vector3f(0, 0, 0), 1);
    body.SetIsKinematic(true);
    body.AddForce(Vector3f(100, 0, 0), 1);
    // Asking the actor avoids another step. The earlier step used up the previous forces, so one
    // found pending here could only come from the two calls that must be ignored.
    EXPECT_FALSE(body.GetActor()->HasPendingForces());
}

TEST_F(RigidbodyTest, RotationsMustBeUnitLength)
{
    Rigidbody& body = Get<Rigidbody>(MakeObject("Body", {"Rigidbody"}));
    body.SetRotation(Quaternionf(0, 0, 0, 2));
    EXPECT_NE(m_Log.Text().find("Rotation quaternions must be unit length."), std::string::npos);
    // The refused rotation leaves the body at identity; it is not normalized and applied.
    EXPECT_EQ(body.GetRotation(), Quaternionf(0, 0, 0, 1));
    m_Log.Clear();
    // A length of 1.005 is close enough to be accepted, and the stored rotation comes back
    // normalized with w = 1.
    body.SetRotation(Quaternionf(0, 0, 0, 1.005f));
    body.MoveRotation(Quaternionf(0, std::nanf(""), 0, 1));
    // The first and last positions differ as soon as the message appears twice, so this fails if
    // both calls were refused.
    EXPECT_EQ(m_Log.Text().find("Rotation quaternions must be unit length.\n"),
              m_Log.Text().rfind("Rotation quaternions must be unit length.\n"));
    EXPECT_NEAR(body.GetRotation().w, 1.0f, 1e-6f);
}

TEST_F(RigidbodyTest, InertiaTensorMustBePositive)
{
    Rigidbody& body = Get<Rigidbody>(MakeObject("Body", {"Rigidbody"}));
    // One zero axis is enough to refuse the whole tensor, and the actor keeps its old one.
    body.SetInertiaTensor(Vector3f(1, 0, 1));
    EXPECT_NE(m_Log.Text().find("Inertia tensor must be larger then zero in all coordinates."), std::string::npos);
    EXPECT_EQ(body.GetActor()->getMassSpaceInertiaTensor(), PxVec3(1, 1, 1));
    body.SetInertiaTensor(Vector3f(2, 3, 4));
    EXPECT_EQ(body.GetActor()->getMassSpaceInertiaTensor(), PxVec3(2, 3, 4));
    // A tensor set by hand ends the automatic mass distribution.
    EXPECT_FALSE(body.IsImplicitMassDistribution());
}

TEST_F(RigidbodyTest, FrozenPositionAndRotation)
{
    MakeGround();
    GameObject& gameObject = MakeObject("Body", {"Rigidbody", "BoxCollider"}, Vector3f(2, 3, 0));
    Rigidbody& body = Get<Rigidbody>(gameObject);
    body.SetConstraints(Rigidbody::kFreezePositionX | Rigidbody::kFreezeRotation);
    // Frozen rotation reaches the actor as zero inertia, which the solver treats as infinite, so
    // no torque can turn the body.
    EXPECT_EQ(body.GetActor()->getMassSpaceInertiaTensor(), PxVec3(0, 0, 0));
    body.SetVelocity(Vector3f(5, 0, 0));
    EXPECT_EQ(body.GetVelocity().x, 0.0f);
    // Goes past the component's setter, which already drops the frozen axis. The step itself has
    // to hold x still as well.
    body.GetActor()->setLinearVelocity(PxVec3(5, 0, 0));
    for (int i = 0; i < 20; ++i)
    {
        Step();
        EXPECT_FLOAT_EQ(body.GetPosition().x, 2.0f);
        EXPECT_EQ(body.GetVelocity().x, 0.0f);
    }
    // The y axis is not frozen, so the body must still have fallen; this rules out a body that did
    // not move at all.
    EXPECT_LT(body.GetPosition().y, 3.0f);
    body.SetConstraints(0);
    EXPECT_NE(body.GetActor()->getMassSpaceInertiaTensor(), PxVec3(0, 0, 0));
}

TEST_F(RigidbodyTest, KinematicSwitchRebuildsCollidersWhileTheBodyIsKinematic)
{
    GameObject& gameObject = MakeObject("Body", {"Rigidbody", "MeshCollider"});
    Rigidbody& body = Get<Rigidbody>(gameObject);
    // The cast is valid only if the recording class was attached to the mesh collider's ID before
    // the object was made.
    RecordingCollider& collider =
        *static_cast<RecordingCollider*>(gameObject.FindComponentByClassID(kClassMeshCollider));
    // Drops the builds made while the object was being created, so only the two switches are
    // counted.
    collider.kinematicAtCreate.clear();
    // Becoming kinematic sets the flag first, becoming dynamic clears it last: both rebuilds see a
    // kinematic body, so shapes only kinematic bodies may carry are rebuilt while they are allowed.
    body.SetIsKinematic(true);
    body.SetIsKinematic(false);
    EXPECT_EQ(collider.kinematicAtCreate, (std::vector<bool>{true, true}));
    EXPECT_FALSE(body.GetIsKinematic());
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetShape()->getActor(), body.GetActor());
    // A body that becomes dynamic again has to be awake, or it would hang in place until something
    // touched it.
    EXPECT_FALSE(body.GetActor()->isSleeping());
    // Setting the flag it already has rebuilds nothing.
    body.SetIsKinematic(false);
    EXPECT_EQ(collider.kinematicAtCreate.size(), 2u);
}

TEST_F(RigidbodyTest, DeactivationMovesTheBodyOutOfTheSceneAndKeepsItsState)
{
    GameObject& gameObject = MakeObject("Body", {"Rigidbody", "BoxCollider"});
    Rigidbody& body = Get<Rigidbody>(gameObject);
    body.SetMass(3.0f);
    body.SetVelocity(Vector3f(0, 0, 7));
    gameObject.SetActive(false);
    EXPECT_FALSE(body.IsInScene());
    // Deactivation takes the actor out of the scene but does not release it. Mass and velocity
    // stay readable because the same actor goes back in.
    ASSERT_NE(body.GetActor(), nullptr);
    EXPECT_EQ(body.GetActor()->getScene(), nullptr);
    EXPECT_FALSE(body.GetDepthLink().IsInList());
    gameObject.SetActive(true);
    EXPECT_TRUE(body.IsInScene());
    EXPECT_FLOAT_EQ(body.GetMass(), 3.0f);
    // No step runs in between, so the velocity has to come back exactly as it was set.
    EXPECT_FLOAT_EQ(body.GetVelocity().z, 7.0f);
    ASSERT_NE(Get<BoxCollider>(gameObject).GetShape(), nullptr);
    EXPECT_EQ(Get<BoxCollider>(gameObject).GetShape()->getActor(), body.GetActor());
}

TEST_F(RigidbodyTest, RemovingTheBodyLeavesItsCollidersStatic)
{
    GameObject& gameObject = MakeObject("Body", {"Rigidbody", "BoxCollider"}, Vector3f(0, 2, 0));
    DestroyObjectImmediate(&Get<Rigidbody>(gameObject));
    Step();
    PxShape* shape = Get<BoxCollider>(gameObject).GetShape();
    ASSERT_NE(shape, nullptr);
    // The collider must not keep a shape on the destroyed body's actor: its shape now belongs to a
    // static actor in the scene, at the object's own position.
    EXPECT_EQ(shape->getActor()->getConcreteType(), PxConcreteType::eRIGID_STATIC);
    EXPECT_EQ(shape->getActor()->getScene(), GetPhysicsScene());
    EXPECT_EQ(shape->getActor()->getGlobalPose().p, PxVec3(0, 2, 0));
    EXPECT_EQ(Get<BoxCollider>(gameObject).GetRigidbody(), nullptr);
}

TEST_F(RigidbodyTest, FirstLayoutFreezeRotationBecomesTheConstraintBits)
{
    FirstBodyLayout layout;
    Rigidbody body(kMemBaseObject, kCreateObjectDefault);
    TypeTree tree;
    GenerateTypeTree(layout, tree);
    std::vector<uint8_t> bytes = WriteStreamed(layout);
    SafeReadSession session(tree, bytes);
    body.TransferSafeRead(session.Reader());
    EXPECT_TRUE(session.End());
    // The single flag becomes all three rotation axes: 16 + 32 + 64 = 112.
    EXPECT_EQ(body.GetConstraints(), 112);
    body.CheckConsistency();
    // Reading stores the layout's mass of 0 as it is; the consistency check then raises it to the
    // smallest allowed mass.
    EXPECT_FLOAT_EQ(body.GetMass(), 1e-7f);
}

TEST_F(RigidbodyTest, RootMotionWithoutElapsedTimeSetsNoVelocity)
{
    GameObject& gameObject = MakeObject("Body", {"Rigidbody"});
    Rigidbody& body = Get<Rigidbody>(gameObject);
    body.SetUseGravity(false);
    AnimatorRootMotion motion{Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 1), 1.0f, 0};
    // A frozen clock: the frame's delta time is 0.
    FrameRunner frames;
    frames.RunFrame(0.0);
    // With a time scale of 0 the clock still moves 1/30 s per frame, but the game's delta time is
    // 0.
    GetTimeManager().SetTimeScale(0.0f);
    frames.RunFrame(1.0 / 30.0);
    frames.RunFrame(1.0 / 30.0);
    // Put back before the assertion, which would leave the test on failure, since the time manager
    // is shared with later tests. The delta time already computed stays 0 until the next update.
    GetTimeManager().SetTimeScale(1.0f);
    ASSERT_LE(GetTimeManager().GetDeltaTime(), 0.0f);
    // A velocity worked out as 1 / 0 would be infinite, so a frame without elapsed time must leave
    // the velocity alone.
    body.ApplyRootMotion(motion);
    EXPECT_EQ(motion.applied, 1);
    EXPECT_TRUE(std::isfinite(body.GetVelocity().x));
    EXPECT_EQ(body.GetVelocity(), Vector3f(0, 0, 0));
    motion.deltaPosition = Vector3f(5, 0, 0);
    // The motion is now already marked as applied and asks for a longer move; this path has to
    // leave the velocity at zero too.
    body.ApplyRootMotion(motion);
    EXPECT_EQ(body.GetVelocity(), Vector3f(0, 0, 0));
}
} // namespace
