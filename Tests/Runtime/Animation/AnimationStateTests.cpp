// Animation states: wrap arithmetic, time advance and stopping, fades, the event cursor's search state
// and the final sample of a state that stopped.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationState.h"
#include "Tests/Runtime/Animation/LegacyAnimationTestSupport.h"

namespace
{
// Drives legacy animation states by hand through chosen global times and checks wrapped time,
// weight, stopping and the event cursor. The first tests cover the wrap arithmetic alone. The
// fixture then starts one state at global time 0, and each UpdateTime call advances it to the
// given time, returning true in the update that stops it. Steps depend on the previous call, so
// the order of updates within a test matters.
struct WrapCase
{
    uint32_t mode;
    float t;
    float expected;
};

TEST(WrapTimeTest, MapsTimesOutsideTheClipByMode)
{
    // The range is 0 to 2. Looping takes 5 - 4 = 1 and -0.5 + 2 = 1.5, and the stop itself maps to
    // the start. Ping-pong has a period of 4, so 2.5 is reflected to 4 - 2.5 = 1.5. Once and the
    // unknown mode 3 return the time unchanged.
    const WrapCase cases[] = {
        {kLegacyWrapOnce, 3.0f, 3.0f},         {kLegacyWrapClampOnce, 3.0f, 2.0f}, {kLegacyWrapClampOnce, -1.0f, 0.0f},
        {kLegacyWrapClampForever, 7.0f, 2.0f}, {kLegacyWrapLoop, 5.0f, 1.0f},      {kLegacyWrapLoop, -0.5f, 1.5f},
        {kLegacyWrapLoop, 2.0f, 0.0f},         {kLegacyWrapPingPong, 3.0f, 1.0f},  {kLegacyWrapPingPong, 4.0f, 0.0f},
        {kLegacyWrapPingPong, 5.0f, 1.0f},     {kLegacyWrapPingPong, 2.5f, 1.5f},  {3u, 9.0f, 9.0f},
        {kLegacyWrapLoop, 1.25f, 1.25f},
    };
    for (const WrapCase& c : cases)
        EXPECT_FLOAT_EQ(c.expected, WrapTime(0.0f, 2.0f, c.mode, c.t)) << "mode " << c.mode << " t " << c.t;
}

TEST(WrapTimeTest, ClipOfNoLengthHoldsItsStart)
{
    for (uint32_t mode : {uint32_t(kLegacyWrapLoop), uint32_t(kLegacyWrapPingPong)})
    {
        // Start and stop are equal, so there is no period to take a remainder by; the start has to
        // come back, not NaN.
        const float wrapped = WrapTime(1.0f, 1.0f, mode, 4.0f);
        EXPECT_EQ(1.0f, wrapped) << "mode " << mode;
    }
}

class AnimationStateTest : public LegacyAnimationTest
{
protected:
    // A state of a 0-2 s clip moving the root, enabled with weight 1 at global time 0.
    AnimationState& PlayingState(uint32_t wrapMode)
    {
        AnimationClip* clip = NewLegacyClip("Swim");
        AddPositionCurve(*clip, "", 0.0f, Vector3f(0, 0, 0), 2.0f, Vector3f(0, 2, 0));
        AddClip(clip);
        m_State.Init("Swim", clip, wrapMode, 0.0);
        m_State.SetEnabled(true);
        m_State.SetWeightImmediate(false, 1.0f);
        return m_State;
    }

