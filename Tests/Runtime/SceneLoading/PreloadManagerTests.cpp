/*
 * Tests how loading operations are performed on a thread of their own and then integrated on the
 * main thread, by UpdatePreloading frame by frame or by a blocking wait. Recording operations
 * write their steps to a journal, whose order shows what the manager did, and their switches hold
 * back, slow down or force a step. A semaphore can keep the loading thread busy inside one
 * operation while a test queues more. Reference counting and completion callbacks are tested
 * first, without a manager.
 */
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/SceneLoading/SceneLoadingHooks.h"
#include "Tests/Runtime/Persistence/PersistenceTestSupport.h"
#include "Tests/Runtime/SceneLoading/PreloadTestSupport.h"

namespace
{
typedef std::vector<std::string> Names;

// Handed to the callbacks as an untyped pointer, so it has to live until the operation has run or
// cancelled them.
struct CallbackCounts
{
    int completions = 0;
    int cleanups = 0;
    Object* target = nullptr;
};

void CountCompletion(Object* target, void* userData)
{
    static_cast<CallbackCounts*>(userData)->completions++;
    static_cast<CallbackCounts*>(userData)->target = target;
}

void CountCleanup(void* userData)
{
    static_cast<CallbackCounts*>(userData)->cleanups++;
}

// The manager under test with the journal and gate that its operations use. A test decides when
// the thread starts, which lets it adjust operations after queuing them.
class PreloadManagerTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // Stopping here ends the thread while the operations, the gate and the journal still
        // exist.
        m_Manager.Stop();
        GetSceneLoadingHooks() = SceneLoadingHooks{};
    }

    // Queued; the test keeps its creator's reference until the fixture ends.
    RecordingOperation& Queue(const char* name, int priority = 0)
    {
        auto* operation = new RecordingOperation(m_Journal, name, priority);
        // The deleter releases instead of deleting, because the manager may hold a reference of
        // its own.
        m_Owned.emplace_back(operation, [](RecordingOperation* op) { op->Release(); });
        m_Manager.QueueOperation(operation);
        return *operation;
    }

    // Starts the thread and waits until it blocks inside the gate operation's Perform.
    RecordingOperation& QueueBusyGate()
    {
        RecordingOperation& gate = Queue("gate");
        // Setting the gate after queuing works only because the thread is not running yet, so this
        // must be called before anything starts it.
        gate.m_Gate = &m_Gate;
        m_Manager.StartThreadIfNeeded(false);
        EXPECT_TRUE(WaitUntil([&] { return gate.m_InPerform.load(); }));
        return gate;
    }

    // Members are destroyed in reverse order: the test's references go first, then the manager,
    // and last the gate and the journal that operations point to.
    OperationJournal m_Journal;
    Semaphore m_Gate;
    PreloadManager m_Manager;
    std::vector<std::unique_ptr<RecordingOperation, void (*)(RecordingOperation*)>> m_Owned;
};
} // namespace

TEST(AsyncOperation, LastReleaseDeletesTheOperation)
{
    OperationJournal journal;
    bool deleted = false;
    auto* operation = new RecordingOperation(journal, "op");
    operation->m_Deleted = &deleted;
    operation->Retain();
    // A new operation starts with one reference for its creator, so retaining it once gives two.
    EXPECT_EQ(operation->GetReferenceCount(), 2);
    operation->Release();
    EXPECT_FALSE(deleted);
    operation->Release();
    EXPECT_TRUE(deleted);
    // A null operation must be accepted.
    ReleaseAsyncOperation(nullptr);
}

