/*
 * Checks the physics manager's settings and the life of the physics kit's scene around it. Stored
 * settings are written from a small stand-alone layout, read into a manager through its type tree
 * and compared field by field, including values that must be clamped or refused. Most of these
 * tests use a manager outside the slot, while others change the shared manager, the message table
 * or the scene. Since a new manager makes itself the scene's event callback, the shared one has to
 * be put back each time. The last test stops the kit altogether and must start it again for
 * whatever runs afterwards.
 */
#include <bit>
#include <cstring>

#include <gtest/gtest.h>

#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/Transform/MathSerializeTraits.h"
#include "Runtime/Physics/PhysicsStep.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Tests/Runtime/Physics/PhysicsTestSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
// A stored manager in the first layout: the trigger flag and the bounce threshold under their old names.
struct FirstManagerLayout
{
    static const char* GetTypeString() { return "PhysicsManager"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version tells the reader that this is the old layout, which makes it look for the
        // earlier field names. The fields are written in the order below.
        transfer.SetVersion(1);
        transfer.Transfer(gravity, "m_Gravity");
        transfer.Transfer(bounce, "m_BounceTreshold");
        transfer.Transfer(sleep, "m_SleepThreshold");
        transfer.Transfer(contactOffset, "m_DefaultContactOffset");
        transfer.Transfer(solverIterations, "m_SolverIterationCount");
        transfer.Transfer(raycastsHitTriggers, "m_RaycastsHitTriggers");
        transfer.Transfer(adaptiveForce, "m_EnableAdaptiveForce");
        // The two flags are one byte each and bring the data to 30 bytes, so the stream is aligned
        // before the array of 32-bit rows.
        transfer.Align();
        transfer.Transfer(layers, "m_LayerCollisionMatrix");
    }
    // Apart from the layer rows, each value differs from a new manager's default, for instance 10
    // solver iterations against 6, so a field that was not read shows up in the comparisons.
    Vector3f gravity = Vector3f(0, -3, 0);
    float bounce = 5;
    float sleep = 0.25f;
    float contactOffset = 0.03f;
    int32_t solverIterations = 10;
    bool raycastsHitTriggers = false;
    bool adaptiveForce = true;
    std::vector<uint32_t> layers = std::vector<uint32_t>(32, 0xFFFFFFFFu);
};

// The type tree describes how the bytes were written, and the safe read matches the target's
// fields against it by name. The target may therefore have other names, another order or more
// fields than the layout; what it does not find keeps its value.
template <class Layout>
void ReadIntoObject(Object& target, Layout& layout)
{
    TypeTree tree;
    GenerateTypeTree(layout, tree);
    std::vector<uint8_t> bytes = WriteStreamed(layout);
    SafeReadSession session(tree, bytes);
    target.TransferSafeRead(session.Reader());
    // Ending the session must succeed too, so a read that went wrong fails here and not in some
    // later comparison.
    EXPECT_TRUE(session.End());
}

class PhysicsManagerTest : public PhysicsTest
{
protected:
    // A manager of its own, outside the slot, so that reading files does not change the shared one.
    PhysicsManager& Fresh()
    {
        m_Fresh.reset(new PhysicsManager(kMemBaseObject, kCreateObjectDefault));
        // Named like a registered manager, so that reads look up the manager's field renames.
        m_Fresh->SetClassIDBits(kClassPhysicsManager);
        // A new manager makes itself the scene's event callback; the one in the slot stays it.
        if (PxScene* scene = GetPhysicsScene())
            scene->setSimulationEventCallback(&Manager());
        return *m_Fresh;
    }
    void TearDown() override
    {
        // Cleanup has to come before the destructor. The pointer is empty when a test never asked
        // for its own manager or has already released it.
        if (m_Fresh)
            m_Fresh->CleanupBeforeDelete();
        m_Fresh.reset();
        PhysicsTest::TearDown();
    }
    std::unique_ptr<PhysicsManager> m_Fresh;
};

