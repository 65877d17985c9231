// Coroutines of script behaviours: when each kind of yielded value resumes, nested coroutines, the
// waits of other layers (asynchronous operations, web requests), stopping, and the life of records.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/ManagedRuntime/Boxing.h"

#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/CoroutineInternalCalls.h"
#include "Runtime/Mono/CoroutineWaits.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/ComponentRules.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/SceneLoading/AsyncOperation.h"
#include "Runtime/SceneLoading/AsyncOperationCoroutineWait.h"
#include "Tests/Runtime/Mono/CoroutineTestScripts.h"
#include "Tests/Runtime/Mono/MonoBehaviourTestScripts.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
using Journal = std::vector<std::string>;

// The one clock the scheduler sees during these tests. It stands still unless RunFrame or
// RunFixedStep advances it, so due times do not depend on real time.
GameClockValues s_Clocks;
GameClockValues ReadTestClocks()
{
    return s_Clocks;
}

// ---- A stand-in asynchronous operation and web request ----------------------------------------------

struct FakeOperation
{
    bool done = false;
    // The test's own reference. The hooks below add and drop the ones a waiting coroutine holds,
    // so a count back at 1 means that the wait has let go.
    int references = 1;
    DelayedCallback completion = nullptr;
    // Kept as an instance ID rather than a pointer, so that Complete can find out whether the
    // behaviour still exists.
    int32_t target = 0;
    void* userData = nullptr;
    DelayedCallCleanup cleanup = nullptr;

    // Plays the engine finishing the operation. The callback is skipped when its target is gone,
    // but the cleanup still runs, because it is what gives back whatever the waiter holds.
    void Complete()
    {
        done = true;
        // Both pointers are copied and cleared before the call, since the callback resumes the
        // coroutine, which may stop itself or register a new wait. Clearing afterwards would wipe
        // out that new registration.
        DelayedCallback call = completion;
        DelayedCallCleanup clean = cleanup;
        completion = nullptr;
        cleanup = nullptr;
        if (call == nullptr)
            return;
        if (Object* object = FindObjectInMap(target))
            call(object, userData);
        if (clean)
            clean(userData);
    }
};

FakeOperation& Op(void* operation)
{
    return *static_cast<FakeOperation*>(operation);
}

// The fake's answers to the runner, in the order of the hook table: is it done, does it already
// have a waiter, set the completion, clear it, retain, release. The second answer is what lets a
// second coroutine yielding the same operation be turned away.
const AsyncOperationWaitHooks kFakeOperationHooks = {
    [](void* op) { return Op(op).done; },
    [](void* op) { return Op(op).completion != nullptr; },
    [](void* op, DelayedCallback completion, Object* target, void* userData, DelayedCallCleanup cleanup)
    {
        Op(op).completion = completion;
        Op(op).target = target ? target->GetInstanceID() : 0;
        Op(op).userData = userData;
        Op(op).cleanup = cleanup;
    },
    [](void* op)
    {
        // Drops the callback without running the cleanup; whoever cancels has to release the
        // record and the reference itself.
        Op(op).completion = nullptr;
        Op(op).cleanup = nullptr;
    },
    [](void* op) { ++Op(op).references; },
    [](void* op) { --Op(op).references; },
};

struct FakeRequest
{
    bool done = false;
};

struct RequestWait
{
    FakeRequest* request;
    DelayedCallback continueCallback;
    void* record;
    DelayedCallCleanup cleanup;
};

// Matches a queued call by the identity of its RequestWait, so that cancelling one wait leaves
// other waits of the same behaviour in the queue.
bool SameWait(void* userData, void* wait)
{
    return userData == wait;
}

// Polls the request: while it is not done the call returns and stays queued for a later pass. Once
// done, it continues the coroutine and takes itself out of the queue.
void RequestWaitCallback(Object* behaviour, void* userData)
{
    auto* wait = static_cast<RequestWait*>(userData);
    if (!wait->request->done)
        return;
    // Continue first, cancel second: the wait is freed by its cleanup, and its record must still
    // be readable here.
    wait->continueCallback(behaviour, wait->record);
    GetDelayedCallManager().CancelCalls(behaviour->GetInstanceID(), &RequestWaitCallback, &SameWait, wait);
}

// Passes the record on to the cleanup the runner supplied, then frees the wait that the start hook
// allocated. Deleting first would lose the record pointer.
void RequestWaitCleanup(void* userData)
{
    auto* wait = static_cast<RequestWait*>(userData);
    wait->cleanup(wait->record);
    delete wait;
}