// The completion reaches a live target once; a destroyed target gets nothing but the cleanup still
// runs; a cancelled callback runs only the cleanup.
TEST(AsyncOperation, CompletionCallbackRunsOnceAndOnlyForALiveTarget)
{
    struct Case
    {
        bool destroyTarget;
        bool cancel;
        int completions;
        int cleanups;
    };
    // A live target gets completion and cleanup, while a destroyed target and a cancelled callback
    // get the cleanup alone. Cleanup is expected once in each row, since it is what frees the user
    // data.
    const Case cases[] = {{false, false, 1, 1}, {true, false, 0, 1}, {false, true, 0, 1}};
    for (const Case& c : cases)
    {
        OperationJournal journal;
        auto* operation = new RecordingOperation(journal, "op");
        TestAsset* target = NewTestAsset("target", 1);
        CallbackCounts counts;
        operation->SetCompletionCallback(&CountCompletion, target, &counts, &CountCleanup);
        if (c.destroyTarget)
            DeleteObject(target);
        if (c.cancel)
            operation->CancelCompletionCallback();
        operation->InvokeCompletionCallback();
        // The second call must add nothing, so counts of 1 also prove that the callback is dropped
        // after use.
        operation->InvokeCompletionCallback();
        EXPECT_EQ(counts.completions, c.completions) << c.destroyTarget << c.cancel;
        EXPECT_EQ(counts.cleanups, c.cleanups) << c.destroyTarget << c.cancel;
        if (c.completions == 1)
        {
            EXPECT_EQ(counts.target, target);
        }
        // The case that destroys its target has already done so; deleting it again would be a
        // double delete.
        if (!c.destroyTarget)
            DeleteObject(target);
        operation->Release();
    }
}

TEST(PreloadManagerBudget, BudgetFollowsTheLoadingThreadPriority)
{
    // The values 3, 7 and -1 give 4, the same as 1, so a priority without a budget of its own
    // falls back to that one.
    const std::pair<int, int> cases[] = {{0, 2}, {1, 4}, {2, 10}, {3, 4}, {4, 50}, {7, 4}, {-1, 4}};
    for (auto [priority, budget] : cases)
        EXPECT_EQ(PreloadManager::IntegrationBudgetForPriority(priority), budget) << priority;
}

TEST_F(PreloadManagerTest, HighestPriorityIsPerformedFirstAndEqualPrioritiesInQueueOrder)
{
    // Keeps the thread busy until all four operations are queued. Otherwise "low" could be
    // performed before the two with priority 5 had arrived.
    QueueBusyGate();
    Queue("low", 0);
    Queue("first five", 5);
    Queue("second five", 5);
    Queue("later low", 0);
    // The gate must open before the wait, which could not end while the thread is stuck behind it.
    m_Gate.Signal();
    m_Manager.WaitForAllOperations();

    Names order = {"gate", "first five", "second five", "low", "later low"};
    EXPECT_EQ(m_Journal.With("perform "), order);
    EXPECT_EQ(m_Journal.With("integrate "), order);
    EXPECT_FALSE(m_Manager.HasPendingOperations());
}

TEST_F(PreloadManagerTest, AFrameWithNothingQueuedUploadsTexturesAndStartsNoThread)
{
    // The hook captures nothing, so the counter has to be static, and it is reset in case the test
    // runs more than once.
    static int uploads;
    uploads = 0;
    GetSceneLoadingHooks().uploadPendingTextures = [] { ++uploads; };
    m_Manager.UpdatePreloading();
    m_Manager.UpdatePreloading();
    EXPECT_EQ(uploads, 2);
    EXPECT_FALSE(m_Manager.IsRunning());
}

TEST_F(PreloadManagerTest, TheThreadStartsAtTheFirstFrameAfterSomethingWasQueued)
{
    RecordingOperation& operation = Queue("op");
    EXPECT_FALSE(m_Manager.IsRunning());
    m_Manager.UpdatePreloading();
    EXPECT_TRUE(m_Manager.IsRunning());
    // Frames are run inside the condition because integration happens in them; the thread alone
    // would never bring the operation to done.
    EXPECT_TRUE(WaitUntil([&] {
        m_Manager.UpdatePreloading();
        return operation.IsDone();
    }));
}