TEST_F(PhysicsManagerTest, KitStartsWithTheSceneTheDefaultMaterialAndTheLoopHooks)
{
    ASSERT_NE(GetPhysicsSDK(), nullptr);
    ASSERT_NE(GetPhysicsScene(), nullptr);
    ASSERT_NE(GetPhysicsCooking(), nullptr);
    EXPECT_EQ(GetPhysicsCooking()->getParams().targetPlatform, PxPlatform::eARM);
    EXPECT_FLOAT_EQ(GetPhysicsCooking()->getParams().skinWidth, 0.025f);
    // The bits are compared because the value is the float just below 0.4f, and a comparison with
    // tolerance would not tell the two apart.
    EXPECT_EQ(std::bit_cast<uint32_t>(GetPhysicsScene()->getWakeCounterResetValue()), 0x3ECCCCCCu);
    EXPECT_EQ(GetPhysicsScene()->getSimulationEventCallback(), &Manager());

    const PlayerLoopCallbacks& slots = GetPlayerLoopCallbacks();
    // Starting the kit must have put its functions into the player loop's slots; without them the
    // loop would run no physics.
    EXPECT_EQ(slots.physicsTimeScaleZero, &PhysicsZeroTimeScaleHook);
    EXPECT_EQ(slots.physicsBeforeFixedSteps, &PhysicsBeforeFixedStepsHook);
    EXPECT_EQ(slots.physicsFixedStep, &PhysicsFixedStepHook);
    EXPECT_EQ(slots.physicsInterpolation, &PhysicsInterpolationHook);
    EXPECT_EQ(slots.physicsLateFrame, &PhysicsLateFrameHook);

    // The manager's awake replaced the scene's 1 / 1 / 0.01 with the settings' default.
    PxMaterial* material = GetDefaultKitMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_FLOAT_EQ(material->getStaticFriction(), 0.6f);
    EXPECT_FLOAT_EQ(material->getDynamicFriction(), 0.6f);
    EXPECT_FLOAT_EQ(material->getRestitution(), 0.0f);
}

TEST_F(PhysicsManagerTest, DefaultsOfANewManager)
{
    PhysicsManager& manager = Fresh();
    EXPECT_EQ(manager.GetGravity(), Vector3f(0, -9.81f, 0));
    EXPECT_FLOAT_EQ(manager.GetSleepThreshold(), 0.005f);
    EXPECT_FLOAT_EQ(manager.GetDefaultContactOffset(), 0.01f);
    EXPECT_FLOAT_EQ(manager.GetBounceThreshold(), 2.0f);
    EXPECT_EQ(manager.GetSolverIterationCount(), 6);
    EXPECT_TRUE(manager.GetQueriesHitTriggers());
    EXPECT_FALSE(manager.GetEnableAdaptiveForce());
    EXPECT_TRUE(manager.GetTransformMessagesEnabled());
    EXPECT_TRUE(manager.IsRigidbodyClassRegistered());
    ASSERT_EQ(manager.GetLayerCollisionMatrixSize(), 32);
    // A set bit lets two layers collide, so full rows mean that every layer starts out colliding
    // with every other.
    for (int layer = 0; layer < 32; ++layer)
        EXPECT_EQ(manager.GetLayerCollisionRow(layer), 0xFFFFFFFFu);
}

TEST_F(PhysicsManagerTest, FirstLayoutReadsTheOldNamesAndClampsTheSolverCount)
{
    PhysicsManager& manager = Fresh();
    FirstManagerLayout layout;
    ReadIntoObject(manager, layout);
    EXPECT_FALSE(manager.GetQueriesHitTriggers());
    EXPECT_FLOAT_EQ(manager.GetBounceThreshold(), 5.0f);
    EXPECT_EQ(manager.GetGravity(), Vector3f(0, -3, 0));
    EXPECT_FLOAT_EQ(manager.GetSleepThreshold(), 0.25f);
    EXPECT_FLOAT_EQ(manager.GetDefaultContactOffset(), 0.03f);
    EXPECT_EQ(manager.GetSolverIterationCount(), 10);
    EXPECT_TRUE(manager.GetEnableAdaptiveForce());

    struct
    {
        // The solver count is held between 1 and 100: 0 and -5 become 1, 1000 becomes 100, and the
        // two limits themselves pass unchanged.
        int32_t stored;
        int expected;
    } counts[] = {{0, 1}, {-5, 1}, {1000, 100}, {100, 100}, {1, 1}};
    for (const auto& count : counts)
    {
        layout.solverIterations = count.stored;
        // The same manager is read into again each time, so every pass also replaces the count
        // left by the one before.
        ReadIntoObject(manager, layout);
        EXPECT_EQ(manager.GetSolverIterationCount(), count.expected) << count.stored;
    }
}