const WebRequestWaitHooks kFakeRequestHooks = {
    [](void* request, DelayedCallback continueCallback, Object* behaviour, void* record, DelayedCallCleanup cleanup)
    {
        auto* wait = new RequestWait{static_cast<FakeRequest*>(request), continueCallback, record, cleanup};
        // Queued under the behaviour's ID with the wait as user data, which is the pair the cancel
        // above looks for. From here the queue owns the wait, through RequestWaitCleanup. The call
        // has to repeat, because one poll may find the request unfinished.
        ScheduleDelayedCall(&RequestWaitCallback, behaviour->GetInstanceID(), wait, &RequestWaitCleanup,
                            kRunDynamicFrameRate | kWaitForNextFrame, 0.0f, 0.001f);
    },
    &RequestWaitCallback,
};

// ---- Fixture ---------------------------------------------------------------------------------------

class CoroutineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The runner, the hooks and the clock reader are global, so each test installs them anew
        // and TearDown takes the hooks and the reader out again.
        InstallCoroutineRunner();
        SetAsyncOperationWaitHooks(&kFakeOperationHooks);
        SetWebRequestWaitHooks(&kFakeRequestHooks);
        s_Clocks = {0.0, 0.0, 0.0, 1};
        SetGameClockReader(&ReadTestClocks);
        ScriptJournal().clear();
        ScriptedRoutine::onStep = nullptr;
        // A manager that is already in the slot is used as it is. Only one made here is remembered
        // in m_OwnCalls, so TearDown never deletes a manager it did not create.
        if (GetManagerInSlotOrNull(kDelayedCallManagerSlot) == nullptr)
        {
            m_OwnCalls = static_cast<DelayedCallManager*>(
                ProduceObject(kClassDelayedCallManager, 0, kMemBaseObject, kCreateObjectDefault));
            SetManagerInSlot(kDelayedCallManagerSlot, m_OwnCalls);
        }
        // Tests compare against this count instead of zero, so records alive before the test do
        // not disturb the leak checks.
        m_BaselineRecords = GetLiveCoroutineRecordCount();
    }
    void TearDown() override
    {
        // Cleared first, because a hook may reach through a static pointer to a behaviour that is
        // about to be destroyed.
        ScriptedRoutine::onStep = nullptr;
        // Objects go while the call manager and the wait hooks are still in place, since stopping
        // their coroutines may need both. Looking them up by ID skips those a test has already
        // destroyed.
        for (int id : m_Objects)
            if (Object* object = FindObjectInMap(id))
                DestroyObjectImmediate(object);
        GetDelayedCallManager().ClearAll();
        if (m_OwnCalls)
        {
            SetManagerInSlot(kDelayedCallManagerSlot, nullptr);
            DeleteObject(m_OwnCalls);
        }
        SetGameClockReader(nullptr);
        SetAsyncOperationWaitHooks(nullptr);
        SetWebRequestWaitHooks(nullptr);
    }

    // Creates an object named "diver", a name the inactive-object messages are checked for, and
    // adds one script behaviour. The game object and a script asset made here are listed for
    // TearDown; the component goes with its game object.
    MonoBehaviour& NewBehaviour(bool active = true, zm::ClassRecord* klass = CoroutineScript::StaticClass())
    {
        GameObject& gameObject = CreateGameObjectWithHideFlags("diver", active, 0, "Transform", nullptr);
        m_Objects.push_back(gameObject.GetInstanceID());
        // One script asset serves all behaviours of a class, so a second call with the same class
        // reuses the first one's.
        if (FindScriptForClass(reinterpret_cast<ScriptingClassPtr>(klass)) == nullptr)
            m_Objects.push_back(CreateMonoScriptForClass(klass)->GetInstanceID());
        EngineString error;
        Component* added =
            AddComponent(gameObject, kClassMonoBehaviour, reinterpret_cast<ScriptingClassPtr>(klass), &error);
        // A non-fatal check, because gtest's ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(error.empty()) << error;
        return *static_cast<MonoBehaviour*>(added);
    }

    // One frame of the loop's coroutine passes: the clocks advance, "update" marks where the Update
    // behaviours run, then the pass after them, the one after LateUpdate, and the end of the frame.
    void RunFrame(double deltaTime = 0.02)
    {
        // The clocks move once per frame, before the first pass. Both dynamic passes then see the
        // same frame, so a coroutine that yields null in the first is not resumed again in the
        // second: its next step shows up after the following "update".
        s_Clocks.frameCount += 1;
        s_Clocks.frameTime += deltaTime;
        s_Clocks.currentTime = s_Clocks.frameTime;
        ScriptJournal().push_back("update");
        GetDelayedCallManager().Update(kRunDynamicFrameRate);
        ScriptJournal().push_back("late");
        GetDelayedCallManager().Update(kRunDynamicFrameRate);
        ScriptJournal().push_back("end");
        GetDelayedCallManager().Update(kEndOfFrame);
    }
    void RunFixedStep(double step = 0.02)
    {
        // Advances fixed time alone; frameTime and frameCount stay, so a fixed step brings no
        // WaitForSeconds closer to its end.
        s_Clocks.fixedTime += step;
        s_Clocks.currentTime = s_Clocks.fixedTime;
        ScriptJournal().push_back("fixed");
        GetDelayedCallManager().Update(kRunFixedFrameRate);
        // Back to frame time, so that code running after the step does not read the fixed clock.
        s_Clocks.currentTime = s_Clocks.frameTime;
    }
    // Started without a managed Coroutine object, so that the record goes with its last reference.
    static Coroutine* Start(MonoBehaviour& behaviour, ScriptedRoutine* routine)
    {
        // The empty method reference marks a start from an enumerator, with no method name to
        // report.
        return behaviour.CreateCoroutine(routine, ScriptingMethodRef());
    }
    // Hands over the journal and empties it, so each expectation covers just what happened since
    // the previous Take.
    static Journal Take()
    {
        Journal taken = ScriptJournal();
        ScriptJournal().clear();
        return taken;
    }

    // Null when the slot was already filled before SetUp.
    DelayedCallManager* m_OwnCalls = nullptr;
    std::vector<int> m_Objects;
    int m_BaselineRecords = 0;
};

