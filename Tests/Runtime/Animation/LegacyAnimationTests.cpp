// The legacy Animation component: building states, play, cross-fade, queue and stop, the update, the
// sampling of states onto transforms, its stored layout and the network state provider.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationStateNetworkProviderImpl.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/StreamedReader.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Tests/Runtime/Animation/LegacyAnimationTestSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
const Quaternionf kLegacyIdentity(0, 0, 0, 1);

void ExpectVectorNear(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-4f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// Adds two clips with easy numbers: before wrapping, Bob gives y = t and Turn gives x = 2t, so the
// expected positions below can be read straight off the time and the weights.
class AnimationComponentTest : public LegacyAnimationTest
{
protected:
    // "Bob": the root rises from 0 to 2 over 2 s; "Turn": the root goes along x from 0 to 4 over 2 s.
    void AddBobAndTurn(int32_t bobWrap = kLegacyWrapLoop, int32_t turnWrap = kLegacyWrapLoop)
    {
        AnimationClip* bob = NewLegacyClip("Bob", bobWrap);
        AddPositionCurve(*bob, "", 0.0f, Vector3f(0, 0, 0), 2.0f, Vector3f(0, 2, 0));
        AddClip(bob);
        AnimationClip* turn = NewLegacyClip("Turn", turnWrap);
        AddPositionCurve(*turn, "", 0.0f, Vector3f(0, 0, 0), 2.0f, Vector3f(4, 0, 0));
        AddClip(turn);
    }
    // The name must belong to an existing state, since the result is a reference. Tests that
    // expect no state ask the component directly for a null pointer.
    AnimationState& State(const char* name)
    {
        AnimationState* state = m_Animation->GetState(name);
        EXPECT_NE(nullptr, state) << name;
        return *state;
    }
};

TEST_F(AnimationComponentTest, BuildsOneStateForEveryLegacyClipAndWarnsAboutOthers)
{
    AddBobAndTurn();
    AnimationClip* generic = NewLegacyClip("Generic");
    generic->m_Legacy = false;
    AddClip(generic);
    // The capture has to be in place before the first GetStateCount, because the warning is
    // expected while the states are being built.
    LegacyLogCapture log;
    EXPECT_EQ(2, m_Animation->GetStateCount());
    EXPECT_TRUE(
        log.Contains("The AnimationClip 'Generic' used by the Animation component 'Diver' must be marked as Legacy."));
    EXPECT_EQ(nullptr, m_Animation->GetState("Generic"));
    EXPECT_EQ(kLegacyWrapLoop, State("Bob").GetWrapMode());
}

TEST_F(AnimationComponentTest, PlayingAnUnknownNameLogsTheNameTwiceAndChangesNothing)
{
    AddBobAndTurn();
    LegacyLogCapture log;
    m_Animation->PlayByName("Dive", kPlayStopSameLayer);
    // Exactly one message is expected, and the assertion stops the test before index 0 is read
    // from an empty list.
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("The animation state Dive could not be played because it couldn't be found!\nPlease attach an animation "
              "clip with the name 'Dive' or call this function only for existing animations.",
              log.Messages()[0].text);
    EXPECT_FALSE(m_Animation->IsPlaying());
}

TEST_F(AnimationComponentTest, DefaultClipMissingFromTheStatesIsAPlainLog)
{
    AddBobAndTurn();
    AnimationClip* other = NewLegacyClip("Other");
    AddClip(other);
    // Takes the clip off the component's list but leaves the object alive, so the default clip
    // refers to a real clip that has no state.
    m_Animation->m_Animations.pop_back();
    m_Animation->SetClip(other->GetInstanceID());
    LegacyLogCapture log;
    EXPECT_FALSE(m_Animation->PlayDefaultClip(kPlayStopAll));
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Default clip could not be found in attached animations list.", log.Messages()[0].text);
    // Masks out everything but the three severity bits, so other bits in the mode do not matter,
    // while an error or warning bit would fail the check.
    EXPECT_EQ(unsigned(kLogInfo), log.Messages()[0].mode & (kLogError | kLogWarning | kLogInfo));
}

TEST_F(AnimationComponentTest, PlaySamplesTheClipOntoTheTransform)
{
    AddBobAndTurn();
    m_Animation->PlayByName("Bob", kPlayStopSameLayer);
    // UpdateAnimation takes a point in time, not a step. The call at 2.5 wraps in the 2 s loop to
    // 2.5 - 2 = 0.5, so both updates must give y 0.5.
    m_Animation->UpdateAnimation(0.5);
    ExpectVectorNear(Vector3f(0, 0.5f, 0), RootTransform().GetLocalPosition());
    m_Animation->UpdateAnimation(2.5);
    ExpectVectorNear(Vector3f(0, 0.5f, 0), RootTransform().GetLocalPosition());
    EXPECT_EQ(kLegacyChangedPosition, m_Animation->GetTransformChangeMask());
}

TEST_F(AnimationComponentTest, PlayKeepsThePlayingTimeAndStopRestartsIt)
{
    AddBobAndTurn();
    m_Animation->PlayByName("Bob", kPlayStopSameLayer);
    m_Animation->UpdateAnimation(0.75);
    // A second play of a state that is already running must not rewind it, so 0.75 stays. Only
    // after Stop does the same call begin at 0 again.
    m_Animation->PlayByName("Bob", kPlayStopSameLayer);
    EXPECT_DOUBLE_EQ(0.75, State("Bob").GetTime());
    m_Animation->Stop();
    EXPECT_FALSE(m_Animation->IsPlaying());
    m_Animation->PlayByName("Bob", kPlayStopSameLayer);
    EXPECT_DOUBLE_EQ(0.0, State("Bob").GetTime());
}

TEST_F(AnimationComponentTest, CrossFadeOfAtMostAMillisecondActsAtOnce)
{
    AddBobAndTurn();
    m_Animation->PlayByName("Bob", kPlayStopSameLayer);
    // The first round goes from Bob to Turn with no fade, the second back from Turn to Bob with
    // 0.001 s, the largest fade still treated as immediate. No update runs between the call and
    // the checks, so the weights must already be final.
    for (float fade : {0.0f, 0.001f})
    {
        m_Animation->CrossFadeByName(fade == 0.0f ? "Turn" : "Bob", fade, kPlayStopSameLayer);
        AnimationState& target = State(fade == 0.0f ? "Turn" : "Bob");
        AnimationState& other = State(fade == 0.0f ? "Bob" : "Turn");
        EXPECT_FLOAT_EQ(1.0f, target.GetWeight());
        EXPECT_FALSE(target.IsFading());
        EXPECT_FALSE(other.IsEnabled());
        EXPECT_FLOAT_EQ(0.0f, other.GetWeight());
    }
}

TEST_F(AnimationComponentTest, CrossFadeBlendsBothClipsUntilTheOldOneStops)
{
    AddBobAndTurn();
    m_Animation->PlayByName("Bob", kPlayStopSameLayer);
    // The fade lasts 0.5 s, so the update at 0.25 finds it half done and the one at 0.6 finds it
    // finished. By then Turn stands at x = 2 * 0.6 = 1.2.
    m_Animation->CrossFadeByName("Turn", 0.5f, kPlayStopSameLayer);
    m_Animation->UpdateAnimation(0.25);
    // Both at weight 0.5: Bob at 0.25 s (y 0.25), Turn at 0.25 s (x 0.5).
    ExpectVectorNear(Vector3f(0.25f, 0.125f, 0), RootTransform().GetLocalPosition());
    m_Animation->UpdateAnimation(0.6);
    EXPECT_FALSE(State("Bob").IsEnabled());
    EXPECT_TRUE(State("Turn").IsEnabled());
    // Bob's final sample at the weight just above the threshold leaves a trace of it.
    ExpectVectorNear(Vector3f(1.2f, 0, 0), RootTransform().GetLocalPosition(), 1e-3f);
    EXPECT_GT(RootTransform().GetLocalPosition().y, 0.0f);
}

TEST_F(AnimationComponentTest, HigherLayersTakeTheirShareFirst)
{
    AddBobAndTurn();
    AnimationState& bob = State("Bob");
    AnimationState& turn = State("Turn");
    // Moved before either state is started: on a shared layer, starting Turn with
    // kPlayStopSameLayer would stop Bob.
    bob.SetLayer(2);
    m_Animation->CrossFadeState(bob, kPlayStopSameLayer, false, 0.0f);
    m_Animation->CrossFadeState(turn, kPlayStopSameLayer, false, 0.0f);
    // Set after the starts, because a start without a fade brings the weight to 1. Bob's layer is
    // the higher one, so it takes 0.6 and leaves 1 - 0.6 = 0.4 for Turn, whose own weight is 1.
    bob.SetWeight(0.6f);
    m_Animation->UpdateAnimation(1.0);
    // Bob at 1 s gives y 1, Turn gives x 2: weights 0.6 and 0.4.
    ExpectVectorNear(Vector3f(0.8f, 0.6f, 0), RootTransform().GetLocalPosition());
}

TEST_F(AnimationComponentTest, WeightThresholdIsExclusive)
{
    AddBobAndTurn();
    AnimationState& bob = State("Bob");
    AnimationState& turn = State("Turn");
    m_Animation->CrossFadeState(bob, kPlayStopAll, false, 0.0f);
    turn.SetEnabled(true);
    turn.SetLayer(1);
    struct
    {
        // The first weight lies on the threshold and must add nothing, the second just above it
        // and must count. The latter gives x = 2 * 0.0001001 = 0.0002002, far more than the
        // tolerance of 1e-6, so the two cases cannot be confused.
        float weight;
        float expectedX;
    } cases[] = {{1e-4f, 0.0f}, {1.001e-4f, 2.0f * 1.001e-4f}};
    double time = 1.0;
    for (const auto& c : cases)
    {
        turn.SetWeight(c.weight);
        m_Animation->UpdateAnimation(time);
        // A step of one whole 2 s loop brings both clips back to the same wrapped time, so the
        // weight is all that differs between the cases.
        time += 2.0;
        // Both clips at wrapped time 1: Bob gives y 1, Turn x 2; the higher layer takes its weight first.
        EXPECT_NEAR(c.expectedX, RootTransform().GetLocalPosition().x, 1e-6f) << c.weight;
        // Bob gets what Turn leaves, and Turn's weight is expectedX / 2, so y falls from 1 by just
        // that amount.
        EXPECT_NEAR(1.0f - c.expectedX / 2.0f, RootTransform().GetLocalPosition().y, 1e-6f) << c.weight;
    }
}

TEST_F(AnimationComponentTest, OppositeQuaternionsBlendToTheSameRotation)
{
    // A turn of 45 degrees about y. q and -q stand for the same rotation, but adding them with
    // equal weights would cancel to zero, so the blend has to bring them to the same sign first.
    const Quaternionf q = Normalize(Quaternionf(0.0f, 0.38268343f, 0.0f, 0.92387953f));
    AnimationClip* a = NewLegacyClip("A", kLegacyWrapLoop);
    AddRotationCurve(*a, "", 0.0f, q, 1.0f, q);
    AddClip(a);
    AnimationClip* b = NewLegacyClip("B", kLegacyWrapLoop);
    AddRotationCurve(*b, "", 0.0f, -q, 1.0f, -q);
    AddClip(b);
    m_Animation->CrossFadeState(*m_Animation->GetState("A"), kPlayStopSameLayer, false, 0.0f);
    AnimationState& stateB = *m_Animation->GetState("B");
    // B is enabled by hand after A has started; playing it with the same stop mode would stop A
    // and leave nothing to blend.
    stateB.SetEnabled(true);
    stateB.SetWeight(1.0f);
    m_Animation->UpdateAnimation(0.5);
    const Quaternionf r = RootTransform().GetLocalRotation();
    // The absolute value accepts either sign of the result, as both mean the same rotation.
    EXPECT_NEAR(1.0f, std::fabs(Dot(r, q)), 1e-5f);
}

TEST_F(AnimationComponentTest, ThirtyTwoAndThirtyThreeStatesBlendAlike)
{
    for (int count : {32, 33})
    {
        // A component of its own each round keeps the state list to the clips of this round.
        m_Animation = AddComponentsAndFind();
        for (int i = 0; i < count; ++i)
        {
            std::string name = "Clip" + std::to_string(i);
            AnimationClip* clip = NewLegacyClip(name.c_str(), kLegacyWrapLoop);
            // Each clip holds one constant position, so the sample time has no influence and the
            // result depends on the weights alone.
            AddPositionCurve(*clip, "", 0.0f, Vector3f(float(i), 0, 0), 1.0f, Vector3f(float(i), 0, 0));
            AddClip(clip);
        }
        for (int i = 0; i < count; ++i)
        {
            AnimationState& state = *m_Animation->GetStateAtIndex(i);
            state.SetEnabled(true);
            state.SetWeight(1.0f);
        }
        m_Animation->UpdateAnimation(0.5);
        // Equal weights on one layer: the mean of 0 .. count - 1.
        ExpectVectorNear(Vector3f((count - 1) / 2.0f, 0, 0),
                         m_Animation->GetGameObject().GetTransform().GetLocalPosition(), 1e-3f);
        // With 32 states the active count is 32, with 33 it reads 0, yet the blended position must
        // be right in both rounds: 15.5 and 16. The check pins the two sides of that limit.
        EXPECT_EQ(count == 32 ? 32 : 0, m_Animation->GetActiveStateCount()) << count;
    }
}

TEST_F(AnimationComponentTest, AdditiveStateAddsItsClampedDeltaFromTheFirstKey)
{
    AddBobAndTurn();
    AnimationClip* lift = NewLegacyClip("Lift", kLegacyWrapLoop);
    AddPositionCurve(*lift, "", 0.0f, Vector3f(0, 10, 0), 2.0f, Vector3f(0, 12, 0));
    const Quaternionf quarter = Normalize(Quaternionf(0.0f, 0.0f, 0.38268343f, 0.92387953f));
    AddRotationCurve(*lift, "", 0.0f, quarter, 2.0f, quarter);
    AddClip(lift);
    m_Animation->PlayByName("Bob", kPlayStopSameLayer);
    AnimationState& additive = State("Lift");
    additive.SetBlendMode(1);
    additive.SetLayer(5);
    additive.SetEnabled(true);
    // A weight of 2 shows the clamp: the delta of 1 is added once, giving y 2, where an unclamped
    // weight would give 3.
    additive.SetWeight(2.0f);
    m_Animation->UpdateAnimation(1.0);
    // Bob gives y 1; the additive delta at 1 s is 11 - 10 = 1, once; its rotation equals its first key.
    ExpectVectorNear(Vector3f(0, 2, 0), RootTransform().GetLocalPosition());
    EXPECT_NEAR(1.0f, std::fabs(Dot(kLegacyIdentity, RootTransform().GetLocalRotation())), 1e-5f);
}

TEST_F(AnimationComponentTest, PropertyNoStateAnimatesKeepsItsValue)
{
    AddBobAndTurn();
    GameObject& fin = MakeChild("Fin", &RootTransform());
    fin.GetTransform().SetLocalPosition(Vector3f(7, 7, 7));
    AnimationClip* flap = NewLegacyClip("Flap", kLegacyWrapLoop);
    // Flap is added but never enabled. Its constant 1 would show up at once in place of the 7s if
    // a bound but inactive curve were written.
    AddPositionCurve(*flap, "Fin", 0.0f, Vector3f(1, 1, 1), 2.0f, Vector3f(1, 1, 1));
    AddClip(flap);
    m_Animation->PlayByName("Bob", kPlayStopSameLayer);
    m_Animation->UpdateAnimation(1.0);
    ExpectVectorNear(Vector3f(7, 7, 7), fin.GetTransform().GetLocalPosition());
    // Three clips but two targets: Bob and Turn share the root's position, and Flap adds the
    // position of Fin.
    EXPECT_EQ(2u, m_Animation->GetBoundCurves().size());
}

TEST_F(AnimationComponentTest, DestroyedTargetRebuildsTheBindings)
{
    GameObject& fin = MakeChild("Fin", &RootTransform());
    AnimationClip* flap = NewLegacyClip("Flap", kLegacyWrapLoop);
    AddPositionCurve(*flap, "Fin", 0.0f, Vector3f(0, 0, 0), 2.0f, Vector3f(2, 0, 0));
    AddPositionCurve(*flap, "", 0.0f, Vector3f(0, 0, 0), 2.0f, Vector3f(0, 0, 2));
    AddClip(flap);
    m_Animation->PlayByName("Flap", kPlayStopSameLayer);
    m_Animation->UpdateAnimation(1.0);
    ASSERT_EQ(2u, m_Animation->GetBoundCurves().size());
    // Makes sure that entry 0 is the one for Fin, so the check of the same entry after the
    // destruction looks at the lost target.
    EXPECT_EQ(fin.GetTransform().GetInstanceID(), m_Animation->GetBoundCurves()[0].targetInstanceID);
    DestroyObjectImmediate(&fin);
    m_Animation->UpdateAnimation(1.5);
    ASSERT_EQ(2u, m_Animation->GetBoundCurves().size());
    // The entry for the destroyed object stays in the list with code 0, which keeps the count at
    // 2. The root's curve must still be applied: z = 1.5 at 1.5 s.
    EXPECT_EQ(0u, m_Animation->GetBoundCurves()[0].code);
    ExpectVectorNear(Vector3f(0, 0, 1.5f), RootTransform().GetLocalPosition());
}

TEST_F(AnimationComponentTest, QueuedPlayWaitsForAClampedStateAndNeverForALoopingOne)
{
    AddBobAndTurn(kLegacyWrapClampOnce, kLegacyWrapLoop);
    m_Animation->PlayByName("Turn", kPlayStopSameLayer);
    // The clone is a state of its own with its own name, so the state called Bob is left alone
    // while the clone waits.
    AnimationState* behindLoop = m_Animation->PlayQueuedByName("Bob", kQueueCompleteOthers, kPlayStopSameLayer, 0.0f);
    ASSERT_NE(nullptr, behindLoop);
    EXPECT_EQ(std::string("Bob - Queued Clone"), behindLoop->GetName().c_str());
    // Nine seconds are four and a half rounds of Turn. Passing the end of a loop must not count as
    // completion, so the entry is still queued afterwards.
    for (double t = 1.0; t <= 9.0; t += 1.0)
        m_Animation->UpdateAnimation(t);
    EXPECT_FALSE(behindLoop->IsEnabled());
    EXPECT_EQ(1u, m_Animation->GetQueue().size());
}

TEST_F(AnimationComponentTest, QueuedPlayStartsInTheUpdateTheClampedStateStops)
{
    AddBobAndTurn(kLegacyWrapClampOnce, kLegacyWrapLoop);
    m_Animation->PlayByName("Bob", kPlayStopSameLayer);
    AnimationState* clone = m_Animation->PlayQueuedByName("Turn", kQueueCompleteOthers, kPlayStopSameLayer, 0.0f);
    ASSERT_NE(nullptr, clone);
    m_Animation->UpdateAnimation(1.5);
    EXPECT_FALSE(clone->IsEnabled());
    // The end of Bob's 2 s lies between the updates at 1.5 and 2.1. The second one has to stop
    // Bob, start the clone and empty the queue, with no further update needed.
    m_Animation->UpdateAnimation(2.1);
    EXPECT_TRUE(clone->IsEnabled());
    EXPECT_FALSE(State("Bob").IsEnabled());
    EXPECT_TRUE(m_Animation->GetQueue().empty());
    // The clone has left the queue but remains a state while it plays: Bob, Turn and the clone.
    EXPECT_EQ(3, m_Animation->GetStateCount());
}

TEST_F(AnimationComponentTest, StopTakesWaitingClonesAlong)
{
    AddBobAndTurn(kLegacyWrapLoop, kLegacyWrapLoop);
    m_Animation->PlayByName("Turn", kPlayStopSameLayer);
    m_Animation->PlayQueuedByName("Bob", kQueueCompleteOthers, kPlayStopSameLayer, 0.0f);
    EXPECT_EQ(3, m_Animation->GetStateCount());
    m_Animation->Stop();
    // The count is read after an update, by which time the waiting clone must be gone and only the
    // two clips' own states remain.
    m_Animation->UpdateAnimation(0.5);
    EXPECT_EQ(2, m_Animation->GetStateCount());
}

TEST_F(AnimationComponentTest, QueuedCloneDiesAtTheFirstUpdateAfterItStops)
{
    AddBobAndTurn(kLegacyWrapClampOnce, kLegacyWrapClampOnce);
    // kQueuePlayNow does not wait for others, so the clone's 2 s run from here: it is still there
    // at 1.0 and gone at 2.5.
    AnimationState* clone = m_Animation->PlayQueuedByName("Bob", kQueuePlayNow, kPlayStopSameLayer, 0.0f);
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(3, m_Animation->GetStateCount());
    m_Animation->UpdateAnimation(1.0);
    EXPECT_EQ(3, m_Animation->GetStateCount());
    m_Animation->UpdateAnimation(2.5);
    EXPECT_EQ(2, m_Animation->GetStateCount());
    // Looked up by name, because the pointer in clone must not be used once the component has
    // dropped that state.
    EXPECT_EQ(nullptr, m_Animation->GetState("Bob - Queued Clone"));
}

TEST_F(AnimationComponentTest, UpdateListFollowsPhysicsAndCulling)
{
    AddBobAndTurn();
    m_Animation->BuildAnimationStates();
    EXPECT_EQ(1, m_Animation->GetUpdateListMembership());
    m_Animation->m_AnimatePhysics = true;
    // Writing the field directly does not move the component between the update lists. Disabling
    // and enabling it makes it join again, this time list 2 instead of list 1.
    m_Animation->SetEnabled(false);
    m_Animation->SetEnabled(true);
    EXPECT_EQ(2, m_Animation->GetUpdateListMembership());
    // Renderer culling without a visible renderer leaves every list.
    m_Animation->SetCullingType(3);
    EXPECT_EQ(kAnimationBasedOnRenderers, m_Animation->GetCullingType());
    EXPECT_EQ(0, m_Animation->GetUpdateListMembership());
    // Becoming visible brings it back to list 2, not 1, so the physics setting still holds after
    // the time spent in no list.
    m_Animation->SetVisible(true);
    EXPECT_EQ(2, m_Animation->GetUpdateListMembership());
}

TEST_F(AnimationComponentTest, AnimatePhysicsMarksItsTransformChangesForKinematicBodies)
{
    AddBobAndTurn();
    for (bool physics : {false, true})
    {
        m_Animation->m_AnimatePhysics = physics;
        m_Animation->PlayByName("Bob", kPlayStopSameLayer);
        AnimationTransformChangeMasks().clear();
        // The two rounds use different times, 0.5 and 1.0, so Bob really moves in each and a
        // change message is sent. The masks were cleared just before, so they belong to this
        // update alone.
        m_Animation->UpdateAnimation(physics ? 1.0 : 0.5);
        // Without this the loop below would pass on an empty list. The masks arrive only if
        // RegisterLegacyTestMessageHandlers has been called beforehand.
        ASSERT_FALSE(AnimationTransformChangeMasks().empty()) << physics;
        for (int32_t mask : AnimationTransformChangeMasks())
        {
            EXPECT_NE(0, mask & Transform::kPositionChanged) << physics;
            EXPECT_EQ(physics, (mask & 0x10) != 0) << physics;
        }
    }
}

TEST_F(AnimationComponentTest, LegacyUpdateHookAdvancesTheNormalListOutsideFixedSteps)
{
    AddBobAndTurn();
    m_Animation->PlayByName("Bob", kPlayStopSameLayer);
    // The two assertions state what the hook depends on here: the component is in the normal list
    // and no fixed step is running.
    ASSERT_EQ(1, m_Animation->GetUpdateListMembership());
    ASSERT_FALSE(GetTimeManager().IsInsideFixedStep());
    // The test does not advance the clock, so y 1 can only come from this time being sampled by
    // the hook.
    State("Bob").SetTime(1.0f);
    UpdateLegacyAnimations();
    ExpectVectorNear(Vector3f(0, 1, 0), RootTransform().GetLocalPosition());
}

TEST_F(AnimationComponentTest, SynchronisedLayerSharesNormalisedTimeAndSpeedAndSkipsEmptyClips)
{
    AddBobAndTurn();
    AnimationClip* quick = NewLegacyClip("Quick", kLegacyWrapLoop);
    AddPositionCurve(*quick, "", 0.0f, Vector3f(0, 0, 0), 1.0f, Vector3f(0, 0, 1));
    AddClip(quick);
    AnimationClip* empty = NewLegacyClip("Empty", kLegacyWrapLoop);
    AddPositionCurve(*empty, "", 0.0f, Vector3f(0, 0, 0), 0.0f, Vector3f(0, 0, 0));
    // Removes the second key, leaving a single one at time 0, so the clip has no length to
    // normalise by. This has to happen before AddClip, which works out the range.
    empty->m_PositionCurves.back().curve.RemoveKeys(1, 2);
    AddClip(empty);
    for (const char* name : {"Bob", "Quick", "Empty"})
    {
        State(name).SetEnabled(true);
        State(name).SetWeight(1.0f);
    }
    State("Bob").SetTime(0.5f);
    State("Quick").SetTime(0.75f);
    // Empty is enabled at full weight too, so only its missing length can keep it out. Counted as
    // 0, it would pull the mean time down from 1/2 to 1/3.
    m_Animation->SyncLayerTime(0);
    // Normalised times 0.25 and 0.75 meet at 0.5; speeds 1/2 and 1/1 per length average to 0.75.
    EXPECT_DOUBLE_EQ(1.0, State("Bob").GetTime());
    EXPECT_DOUBLE_EQ(0.5, State("Quick").GetTime());
    // The shared speed of 0.75 is turned back into each clip's own by its length: 0.75 * 2 = 1.5
    // for Bob and 0.75 * 1 = 0.75 for Quick.
    EXPECT_FLOAT_EQ(1.5f, State("Bob").GetUpdateSpeed());
    EXPECT_FLOAT_EQ(0.75f, State("Quick").GetUpdateSpeed());
    EXPECT_DOUBLE_EQ(0.0, State("Empty").GetTime());
    EXPECT_FLOAT_EQ(1.0f, State("Empty").GetUpdateSpeed());
}

// ----- stored layout -----

TEST_F(AnimationComponentTest, StreamedRoundTripKeepsTheFieldsAndMapsOldCullingTypes)
{
    AddBobAndTurn();
    m_Animation->m_WrapMode = kLegacyWrapPingPong;
    m_Animation->m_PlayAutomatically = false;
    m_Animation->m_AnimatePhysics = true;
    // Written to the field directly, so that the raw 3 reaches the stored bytes and the mapping is
    // left to the read.
    m_Animation->m_CullingType = 3;
    m_Animation->SetClip(m_Animation->m_Animations[1].GetInstanceID());
    // Copied whole, as cloning does, so the copy keeps its own game object.
    std::vector<uint8_t> bytes =
        StreamedBytes([&](StreamedWriter& w) { m_Animation->TransferStreamedWrite(w); }, kTransferCloning);

    Animation* copy = static_cast<Animation*>(AddComponentsAndFind());
    ByteVectorCacher cacher(bytes);
    // Must have the same flag as the write above, since the flags help decide which fields are in
    // the stream.
    StreamedReader reader(kTransferCloning, kMemSerialization);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    copy->TransferStreamedRead(reader);
    // Reading has to end exactly at the last byte; a field skipped or read twice would show here
    // even if the values looked right.
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().EndRead());
    EXPECT_EQ(int32_t(kLegacyWrapPingPong), copy->m_WrapMode);
    EXPECT_FALSE(copy->m_PlayAutomatically);
    EXPECT_TRUE(copy->m_AnimatePhysics);
    EXPECT_EQ(kAnimationBasedOnRenderers, copy->m_CullingType);
    ASSERT_EQ(2u, copy->m_Animations.size());
    EXPECT_EQ(m_Animation->m_Animations[1].GetInstanceID(), copy->m_Animation.GetInstanceID());
}