TEST_F(PhysicsManagerTest, AStoredContactOffsetOfZeroIsRefusedWithTheError)
{
    PhysicsManager& manager = Fresh();
    FirstManagerLayout layout;
    layout.contactOffset = 0.0f;
    ReadIntoObject(manager, layout);
    // The refused value leaves the manager at its default of 0.01, while the rest of the file is
    // still read.
    EXPECT_FLOAT_EQ(manager.GetDefaultContactOffset(), 0.01f);
    EXPECT_NE(m_Log.Text().find("The default contact offset must be greater than zero"), std::string::npos);

    m_Log.Clear();
    // Every comparison with NaN is false, so a check for "less than or equal to zero" would let it
    // in. The setter has to demand an offset greater than zero to refuse it.
    manager.SetDefaultContactOffset(std::nanf(""));
    EXPECT_FLOAT_EQ(manager.GetDefaultContactOffset(), 0.01f);
    EXPECT_NE(m_Log.Text().find("The default contact offset must be greater than zero"), std::string::npos);
    manager.SetDefaultContactOffset(0.5f);
    EXPECT_FLOAT_EQ(manager.GetDefaultContactOffset(), 0.5f);
}

TEST_F(PhysicsManagerTest, AStoredLayerMatrixOfAnotherLengthIsBroughtToThirtyTwoRows)
{
    PhysicsManager& manager = Fresh();
    FirstManagerLayout layout;
    layout.layers.assign(30, 0x0000000Fu);
    ReadIntoObject(manager, layout);
    ASSERT_EQ(manager.GetLayerCollisionMatrixSize(), 32);
    EXPECT_EQ(manager.GetLayerCollisionRow(29), 0x0000000Fu);
    // The 30 stored rows are kept and the two that are missing are filled with ones, so layers the
    // file did not know collide with everything.
    EXPECT_EQ(manager.GetLayerCollisionRow(30), 0xFFFFFFFFu);
    EXPECT_EQ(manager.GetLayerCollisionRow(31), 0xFFFFFFFFu);

    layout.layers.assign(40, 0x00000003u);
    ReadIntoObject(manager, layout);
    ASSERT_EQ(manager.GetLayerCollisionMatrixSize(), 32);
    // Of 40 rows the first 32 remain and the others are dropped. The value 0x3 has bits 0 and 1
    // set, so layer 31 meets layer 1 but ignores layer 2.
    EXPECT_EQ(manager.GetLayerCollisionRow(31), 0x00000003u);
    EXPECT_FALSE(manager.GetIgnoreLayerCollision(31, 1));
    EXPECT_TRUE(manager.GetIgnoreLayerCollision(31, 2));
}

TEST_F(PhysicsManagerTest, CurrentLayoutRoundTripsThroughTheStreamedForm)
{
    PhysicsManager& source = Fresh();
    FirstManagerLayout layout;
    ReadIntoObject(source, layout);
    // One row is given a value of its own, so the comparison after reading shows that the rows
    // arrive and keep their places.
    source.SetLayerCollisionRow(7, 0x1234u);
    std::vector<uint8_t> bytes = WriteStreamed(source);
    PhysicsManager target(kMemBaseObject, kCreateObjectDefault);
    // Constructing the target made it the scene's event callback. It lives on the stack, so
    // leaving it there would leave the scene with a dangling pointer once the test returns.
    GetPhysicsScene()->setSimulationEventCallback(&Manager());
    ASSERT_TRUE(ReadStreamed<StreamedReader>(bytes, target));
    EXPECT_EQ(target.GetGravity(), source.GetGravity());
    EXPECT_EQ(target.GetBounceThreshold(), source.GetBounceThreshold());
    EXPECT_EQ(target.GetQueriesHitTriggers(), source.GetQueriesHitTriggers());
    EXPECT_EQ(target.GetLayerCollisionRow(7), 0x1234u);
    target.CleanupBeforeDelete();

    TypeTree tree;
    GenerateObjectTypeTree(source, tree, kNoTransferFlags);
    // These are the current names in their stored order, with m_BounceThreshold and
    // m_QueriesHitTriggers in place of the first layout's names.
    const char* names[] = {"m_Gravity", "m_DefaultMaterial", "m_BounceThreshold", "m_SleepThreshold",
                           "m_DefaultContactOffset", "m_SolverIterationCount", "m_QueriesHitTriggers",
                           "m_EnableAdaptiveForce", "m_LayerCollisionMatrix"};
    TypeTreeIterator child = tree.Root().FirstChild();
    for (const char* name : names)
    {
        ASSERT_FALSE(child.IsEnd()) << name;
        EXPECT_STREQ(child.Name(), name);
        child = child.NextSibling();
    }
    EXPECT_STREQ(tree.Root().FindDescendant("m_DefaultMaterial").TypeName(), "PPtr<PhysicMaterial>");
    // Comparing with the whole mask requires both flag bits, not just one of them.
    EXPECT_EQ(tree.Root().FindDescendant("m_Gravity").Node().m_MetaFlag & 0x200800u, 0x200800u);
}

