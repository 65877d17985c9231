// Behaviours as scripts drive them: coroutines started and stopped through the managed members, delayed
// calls by name, script objects made both ways, and the argument checks of asset loads.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Managed/ZentuEngine/AssetBundle.h"
#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/YieldInstructions.h"
#include "Platform/ManagedRuntime/Boxing.h"
#include "Platform/ManagedRuntime/Invoke.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ComponentRules.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Tests/Runtime/Mono/CoroutineTestScripts.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Runtime/Mono/MonoBehaviourTestScripts.h"
#include "Tests/Runtime/Mono/MonoTestScripts.h"
#include "Tests/Support/ConsoleCapture.h"

// A script object class of the tests' own.
class TestTideChart : public ZentuEngine::ScriptableObject
{
    ZM_CLASS(TestTideChart, ZentuEngine::ScriptableObject)
public:
    int32_t tides;
    // Forwards to the base constructor, which gives the warning and the binding that the
    // constructor test looks for.
    void ctor() { ZentuEngine::ScriptableObject::ctor(); }
};

ZM_BEGIN_CLASS(TestTideChart, MonoTestScriptsImage, "", "TestTideChart")
ZM_FIELD(tides, zm::FieldAttr::Public)
ZM_CTOR(ctor)
ZM_END_CLASS()

namespace
{
using Journal = std::vector<std::string>;

// Static because the clock reader is a plain function and can't carry state. SetUp resets it and
// RunFrame moves it on.
GameClockValues s_BehaviourApiClocks;
GameClockValues ReadBehaviourApiClocks()
{
    return s_BehaviourApiClocks;
}

class BehaviourApi : public InternalCallTest
{
protected:
    // The clock, the journal and the step hook are static and outlive a test, so each test starts
    // by resetting them. The delayed-call manager is provided here because RunFrame updates it on
    // every call.
    void SetUp() override
    {
        InstallCoroutineRunner();
        s_BehaviourApiClocks = {0.0, 0.0, 0.0, 1};
        SetGameClockReader(&ReadBehaviourApiClocks);
        ScriptJournal().clear();
        ScriptedRoutine::onStep = nullptr;
        Provide<DelayedCallManager>(kDelayedCallManagerSlot, kClassDelayedCallManager);
    }
    // The manager's slot may be empty by the time the base has finished, hence the lookup that can
    // answer null. Clearing the queue keeps a call left over from one test from firing in the
    // next.
    void TearDown() override
    {
        InternalCallTest::TearDown();
        if (GameManager* calls = GetManagerInSlotOrNull(kDelayedCallManagerSlot))
            static_cast<DelayedCallManager*>(calls)->ClearAll();
        SetGameClockReader(nullptr);
    }

    // Makes a game object with the script on it and returns the managed wrapper. The name "diver"
    // is part of a console message that a test below expects, and passing false gives the inactive
    // object for that test.
    template <class Script> Script* NewScript(bool active = true)
    {
        zm::ClassRecord* klass = Script::StaticClass();
        GameObject& gameObject = NewGameObject("diver", nullptr, active);
        // The script asset is made only if the class has none yet, so a second script of the same
        // class reuses it.
        if (FindScriptForClass(reinterpret_cast<ScriptingClassPtr>(klass)) == nullptr)
            Adopt(*CreateMonoScriptForClass(klass));
        EngineString error;
        Component* added =
            AddComponent(gameObject, kClassMonoBehaviour, reinterpret_cast<ScriptingClassPtr>(klass), &error);
        EXPECT_TRUE(error.empty()) << error;
        return static_cast<Script*>(WrapperOf(*added));
    }