// With no values the first MoveNext has index 0 against length 0 and ends at once. Nothing is left
// to wait for, so the start answers null and neither a record nor a queued call remains.
TEST_F(CoroutineTest, ACoroutineThatNeverYieldsRunsInsideStartAndLeavesNothing)
{
    MonoBehaviour& behaviour = NewBehaviour();
    ScriptedRoutine* routine = ScriptedRoutine::Make("r", {});
    EXPECT_EQ(nullptr, behaviour.StartCoroutineFromManaged(routine));
    EXPECT_EQ(Take(), Journal({"r.end"}));
    EXPECT_TRUE(behaviour.GetCoroutineList().IsEmpty());
    EXPECT_EQ(GetLiveCoroutineRecordCount(), m_BaselineRecords);
    EXPECT_EQ(GetDelayedCallManager().GetQueuedCallCount(), 0u);
}

// s_Next is filled before the behaviour exists, because the engine calls Start by itself in the
// first frame. The first step follows within the same pass, between "update" and "late".
TEST_F(CoroutineTest, AStartThatReturnsAnEnumeratorRunsAsACoroutine)
{
    StartRoutineScript::s_Next = ScriptedRoutine::Make("start", {nullptr});
    MonoBehaviour& behaviour = NewBehaviour(true, StartRoutineScript::StaticClass());
    RunFrame();
    EXPECT_EQ(Take(), Journal({"update", "Start", "start.0", "late", "end"}));
    EXPECT_FALSE(behaviour.GetCoroutineList().IsEmpty());
    RunFrame();
    EXPECT_EQ(Take(), Journal({"update", "start.end", "late", "end"}));
    // The static would otherwise keep pointing at a routine from a finished test.
    StartRoutineScript::s_Next = nullptr;
    EXPECT_EQ(GetLiveCoroutineRecordCount(), m_BaselineRecords);
}

TEST_F(CoroutineTest, NullAndZeroSecondsResumeInTheNextFrameAfterUpdateNeverInTheSameFrame)
{
    MonoBehaviour& behaviour = NewBehaviour();
    Start(behaviour, ScriptedRoutine::Make("n", {nullptr}));
    Start(behaviour, ScriptedRoutine::Make("w", {NewWaitForSeconds(0.0f)}));
    EXPECT_EQ(Take(), Journal({"n.0", "w.0"}));
    // The passes of the frame that started them do not resume them.
    GetDelayedCallManager().Update(kRunDynamicFrameRate);
    // The clock has not moved since the start, so the frame count is still 1 and neither wait is
    // due.
    GetDelayedCallManager().Update(kEndOfFrame);
    EXPECT_TRUE(Take().empty());
    RunFrame();
    EXPECT_EQ(Take(), Journal({"update", "n.end", "w.end", "late", "end"}));
    EXPECT_EQ(GetLiveCoroutineRecordCount(), m_BaselineRecords);
}

// Between steps only the native record refers to the routine, so the record must keep it alive
// across a collection. Two values take two frames to use up; the third frame shows that nothing is
// left to run.
TEST_F(CoroutineTest, TheRecordKeepsItsEnumeratorThroughACollection)
{
    MonoBehaviour& behaviour = NewBehaviour();
    Start(behaviour, ScriptedRoutine::Make("kept", {NewWaitForSeconds(0.0f), nullptr}));
    for (int i = 0; i < 3; ++i)
    {
        CollectScriptingGarbage();
        RunFrame();
    }
    EXPECT_EQ(Take(), Journal({"kept.0", "update", "kept.1", "late", "end", "update", "kept.end", "late", "end",
                               "update", "late", "end"}));
}