TEST_F(PhysicsManagerTest, LayerTestReadsOnlyRowAAndRefusesLayersOutOfRange)
{
    PhysicsManager& manager = Manager();
    // This clears bit 3 alone, so layer 3 ignores itself and still meets all the others.
    manager.SetLayerCollisionRow(3, 0xFFFFFFF7u);
    EXPECT_TRUE(manager.GetIgnoreLayerCollision(3, 3));
    EXPECT_FALSE(manager.GetIgnoreLayerCollision(3, 4));
    // Row 4 still lets layer 3 through: the matrix is not kept symmetric.
    EXPECT_FALSE(manager.GetIgnoreLayerCollision(4, 3));
    EXPECT_TRUE(m_Log.Text().empty());

    // The pairs go past either end and put the bad number first or second, so both arguments must
    // be checked. Each is reported and answered as not ignored.
    const int outside[][2] = {{3, 40}, {-1, 0}, {32, 2}};
    for (const auto& pair : outside)
    {
        m_Log.Clear();
        EXPECT_FALSE(manager.GetIgnoreLayerCollision(pair[0], pair[1]));
        EXPECT_NE(m_Log.Text().find("layer numbers must be between 0 and 31"), std::string::npos);
    }
}

TEST_F(PhysicsManagerTest, ResetRestoresSomeSettingsAndKeepsTheOthers)
{
    PhysicsManager& manager = Fresh();
    FirstManagerLayout layout;
    layout.layers.assign(32, 0x5u);
    ReadIntoObject(manager, layout);
    // Gravity, the bounce threshold and the solver count go back to their defaults. The sleep
    // threshold, contact offset, both flags and the layer rows keep what was read, so Reset is not
    // the same as making a new manager.
    manager.Reset();
    EXPECT_EQ(manager.GetGravity(), Vector3f(0, -9.81f, 0));
    EXPECT_FLOAT_EQ(manager.GetBounceThreshold(), 2.0f);
    EXPECT_EQ(manager.GetSolverIterationCount(), 6);
    EXPECT_FLOAT_EQ(manager.GetSleepThreshold(), 0.25f);
    EXPECT_FLOAT_EQ(manager.GetDefaultContactOffset(), 0.03f);
    EXPECT_FALSE(manager.GetQueriesHitTriggers());
    EXPECT_TRUE(manager.GetEnableAdaptiveForce());
    EXPECT_EQ(manager.GetLayerCollisionRow(0), 0x5u);
}

TEST_F(PhysicsManagerTest, SceneIsRecreatedAfterAnUnloadOnlyWhenEmpty)
{
    PxScene* before = GetPhysicsScene();
    GameObject& box = MakeObject("Box", {"BoxCollider"});
    // The box leaves an actor in the scene, and replacing the scene now would pull it out from
    // under the collider, so the callback must do nothing.
    RecreatePhysicsSceneCallback();
    EXPECT_EQ(GetPhysicsScene(), before);

    DestroyObjectImmediate(&box);
    ASSERT_EQ(GetPhysicsScene()->getNbActors(PxActorTypeSelectionFlag::eRIGID_STATIC), 0u);
    // The friction is spoilt on purpose. Finding 0.6 again after the callback shows that the
    // default material was set up anew along with the scene.
    GetDefaultKitMaterial()->setStaticFriction(0.1f);
    RecreatePhysicsSceneCallback();
    PxScene* after = GetPhysicsScene();
    ASSERT_NE(after, nullptr);
    // A new scene starts without the manager's callback and settings, so they must be applied to
    // it again.
    EXPECT_EQ(after->getSimulationEventCallback(), &Manager());
    EXPECT_EQ(after->getGravity(), PxVec3(0, -9.81f, 0));
    EXPECT_FLOAT_EQ(GetDefaultKitMaterial()->getStaticFriction(), 0.6f);
    EXPECT_EQ(std::bit_cast<uint32_t>(after->getWakeCounterResetValue()), 0x3ECCCCCCu);
}