    AnimationState m_State;
};

TEST_F(AnimationStateTest, LoopingStateWrapsAndNeverStops)
{
    AnimationState& state = PlayingState(kLegacyWrapLoop);
    bool stopped = false;
    // Steps of 0.5 are exact in binary, so the loop ends at exactly 5.0. After a stop the short
    // circuit would skip further updates.
    for (double t = 0.5; t <= 5.0; t += 0.5)
        stopped = stopped || state.UpdateTime(*m_Animation, t);
    EXPECT_FALSE(stopped);
    EXPECT_TRUE(state.IsEnabled());
    EXPECT_DOUBLE_EQ(5.0, state.GetTime());
    // Wrapped time is 5 - 2 * 2 = 1, while normalized time is 5 / 2 and keeps counting whole
    // loops.
    EXPECT_FLOAT_EQ(1.0f, state.GetWrappedTime());
    EXPECT_FLOAT_EQ(2.5f, state.GetNormalizedTime());
}

TEST_F(AnimationStateTest, PingPongStateTurnsAtBothEnds)
{
    AnimationState& state = PlayingState(kLegacyWrapPingPong);
    // Global times 3, 4 and 5: on the way back, at the start, and on the way forward again.
    const float expected[] = {1.0f, 0.0f, 1.0f};
    for (int i = 0; i < 3; ++i)
    {
        state.UpdateTime(*m_Animation, 3.0 + i);
        EXPECT_FLOAT_EQ(expected[i], state.GetWrappedTime()) << "time " << 3 + i;
    }
}

TEST_F(AnimationStateTest, ClampedStateStopsInTheUpdateThatPassesTheClipStop)
{
    AnimationState& state = PlayingState(kLegacyWrapClampOnce);
    EXPECT_FALSE(state.UpdateTime(*m_Animation, 1.9));
    EXPECT_TRUE(state.UpdateTime(*m_Animation, 2.1));
    EXPECT_FALSE(state.IsEnabled());
    // Stopping rewinds the state at once, so the final sample below has to bring the stop time
    // back for a moment.
    EXPECT_DOUBLE_EQ(0.0, state.GetTime());
    EXPECT_FLOAT_EQ(0.0f, state.GetWrappedTime());
    // The owner samples it once more where it stopped, just above the blending threshold.
    state.PrepareFinalSample();
    EXPECT_FLOAT_EQ(2.0f, state.GetWrappedTime());
    EXPECT_FLOAT_EQ(1.001e-4f, state.GetWeight());
    EXPECT_TRUE(state.IsEnabled());
    // Must follow PrepareFinalSample, which makes the stopped state look enabled at time 2 until
    // this call undoes it.
    state.RestoreAfterFinalSample();
    EXPECT_FLOAT_EQ(0.0f, state.GetWrappedTime());
    EXPECT_FALSE(state.IsEnabled());
}

TEST_F(AnimationStateTest, ClampForeverHoldsTheStop)
{
    AnimationState& state = PlayingState(kLegacyWrapClampForever);
    EXPECT_FALSE(state.UpdateTime(*m_Animation, 10.0));
    EXPECT_TRUE(state.IsEnabled());
    EXPECT_FLOAT_EQ(2.0f, state.GetWrappedTime());
}

TEST_F(AnimationStateTest, FadeOutLengthFadesTheEndOfAOneShotClip)
{
    AnimationState& state = PlayingState(kLegacyWrapClampOnce);
    state.SetFadeOutLength(0.6f);
    // A fade of 0.6 s on a 2 s clip is due at 1.4; in this update the weight is still full.
    EXPECT_FALSE(state.UpdateTime(*m_Animation, 1.4));
    EXPECT_FLOAT_EQ(1.0f, state.GetWeight());
    // The fade-out begins 0.1 s past 1.4 and advances by that overshoot and then by the frame step.
    EXPECT_FALSE(state.UpdateTime(*m_Animation, 1.5));
    EXPECT_NEAR(1.0f - 0.2f / 0.6f, state.GetWeight(), 1e-4f);
    EXPECT_TRUE(state.IsEnabled());
    EXPECT_FALSE(state.UpdateTime(*m_Animation, 1.7));
    EXPECT_NEAR(1.0f - 0.4f / 0.6f, state.GetWeight(), 1e-4f);
    // The step of 0.25 brings the fade to 0.65 s, past its 0.6 s length. The state stops there,
    // before the clip's own stop at 2.
    EXPECT_TRUE(state.UpdateTime(*m_Animation, 1.95));
    EXPECT_FLOAT_EQ(0.0f, state.GetWeight());
    EXPECT_FALSE(state.IsEnabled());
}

TEST_F(AnimationStateTest, WeightTargetAlreadyReachedEndsAtTheNextStep)
{
    AnimationState& state = PlayingState(kLegacyWrapLoop);
    state.SetWeightTarget(false, 1.0f, 0.5f);
    // With no distance to cover, the speed is a large fixed value instead of distance over 0.5 s,
    // so even a step of 0.01 s completes the fade.
    EXPECT_FLOAT_EQ(100000.0f, state.GetFadeSpeed());
    state.UpdateTime(*m_Animation, 0.01);
    EXPECT_FALSE(state.IsFading());
    EXPECT_FLOAT_EQ(1.0f, state.GetWeight());
}

TEST_F(AnimationStateTest, SpeedSignChangeMakesTheCursorSearchAgain)
{
    AnimationState& state = PlayingState(kLegacyWrapLoop);
    state.UpdateTime(*m_Animation, 0.5);
    // Clear the pending search the way a firing does, then change speeds.
    state.SetFlag(AnimationState::kCursorMask, false);
    state.SetSpeed(2.0f);
    // Going from one forward speed to another keeps the cursor valid; only a change of direction
    // requires a new search.
    EXPECT_EQ(0, state.GetCursorState());
    state.SetSpeed(-1.0f);
    EXPECT_EQ(AnimationState::kCursorSearchPending, state.GetCursorState());
    // Played backwards, a loop has no stop to reach, so the limit lies at negative infinity.
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), state.GetStopTime());
}