// The seconds wait starts at 0 and is due at 0.05. Frame time goes 0.02, 0.04, 0.06, so it resumes
// in the third frame; the fixed step between the first two adds nothing to it.
TEST_F(CoroutineTest, EachYieldInstructionResumesInItsOwnPass)
{
    MonoBehaviour& behaviour = NewBehaviour();
    Start(behaviour, ScriptedRoutine::Make("s", {NewWaitForSeconds(0.05f)}));
    Start(behaviour, ScriptedRoutine::Make("f", {NewWaitForFixedUpdate()}));
    Start(behaviour, ScriptedRoutine::Make("e", {NewWaitForEndOfFrame()}));
    Take();
    RunFrame(0.02); // t = 0.02
    EXPECT_EQ(Take(), Journal({"update", "late", "end", "e.end"}));
    RunFixedStep();
    EXPECT_EQ(Take(), Journal({"fixed", "f.end"}));
    RunFrame(0.02); // t = 0.04: not yet
    EXPECT_EQ(Take(), Journal({"update", "late", "end"}));
    RunFrame(0.02); // t = 0.06
    EXPECT_EQ(Take(), Journal({"update", "s.end", "late", "end"}));
}

// The inner routine ends in its second MoveNext and continues the outer one on the spot, so
// "outer.1" lands in the same pass as "inner.end". The outer then yields null and needs one more
// frame to end.
TEST_F(CoroutineTest, AFinishingCoroutineResumesItsWaiterInsideItsLastStep)
{
    MonoBehaviour& behaviour = NewBehaviour();
    System::Object* inner = behaviour.StartCoroutineFromManaged(ScriptedRoutine::Make("inner", {nullptr}));
    ASSERT_NE(nullptr, inner);
    Start(behaviour, ScriptedRoutine::Make("outer", {inner, nullptr}));
    EXPECT_EQ(Take(), Journal({"inner.0", "outer.0"}));
    RunFrame();
    EXPECT_EQ(Take(), Journal({"update", "inner.end", "outer.1", "late", "end"}));
    RunFrame();
    EXPECT_EQ(Take(), Journal({"update", "outer.end", "late", "end"}));
    // The finished inner record stays for its managed object, unlinked, until that object goes.
    Coroutine* record = GetCoroutineFromManaged(inner);
    EXPECT_TRUE(record->done);
    EXPECT_FALSE(record->IsInList());
    // The one extra record is the inner's. The outer was started without a managed object, so its
    // record went when it ended.
    EXPECT_EQ(GetLiveCoroutineRecordCount(), m_BaselineRecords + 1);
    Coroutine_ReleaseCoroutine(inner);
    EXPECT_EQ(GetLiveCoroutineRecordCount(), m_BaselineRecords);
}

// Waiting for something already done costs no frame: the outer runs both of its steps inside the
// start call, which therefore answers null.
TEST_F(CoroutineTest, YieldingAFinishedCoroutineContinuesAtOnce)
{
    MonoBehaviour& behaviour = NewBehaviour();
    System::Object* inner = behaviour.StartCoroutineFromManaged(ScriptedRoutine::Make("inner", {nullptr}));
    RunFrame();
    Take();
    ASSERT_TRUE(GetCoroutineFromManaged(inner)->done);
    EXPECT_EQ(nullptr, behaviour.StartCoroutineFromManaged(ScriptedRoutine::Make("outer", {inner})));
    EXPECT_EQ(Take(), Journal({"outer.0", "outer.end"}));
    Coroutine_ReleaseCoroutine(inner);
    EXPECT_EQ(GetLiveCoroutineRecordCount(), m_BaselineRecords);
}

// The first waiter keeps its place. The second is ended after its first step with an error, so its
// start answers null and no "second.end" ever appears.
TEST_F(CoroutineTest, OnlyOneCoroutineMayWaitForAnother)
{
    MonoBehaviour& behaviour = NewBehaviour();
    System::Object* inner = behaviour.StartCoroutineFromManaged(ScriptedRoutine::Make("inner", {nullptr}));
    Start(behaviour, ScriptedRoutine::Make("first", {inner}));
    ConsoleCapture console;
    EXPECT_EQ(nullptr, behaviour.StartCoroutineFromManaged(ScriptedRoutine::Make("second", {inner})));
    EXPECT_NE(console.Text().find("Another coroutine is already waiting for this coroutine!\nCurrently only one "
                                  "coroutine can wait for another coroutine!"),
              std::string::npos)
        << console.Text();
    // Drops the entries of the starts, so that the next check shows only who is resumed.
    Take();
    RunFrame();
    EXPECT_EQ(Take(), Journal({"update", "inner.end", "first.end", "late", "end"}));
    Coroutine_ReleaseCoroutine(inner);
    EXPECT_EQ(GetLiveCoroutineRecordCount(), m_BaselineRecords);
}