TEST_F(PhysicsManagerTest, TransformMessagesSwitchOffForEveryColliderClass)
{
    MessageHandler& table = *GetMessageHandlerTable();
    const int message = kOnTransformChanged.messageID;
    // The switch removes the transform handler from the collider classes only; rigid bodies still
    // need to hear of moves.
    Manager().SetTransformMessagesEnabled(false);
    EXPECT_FALSE(Manager().GetTransformMessagesEnabled());
    EXPECT_FALSE(table.HasMessageCallback(message, kClassBoxCollider));
    EXPECT_FALSE(table.HasMessageCallback(message, kClassCapsuleCollider));
    EXPECT_TRUE(table.HasMessageCallback(message, kClassRigidbody));
    // The handler table is shared by the whole program, so the handlers must be back in place
    // before the test ends.
    Manager().SetTransformMessagesEnabled(true);
    EXPECT_TRUE(table.HasMessageCallback(message, kClassBoxCollider));
    EXPECT_TRUE(table.HasMessageCallback(message, kClassCapsuleCollider));
}
} // namespace

namespace
{
// Restarts the kit for the rest of the program after a test that stopped it.
void RestartKit()
{
    // What is left of the kit is cleared first, and the forced failure has to be lifted before the
    // start, or the kit would fail to load again.
    CleanupPhysicsKit();
    PxSetCreatePhysicsFailsForTesting(false);
    InitializePhysicsKit();
    // The new scene knows nothing of the manager in the slot, so it is made the event callback
    // again, and its awake then applies its settings to the new kit.
    GetPhysicsScene()->setSimulationEventCallback(&GetPhysicsManager());
    GetPhysicsManager().Awake(kAwakeDefault);
}

TEST_F(PhysicsManagerTest, WithoutTheKitEverythingIsQuietAfterTheStartUpErrors)
{
    // The running kit must be stopped first, since the forced failure only matters when the kit is
    // next created.
    CleanupPhysicsKit();
    PxSetCreatePhysicsFailsForTesting(true);
    m_Log.Clear();
    InitializePhysicsKit();
    EXPECT_EQ(GetPhysicsSDK(), nullptr);
    EXPECT_EQ(GetPhysicsScene(), nullptr);
    EXPECT_NE(m_Log.Text().find("Couldn't load physics"), std::string::npos);
    // The first and the last place of the text are the same, so the error was logged exactly once.
    EXPECT_EQ(m_Log.Text().find("Couldn't load physics"), m_Log.Text().rfind("Couldn't load physics"));

    m_Log.Clear();
    PhysicsManager& manager = Fresh();
    FirstManagerLayout layout;
    // With the kit running, an offset of zero is refused with an error. The log must stay empty
    // here, which shows that the check is passed over.
    layout.contactOffset = 0.0f;
    ReadIntoObject(manager, layout);
    // Without the kit the sleep threshold and solver count are not taken, and the offset is not checked.
    EXPECT_EQ(manager.GetSolverIterationCount(), 6);
    EXPECT_FLOAT_EQ(manager.GetSleepThreshold(), 0.005f);
    GameObject& box = MakeObject("Box", {"Rigidbody", "BoxCollider"});
    // The components can still be added and keep working without a kit; they simply have no actor
    // or shape behind them.
    EXPECT_EQ(Get<Rigidbody>(box).GetActor(), nullptr);
    EXPECT_EQ(Get<BoxCollider>(box).GetShape(), nullptr);
    Step();
    InterpolateRigidbodyPoses(Manager());
    EXPECT_TRUE(m_Log.Text().empty()) << m_Log.Text();
    DestroyObjectImmediate(&box);
    // This manager is let go while the kit is still stopped, so it never meets the restarted one.
    // TearDown then finds the pointer empty.
    m_Fresh->CleanupBeforeDelete();
    m_Fresh.reset();

    // Later tests in the same program expect a running kit, so it has to be brought back before
    // this one ends.
    RestartKit();
    EXPECT_NE(GetPhysicsSDK(), nullptr);
}
} // namespace
