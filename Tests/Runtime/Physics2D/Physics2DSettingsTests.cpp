/*
 * Checks the 2D settings object by itself and its effect on the live world. Tests of defaults,
 * clamping, the layer matrix and stored layouts use a private object from Fresh(). Tests of
 * gravity and contact tuning change the object in the manager slot through Settings() and then
 * call Awake or ApplyBox2DTuning, since setting a field alone does not show that the world
 * received it. Old files are imitated by StoredSettingsLayout, which ReadIntoObject writes to
 * bytes and reads back into a settings object.
 */
#include <cmath>
#include <memory>
#include <vector>

#include <box2d/box2d.h>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Tests/Runtime/Physics2D/Physics2DTestSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
// A stored settings object in the first layout (query flags under their old names) or in the current
// one with the old name of the callback flag.
struct StoredSettingsLayout
{
    static const char* GetTypeString() { return "Physics2DSettings"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version travels with the data, which lets the reader tell the two layouts apart and
        // choose the field names to accept.
        transfer.SetVersion(version);
        transfer.Transfer(gravity, "m_Gravity");
        transfer.Transfer(velocityIterations, "m_VelocityIterations");
        transfer.Transfer(positionIterations, "m_PositionIterations");
        transfer.Transfer(minPenetration, "m_MinPenetrationForPenalty");
        transfer.Transfer(hitTriggers, version == 1 ? "m_RaycastsHitTriggers" : "m_QueriesHitTriggers");
        transfer.Transfer(startInColliders, version == 1 ? "m_RaycastsStartInColliders" : "m_QueriesStartInColliders");
        // The callback flag keeps its old name in both versions, so each read has to go through
        // the rename to m_ChangeStopsCallbacks.
        transfer.Transfer(stopsCallbacks, "m_DeleteStopsCallbacks");
        // The three flags take one byte each, so padding is needed before the matrix that follows.
        transfer.Align();
        transfer.Transfer(layers, "m_LayerCollisionMatrix");
    }
    int version = 1;
    // Gravity, iterations and the three flags all differ from the defaults, so a field that was
    // not read shows up as its default value.
    Vector2f gravity = Vector2f(1, -2);
    int32_t velocityIterations = 5;
    int32_t positionIterations = 4;
    float minPenetration = 0.02f;
    bool hitTriggers = false;
    bool startInColliders = false;
    bool stopsCallbacks = true;
    // Only three rows are stored, each 0x5, which sets bits 0 and 2. The reader has to supply the
    // other 29.
    std::vector<uint32_t> layers = std::vector<uint32_t>(3, 0x5u);
};

class Physics2DSettingsTest : public Physics2DTest
{
protected:
    // Each call replaces the previous object, so a reference from an earlier call is no longer
    // valid.
    Physics2DSettings& Fresh()
    {
        m_Fresh.reset(new Physics2DSettings(kMemBaseObject, kCreateObjectDefault));
        // Named like a registered class, so that reads look up its field renames.
        m_Fresh->SetClassIDBits(kClassPhysics2DSettings);
        m_Fresh->Reset();
        return *m_Fresh;
    }
    std::unique_ptr<Physics2DSettings> m_Fresh;
};

// The layout's own Transfer produces both the type tree and the bytes, so the two agree. The
// target then reads through the safe reader, which works from the stored tree and so copes with a
// layout unlike its own.
template <class Layout>
void ReadIntoObject(Object& target, Layout& layout)
{
    TypeTree tree;
    GenerateTypeTree(layout, tree);
    std::vector<uint8_t> bytes = WriteStreamed(layout);
    SafeReadSession session(tree, bytes);
    target.TransferSafeRead(session.Reader());
    EXPECT_TRUE(session.End());
}
} // namespace