TEST_F(CoroutineTest, AnExceptionEndsOnlyItsOwnCoroutine)
{
    MonoBehaviour& behaviour = NewBehaviour();
    ScriptedRoutine* failing = ScriptedRoutine::Make("bad", {nullptr, nullptr});
    // Step 0 runs inside Start, so the exception comes in the first RunFrame. "good" is queued
    // behind it and must still get its turn in that same pass.
    failing->throwAtStep = 1;
    ConsoleCapture console;
    Start(behaviour, failing);
    Start(behaviour, ScriptedRoutine::Make("good", {nullptr, nullptr}));
    Take();
    RunFrame();
    RunFrame();
    EXPECT_EQ(Take(), Journal({"update", "bad.throw", "good.1", "late", "end", "update", "good.end", "late", "end"}));
    EXPECT_NE(console.Text().find("kelp in the gears"), std::string::npos);
    EXPECT_EQ(GetLiveCoroutineRecordCount(), m_BaselineRecords);
}

// Covers the three ways to stop, with "kept" as the bystander that has to survive the first two.
TEST_F(CoroutineTest, StoppingByRecordByEnumeratorAndAll)
{
    MonoBehaviour& behaviour = NewBehaviour();
    behaviour.StopAllCoroutines(); // nothing to stop
    ScriptedRoutine* shared = ScriptedRoutine::Make("shared", {nullptr, nullptr, nullptr});
    System::Object* kept = behaviour.StartCoroutineFromManaged(ScriptedRoutine::Make("kept", {nullptr, nullptr}));
    System::Object* stopped = behaviour.StartCoroutineFromManaged(ScriptedRoutine::Make("stopped", {nullptr}));
    Start(behaviour, shared);
    // Both coroutines advance the same step counter: the two starts use up steps 0 and 1, so the
    // one left after the stop continues with "shared.2".
    Start(behaviour, shared);
    Take();
    behaviour.StopCoroutine(GetCoroutineFromManaged(stopped));
    // The same enumerator started twice: only the first of them stops.
    behaviour.StopCoroutineByEnumerator(shared);
    RunFrame();
    EXPECT_EQ(Take(), Journal({"update", "kept.1", "shared.2", "late", "end"}));
    behaviour.StopAllCoroutines();
    EXPECT_TRUE(behaviour.GetCoroutineList().IsEmpty());
    RunFrame();
    EXPECT_EQ(Take(), Journal({"update", "late", "end"}));
    // Stopping does not free a record that a managed object still refers to, so both are released
    // by hand before the count is checked.
    Coroutine_ReleaseCoroutine(kept);
    Coroutine_ReleaseCoroutine(stopped);
    EXPECT_EQ(GetLiveCoroutineRecordCount(), m_BaselineRecords);
}

// A disabled behaviour still gets its coroutines resumed, here with "r.1". Deactivating the game
// object ends them for good.
TEST_F(CoroutineTest, DeactivationStopsCoroutinesDisablingDoesNot)
{
    MonoBehaviour& behaviour = NewBehaviour();
    Start(behaviour, ScriptedRoutine::Make("r", {nullptr, nullptr, nullptr}));
    Take();
    behaviour.SetEnabled(false);
    RunFrame();
    EXPECT_EQ(Take(), Journal({"update", "r.1", "late", "end"}));
    behaviour.GetGameObject().SetActive(false);
    // Reactivated before the frame runs, to show that the coroutine was stopped and not merely
    // paused.
    behaviour.GetGameObject().SetActive(true);
    RunFrame();
    EXPECT_EQ(Take(), Journal({"update", "late", "end"}));
    EXPECT_EQ(GetLiveCoroutineRecordCount(), m_BaselineRecords);
}

TEST_F(CoroutineTest, DestroyingTheBehaviourLeavesOnlyCleanups)
{
    MonoBehaviour& behaviour = NewBehaviour();
    Start(behaviour, ScriptedRoutine::Make("r", {NewWaitForSeconds(1.0f)}));
    Take();
    DestroyObjectImmediate(&behaviour);
    // Two seconds take the clock past the one-second wait, so a call left in the queue would come
    // due here. The routine must not run, while the queue and the record count still have to
    // empty.
    RunFrame(2.0);
    EXPECT_EQ(Take(), Journal({"update", "late", "end"}));
    EXPECT_EQ(GetDelayedCallManager().GetQueuedCallCount(), 0u);
    EXPECT_EQ(GetLiveCoroutineRecordCount(), m_BaselineRecords);
}