    // Plays one frame: the clock moves first, so calls that fell due during the step are seen as
    // due. The "frame" entry goes into the journal before anything runs, which lets a test tell
    // which frame a step belongs to.
    void RunFrame(double deltaTime = 0.02)
    {
        s_BehaviourApiClocks.frameCount += 1;
        s_BehaviourApiClocks.frameTime += deltaTime;
        s_BehaviourApiClocks.currentTime = s_BehaviourApiClocks.frameTime;
        ScriptJournal().push_back("frame");
        GetDelayedCallManager().Update(kRunDynamicFrameRate);
        GetDelayedCallManager().Update(kEndOfFrame);
    }
    // Hands over the journal and empties it, so each comparison covers only what happened since
    // the last one. Tests also call it just to throw away earlier steps.
    static Journal Take()
    {
        Journal taken = ScriptJournal();
        ScriptJournal().clear();
        return taken;
    }
    // Each value is yielded by one step, journaled as name.0, name.1 and so on, and running out of
    // values journals name.end. An empty list therefore ends in the very first step.
    static System::Collections::IEnumerator* Routine(const char* name, std::initializer_list<System::Object*> values)
    {
        return reinterpret_cast<System::Collections::IEnumerator*>(ScriptedRoutine::Make(name, values));
    }
};

TEST_F(BehaviourApi, StartCoroutineRunsTheFirstStepAtOnceAndReturnsAHandleOnlyWhileItRuns)
{
    CoroutineScript* script = NewScript<CoroutineScript>();
    // The routine finishes inside the call, so there is nothing left to wait for or stop and the
    // handle is null.
    EXPECT_EQ(nullptr, script->StartCoroutine(Routine("short", {})));
    EXPECT_EQ(Take(), Journal({"short.end"}));

    // A single yielded null keeps the routine waiting for one frame: "long.0" comes now and
    // "long.end" with the next RunFrame.
    ZentuEngine::Coroutine* running = script->StartCoroutine(Routine("long", {nullptr}));
    ASSERT_NE(nullptr, running);
    EXPECT_NE(nullptr, running->m_Ptr);
    EXPECT_EQ(Take(), Journal({"long.0"}));
    RunFrame();
    EXPECT_EQ(Take(), Journal({"frame", "long.end"}));
}

TEST_F(BehaviourApi, StartCoroutineRefusesNullAndInactiveGameObjects)
{
    CoroutineScript* script = NewScript<CoroutineScript>(false);
    // The cast picks the enumerator overload, since a bare nullptr would fit several. The object
    // is already inactive here, so the exception shows that the null check comes before the
    // activity check.
    EXPECT_EQ("System.NullReferenceException: (null)",
              RaisedBy([&] { script->StartCoroutine(static_cast<System::Collections::IEnumerator*>(nullptr)); }));
    ConsoleCapture console;
    // An inactive object is reported on the console with a null result, not with an exception.
    EXPECT_EQ(nullptr, script->StartCoroutine(Routine("idle", {nullptr})));
    EXPECT_NE(console.Text().find("Coroutine couldn't be started because the the game object 'diver' is inactive!"),
              std::string::npos)
        << console.Text();
    EXPECT_EQ(Take(), Journal({})) << "a refused coroutine runs no step";
}

TEST_F(BehaviourApi, StartCoroutineByNamePassesTheValueAndStartsWhatTheMethodReturns)
{
    CoroutineScript* script = NewScript<CoroutineScript>();
    // The routine that the script's method will return, so it has to be set before each start by
    // name.
    CoroutineScript::s_Next = ScriptedRoutine::Make("dive", {nullptr});
    // The method itself runs first and journals its argument, then its routine takes its first
    // step: "DiveTo 30", then "dive.0".
    EXPECT_NE(nullptr, script->StartCoroutine(zm::NewString("DiveTo"), zm::Box<int32_t>(30)));
    EXPECT_EQ(Take(), Journal({"DiveTo 30", "dive.0"}));
    CoroutineScript::s_Next = ScriptedRoutine::Make("plain", {});
    EXPECT_EQ(nullptr, script->StartCoroutine(zm::NewString("Dive")));
    EXPECT_EQ(Take(), Journal({"Dive", "plain.end"}));

    ConsoleCapture console;
    // An unknown name only logs and answers null, while the null name below raises.
    EXPECT_EQ(nullptr, script->StartCoroutine(zm::NewString("NoSuchRoutine")));
    EXPECT_NE(console.Text().find("Coroutine 'NoSuchRoutine' couldn't be started!"), std::string::npos)
        << console.Text();
    EXPECT_EQ("System.NullReferenceException: (null)",
              RaisedBy([&] { script->StartCoroutine(static_cast<System::String*>(nullptr)); }));
}

// The first waiter suspends on the inner routine normally. The second is refused when it yields
// the same handle.
TEST_F(BehaviourApi, TwoWaitersOnOneCoroutineOnlyTheFirstContinues)
{
    CoroutineScript* script = NewScript<CoroutineScript>();
    ZentuEngine::Coroutine* inner = script->StartCoroutine(Routine("inner", {nullptr}));
    ASSERT_NE(nullptr, inner);
    EXPECT_NE(nullptr, script->StartCoroutine(Routine("first", {inner})));
    ConsoleCapture console;
    script->StartCoroutine(Routine("second", {inner}));
    EXPECT_NE(console.Text().find("Another coroutine is already waiting for this coroutine!\nCurrently only one "
                                  "coroutine can wait for another coroutine!"),
              std::string::npos)
        << console.Text();
    Take();
    // In the first frame the inner routine ends and its waiter continues at once. The second frame
    // is there to give the refused waiter a chance to show up late.
    RunFrame();
    RunFrame();
    EXPECT_EQ(Take(), Journal({"frame", "inner.end", "first.end", "frame"})) << "the second waiter never continues";
}

TEST_F(BehaviourApi, StopCoroutineByHandleAndByEnumerator)
{
    CoroutineScript* script = NewScript<CoroutineScript>();
    ZentuEngine::Coroutine* byHandle = script->StartCoroutine(Routine("a", {nullptr, nullptr}));
    // Kept in a variable because stopping by enumerator needs the same object that was started.
    System::Collections::IEnumerator* enumerator = Routine("b", {nullptr, nullptr});
    script->StartCoroutine(enumerator);
    // Left running as a control: "c.1" proves that the frame did advance routines and that only
    // the other two were stopped.
    script->StartCoroutine(Routine("c", {nullptr, nullptr}));
    script->StopCoroutine(byHandle);
    script->StopCoroutine(enumerator);
    Take();
    RunFrame();
    EXPECT_EQ(Take(), Journal({"frame", "c.1"}));
    EXPECT_EQ("System.NullReferenceException: (null)",
              RaisedBy([&] { script->StopCoroutine(static_cast<ZentuEngine::Coroutine*>(nullptr)); }));
    EXPECT_EQ("System.NullReferenceException: (null)",
              RaisedBy([&] { script->StopCoroutine(static_cast<System::Collections::IEnumerator*>(nullptr)); }));
}

TEST_F(BehaviourApi, InvokeAndInvokeRepeatingCallByNameUntilCancelled)
{
    TestDiver* diver = NewScript<TestDiver>();
    // Due times between the frames' clock readings (0.02 apart), so that none falls on a boundary.
    diver->Invoke(zm::NewString("Update"), 0.01f);
    // The clock reads 0.02, 0.04 and 0.06 after the first three frames, and this call is due at
    // 0.01, 0.03 and 0.05. The first frame runs it together with the single call, giving 2; the
    // next two frames add one each, giving 3 and 4.
    diver->InvokeRepeating(zm::NewString("Update"), 0.01f, 0.02f);
    RunFrame();
    EXPECT_EQ(2, diver->updates);
    RunFrame();
    EXPECT_EQ(3, diver->updates) << "only the repeating call comes back";
    diver->CancelInvoke(zm::NewString("update"));
    RunFrame();
    EXPECT_EQ(4, diver->updates) << "names are compared exactly";
    diver->CancelInvoke(zm::NewString("Update"));
    RunFrame();
    EXPECT_EQ(4, diver->updates);

    // One single and one repeating call are queued, so the cancel without a name has to remove
    // both kinds for the count to stay at 4.
    diver->InvokeRepeating(zm::NewString("Update"), 0.01f, 0.0f);
    diver->InvokeRepeating(zm::NewString("Update"), 0.01f, 0.02f);
    diver->CancelInvoke();
    RunFrame();
    EXPECT_EQ(4, diver->updates) << "cancelling without a name removes all";
}

TEST_F(BehaviourApi, InvokeRepeatingRefusesATinyRateAndQueuesNothing)
{
    TestDiver* diver = NewScript<TestDiver>();
    // The rate is above zero but below the limit of 0.00001, which is what gets refused. A rate of
    // exactly 0 is accepted.
    EXPECT_EQ("ZentuEngine.ZentuException: Invoke repeat rate has to be larger than 0.00001F)",
              RaisedBy([&] { diver->InvokeRepeating(zm::NewString("Update"), 0.0f, 0.000001f); }));
    diver->InvokeRepeating(zm::NewString("Update"), 0.01f, 0.0f);
    // Two frames, so that a repeat would be seen. A count of 1 also shows that the refused call
    // left nothing in the queue.
    RunFrame();
    RunFrame();
    EXPECT_EQ(1, diver->updates) << "rate 0 calls once, like Invoke";
}

TEST_F(BehaviourApi, AScriptObjectMadeWithTheConstructorWarnsAndIsBoundLikeCreateInstance)
{
    ConsoleCapture console;
    auto* made = zm::New<TestTideChart>();
    made->ctor();
    EXPECT_NE(console.Text().find("TestTideChart must be instantiated using the ScriptableObject.CreateInstance "
                                  "method instead of new TestTideChart."),
              std::string::npos)
        << console.Text();
    // Asserted because the next lines use the native object behind the wrapper, which exists only
    // once the object is bound.
    ASSERT_NE(0, made->GetInstanceID());
    EXPECT_TRUE(ZentuEngine::Object::IsAlive(made));
    Adopt(*static_cast<Object*>(made->GetCachedPtr()));

    // Drops the warning from above; otherwise the check that CreateInstance gives none would find
    // the old text.
    console.Clear();
    ZentuEngine::ScriptableObject* created = ZentuEngine::ScriptableObject::CreateInstance<TestTideChart>();
    ASSERT_NE(nullptr, created);
    Adopt(*static_cast<Object*>(created->GetCachedPtr()));
    EXPECT_EQ(TestTideChart::StaticClass(), created->GetClass());
    EXPECT_EQ(console.Text().find("must be instantiated"), std::string::npos) << "no warning through CreateInstance";

    EXPECT_EQ(nullptr, ZentuEngine::ScriptableObject::CreateInstance(zm::NewString("NoSuchChart")));
    EXPECT_NE(
        console.Text().find("Instance of NoSuchChart couldn't be created because there is no script with that name."),
        std::string::npos)
        << console.Text();
}

TEST_F(BehaviourApi, LoadAssetChecksTheNameBeforeTheType)
{
    auto* bundle = zm::New<ZentuEngine::AssetBundle>();
    System::Type* type = ZentuEngine::TypeOf<ZentuEngine::Object>();
    struct Case
    {
        const char* what;
        System::String* name;
        System::Type* type;
        const char* raisedClass;
    };
    // The middle case has both arguments wrong at once. Its ArgumentException, where a null type
    // alone gives a NullReferenceException, shows that the name is looked at first.
    const Case cases[] = {
        {"null name", nullptr, type, "System.NullReferenceException"},
        {"empty name and null type", zm::NewString(""), nullptr, "System.ArgumentException"},
        {"null type", zm::NewString("kelp"), nullptr, "System.NullReferenceException"},
    };
    for (const Case& c : cases)
    {
        std::string raised = RaisedBy([&] { bundle->LoadAsset(c.name, c.type); });
        // rfind with position 0 matches only at the start of the text, so this compares the
        // exception class and leaves the message open.
        EXPECT_EQ(0u, raised.rfind(c.raisedClass, 0)) << c.what << ": " << raised;
    }
    // Nothing has been set on this request, so both getters have no operation to ask and raise
    // instead of answering null.
    auto* request = zm::New<ZentuEngine::AssetBundleRequest>();
    EXPECT_EQ(0u, RaisedBy([&] { request->get_asset(); }).rfind("System.NullReferenceException", 0));
    EXPECT_EQ(0u, RaisedBy([&] { request->get_allAssets(); }).rfind("System.NullReferenceException", 0));
}
} // namespace

namespace
{
TEST_F(BehaviourApi, AnOperationFinalizedWithoutItsRecordRaisesGetRef)
{
    // Made without any native record. Finalize is called directly, so the exception arrives here
    // and its exact text can be compared.
    auto* operation = zm::New<ZentuEngine::AsyncOperation>();
    EXPECT_EQ("System.NullReferenceException: GetRef", RaisedBy([&] { operation->Finalize(); }));
}
} // namespace
