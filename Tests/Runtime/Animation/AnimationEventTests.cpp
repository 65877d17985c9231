// Dispatch of animation events to script behaviours: the argument by parameter class, the error for
// handlers the event cannot serve, exceptions, coroutines, inactive targets and range firing.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRules.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ScriptComponentHooks.h"
#include "Tests/Runtime/Animation/AnimationEventTestScripts.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Fires animation events at script behaviours on a live managed runtime and compares what the
// handlers wrote into a shared journal. A global environment starts the runtime once for the
// program, and the fixture gives each test its own game object with an EventReceiver. A test
// builds an event, sends it through Fire or directly through the firing functions, and reads the
// journal, which is cleared before firing so that it holds that call's entries alone.
class ScriptingRuntimeEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        const char* arguments[] = {""};
        // The legacy Animation's natives join the engine's before the runtime binds them.
        RegisterAnimationModule();
        // A failed start returns from SetUp here, so no manager is created. TearDown allows for
        // that by using the lookup that may yield null.
        ASSERT_EQ(InitializeScriptingRuntime("Data/Managed", "Data/Managed", 1, arguments), 1);
        auto* manager =
            static_cast<MonoManager*>(ProduceObject(kClassMonoManager, 0, kMemBaseObject, kCreateObjectDefault));
        manager->m_AssemblyNames.push_back("ZentuEngine.dll");
        manager->m_AssemblyNames.push_back("AnimationTestScripts.dll");
        manager->Awake(kAwakeFromLoad);
        SetManagerInSlot(kMonoManagerSlot, manager);
        InstallCoroutineRunner();
    }
    void TearDown() override
    {
        if (GameManager* manager = GetManagerInSlotOrNull(kMonoManagerSlot))
        {
            // The slot is emptied first so that it never refers to a deleted manager, and the
            // manager goes before the runtime it was created on.
            SetManagerInSlot(kMonoManagerSlot, nullptr);
            DeleteObject(manager);
        }
        ShutdownScriptingRuntime();
    }
};
// Registration happens during static initialisation, before the tests run. gtest takes ownership
// of the environment; the variable exists only to make the call.
const testing::Environment* const s_Runtime = testing::AddGlobalTestEnvironment(new ScriptingRuntimeEnvironment);

class AnimationEventTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EventJournal().clear();
        m_GameObject = &CreateGameObjectWithHideFlags("diver", true, 0, "Transform", nullptr);
        m_Objects.push_back(m_GameObject->GetInstanceID());
        m_Receiver = AddScript(EventReceiver::StaticClass());
    }
    void TearDown() override
    {
        // Objects are tracked by instance id and looked up again, so one that is already gone is
        // skipped instead of being destroyed twice.
        for (int id : m_Objects)
            if (Object* object = FindObjectInMap(id))
                DestroyObjectImmediate(object);
    }
    MonoBehaviour* AddScript(zm::ClassRecord* klass)
    {
        // A class needs one script object. It is recorded for destruction only when created here,
        // so adding the same class twice does not list it twice.
        if (FindScriptForClass(reinterpret_cast<ScriptingClassPtr>(klass)) == nullptr)
            m_Objects.push_back(CreateMonoScriptForClass(klass)->GetInstanceID());
        EngineString error;
        Component* added =
            AddComponent(*m_GameObject, kClassMonoBehaviour, reinterpret_cast<ScriptingClassPtr>(klass), &error);
        // EXPECT is needed because gtest's ASSERT macros cannot return from a function that has a
        // result.
        EXPECT_TRUE(error.empty()) << error;
        return static_cast<MonoBehaviour*>(added);
    }
    std::vector<std::string> Fire(AnimationEvent& event)
    {
        EventJournal().clear();
        // True does not mean that a handler ran: the TakeAnything event passes here with an empty
        // journal. Tests that expect false have to call FireAnimationEvent themselves.
        EXPECT_TRUE(FireAnimationEvent(event, *m_Receiver, nullptr, nullptr, nullptr));
        return EventJournal();
    }

    GameObject* m_GameObject = nullptr;
    MonoBehaviour* m_Receiver = nullptr;
    std::vector<int> m_Objects;
};

// Gives each parameter a value of its own, so the journal shows which field reached the handler.
// The integer 7 is also DiveDepth::Deep, which serves the enum case, and the object reference
// stays unset.
AnimationEvent MakeEvent(const char* function)
{
    AnimationEvent event;
    event.time = 0.5f;
    event.functionName = function;
    event.data = "kelp";
    event.floatParameter = 2.5f;
    event.intParameter = 7;
    event.messageOptions = 3;
    return event;
}

const char kFailedToCall[] = "Failed to call AnimationEvent TakeTwo of class EventReceiver.\nThe function must have "
                             "either 0 or 1 parameters and the parameter can only be: string, float, int, enum, "
                             "Object and AnimationEvent.";
} // namespace

