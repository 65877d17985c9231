/*
 * Checks the game clock against a fake real-time clock that the tests move by hand. Update
 * advances the frame time once per frame, and StepFixedTime is then called until it returns false,
 * moving the fixed time up to the frame time. The first frame after a reset stays at zero and the
 * second advances by a fixed amount, so many tests run two empty frames before they measure. Other
 * tests cover limits on steps and scale, clocks that stop being finite, and the stored form of the
 * settings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Tests/Runtime/Objects/BehaviourTestSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// The fake clock's reading in seconds. It is a global because the clock hook takes a plain
// function.
double s_TimeManagerNow;

double TimeManagerFakeNow()
{
    return s_TimeManagerNow;
}

class TimeManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The reading must be set before Reset, which takes it as the starting point. Starting at
        // 100 rather than 0 exposes code that forgets to subtract that start.
        s_TimeManagerNow = 100.0;
        SetTimeManagerClock(&TimeManagerFakeNow);
        m_Time = static_cast<TimeManager*>(ProduceObject(kClassTimeManager, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Time);
        m_Time->Reset();
        m_Time->Awake(kAwakeDefault);
    }
    void TearDown() override
    {
        DeleteObject(m_Time);
        SetTimeManagerClock(nullptr);
    }

    // A frame of the player loop: the advance, then every fixed step it asks for.
    int Frame(double realSeconds)
    {
        // Real time moves before Update, so the seconds passed in are what this frame measures.
        s_TimeManagerNow += realSeconds;
        m_Time->Update();
        int steps = 0;
        // Running until the call returns false also leaves the fixed step, so time queries after
        // Frame give the frame clock.
        while (m_Time->StepFixedTime())
            ++steps;
        return steps;
    }

    TimeManager* m_Time = nullptr;
};

TEST_F(TimeManagerTest, FirstFrameAfterResetRunsOneStepAtZeroAndSecondAdvancesFixedAmount)
{
    // Five real seconds pass before the first frame, yet its time is 0. One fixed step still runs,
    // at time 0.
    s_TimeManagerNow += 5.0;
    m_Time->Update();
    EXPECT_EQ(0.0, m_Time->GetFrameTime());
    ASSERT_TRUE(m_Time->StepFixedTime());
    EXPECT_TRUE(m_Time->IsInsideFixedStep());
    EXPECT_EQ(0.0, m_Time->GetCurTime());
    EXPECT_FALSE(m_Time->StepFixedTime());
    EXPECT_FALSE(m_Time->IsInsideFixedStep());
    EXPECT_EQ(1, m_Time->GetFrameCount());

    // The second frame advances by 0.02 times the scale, here 0.01, and ignores the 3 real
    // seconds.
    m_Time->SetTimeScale(0.5f);
    Frame(3.0);
    // The product is formed in single precision and then widened. The exact comparison would fail
    // against a product taken in double.
    EXPECT_EQ(double(0.02f * 0.5f), m_Time->GetFrameTime()) << "whatever the real time";
    EXPECT_EQ(2, m_Time->GetRenderedFrameCount());
}

TEST_F(TimeManagerTest, FrameClockFollowsRealTimeAtUnitScale)
{
    // These two frames use up the zero frame and the fixed-amount frame. The third is the first to
    // follow real time.
    Frame(0.0);
    Frame(0.0);
    double before = m_Time->GetFrameTime();
    Frame(0.05);
    EXPECT_NEAR(before + 0.05, m_Time->GetFrameTime(), 1e-9);
    // The difference is taken in double and narrowed afterwards, which the exact comparison
    // depends on.
    EXPECT_EQ(float(m_Time->GetFrameTime() - before), m_Time->GetDeltaTime());
    EXPECT_FLOAT_EQ(1.0f / m_Time->GetDeltaTime(), m_Time->GetInvDeltaTime());
    EXPECT_NEAR(0.05, m_Time->GetUnscaledDeltaTime(), 1e-9);
}

TEST_F(TimeManagerTest, ScaledAdvanceIsASinglePrecisionProduct)
{
    Frame(0.0);
    Frame(0.0);
    m_Time->SetTimeScale(0.3f);
    double before = m_Time->GetFrameTime();
    Frame(0.1);
    // The real delta is narrowed to float before it is scaled. Multiplying in double would differ
    // in the last digits and fail this exact check.
    EXPECT_EQ(before + double(0.3f * float(0.1)), m_Time->GetFrameTime());
}

TEST_F(TimeManagerTest, ZeroScaleStopsTheFrameClockAndFixedSteps)
{
    Frame(0.0);
    Frame(0.0);
    m_Time->SetTimeScale(0.0f);
    double before = m_Time->GetFrameTime();
    EXPECT_EQ(0, Frame(0.5));
    EXPECT_EQ(before, m_Time->GetFrameTime());
    EXPECT_EQ(0.0f, m_Time->GetDeltaTime());
    // With a delta of zero the inverse falls back to 1, so callers that multiply by it do not get
    // infinity.
    EXPECT_EQ(1.0f, m_Time->GetInvDeltaTime());
}

TEST_F(TimeManagerTest, LongStallIsClampedToTheMaximumStep)
{
    Frame(0.0);
    Frame(0.0);
    double frameBefore = m_Time->GetFrameTime();
    // Two seconds are cut to the maximum of a third of a second, which holds 16.7 steps of 0.02.
    // The frame clock goes from 0.02 to about 0.353, so the fixed clock ends at 0.34. That takes
    // 16 steps from 0.02, or 17 if rounding had left it at 0.
    int steps = Frame(2.0);
    EXPECT_EQ(frameBefore + double(m_Time->GetMaximumDeltaTime()), m_Time->GetFrameTime());
    EXPECT_TRUE(steps == 16 || steps == 17) << steps;
    // The rule after each catch-up: the fixed time is not past the frame time, and one more step
    // would take it past.
    EXPECT_LE(m_Time->GetFixedTime(), m_Time->GetFrameTime());
    EXPECT_GT(m_Time->GetFixedTime() + m_Time->GetFixedDeltaTime(), m_Time->GetFrameTime());

    // The lost time is dropped: the next frame measures only the real time since the stall.
    double afterStall = m_Time->GetFrameTime();
    Frame(0.01);
    EXPECT_NEAR(afterStall + 0.01, m_Time->GetFrameTime(), 1e-9);
}

TEST_F(TimeManagerTest, ClockThatLeavesTheNumbersEndsTheRunWithOneErrorInsteadOfLoopingForEver)
{
    // Infinity and NaN need separate runs, because NaN makes every ordered comparison false and
    // can slip through a test that stops infinity.
    for (double badNow : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
    {
        m_Time->ResetTime(true);
        Frame(0.0);
        Frame(0.0);
        const double before = m_Time->GetFrameTime();
        ConsoleCapture console;
        s_TimeManagerNow = badNow;
        EXPECT_EQ(0, Frame(0.0)) << badNow;
        EXPECT_TRUE(m_Time->HasClockOverflowed()) << badNow;
        EXPECT_EQ(before, m_Time->GetFrameTime()) << "the clock stops where it was";
        // Adding a second to infinity or NaN changes nothing, so the reading is still bad here.
        // The clock stays stopped and no second error is written.
        EXPECT_EQ(0, Frame(1.0)) << "later frames neither advance nor step";
        const std::string text = console.Text();
        const size_t first = text.find("The game clock overflowed at frame");
        EXPECT_NE(std::string::npos, first) << text;
        // The search starts one character after the first match, so it finds only a repeated
        // message.
        EXPECT_EQ(std::string::npos, text.find("The game clock overflowed", first + 1)) << "once: " << text;
        // Only a new time manager starts a clean clock.
        DeleteObject(m_Time);
        // The reading must be finite again before the new manager's Reset takes it as a start.
        // TearDown deletes the last manager made here.
        s_TimeManagerNow = 100.0;
        m_Time = static_cast<TimeManager*>(ProduceObject(kClassTimeManager, 0, kMemBaseObject, kCreateObjectDefault));
        m_Time->Reset();
        m_Time->Awake(kAwakeDefault);
    }
}

TEST_F(TimeManagerTest, CatchUpIsBoundedYetRunsEveryStepALegitimateFrameNeeds)
{
    struct Case
    {
        float fixedStep;
        float scale;
        double stall;
    };
    // The cases range from few steps to very many. With a step of 0.0001 at scale 1, the 2 second
    // stall is cut to a third of a second and still needs about 3333 steps. The last case uses the
    // largest step and scale that are accepted.
    const Case cases[] = {{0.02f, 1.0f, 2.0}, {0.0001f, 1.0f, 2.0}, {0.0001f, 100.0f, 5.0}, {10.0f, 100.0f, 50.0}};
    for (const Case& c : cases)
    {
        m_Time->SetFixedDeltaTime(c.fixedStep);
        m_Time->SetTimeScale(c.scale);
        // Each case restarts the clock, so the next two frames are again the zero frame and the
        // fixed-amount frame.
        m_Time->ResetTime(true);
        Frame(0.0);
        Frame(0.0);
        const int steps = Frame(c.stall);
        // The limit on steps must hold without cutting off a valid catch-up, which is why the
        // position of the fixed clock is checked as well.
        EXPECT_LE(steps, m_Time->GetMaximumFixedStepsPerFrame()) << c.fixedStep << " " << c.scale;
        // The fixed clock has caught up to within one step: nothing was dropped.
        EXPECT_LE(m_Time->GetFixedTime(), m_Time->GetFrameTime()) << c.fixedStep << " " << c.scale;
        EXPECT_GT(m_Time->GetFixedTime() + m_Time->GetFixedDeltaTime(), m_Time->GetFrameTime())
            << c.fixedStep << " " << c.scale;
        EXPECT_FALSE(m_Time->HasClockOverflowed());
    }
}

// The rows run on one manager and their order matters. A step of 20 is cut to 10 and lifts the
// maximum from a third of a second to 10, since the maximum may not be below the step. The smaller
// steps that follow do not lower it again.
TEST_F(TimeManagerTest, FixedTimestepIsClamped)
{
    struct Case
    {
        float requested;
        float stored;
        float maximum;
    } cases[] = {
        {0.0f, 0.0001f, 1.0f / 3.0f},
        {20.0f, 10.0f, 10.0f},
        {0.05f, 0.05f, 10.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.02f, 10.0f},
    };
    for (const Case& c : cases)
    {
        m_Time->SetFixedDeltaTime(c.requested);
        EXPECT_EQ(c.stored, m_Time->GetFixedDeltaTime()) << c.requested;
        EXPECT_EQ(c.maximum, m_Time->GetMaximumDeltaTime()) << c.requested;
        // The inverse has to be updated with the step. The smallest step, 0.0001, still gets its
        // true inverse of about 10000.
        EXPECT_EQ(1.0f / c.stored, m_Time->GetFixedTimeHolder().invDeltaTime);
    }
}

TEST_F(TimeManagerTest, TimeScaleOutsideRangeIsRefusedWithError)
{
    ConsoleCapture console;
    // The upper bound is included: 100 is accepted without a message.
    m_Time->SetTimeScale(100.0f);
    EXPECT_EQ(100.0f, m_Time->GetTimeScale());
    EXPECT_EQ("", console.Text());
    // A refused scale keeps the previous value instead of being clamped, so 100.5 leaves 100 in
    // place. NaN compares false with both bounds, so the range test must be one that it fails.
    for (float scale : {100.5f, -0.1f, std::numeric_limits<float>::quiet_NaN()})
    {
        console.Clear();
        m_Time->SetTimeScale(scale);
        EXPECT_EQ(100.0f, m_Time->GetTimeScale());
        EXPECT_NE(std::string::npos, console.Text().find("Time.timeScale is out of range. Needs to be between 0 and 100."));
    }
}

TEST_F(TimeManagerTest, PauseAndLevelLoadRestartTheFrameAdvance)
{
    Frame(0.0);
    Frame(0.0);
    Frame(0.1);
    double before = m_Time->GetFrameTime();
    m_Time->ResetFrameTimeAfterPause();
    // After a pause the next frame advances by 0.02, not by the 30 seconds that went by.
    Frame(30.0);
    EXPECT_EQ(before + double(0.02f), m_Time->GetFrameTime());

    // A level load restarts the advance from the present frame time rather than from zero: one
    // frame stands still, the next adds 0.02, and both ignore their real second.
    m_Time->DidFinishLoadingLevel();
    double loadedAt = m_Time->GetFrameTime();
    EXPECT_EQ(0.0, m_Time->GetTimeSinceLevelLoad());
    Frame(1.0);
    EXPECT_EQ(loadedAt, m_Time->GetFrameTime()) << "the first frame after the load advances nothing";
    Frame(1.0);
    EXPECT_EQ(double(0.02f), m_Time->GetFrameTime() - loadedAt);
    EXPECT_NEAR(0.02, m_Time->GetTimeSinceLevelLoad(), 1e-9);
}

TEST_F(TimeManagerTest, RealtimeCountsFromTheLastReset)
{
    // No Update is needed: the real time is read from the clock at the moment of the call.
    s_TimeManagerNow += 1.5;
    EXPECT_DOUBLE_EQ(1.5, m_Time->GetRealtime());
    m_Time->ResetTime(true);
    EXPECT_EQ(0.0, m_Time->GetRealtime());
    // The startup variant also counts from the reset, so it gives 0.25 and not the 1.75 since
    // SetUp.
    Frame(0.25);
    EXPECT_DOUBLE_EQ(0.25, m_Time->GetRealtimeSinceStartup());
}

TEST_F(TimeManagerTest, NameAndTheDelayedCallClocks)
{
    EXPECT_STREQ("TimeManager", m_Time->GetName());
    // ReadGameClocks takes no manager, so the one under test has to be put in the slot first.
    SetManagerInSlot(kTimeManagerSlot, m_Time);
    Frame(0.0);
    Frame(0.0);
    Frame(0.1);
    GameClockValues clocks = ReadGameClocks();
    EXPECT_EQ(m_Time->GetFrameTime(), clocks.frameTime);
    EXPECT_EQ(m_Time->GetFixedTime(), clocks.fixedTime);
    EXPECT_EQ(m_Time->GetFrameTime(), clocks.currentTime) << "outside a fixed step";
    EXPECT_EQ(3, clocks.frameCount);
    // The slot is emptied before TearDown deletes the manager it points to.
    SetManagerInSlot(kTimeManagerSlot, nullptr);
}

// The stored form: three floats in this order, read by name when the layout differs.
struct StoredTime
{
    // Plain streamed reads go by position, so the order of the Transfer calls must match that of
    // the manager.
    float fixedTimestep;
    float maximumTimestep;
    float timeScale;

    // The stored type name is the manager's, so data written from this struct stands in for a
    // stored manager.
    static const char* GetTypeString() { return "TimeManager"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(fixedTimestep, "Fixed Timestep");
        transfer.Transfer(maximumTimestep, "Maximum Allowed Timestep");
        transfer.Transfer(timeScale, "m_TimeScale");
    }
};

struct StoredScaleOnly
{
    // A stored layout with only the scale, used to show what happens to fields the data does not
    // have.
    float timeScale;
    static const char* GetTypeString() { return "TimeManager"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(timeScale, "m_TimeScale");
    }
};

TEST_F(TimeManagerTest, SerializedFieldsAndTypeTreeDrivenRead)
{
    m_Time->SetFixedDeltaTime(0.05f);
    m_Time->SetTimeScale(2.0f);
    StoredTime written;
    // The manager's bytes are read by position into the mirror struct. Three different values make
    // a swapped field visible.
    ASSERT_TRUE(ReadStreamed<StreamedReader>(WriteObjectBytes(*m_Time), written));
    EXPECT_EQ(0.05f, written.fixedTimestep);
    EXPECT_EQ(1.0f / 3.0f, written.maximumTimestep);
    EXPECT_EQ(2.0f, written.timeScale);

    // The tree describes the one-field layout, so the read finds the scale by name and leaves the
    // step at the 0.05 set above.
    StoredScaleOnly stored{0.25f};
    TypeTree tree;
    GenerateTypeTree(stored, tree);
    ASSERT_TRUE(ReadObjectSafe(*m_Time, tree, WriteStreamed(stored)));
    EXPECT_EQ(0.25f, m_Time->GetTimeScale());
    EXPECT_EQ(0.05f, m_Time->GetFixedDeltaTime()) << "not stored: unchanged";
}

TEST_F(TimeManagerTest, ConsistencyCheckRepairsStoredSteps)
{
    // Reading stored data does not go through the setters, so a step of 50 gets in and is repaired
    // only by CheckConsistency. It becomes 10, and the maximum of 1 is raised to 10 to match.
    StoredTime stored{50.0f, 1.0f, 1.0f};
    ASSERT_TRUE(ReadObjectBytes(*m_Time, WriteStreamed(stored)));
    m_Time->CheckConsistency();
    EXPECT_EQ(10.0f, m_Time->GetFixedDeltaTime());
    EXPECT_EQ(10.0f, m_Time->GetMaximumDeltaTime());

    // There is no nearest valid value for NaN, so the step falls back to the default of 0.02.
    stored = {std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f};
    ASSERT_TRUE(ReadObjectBytes(*m_Time, WriteStreamed(stored)));
    m_Time->CheckConsistency();
    EXPECT_EQ(0.02f, m_Time->GetFixedDeltaTime());

    // A maximum or a scale that no clamp could bound would leave the catch-up without an end.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        float maximum, scale, expectedMaximum, expectedScale;
    };
    // A maximum that is not finite becomes a third of a second, while a valid 0.5 is kept. A NaN
    // scale becomes 1, and scales outside the range go to the nearest bound: 1000 gives 100 and -3
    // gives 0. This differs from SetTimeScale, which refuses them.
    for (const Case& c : {Case{nan, nan, 1.0f / 3.0f, 1.0f}, Case{infinity, 1000.0f, 1.0f / 3.0f, 100.0f},
                          Case{0.5f, -3.0f, 0.5f, 0.0f}})
    {
        stored = {0.02f, c.maximum, c.scale};
        ASSERT_TRUE(ReadObjectBytes(*m_Time, WriteStreamed(stored)));
        m_Time->CheckConsistency();
        EXPECT_EQ(c.expectedMaximum, m_Time->GetMaximumDeltaTime()) << c.maximum;
        EXPECT_EQ(c.expectedScale, m_Time->GetTimeScale()) << c.scale;
    }
}

// A delta of 0.02 gives 50. For 0.00001 the result is 1 and not 100000, so tiny deltas are treated
// like zero.
TEST(SafeInverseDeltaTime, InvertsOnlyAboveTheThreshold)
{
    EXPECT_EQ(50.0f, SafeInverseDeltaTime(0.02f));
    EXPECT_EQ(1.0f, SafeInverseDeltaTime(0.00001f));
    EXPECT_EQ(1.0f, SafeInverseDeltaTime(0.0f));
}
} // namespace
