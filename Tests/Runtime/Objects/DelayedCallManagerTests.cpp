/*
 * Drives the queue of delayed calls with a hand-set clock and checks which callbacks and clean-ups
 * run, and in what order. A test schedules calls whose user data is a labelled record, moves the
 * clock, runs an update pass and compares the shared log. The callbacks write "run:", "other:" or
 * "cleanup:" plus the label, so one list shows both the choice and the sequence. User data must
 * outlive the queue's use of it, so the fixture owns the records and empties the queue first at
 * teardown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"

namespace
{
// In order: the clock for fixed-rate calls, the clock for dynamic-rate calls, the current time and
// the frame number.
GameClockValues s_Clocks;

// The manager reads time through this function, so a test moves time just by assigning the static,
// even between two passes.
GameClockValues ReadTestClocks()
{
    return s_Clocks;
}

// Shared by all tests in the program, so SetUp has to empty it.
std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

// User data of the test calls: a label, and what to do inside the callback.
struct CallData
{
    std::string label;
    std::function<void()> onRun;
};

void RecordRun(Object*, void* userData)
{
    CallData& data = *static_cast<CallData*>(userData);
    // Logged before the nested action, so whatever that action causes appears after this entry.
    Log().push_back("run:" + data.label);
    if (data.onRun)
        data.onRun();
}

void RecordCleanup(void* userData)
{
    Log().push_back("cleanup:" + static_cast<CallData*>(userData)->label);
}

// A second callback with its own address, needed to show that cancelling tells callbacks apart.
void OtherCallback(Object*, void* userData)
{
    Log().push_back("other:" + static_cast<CallData*>(userData)->label);
}

class DelayedCalls : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Clocks = {0.0, 0.0, 0.0, 1};
        SetGameClockReader(&ReadTestClocks);
        Log().clear();
        m_Manager = static_cast<DelayedCallManager*>(
            ProduceObject(kClassDelayedCallManager, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Manager);
        m_Target = NewTestObject();
        // Calls refer to their target by instance ID, so the object needs one before anything is
        // scheduled.
        TakeNextRuntimeInstanceID(*m_Target);
    }
    void TearDown() override
    {
        // Runs the outstanding clean-ups while their user data is still alive.
        m_Manager->ClearAll();
        DeleteObject(m_Manager);
        if (m_Target != nullptr)
            DeleteObject(m_Target);
        SetGameClockReader(nullptr);
    }

    // Each record is allocated separately, so references handed out earlier stay valid when the
    // vector grows.
    CallData& Data(const char* label)
    {
        m_Data.push_back(std::make_unique<CallData>());
        m_Data.back()->label = label;
        return *m_Data.back();
    }
    void Schedule(CallData& data, int mode, float delay, float repeatRate = 0.0f)
    {
        m_Manager->Schedule(&RecordRun, m_Target->GetInstanceID(), &data, &RecordCleanup, mode, delay, repeatRate);
    }
    void SetTime(double time, int frame)
    {
        s_Clocks = {time, time, time, frame};
    }

    DelayedCallManager* m_Manager = nullptr;
    TestObject* m_Target = nullptr;
    std::vector<std::unique_ptr<CallData>> m_Data;
};

typedef std::vector<std::string> Lines;

// The call due at 2 was scheduled first but stays queued, while the two due exactly at 1 run. The
// order is by due time, then by scheduling.
TEST_F(DelayedCalls, EqualDueTimesRunInSchedulingOrderAndPassStopsAtFirstLaterCall)
{
    Schedule(Data("late"), kRunDynamicFrameRate, 2.0f);
    Schedule(Data("first"), kRunDynamicFrameRate, 1.0f);
    Schedule(Data("second"), kRunDynamicFrameRate, 1.0f);
    SetTime(1.0, 2);
    m_Manager->Update(kRunDynamicFrameRate);
    EXPECT_EQ((Lines{"run:first", "cleanup:first", "run:second", "cleanup:second"}), Log());
    EXPECT_EQ(1u, m_Manager->GetQueuedCallCount());
}

// A call runs if its mode and the pass mask share a bit: 3 & 2 is 2, 4 & 2 is 0. Mode 10 also
// shares bit 2, but its other bit holds it back until the frame number has changed from 5.
TEST_F(DelayedCalls, MaskFrameAndPassStampDecideWhatRuns)
{
    struct Case
    {
        const char* name;
        int mode;
        int passMask;
        int frameAtPass;
        bool scheduleInsidePass;
        bool runs;
    } cases[] = {
        {"mode shares a bit", 3, 2, 5, false, true},
        {"mode shares no bit", 4, 2, 5, false, false},
        {"wait for next frame, same frame", 10, 2, 5, false, false},
        {"wait for next frame, next frame", 10, 2, 6, false, true},
        {"scheduled in this pass", 2, 2, 5, true, false},
    };
    for (const Case& c : cases)
    {
        Log().clear();
        SetTime(0.0, 5);
        CallData& data = Data(c.name);
        if (c.scheduleInsidePass)
        {
            CallData& trigger = Data("trigger");
            trigger.onRun = [&] { Schedule(data, c.mode, 0.0f); };
            // Due at -1, ahead of the clock at 0, so the trigger runs in this pass and schedules
            // the tested call from inside it.
            Schedule(trigger, c.passMask, -1.0f);
        }
        else
            Schedule(data, c.mode, 0.0f);
        SetTime(0.0, c.frameAtPass);
        m_Manager->Update(c.passMask);
        bool ran = std::find(Log().begin(), Log().end(), std::string("run:") + c.name) != Log().end();
        EXPECT_EQ(c.runs, ran) << c.name;
        // Rows that must not run leave their call queued, and it would otherwise reach the next
        // row's pass.
        m_Manager->ClearAll();
    }
}

// The inner call is due at once, yet the running pass leaves it alone. This keeps a callback that
// reschedules itself with no delay from looping forever. The next pass runs it at the same time
// and frame.
TEST_F(DelayedCalls, CallScheduledInsidePassRunsInNextPassOfAnyMode)
{
    SetTime(0.5, 3);
    CallData& inner = Data("inner");
    CallData& outer = Data("outer");
    outer.onRun = [&] { Schedule(inner, kRunDynamicFrameRate, 0.0f); };
    Schedule(outer, kRunDynamicFrameRate, 0.0f);
    m_Manager->Update(kRunDynamicFrameRate);
    EXPECT_EQ((Lines{"run:outer", "cleanup:outer"}), Log());
    m_Manager->Update(kRunDynamicFrameRate);
    EXPECT_EQ((Lines{"run:outer", "cleanup:outer", "run:inner", "cleanup:inner"}), Log());
}

TEST_F(DelayedCalls, RepeatingCallCatchesUpOncePerInterval)
{
    SetTime(0.0, 1);
    Schedule(Data("tick"), 3, 1.0f, 0.1f);
    SetTime(1.35, 2);
    m_Manager->Update(kRunDynamicFrameRate);
    EXPECT_EQ((Lines{"run:tick", "run:tick", "run:tick", "run:tick"}), Log());
    ASSERT_EQ(1u, m_Manager->GetQueuedCallCount());
    SetTime(1.39, 2);
    m_Manager->Update(kRunDynamicFrameRate);
    EXPECT_EQ(4u, Log().size()) << "the copy is due about 1.4";
}

// With a negative rate the mode's wait for the next frame sets the pace: two passes in each of
// three frames give three runs. Clean-up comes once, on cancelling.
TEST_F(DelayedCalls, NegativeRepeatRunsOncePerFrameUntilCancelled)
{
    SetTime(0.0, 1);
    CallData& poll = Data("poll");
    Schedule(poll, 10, 0.0f, -1.0f);
    for (int frame = 2; frame <= 4; ++frame)
    {
        SetTime(frame * 0.1, frame);
        m_Manager->Update(kRunDynamicFrameRate);
        m_Manager->Update(kRunDynamicFrameRate);
    }
    EXPECT_EQ((Lines{"run:poll", "run:poll", "run:poll"}), Log());
    m_Manager->CancelCalls(m_Target->GetInstanceID(), &RecordRun, nullptr, nullptr);
    EXPECT_EQ("cleanup:poll", Log().back());
    EXPECT_EQ(0u, m_Manager->GetQueuedCallCount());
}

TEST_F(DelayedCalls, CallOfDestroyedObjectRunsOnlyItsCleanup)
{
    Schedule(Data("orphan"), kRunDynamicFrameRate, 0.0f, 0.5f);
    DeleteObject(m_Target);
    // Tells TearDown that the target is already deleted.
    m_Target = nullptr;
    m_Manager->Update(kRunDynamicFrameRate);
    EXPECT_EQ(Lines{"cleanup:orphan"}, Log());
    EXPECT_EQ(0u, m_Manager->GetQueuedCallCount()) << "a repeating call of a missing object is dropped";
}

// The cancel matches both calls. The waiting one is cleaned up at once, the running one only after
// its callback returns, since it is still using its user data. No repetition is queued, although
// at a rate of 0.01 many would be due by 1.0.
TEST_F(DelayedCalls, CallbackMayCancelItsOwnRepetitionAndTheNextCall)
{
    CallData& self = Data("self");
    CallData& next = Data("next");
    self.onRun = [&] { m_Manager->CancelCalls(m_Target->GetInstanceID(), &RecordRun, nullptr, nullptr); };
    Schedule(self, kRunDynamicFrameRate, 0.0f, 0.01f);
    Schedule(next, kRunDynamicFrameRate, 0.0f);
    SetTime(1.0, 1);
    m_Manager->Update(kRunDynamicFrameRate);
    EXPECT_EQ((Lines{"run:self", "cleanup:next", "cleanup:self"}), Log());
    EXPECT_EQ(0u, m_Manager->GetQueuedCallCount());
}

TEST_F(DelayedCalls, CancelFiltersByCallbackAndPredicate)
{
    CallData& keep = Data("keep");
    CallData& drop = Data("drop");
    Schedule(keep, kRunDynamicFrameRate, 5.0f);
    Schedule(drop, kRunDynamicFrameRate, 5.0f);
    m_Manager->Schedule(&OtherCallback, m_Target->GetInstanceID(), &Data("other"), &RecordCleanup, 2, 5.0f, 0.0f);
    auto onlyDrop = [](void* userData, void*) { return static_cast<CallData*>(userData)->label == "drop"; };
    m_Manager->CancelCalls(m_Target->GetInstanceID(), &RecordRun, onlyDrop, nullptr);
    EXPECT_EQ(Lines{"cleanup:drop"}, Log());
    // Giving the same callback twice narrows the match to that one, so "keep" stays queued.
    m_Manager->CancelCallsWithEitherCallback(m_Target->GetInstanceID(), &OtherCallback, &OtherCallback);
    EXPECT_EQ((Lines{"cleanup:drop", "cleanup:other"}), Log());
    EXPECT_EQ(1u, m_Manager->GetQueuedCallCount());
}

// Neither call is due, since both wait for 10 with the clock at 0. Mode 67 still gets its callback
// before being dropped; the plain one gets only its clean-up.
TEST_F(DelayedCalls, ClearAllRunsClearModeCallbacksThenEveryCleanup)
{
    Schedule(Data("destroy"), 67, 10.0f);
    Schedule(Data("wait"), kRunDynamicFrameRate, 10.0f);
    m_Manager->ClearAll();
    EXPECT_EQ((Lines{"run:destroy", "cleanup:destroy", "cleanup:wait"}), Log());
    EXPECT_EQ(0u, m_Manager->GetQueuedCallCount());
}

TEST_F(DelayedCalls, DueTimeFollowsTheClockTheModeNames)
{
    s_Clocks = {4.0, 6.0, 5.0, 1};
    Schedule(Data("fixed"), kRunFixedFrameRate, 1.0f);      // 5
    Schedule(Data("frame"), kRunDynamicFrameRate, 1.0f);    // 7
    Schedule(Data("both"), 3, 2.5f);                        // 6.5 (the smaller clock)
    Schedule(Data("current"), kEndOfFrame, 0.75f);          // 5.75
    // Due times are compared with the current time, 6.6, not with the other two clocks at 10. So
    // 5, 5.75 and 6.5 run and the call due at 7 stays.
    s_Clocks = {10.0, 10.0, 6.6, 2};
    m_Manager->Update(0xFF);
    EXPECT_EQ((Lines{"run:fixed", "cleanup:fixed", "run:current", "cleanup:current", "run:both", "cleanup:both"}),
              Log());
}

TEST_F(DelayedCalls, EmptyPassOnlyCountsAndDeletionEmptiesSlot)
{
    int before = m_Manager->GetPassCounter();
    m_Manager->Update(0xFF);
    EXPECT_EQ(before + 1, m_Manager->GetPassCounter());

    SetManagerInSlot(kDelayedCallManagerSlot, m_Manager);
    Schedule(Data("pending"), kRunDynamicFrameRate, 100.0f);
    DelayedCallManager* manager = m_Manager;
    // A replacement is made first, so TearDown still has a live manager to clear and delete.
    m_Manager = static_cast<DelayedCallManager*>(
        ProduceObject(kClassDelayedCallManager, 0, kMemBaseObject, kCreateObjectDefault));
    DeleteObject(manager);
    EXPECT_EQ(nullptr, GetManagerInSlotOrNull(kDelayedCallManagerSlot));
    EXPECT_EQ(Lines{"cleanup:pending"}, Log()) << "clean-up before delete clears the queue";
}
} // namespace