TEST_F(AnimationEventTest, ArgumentFollowsTheParameterClass)
{
    struct Case
    {
        const char* function;
        std::string received;
    };
    // TakeEvent journals the time, function name, text, integer and message options; its last
    // number is 0 here and becomes 2 when an animator state and clip are passed.
    const Case cases[] = {
        {"Plain", "Plain"},
        {"TakeFloat", "TakeFloat 2.500000"},
        {"TakeInt", "TakeInt 7"},
        {"TakeText", "TakeText kelp"},
        {"TakeEvent", "TakeEvent 0.500000 TakeEvent kelp 7 3 0"},
        {"TakeObject", "TakeObject null"},
        {"TakeDepth", "TakeDepth 7"},
    };
    for (const Case& c : cases)
    {
        AnimationEvent event = MakeEvent(c.function);
        EXPECT_EQ(Fire(event), std::vector<std::string>{c.received}) << c.function;
        EXPECT_EQ(event.animatorClipInfo, nullptr);
    }

    // The reference is stored as an instance id. Any live object would do; the handler then
    // journals "object" where the unset reference gave "null".
    AnimationEvent withObject = MakeEvent("TakeObject");
    withObject.objectReferenceParameter = PPtr<Object>(m_GameObject->GetInstanceID());
    EXPECT_EQ(Fire(withObject), std::vector<std::string>{"TakeObject object"});
}

TEST_F(AnimationEventTest, AnimatorEventsCarryTheirSource)
{
    AnimationEvent event = MakeEvent("TakeEvent");
    // State and clip info are locals, so the event may refer to them only while the call lasts.
    AnimatorStateInfo state{};
    AnimatorClipInfo clip{12345, 0.5f};
    EventJournal().clear();
    EXPECT_TRUE(FireAnimationEvent(event, *m_Receiver, nullptr, &state, &clip));
    EXPECT_EQ(EventJournal(), std::vector<std::string>{"TakeEvent 0.500000 TakeEvent kelp 7 3 2"});
    EXPECT_EQ(event.animatorStateInfo, nullptr); // cleared after the call
}

TEST_F(AnimationEventTest, UnservableHandlersLogOnceAndOthersStillRun)
{
    // This class has a TakeTwo without parameters but no TakeAnything, so only the first event
    // finds a handler it can serve.
    AddScript(OtherReceiver::StaticClass());
    for (const char* function : {"TakeTwo", "TakeAnything"})
    {
        AnimationEvent event = MakeEvent(function);
        ConsoleCapture console;
        const std::vector<std::string> received = Fire(event);
        if (std::string(function) == "TakeTwo")
        {
            EXPECT_EQ(received, std::vector<std::string>{"Other.TakeTwo"});
            const std::string& text = console.Text();
            EXPECT_NE(text.find(kFailedToCall), std::string::npos) << text;
            // First and last match at the same place means one message. The check above is needed
            // too, since two failed searches would also compare equal.
            EXPECT_EQ(text.find(kFailedToCall), text.rfind(kFailedToCall));
        }
        else
        {
            EXPECT_TRUE(received.empty());
            EXPECT_NE(console.Text().find("Failed to call AnimationEvent TakeAnything"), std::string::npos);
        }
    }
}

TEST_F(AnimationEventTest, ExceptionsAreLoggedAndFiringGoesOn)
{
    AddScript(OtherReceiver::StaticClass());
    AnimationEvent event = MakeEvent("Fail");
    ConsoleCapture console;
    EXPECT_EQ(Fire(event), (std::vector<std::string>{"Fail", "Other.Fail"}));
    EXPECT_NE(console.Text().find("the fin snapped"), std::string::npos);
    // The exception must not leave immediate destruction forbidden, as TearDown relies on it.
    EXPECT_FALSE(IsImmediateDestroyDisallowed());
}

TEST_F(AnimationEventTest, EnumeratorHandlersRunAsCoroutines)
{
    AnimationEvent event = MakeEvent("Routine");
    // The step is journalled before Fire returns, so the coroutine's first step runs inside the
    // firing call.
    EXPECT_EQ(Fire(event), (std::vector<std::string>{"Routine", "Routine.step"}));
}

TEST_F(AnimationEventTest, InactiveTargetsHearNothing)
{
    m_GameObject->Deactivate(0);
    AnimationEvent event = MakeEvent("Plain");
    EventJournal().clear();
    EXPECT_FALSE(FireAnimationEvent(event, *m_Receiver, nullptr, nullptr, nullptr));
    EXPECT_TRUE(EventJournal().empty());
}

TEST_F(AnimationEventTest, RangeFiringDispatchesInOrder)
{
    AnimationClip* clip =
        static_cast<AnimationClip*>(ProduceObject(kClassAnimationClip, 0, kMemBaseObject, kCreateObjectDefault));
    m_Objects.push_back(clip->GetInstanceID());
    for (float time : {0.05f, 0.1f, 0.95f})
    {
        AnimationEvent event = MakeEvent("TakeFloat");
        // The parameter repeats the time so that the journal tells the three events apart.
        event.floatParameter = time;
        event.time = time;
        clip->m_Events.push_back(event);
    }
    EventJournal().clear();
    // The range starts after it ends, so it wraps: 0.95 lies past 0.9 and comes first, then 0.05
    // from the start. The event at exactly 0.1 is left out because the end is exclusive.
    FireAnimationEventsInRange(*clip, *m_Receiver, nullptr, nullptr, false, 0.9f, 0.1f);
    EXPECT_EQ(EventJournal(), (std::vector<std::string>{"TakeFloat 0.950000", "TakeFloat 0.050000"}));
}