TEST_F(CoroutineTest, AStepThatStopsItsOwnCoroutinesEndsThemSafely)
{
    MonoBehaviour& behaviour = NewBehaviour();
    // onStep is a plain function pointer, so its lambdas cannot capture; the behaviour reaches
    // them through a static set anew on each run.
    static MonoBehaviour* s_Owner;
    s_Owner = &behaviour;
    // Stopped inside its first step: nothing else holds it, so StartCoroutine answers null.
    ScriptedRoutine::onStep = [](ScriptedRoutine*, int32_t) { s_Owner->StopAllCoroutines(); };
    EXPECT_EQ(nullptr, behaviour.StartCoroutineFromManaged(ScriptedRoutine::Make("a", {nullptr})));
    ScriptedRoutine::onStep = nullptr;
    Start(behaviour, ScriptedRoutine::Make("b", {nullptr, nullptr}));
    // Installed after step 0 has run, so it acts in the next frame. MoveNext goes on after the
    // hook, journals "b.1" and yields a value, yet the runner must not queue the coroutine again,
    // because its object was deactivated meanwhile.
    ScriptedRoutine::onStep = [](ScriptedRoutine*, int32_t step)
    {
        if (step == 1)
            s_Owner->GetGameObject().SetActive(false);
    };
    Take();
    RunFrame();
    EXPECT_EQ(Take(), Journal({"update", "b.1", "late", "end"}));
    EXPECT_EQ(GetLiveCoroutineRecordCount(), m_BaselineRecords);
}

// Starts routines through method names, with and without an argument, then goes through the
// reasons for a refusal: an inactive object, an unknown method and a result that is no enumerator.
TEST_F(CoroutineTest, StartingByNameAndTheStartFailures)
{
    MonoBehaviour& behaviour = NewBehaviour();
    CoroutineScript::s_Next = ScriptedRoutine::Make("named", {nullptr});
    System::Object* managed = behaviour.StartCoroutineByNameManaged("Dive", nullptr);
    ASSERT_NE(nullptr, managed);
    EXPECT_EQ(GetCoroutineFromManaged(managed)->sourceMethod.method->name, std::string("Dive"));
    CoroutineScript::s_Next = ScriptedRoutine::Make("deep", {});
    // The boxed 30 arrives as DiveTo's depth and shows up in the journal as "DiveTo 30". The start
    // answers null because the empty routine ends at once, not because it failed.
    EXPECT_EQ(nullptr, behaviour.StartCoroutineByName("DiveTo", zm::Box<int32_t>(30)));
    // Surface is called and journals, but its integer result gives nothing to run, so no step
    // follows it.
    EXPECT_EQ(nullptr, behaviour.StartCoroutineByName("Surface", nullptr));
    EXPECT_EQ(Take(), Journal({"Dive", "named.0", "DiveTo 30", "deep.end", "Surface"}));

    struct Case
    {
        const char* method;
        bool active;
        const char* message;
    };
    const Case cases[] = {
        {"Dive", false, "Coroutine 'Dive' couldn't be started because the the game object 'diver' is inactive!"},
        {"Breathe", true, "Coroutine 'Breathe' couldn't be started!"},
    };
    for (const Case& c : cases)
    {
        // A behaviour per case, since being active is a property of the game object it sits on.
        MonoBehaviour& target = NewBehaviour(c.active);
        ConsoleCapture console;
        EXPECT_EQ(nullptr, target.StartCoroutineByName(c.method, nullptr));
        EXPECT_NE(console.Text().find(c.message), std::string::npos) << console.Text();
    }
    MonoBehaviour& inactive = NewBehaviour(false);
    ConsoleCapture console;
    EXPECT_EQ(nullptr, inactive.StartCoroutineFromManaged(ScriptedRoutine::Make("x", {})));
    EXPECT_NE(console.Text().find("Coroutine couldn't be started because the the game object 'diver' is inactive!"),
              std::string::npos);
    // Emptied so that the next search cannot match text logged by the start above.
    console.Clear();
    // No enumerator: the source method's name when there is one.
    EXPECT_EQ(nullptr, behaviour.StartCoroutineFromManaged(zm::New<NotARoutine>()));
    EXPECT_NE(console.Text().find("Coroutine couldn't be started!"), std::string::npos) << console.Text();
    // Dive returns s_Next with an unchecked cast, so the runner receives a real object of the
    // wrong class and has to notice that itself.
    CoroutineScript::s_Next = reinterpret_cast<ScriptedRoutine*>(zm::New<NotARoutine>());
    EXPECT_EQ(nullptr, behaviour.StartCoroutineByName("Dive", nullptr));
    EXPECT_NE(console.Text().find("Coroutine 'Dive' couldn't be started!"), std::string::npos) << console.Text();
    CoroutineScript::s_Next = nullptr;
    Coroutine_ReleaseCoroutine(managed);
}