// An operation that may not complete holds back everything behind it, while the loading thread goes
// on performing; allowing it lets both complete.
TEST_F(PreloadManagerTest, AnOperationNotAllowedToCompleteHoldsBackTheOnesBehindIt)
{
    RecordingOperation& held = Queue("held");
    held.m_Allow = false;
    RecordingOperation& behind = Queue("behind");
    m_Manager.UpdatePreloading();
    // Once the second operation is performed, both are ready, so only the missing permission can
    // keep them from completing. Several frames then make sure that this is not a matter of
    // timing.
    ASSERT_TRUE(WaitUntil([&] { return behind.GetState() == PreloadManagerOperation::kPerformed; }));
    for (int frame = 0; frame < 5; ++frame)
        m_Manager.UpdatePreloading();
    EXPECT_EQ(held.GetState(), PreloadManagerOperation::kPerformed);
    EXPECT_FALSE(held.IsDone());
    EXPECT_FALSE(behind.IsDone());

    held.SetAllowIntegration(true);
    // Both were performed long ago, so a single frame is enough to complete them in order.
    m_Manager.UpdatePreloading();
    EXPECT_TRUE(held.IsDone());
    EXPECT_TRUE(behind.IsDone());
}

TEST_F(PreloadManagerTest, ABlockingWaitCompletesOperationsNotAllowedToComplete)
{
    RecordingOperation& held = Queue("held");
    held.m_Allow = false;
    RecordingOperation& behind = Queue("behind");
    // A blocking wait ignores the missing permission; if it respected it, this call would never
    // return.
    m_Manager.WaitForAllOperations();
    EXPECT_TRUE(held.IsDone());
    EXPECT_TRUE(behind.IsDone());
    // Completing does not raise the progress by itself, which stays at 0 here.
    EXPECT_FLOAT_EQ(held.GetProgress(), 0.0f);
}

TEST_F(PreloadManagerTest, AnOperationThatMustCompleteMakesTheNextFrameBlock)
{
    RecordingOperation& first = Queue("first");
    RecordingOperation& urgent = Queue("urgent");
    // The urgent operation is second in the queue, so the one before it has to be completed in the
    // same frame too.
    urgent.m_MustComplete = true;
    // Read before the frame, so that a thread priority left changed by the blocking would be
    // noticed.
    const int priority = m_Manager.GetPriority();
    m_Manager.UpdatePreloading();
    EXPECT_TRUE(first.IsDone());
    EXPECT_TRUE(urgent.IsDone());
    EXPECT_FALSE(m_Manager.HasPendingOperations());
    EXPECT_EQ(m_Manager.GetPriority(), priority);
    EXPECT_EQ(priority, kBelowNormalPriority);
}

// The clock is read between operations: one that takes longer than the whole budget ends the frame.
TEST_F(PreloadManagerTest, AFrameStopsIntegratingOnceTheBudgetIsSpent)
{
    RecordingOperation& slow = Queue("slow");
    slow.m_MainThreadMilliseconds = 5;
    RecordingOperation& next = Queue("next");
    m_Manager.StartThreadIfNeeded(false);
    // Waits until the second operation is ready as well, so that only the spent budget can explain
    // why it is left for the next frame.
    ASSERT_TRUE(WaitUntil([&] { return next.GetState() == PreloadManagerOperation::kPerformed; }));
    m_Manager.UpdatePreloading();
    EXPECT_TRUE(slow.IsDone());
    EXPECT_FALSE(next.IsDone());
    m_Manager.UpdatePreloading();
    EXPECT_TRUE(next.IsDone());
}

TEST_F(PreloadManagerTest, TheThreadWaitsForTheMainThreadPartWhenAnOperationAsksForIt)
{
    RecordingOperation& exclusive = Queue("exclusive");
    exclusive.m_MayProceed = false;
    RecordingOperation& next = Queue("next");
    m_Manager.StartThreadIfNeeded(false);
    ASSERT_TRUE(WaitUntil([&] { return exclusive.GetState() == PreloadManagerOperation::kPerformed; }));
    // Nothing is supposed to happen here, so there is no condition to wait for; the pause gives
    // the thread time to move on wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(next.GetState(), PreloadManagerOperation::kQueuedOrPerforming);

    m_Manager.WaitForAllOperations();
    // Performing and integrating alternate. Without the waiting, the thread could perform "next"
    // before "exclusive" was integrated.
    Names expected = {"perform exclusive", "integrate exclusive", "perform next", "integrate next"};
    EXPECT_EQ(m_Journal.Entries(), expected);
}