TEST_F(Physics2DSettingsTest, DefaultsAreEarthGravityEightAndThreeIterationsAndEveryLayerColliding)
{
    Physics2DSettings& settings = Fresh();
    EXPECT_EQ(settings.m_Gravity, Vector2f(0.0f, -9.81f));
    EXPECT_EQ(settings.m_VelocityIterations, 8);
    EXPECT_EQ(settings.m_PositionIterations, 3);
    EXPECT_TRUE(settings.m_QueriesHitTriggers);
    EXPECT_TRUE(settings.m_QueriesStartInColliders);
    EXPECT_FALSE(settings.m_ChangeStopsCallbacks);
    ASSERT_EQ(settings.m_LayerCollisionMatrix.size(), 32u);
    for (int a = 0; a < 32; ++a)
        for (int b = 0; b < 32; ++b)
            EXPECT_FALSE(settings.GetIgnoreLayerCollision(a, b));
    // Angles reach the world in radians, per-step limits with their squares.
    const Box2DTuning& tuning = GetBox2DTuning();
    // The factor is pi / 180: 8 degrees become about 0.14 radians, and 360 degrees below become
    // about 6.28.
    EXPECT_FLOAT_EQ(tuning.maxAngularCorrection, 8.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(tuning.maxRotation, 360.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(tuning.maxRotationSquared, tuning.maxRotation * tuning.maxRotation);
    // A translation limit of 100 per step is squared to 10000.
    EXPECT_FLOAT_EQ(tuning.maxTranslationSquared, 10000.0f);
    EXPECT_FLOAT_EQ(tuning.polygonRadius, 0.01f);
}

TEST_F(Physics2DSettingsTest, ConsistencyClampsIterationsAndTuningButLetsNaNPass)
{
    Physics2DSettings& settings = Fresh();
    // Each value lies outside its range. Both iteration counts rise to 1, 5 falls to 1, the zero
    // threshold rises to 0.0001 and 2e6 falls to 1e6.
    settings.m_VelocityIterations = 0;
    settings.m_PositionIterations = -4;
    settings.m_MinPenetrationForPenalty = 5.0f;
    settings.m_VelocityThreshold = 0.0f;
    settings.m_TimeToSleep = 2e6f;
    settings.m_BaumgarteScale = std::nanf("");
    settings.CheckConsistency();
    EXPECT_EQ(settings.m_VelocityIterations, 1);
    EXPECT_EQ(settings.m_PositionIterations, 1);
    EXPECT_FLOAT_EQ(settings.m_MinPenetrationForPenalty, 1.0f);
    EXPECT_FLOAT_EQ(settings.m_VelocityThreshold, 0.0001f);
    EXPECT_FLOAT_EQ(settings.m_TimeToSleep, 1000000.0f);
    // NaN is not equal even to itself, so an equality check could not show that it survived.
    EXPECT_TRUE(std::isnan(settings.m_BaumgarteScale));
}

TEST_F(Physics2DSettingsTest, LayersOutsideTheMatrixAreLoggedAndCollide)
{
    Physics2DSettings& settings = Fresh();
    // A cleared bit means the pair is ignored. This row has every bit set except bit 7, so layer 3
    // ignores layer 7 alone.
    settings.SetLayerCollisionRow(3, ~(1u << 7));
    EXPECT_TRUE(settings.GetIgnoreLayerCollision(3, 7));
    // Only row a is read.
    EXPECT_FALSE(settings.GetIgnoreLayerCollision(7, 3));

    // The pairs put each index out of range once above and once below, so a check missing on
    // either argument or either end would show.
    const int cases[][2] = {{3, 32}, {-1, 0}, {32, 3}, {0, -5}};
    for (const auto& layers : cases)
    {
        // Clearing here makes each pair log its own message and not pass on the one before.
        m_Log.Clear();
        EXPECT_FALSE(settings.GetIgnoreLayerCollision(layers[0], layers[1]));
        EXPECT_NE(m_Log.Text().find("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31"),
                  std::string::npos)
            << layers[0] << ", " << layers[1];
    }
}

TEST_F(Physics2DSettingsTest, AFirstLayoutFileReadsTheOldQueryNamesAndTheOldCallbackName)
{
    Physics2DSettings& settings = Fresh();
    StoredSettingsLayout layout;
    ReadIntoObject(settings, layout);
    EXPECT_EQ(settings.m_Gravity, Vector2f(1, -2));
    EXPECT_EQ(settings.m_VelocityIterations, 5);
    EXPECT_FALSE(settings.m_QueriesHitTriggers);
    EXPECT_FALSE(settings.m_QueriesStartInColliders);
    EXPECT_TRUE(settings.m_ChangeStopsCallbacks);
    // A short matrix gains rows that collide with everything.
    ASSERT_EQ(settings.m_LayerCollisionMatrix.size(), 32u);
    // Stored rows 0 to 2 keep their value 0x5, and row 3 is the first one filled in.
    EXPECT_EQ(settings.m_LayerCollisionMatrix[2], 0x5u);
    EXPECT_EQ(settings.m_LayerCollisionMatrix[3], 0xFFFFFFFFu);
}

TEST_F(Physics2DSettingsTest, ASecondLayoutFileDoesNotTakeTheOldQueryNames)
{
    Physics2DSettings& settings = Fresh();
    StoredSettingsLayout layout;
    // From version 2 on the layout stores the query flags under their current names. False differs
    // from the default, so the check below shows that the stored value was read.
    layout.version = 2;
    layout.hitTriggers = false;
    ReadIntoObject(settings, layout);
    EXPECT_FALSE(settings.m_QueriesHitTriggers);
    EXPECT_TRUE(settings.m_ChangeStopsCallbacks);

}

TEST_F(Physics2DSettingsTest, ANonZeroGravityAtAwakeWakesSleepingBodiesThatFeelGravity)
{
    GameObject& pulled = MakeObject("Pulled", {"Body2D"});
    GameObject& floating = MakeObject("Floating", {"Body2D"});
    GameObject& fixed = MakeObject("Fixed", {"Body2D"});
    BodyOf(fixed).SetBodyType(Body2D::kStatic);
    b2Body* pulledBody = BodyOf(pulled).GetBox2DBody();
    b2Body* floatingBody = BodyOf(floating).GetBox2DBody();
    // Gravity scale 0 stands for a body that gravity does not move, so there is no reason to wake
    // it.
    floatingBody->SetGravityScale(0.0f);
    struct
    {
        Vector2f gravity;
        // Zero gravity must leave the body asleep, and (2, 0) shows that a sideways component
        // alone is enough to wake it.
        bool pulledWakes;
    } cases[] = {{Vector2f(0, 0), false}, {Vector2f(0, -3), true}, {Vector2f(2, 0), true}};
    for (const auto& test : cases)
    {
        // Both bodies are put to sleep again for each case, so a wake from the case before cannot
        // be mistaken for a new one.
        pulledBody->SetAwake(false);
        floatingBody->SetAwake(false);
        Settings().m_Gravity = test.gravity;
        Settings().Awake(kAwakeDefault);
        EXPECT_EQ(pulledBody->IsAwake(), test.pulledWakes) << test.gravity.x << ", " << test.gravity.y;
        EXPECT_FALSE(floatingBody->IsAwake());
        EXPECT_FALSE(BodyOf(fixed).GetBox2DBody()->IsAwake());
        // The world takes over the gravity in each case, including the zero one that wakes
        // nothing.
        EXPECT_EQ(GetBox2DWorld()->GetGravity(), b2Vec2(test.gravity.x, test.gravity.y));
    }
}

TEST_F(Physics2DSettingsTest, TheRestitutionThresholdReachesEachSolvedContact)
{
    // The threshold is applied before the step that makes and solves the contact, so the contact
    // can pick it up.
    Settings().m_VelocityThreshold = 7.5f;
    Settings().ApplyBox2DTuning();
    MakeBox("Ground", Vector3f(0, 0, 0), Body2D::kStatic, Vector2f(10, 1));
    // The ground's top is at 0.5 and this box's bottom at 0.9 - 0.5 = 0.4. They overlap by 0.1
    // from the start, so one step is enough for a contact.
    MakeBox("Falling", Vector3f(0, 0.9f, 0));
    Step();
    b2Contact* contact = GetBox2DWorld()->GetContactList();
    ASSERT_NE(contact, nullptr);
    EXPECT_FLOAT_EQ(contact->GetRestitutionThreshold(), 7.5f);
}