// Finalizers run on their own thread, where the release may not touch the record. It is put aside
// and carried out by the next coroutine call on the main thread.
TEST_F(CoroutineTest, AManagedReleaseFromAnotherThreadWaitsForTheMainThread)
{
    MonoBehaviour& behaviour = NewBehaviour();
    System::Object* managed = behaviour.StartCoroutineFromManaged(ScriptedRoutine::Make("r", {nullptr}));
    Coroutine* record = GetCoroutineFromManaged(managed);
    RunFrame();
    // The coroutine has to be finished first, so that the managed reference is the last thing
    // holding the record.
    ASSERT_TRUE(record->done);
    std::thread finalizer([managed] { Coroutine_ReleaseCoroutine(managed); });
    finalizer.join();
    // Untouched until the main thread's next coroutine call.
    EXPECT_EQ(record->referencedByManaged, 1);
    EXPECT_EQ(GetLiveCoroutineRecordCount(), m_BaselineRecords + 1);
    // An empty routine leaves no record of its own, so the drop to the baseline is the postponed
    // release taking effect.
    Start(behaviour, ScriptedRoutine::Make("next", {}));
    EXPECT_EQ(GetLiveCoroutineRecordCount(), m_BaselineRecords);
}

TEST_F(CoroutineTest, TheManagedCoroutineHasAFinalizer)
{
    // The finalizer is what hands a record back once scripts drop the Coroutine object.
    EXPECT_NE(GetScriptingManager().GetCommonClasses().coroutine->kind & zm::kClassHasFinalizer, 0u);
}

// The queued wait still holds the record after the managed object lets go, hence the count of one
// above the baseline. The frame resumes the routine, it ends, and that last reference frees the
// record.
TEST_F(CoroutineTest, AManagedReleaseOfARunningCoroutineLetsItsLastReleaseFreeIt)
{
    MonoBehaviour& behaviour = NewBehaviour();
    System::Object* managed = behaviour.StartCoroutineFromManaged(ScriptedRoutine::Make("r", {nullptr}));
    Coroutine_ReleaseCoroutine(managed);
    Coroutine_ReleaseCoroutine(managed); // the holder has no record now: nothing
    EXPECT_EQ(GetLiveCoroutineRecordCount(), m_BaselineRecords + 1);
    RunFrame();
    EXPECT_EQ(GetLiveCoroutineRecordCount(), m_BaselineRecords);
}

TEST_F(CoroutineTest, AsynchronousOperationWaits)
{
    MonoBehaviour& behaviour = NewBehaviour();
    FakeOperation pending;
    FakeOperation finished;
    finished.done = true;
    System::Object* pendingObject = NewAsyncOperationObject(&pending);
    Start(behaviour, ScriptedRoutine::Make("first", {pendingObject}));
    // One reference from the test and one taken for the waiting coroutine.
    EXPECT_EQ(pending.references, 2);
    ConsoleCapture console;
    // The refusal is an error message and not the end of the coroutine: "second" goes on in the
    // next frame, as if it had yielded null. "done" takes that path too, because a finished
    // operation never calls back.
    Start(behaviour, ScriptedRoutine::Make("second", {pendingObject}));
    EXPECT_NE(console.Text().find("This asynchronous operation is already being yielded from another coroutine. An "
                                  "asynchronous operation can only be yielded once."),
              std::string::npos);
    Start(behaviour, ScriptedRoutine::Make("done", {NewAsyncOperationObject(&finished)}));
    Take();
    RunFrame();
    EXPECT_EQ(Take(), Journal({"update", "second.end", "done.end", "late", "end"}));
    // The waiter resumes inside Complete itself, with no frame pass involved, and the cleanup then
    // gives the reference back.
    pending.Complete();
    EXPECT_EQ(Take(), Journal({"first.end"}));
    EXPECT_EQ(pending.references, 1);
    EXPECT_EQ(GetLiveCoroutineRecordCount(), m_BaselineRecords);

    // Stopped while it waits: the operation's reference and callback go with it.
    FakeOperation another;
    System::Object* managed =
        behaviour.StartCoroutineFromManaged(ScriptedRoutine::Make("stopped", {NewAsyncOperationObject(&another)}));
    behaviour.StopCoroutine(GetCoroutineFromManaged(managed));
    EXPECT_EQ(another.references, 1);
    EXPECT_EQ(another.completion, nullptr);
    Coroutine_ReleaseCoroutine(managed);
    EXPECT_EQ(GetLiveCoroutineRecordCount(), m_BaselineRecords);
}

// A real AsyncOperation whose state the test sets by hand, so completion can be triggered at a
// chosen moment without loading anything.
class TestLoad : public AsyncOperation
{
public:
    bool IsDone() override { return done; }
    float GetProgress() override { return done ? 1.0f : 0.0f; }
    bool done = false;
};