// Stopping completes the operation being performed and cancels the pending ones unperformed.
TEST_F(PreloadManagerTest, StoppingCompletesTheRunningOperationAndCancelsThePendingOnes)
{
    TestAsset* target = NewTestAsset("target", 1);
    // The thread is held inside this operation, so the two queued next are still pending when the
    // stop comes.
    RecordingOperation& running = QueueBusyGate();
    CallbackCounts runningCounts;
    running.SetCompletionCallback(&CountCompletion, target, &runningCounts, &CountCleanup);

    CallbackCounts pendingCounts[2];
    bool pendingDeleted[2] = {false, false};
    for (int i = 0; i < 2; ++i)
    {
        auto* pending = new RecordingOperation(m_Journal, i == 0 ? "pending 0" : "pending 1");
        pending->m_Deleted = &pendingDeleted[i];
        pending->SetCompletionCallback(&CountCompletion, target, &pendingCounts[i], &CountCleanup);
        m_Manager.QueueOperation(pending);
        // Gives up the creator's reference, leaving the manager's as the last. Cancelling must
        // release it, which the deleted flags check.
        pending->Release();
    }

    // Stopping waits for the running operation, so the gate has to be opened from another thread.
    // The delay lets the stop begin first; opened earlier, the thread could go on to the pending
    // operations.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        m_Gate.Signal();
    });
    m_Manager.Stop();
    opener.join();

    EXPECT_FALSE(m_Manager.IsRunning());
    EXPECT_EQ(running.GetState(), PreloadManagerOperation::kDone);
    EXPECT_EQ(runningCounts.completions, 1);
    EXPECT_EQ(runningCounts.cleanups, 1);
    for (int i = 0; i < 2; ++i)
    {
        // Cancelled operations report no completion although the target is still alive, yet their
        // cleanup runs.
        EXPECT_EQ(pendingCounts[i].completions, 0);
        EXPECT_EQ(pendingCounts[i].cleanups, 1);
        EXPECT_TRUE(pendingDeleted[i]);
    }
    EXPECT_EQ(m_Journal.With("perform "), Names{"gate"});
    EXPECT_FALSE(m_Manager.HasPendingOperations());
    // Stopping a manager that is already stopped must be accepted, and the fixture does so once
    // more.
    m_Manager.Stop();
    DeleteObject(target);
}

// A thread that waits for an operation's main-thread part when stop is asked is released by it.
TEST_F(PreloadManagerTest, StoppingReleasesAThreadWaitingForTheMainThreadPart)
{
    RecordingOperation& exclusive = Queue("exclusive");
    exclusive.m_MayProceed = false;
    m_Manager.StartThreadIfNeeded(false);
    // The operation is now performed but no frame integrates it, so the thread is waiting.
    // Stopping has to do the main-thread part itself, otherwise both sides would wait for each
    // other.
    ASSERT_TRUE(WaitUntil([&] { return exclusive.GetState() == PreloadManagerOperation::kPerformed; }));
    m_Manager.Stop();
    EXPECT_TRUE(exclusive.IsDone());
    EXPECT_FALSE(m_Manager.IsRunning());
}

TEST_F(PreloadManagerTest, TheManagerCanBeUsedAgainAfterStopping)
{
    Queue("before");
    m_Manager.WaitForAllOperations();
    m_Manager.Stop();
    RecordingOperation& after = Queue("after");
    // No frame is run in this test, so the blocking wait has to start the thread itself, here for
    // the second time.
    m_Manager.WaitForAllOperations();
    EXPECT_TRUE(after.IsDone());
    EXPECT_EQ(m_Journal.With("perform "), (Names{"before", "after"}));
}