TEST_F(AnimationStateTest, UnknownWrapModeLogsAndFollowsTheTime)
{
    AnimationState& state = PlayingState(3);
    // Capture starts after the state is set up, so the message has to come from UpdateTime.
    LegacyLogCapture log;
    state.UpdateTime(*m_Animation, 2.5);
    EXPECT_TRUE(log.Contains("Unknown wrapMode"));
    EXPECT_FLOAT_EQ(2.5f, state.GetWrappedTime());
}

TEST_F(AnimationStateTest, ClipOfNoLengthHasNormalizedTimeZero)
{
    AnimationClip* clip = NewLegacyClip("Still");
    AddPositionCurve(*clip, "", 0.0f, Vector3f(0, 0, 0), 0.0f, Vector3f(0, 0, 0));
    // Drops the second key. The one left at time 0 gives the clip a range from 0 to 0, where
    // dividing by the length would not give a finite number.
    clip->m_PositionCurves.back().curve.RemoveKeys(1, 2);
    AddClip(clip);
    m_State.Init("Still", clip, kLegacyWrapLoop, 0.0);
    m_State.SetEnabled(true);
    m_State.UpdateTime(*m_Animation, 3.0);
    EXPECT_EQ(0.0f, m_State.GetLength());
    EXPECT_EQ(0.0f, m_State.GetNormalizedTime());
    EXPECT_EQ(0.0f, m_State.GetWrappedTime());
}
} // namespace

namespace
{
TEST_F(AnimationStateTest, LoopFiresUpToTheStopThenFromTheStart)
{
    AnimationClip* clip = NewLegacyClip("Kick");
    AddPositionCurve(*clip, "", 0.0f, Vector3f(0, 0, 0), 2.0f, Vector3f(0, 2, 0));
    // The events are added before Init, after which the state already knows that it has some.
    for (float time : {0.5f, 1.5f})
    {
        clip->m_Events.emplace_back();
        clip->m_Events.back().time = time;
        clip->m_Events.back().functionName = "OnKick";
    }
    AddClip(clip);
    m_State.Init("Kick", clip, kLegacyWrapLoop, 0.0);
    m_State.SetEnabled(true);
    EXPECT_TRUE(m_State.HasFlag(AnimationState::kHasEvents));
    // No event has been looked for yet.
    EXPECT_EQ(-1, m_State.GetEventCursor());
    m_State.UpdateTime(*m_Animation, 1.0);
    // The event at 0.5 fired; the next one ahead is at 1.5.
    EXPECT_EQ(1, m_State.GetEventCursor());
    EXPECT_EQ(0, m_State.GetCursorState());
    m_State.UpdateTime(*m_Animation, 2.75);
    // Past 1.5 and the stop, then from the start past 0.5: the next one is at 1.5 again.
    EXPECT_EQ(1, m_State.GetEventCursor());
    EXPECT_FLOAT_EQ(0.75f, m_State.GetWrappedTime());
    // Reversing searches backwards from the wrapped time at the next firing.
    m_State.SetSpeed(-1.0f);
    EXPECT_EQ(AnimationState::kCursorSearchPending, m_State.GetCursorState());
    m_State.UpdateTime(*m_Animation, 2.85);
    // Moving back 0.1 s from 0.75 reaches 0.65, so the next event behind is the one at 0.5, index
    // 0.
    EXPECT_EQ(0, m_State.GetEventCursor());
    EXPECT_FLOAT_EQ(0.65f, m_State.GetWrappedTime());
}

TEST_F(AnimationStateTest, ClipChangeRefreshesTheRangeAndDeletionDetachesTheStates)
{
    AnimationState& state = PlayingState(kLegacyWrapLoop);
    AnimationClip* clip = state.GetClip();
    AddPositionCurve(*clip, "Fin", 0.0f, Vector3f(0, 0, 0), 4.0f, Vector3f(0, 0, 0));
    // Clearing the flags first ensures that those checked below come from the clip's Awake.
    state.ClearChangeFlags();
    clip->Awake(kAwakeDefault);
    // The second curve runs to 4 s and extends the 2 s clip. The state follows without another
    // Init because the clip passes its change on to the states in its list.
    EXPECT_FLOAT_EQ(4.0f, state.GetLength());
    EXPECT_EQ(uint32_t(AnimationState::kRebuildBindings), state.GetChangeFlags());
    // A null clip stands for deletion: each state must let go of its pointer and leave the list.
    AnimationState::OnAnimationClipChanged(nullptr, clip->GetStateList());
    EXPECT_EQ(nullptr, state.GetClip());
    EXPECT_TRUE(clip->GetStateList().empty());
}
} // namespace