// The component as layout version 2 stored it, with the former field names.
struct StoredAnimationVersion2
{
    uint8_t enabled = 1;
    int32_t wrapMode = 2;
    bool playAutomatically = true;
    bool playFixedFrameRate = true;
    bool animateIfVisible = true;
    bool writeCullingType = false;
    int32_t cullingType = 0;

    static const char* GetTypeString() { return "Animation"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(wrapMode, "m_WrapMode");
        transfer.Transfer(playAutomatically, "m_PlayAutomatically");
        transfer.Transfer(playFixedFrameRate, "m_PlayFixedFrameRate");
        transfer.Transfer(animateIfVisible, "m_AnimateIfVisible");
        transfer.Align();
        if (writeCullingType)
            transfer.Transfer(cullingType, "m_CullingType");
    }
};

TEST_F(AnimationComponentTest, VersionTwoLayoutReadsItsFormerFieldsThroughTheTypeTree)
{
    struct
    {
        bool animateIfVisible;
        bool writeCullingType;
        int32_t cullingType;
        // Without a stored culling type the old flag decides: true gives 1, false gives 0. With
        // one, the flag is ignored: true with 0 gives 0, and false with 2 gives 1, as 2 is mapped
        // too.
        int32_t expected;
    } cases[] = {{true, false, 0, 1}, {false, false, 0, 0}, {true, true, 0, 0}, {false, true, 2, 1}};
    for (const auto& c : cases)
    {
        StoredAnimationVersion2 stored;
        stored.animateIfVisible = c.animateIfVisible;
        stored.writeCullingType = c.writeCullingType;
        stored.cullingType = c.cullingType;
        TypeTree tree;
        // Tree and bytes come from the same object, because Transfer branches on a value: the
        // optional field has to be in both or in neither.
        GenerateTypeTree(stored, tree);
        std::vector<uint8_t> bytes = WriteStreamed(stored);
        Animation* copy = static_cast<Animation*>(AddComponentsAndFind());
        SafeReadSession session(tree, bytes);
        copy->TransferSafeRead(session.Reader());
        EXPECT_TRUE(session.End());
        EXPECT_EQ(c.expected, copy->m_CullingType) << c.animateIfVisible << " " << c.writeCullingType;
        // Stored as m_PlayFixedFrameRate, which is true by default in the struct above, so this
        // shows the former name being carried over.
        EXPECT_TRUE(copy->m_AnimatePhysics);
        EXPECT_EQ(2, copy->m_WrapMode);
        DestroyObjectImmediate(copy);
    }
}