TEST_F(CoroutineTest, SceneLoadingOperationsResumeTheirWaiter)
{
    // Replaces the fake hooks from SetUp, so this test goes through the real wait code of the
    // scene loading layer.
    InstallAsyncOperationCoroutineWait();
    MonoBehaviour& behaviour = NewBehaviour();
    auto* load = new TestLoad();
    Start(behaviour, ScriptedRoutine::Make("load", {NewAsyncOperationObject(load)}));
    EXPECT_EQ(load->GetReferenceCount(), 2);
    EXPECT_TRUE(load->HasCompletionCallback());
    load->done = true;
    load->InvokeCompletionCallback();
    EXPECT_EQ(Take(), Journal({"load.0", "load.end"}));
    EXPECT_EQ(load->GetReferenceCount(), 1);
    EXPECT_EQ(GetLiveCoroutineRecordCount(), m_BaselineRecords);
    // The wait gave its reference back on completion; this drops the one the test has held since
    // creating the operation.
    load->Release();
}

// Step 0 waits for the operation, Complete runs step 1, the first frame step 2. The second frame's
// closing step stops its own coroutine, long after the operation's reference was returned; giving
// it back again would bring the count from 1 to 0.
TEST_F(CoroutineTest, AStopAfterAnOperationCompletedGivesBackNoReferenceItDoesNotHold)
{
    MonoBehaviour& behaviour = NewBehaviour();
    FakeOperation operation;
    static MonoBehaviour* s_Owner;
    s_Owner = &behaviour;
    System::Object* managed = behaviour.StartCoroutineFromManaged(
        ScriptedRoutine::Make("r", {NewAsyncOperationObject(&operation), nullptr, nullptr}));
    operation.Complete();
    RunFrame();
    ScriptedRoutine::onStep = [](ScriptedRoutine*, int32_t) { s_Owner->StopAllCoroutines(); };
    RunFrame();
    Coroutine* record = GetCoroutineFromManaged(managed);
    EXPECT_TRUE(record->done);
    // No wait holds the record any more; it lives on only for the managed object released below.
    EXPECT_EQ(record->refCount, 0);
    EXPECT_EQ(operation.references, 1);
    Coroutine_ReleaseCoroutine(managed);
    EXPECT_EQ(GetLiveCoroutineRecordCount(), m_BaselineRecords);
}

TEST_F(CoroutineTest, WebRequestWaits)
{
    // The managed web request arrives with the platform services: a holder class of the test scripts
    // stands in for it in the common table meanwhile.
    auto& common = const_cast<CommonScriptingClasses&>(GetScriptingManager().GetCommonClasses());
    // Put back at the end of the test. The checks in between are all non-fatal, so the restore is
    // reached even when one of them fails.
    zm::ClassRecord* savedClass = common.www;
    common.www = TestWebRequest::StaticClass();
    MonoBehaviour& behaviour = NewBehaviour();
    FakeRequest request;
    ConsoleCapture console;

    // Resumed when the request is done.
    Start(behaviour, ScriptedRoutine::Make("waits", {NewTestWebRequest(&request)}));
    // A holder without a request ends the coroutine.
    Start(behaviour, ScriptedRoutine::Make("empty", {NewTestWebRequest(nullptr), nullptr}));
    Take();
    // Polled while the request is pending, which must change nothing. "empty" stays silent as
    // well: its null request ended it after the first step, although it had another value to
    // yield.
    RunFrame();
    EXPECT_EQ(Take(), Journal({"update", "late", "end"}));
    request.done = true;
    RunFrame();
    EXPECT_EQ(Take(), Journal({"update", "waits.end", "late", "end"}));

    // StopCoroutine leaves the wait queued: it fails to continue when the request completes.
    FakeRequest slow;
    System::Object* managed =
        behaviour.StartCoroutineFromManaged(ScriptedRoutine::Make("stopped", {NewTestWebRequest(&slow)}));
    behaviour.StopCoroutine(GetCoroutineFromManaged(managed));
    // Completed only after the stop, so the poll in the next frame tries to continue a coroutine
    // that is already stopped and logs the failure.
    slow.done = true;
    RunFrame();
    EXPECT_NE(console.Text().find("Coroutine continue failure"), std::string::npos);
    Coroutine_ReleaseCoroutine(managed);

    // StopAllCoroutines removes the wait instead.
    FakeRequest never;
    Start(behaviour, ScriptedRoutine::Make("all", {NewTestWebRequest(&never)}));
    behaviour.StopAllCoroutines();
    // Checked without running a frame, so the stop itself must have emptied the queue. The request
    // never completes, so the poll could not have removed itself.
    EXPECT_EQ(GetDelayedCallManager().GetQueuedCallCount(), 0u);
    EXPECT_EQ(GetLiveCoroutineRecordCount(), m_BaselineRecords);
    common.www = savedClass;
}
} // namespace