// ----- network state provider -----

TEST_F(AnimationComponentTest, NetworkProviderCountsStatesAndClones)
{
    AddBobAndTurn();
    // A clip without curves still gets a state and is counted.
    AddClip(NewLegacyClip("Third"));
    AnimationStateNetworkProvider* provider = GetAnimationStateNetworkProvider();
    ASSERT_NE(nullptr, provider);
    EXPECT_EQ(3, provider->GetStateCount(*m_Animation));
    m_Animation->PlayQueuedByName("Bob", kQueueCompleteOthers, kPlayStopSameLayer, 0.0f);
    m_Animation->PlayQueuedByName("Turn", kQueueCompleteOthers, kPlayStopSameLayer, 0.0f);
    EXPECT_EQ(5, provider->GetStateCount(*m_Animation));
    // Any component can be passed in; one that is not an Animation, here a Transform, yields 0.
    EXPECT_EQ(0, provider->GetStateCount(RootTransform()));
}

TEST_F(AnimationComponentTest, NetworkRecordsRoundTripWithoutFadesAndClampTheirCount)
{
    AddBobAndTurn();
    AnimationStateNetworkProvider* provider = GetAnimationStateNetworkProvider();
    m_Animation->PlayByName("Bob", kPlayStopSameLayer);
    AnimationState& turn = State("Turn");
    // Starts a fade that the records know nothing of. Reading them must set the weight to 0.25 but
    // leave the fade and its target of 0.8 in place.
    turn.SetWeightTarget(false, 0.8f, 1.0f);
    AnimationStateNetworkRecord records[4] = {};
    records[0] = {0, 0.0f, 0.0f};
    // The enabled field is 3 on purpose: any nonzero value has to switch the state on, and writing
    // it back below gives a plain 1.
    records[1] = {3, 0.25f, 1.5f};
    records[2] = {1, 9.0f, 9.0f};
    // Four records for two states: the third and fourth have no state to go to and must be
    // ignored.
    provider->ReadStates(*m_Animation, records, 4);
    EXPECT_FALSE(State("Bob").IsEnabled());
    EXPECT_TRUE(turn.IsEnabled());
    // The state's last time is set to now, so the next update counts on from the received time of
    // 1.5 without a jump.
    EXPECT_DOUBLE_EQ(GetTimeManager().GetCurTime(), turn.GetLastGlobalTime());
    EXPECT_FLOAT_EQ(0.25f, turn.GetWeight());
    EXPECT_TRUE(turn.IsFading());
    EXPECT_FLOAT_EQ(0.8f, turn.GetTargetWeight());
    EXPECT_DOUBLE_EQ(1.5, turn.GetTime());

    // Filled with 7s so that untouched records can be told apart. Only two states exist, so the
    // third must still hold 7 after the write.
    AnimationStateNetworkRecord written[3] = {{7, 7.0f, 7.0f}, {7, 7.0f, 7.0f}, {7, 7.0f, 7.0f}};
    provider->WriteStates(*m_Animation, written, 3);
    EXPECT_EQ(0, written[0].enabled);
    EXPECT_EQ(1, written[1].enabled);
    EXPECT_FLOAT_EQ(0.25f, written[1].weight);
    EXPECT_FLOAT_EQ(1.5f, written[1].time);
    EXPECT_EQ(7, written[2].enabled);
}
} // namespace
