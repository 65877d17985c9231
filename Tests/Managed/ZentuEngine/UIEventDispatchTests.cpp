// The UI's event dispatch over real game objects and script components: who counts as a handler, the
// order they are called in, failures logged without stopping the others, the walk up to a handling
// ancestor, and the pools the lists come from.
#include <string>

#include <gtest/gtest.h>

#include "Managed/UI/ComponentLookup.h"
#include "Managed/UI/UIEventDispatch.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ComponentRules.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Runtime/Mono/MonoTestScripts.h"
#include "Tests/Support/ConsoleCapture.h"

using ZentuEngine::UI::HandlerCall;
using ZentuEngine::UI::UIEventDispatch;

namespace
{
// The names of the pressed objects in call order, separated by spaces. Global because the handlers
// are script components that hold no reference to the test; SetUp clears it.
std::string g_Pressed;

// The handler interface of the tests' one event.
struct IPressHandler
{
    ZM_INTERFACE(IPressHandler)
};

// Has the handling method but is not registered with IPressHandler, so dispatch must pass it over.
// The two subclasses gain the interface through ZM_IMPLEMENTS in their registration, not through
// C++ inheritance.
class PressScript : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(PressScript, ZentuEngine::MonoBehaviour)
public:
    virtual void OnPress(System::Object*)
    {
        g_Pressed += (g_Pressed.empty() ? "" : " ") + Text(get_gameObject()->get_name());
    }
    // The HandlerCall of the event: the handler's own OnPress.
    static void Press(System::Object* handler, System::Object* eventData)
    {
        // The call is virtual, so a FailingPressHandler runs its own override. The cast holds
        // because both classes registered with IPressHandler derive from PressScript; a new
        // handler class outside that hierarchy would break it.
        static_cast<PressScript*>(zm::NotNull(handler))->OnPress(eventData);
    }
};

class PressHandlerScript : public PressScript
{
    ZM_CLASS(PressHandlerScript, PressScript)
};

class FailingPressHandler : public PressScript
{
    ZM_CLASS(FailingPressHandler, PressScript)
public:
    // Records the press before raising, so a failing handler still shows up in g_Pressed and the
    // test can tell that it was reached.
    void OnPress(System::Object* eventData) override
    {
        ZM_FRAME();
        PressScript::OnPress(eventData);
        zm::RaiseException("System", "InvalidOperationException", "press failed");
    }
};

// The delegate has no target object because Press is static: the handler arrives as its first
// argument and the event data as its second, hence the parameter count of 2.
HandlerCall<IPressHandler>* PressCall()
{
    return static_cast<HandlerCall<IPressHandler>*>(zm::NewDelegate(
        HandlerCall<IPressHandler>::StaticClass(), nullptr, zm::FindMethod(PressScript::StaticClass(), "Press", 2)));
}

// Counts matches in the captured console text. The search resumes one character after each hit, so
// overlapping matches count too: "aa" occurs twice in "aaa".
int Occurrences(const std::string& text, const std::string& what)
{
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

class UIEventDispatchTest : public InternalCallTest
{
protected:
    void SetUp() override { g_Pressed.clear(); }

    // Makes the script asset for the class unless one is found. Kept apart from AddScript for the
    // test in which FindOrAddComponent does the adding itself.
    template <class Script> void EnsureScript()
    {
        zm::ClassRecord* klass = Script::StaticClass();
        if (FindScriptForClass(reinterpret_cast<ScriptingClassPtr>(klass)) == nullptr)
            Adopt(*CreateMonoScriptForClass(klass));
    }
    // Returns the managed wrapper of the component it adds. Calling it again on the same object
    // adds a further component, which the ordering test uses to put several handlers on one
    // button.
    template <class Script> Script* AddScript(GameObject& gameObject)
    {
        zm::ClassRecord* klass = Script::StaticClass();
        EnsureScript<Script>();
        EngineString error;
        Component* added =
            AddComponent(gameObject, kClassMonoBehaviour, reinterpret_cast<ScriptingClassPtr>(klass), &error);
        EXPECT_TRUE(error.empty()) << error;
        return static_cast<Script*>(WrapperOf(*added));
    }
    static ZentuEngine::GameObject* Managed(GameObject& gameObject)
    {
        return static_cast<ZentuEngine::GameObject*>(WrapperOf(gameObject));
    }
    // Lists taken from the shared handler pool and not yet put back. A count of 0 after a dispatch
    // shows that the list was returned, also when a handler raised or the target had none.
    static int32_t ListsLent() { return UIEventDispatch::handlerListPool->get_countActive(); }
};
} // namespace

ZM_BEGIN_INTERFACE(IPressHandler, MonoTestScriptsImage, "Tests", "IPressHandler")
ZM_END_CLASS()

ZM_BEGIN_CLASS(PressScript, MonoTestScriptsImage, "Tests", "PressScript")
ZM_METHOD(OnPress, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_METHOD(Press, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(PressHandlerScript, MonoTestScriptsImage, "Tests", "PressHandlerScript")
ZM_IMPLEMENTS(IPressHandler)
ZM_END_CLASS()

ZM_BEGIN_CLASS(FailingPressHandler, MonoTestScriptsImage, "Tests", "FailingPressHandler")
ZM_IMPLEMENTS(IPressHandler)
ZM_END_CLASS()

TEST_F(UIEventDispatchTest, EnabledHandlersRunInComponentOrderAndAFailureStopsNoOther)
{
    // Of the five components, the first, the failing one and the last record a press, which gives
    // "button button button". The plain PressScript lacks the interface and the fourth is
    // disabled. The last one stands behind the failing handler to show that dispatch carries on.
    GameObject& button = NewGameObject("button");
    AddScript<PressHandlerScript>(button);
    AddScript<PressScript>(button); // no handler of the event
    AddScript<FailingPressHandler>(button);
    AddScript<PressHandlerScript>(button)->set_enabled(false);
    AddScript<PressHandlerScript>(button);
    ConsoleCapture console;
    // True means that handlers were found, not that they succeeded: one of the three raises here.
    EXPECT_TRUE(UIEventDispatch::DispatchToHandlers<IPressHandler>(Managed(button), nullptr, PressCall()));
    EXPECT_EQ("button button button", g_Pressed);
    EXPECT_EQ(1, Occurrences(console.Text(), "press failed")) << console.Text();
    EXPECT_EQ(0, ListsLent());
}

TEST_F(UIEventDispatchTest, ANullCallIsLoggedOncePerHandler)
{
    GameObject& button = NewGameObject("button");
    AddScript<PressHandlerScript>(button);
    AddScript<PressHandlerScript>(button);
    ConsoleCapture console;
    // The missing call fails separately for each of the two handlers, so two exceptions are
    // logged. The result is still true because the object does have handlers.
    EXPECT_TRUE(UIEventDispatch::DispatchToHandlers<IPressHandler>(Managed(button), nullptr, nullptr));
    EXPECT_EQ(2, Occurrences(console.Text(), "System.NullReferenceException: ")) << console.Text();
    EXPECT_EQ("", g_Pressed);
}

TEST_F(UIEventDispatchTest, NullDestroyedAndInactiveTargetsHaveNoHandlers)
{
    GameObject& inactive = NewGameObject("inactive", nullptr, false);
    // The script itself stays enabled; it is the inactive game object that rules it out.
    AddScript<PressHandlerScript>(inactive);
    GameObject& destroyed = NewGameObject("destroyed");
    AddScript<PressHandlerScript>(destroyed);
    // The wrapper has to be fetched while the native object exists. It remains as a managed object
    // after the destruction and is what the dispatch is given.
    ZentuEngine::GameObject* destroyedWrapper = Managed(destroyed);
    DestroyObjectImmediate(&destroyed);
    for (ZentuEngine::GameObject* target : {static_cast<ZentuEngine::GameObject*>(nullptr), destroyedWrapper,
                                            Managed(inactive)})
        EXPECT_FALSE(UIEventDispatch::DispatchToHandlers<IPressHandler>(target, nullptr, PressCall()));
    EXPECT_EQ("", g_Pressed);
    EXPECT_EQ(0, ListsLent());
}

TEST_F(UIEventDispatchTest, CollectingAppendsBehindAndNeedsAList)
{
    GameObject& button = NewGameObject("button");
    PressHandlerScript* handler = AddScript<PressHandlerScript>(button);
    auto* list = zm::New<UIEventDispatch::HandlerList>();
    list->ctor();
    // A null entry placed in front shows that collecting neither clears nor replaces what the list
    // holds: the count becomes 2 and the handler lands at index 1.
    list->Add(nullptr);
    UIEventDispatch::CollectHandlers<IPressHandler>(Managed(button), list);
    ASSERT_EQ(2, list->get_Count());
    EXPECT_EQ(handler, list->get_Item(1));
    // The target is null here as well, so the missing list is reported even when there would be no
    // handlers to collect.
    EXPECT_EQ("System.ArgumentException: A list to collect the event handlers into is needed.\nParameter name: handlers",
              RaisedBy([] { UIEventDispatch::CollectHandlers<IPressHandler>(nullptr, nullptr); }));
}

TEST_F(UIEventDispatchTest, TheHandlingObjectIsTheRootOrItsNearestHandlingAncestor)
{
    GameObject& top = NewGameObject("top");
    AddScript<PressHandlerScript>(top);
    // From the leaf, the walk finds no handler on the leaf itself and only a disabled one on the
    // middle object, so it goes on to the top.
    GameObject& middle = NewGameObject("middle", &top);
    AddScript<PressHandlerScript>(middle)->set_enabled(false);
    GameObject& leaf = NewGameObject("leaf", &middle);
    EXPECT_EQ(Managed(top), UIEventDispatch::FindHandlerObject<IPressHandler>(Managed(leaf)));
    // Once the leaf has a handler of its own the walk ends where it starts, although the top would
    // still qualify.
    AddScript<PressHandlerScript>(leaf);
    EXPECT_EQ(Managed(leaf), UIEventDispatch::FindHandlerObject<IPressHandler>(Managed(leaf)));

    GameObject& lone = NewGameObject("lone");
    EXPECT_EQ(nullptr, UIEventDispatch::FindHandlerObject<IPressHandler>(Managed(lone)));
    EXPECT_EQ(nullptr, UIEventDispatch::FindHandlerObject<IPressHandler>(nullptr));
    EXPECT_EQ(0, ListsLent());
}

TEST_F(UIEventDispatchTest, FindOrAddComponentKeepsALiveComponentAndAddsOtherwise)
{
    GameObject& list = NewGameObject("list");
    // AddScript is not used in this test, so the script asset has to be provided before the
    // component is added by class.
    EnsureScript<PressHandlerScript>();
    PressHandlerScript* added = ZentuEngine::UI::FindOrAddComponent<PressHandlerScript>(Managed(list));
    ASSERT_NE(nullptr, added);
    // The second call returns the same component instead of adding another.
    EXPECT_EQ(added, ZentuEngine::UI::FindOrAddComponent<PressHandlerScript>(Managed(list)));
    EXPECT_EQ("System.NullReferenceException: Exception of type 'System.NullReferenceException' was thrown.",
              RaisedBy([] { ZentuEngine::UI::FindOrAddComponent<PressHandlerScript>(nullptr); }));
}

TEST(ElementPools, PuttingBackTheTopElementLogsOnceAndPushesItTwice)
{
    using Lists = ZentuEngine::UI::SharedListPool<System::Object*>;
    // clearAction is a static of the list pool class, so its class constructor has to run before
    // the value is handed to the pool below.
    zm::EnsureClassConstructed(Lists::StaticClass());
    // A pool of its own rather than the shared one, so that the counts start from zero whatever
    // other tests have taken.
    auto* pool = zm::New<ZentuEngine::UI::ElementPool<Lists::ListOfT*>>();
    pool->ctor(nullptr, Lists::clearAction);
    Lists::ListOfT* first = pool->Take();
    Lists::ListOfT* second = pool->Take();
    EXPECT_EQ(2, pool->createdCount);
    // Any object would do as content; the list has to be non-empty so that the count of 0 further
    // down proves the clear action ran when it was put back.
    first->Add(first);
    ConsoleCapture console;
    pool->PutBack(first);
    pool->PutBack(second);
    pool->PutBack(first); // deeper in the stack: nothing to report
    EXPECT_EQ("", console.Text());
    EXPECT_EQ(0, first->get_Count());
    // The stack now holds first, second, first. Putting back the element that is already on top
    // logs the error but pushes it all the same, which makes four inactive entries from two
    // created lists.
    pool->PutBack(first);
    EXPECT_EQ(1, Occurrences(console.Text(), "put back into its pool")) << console.Text();
    EXPECT_EQ(4, pool->get_countInactive());
    // The two top entries are the same list, so two takes in a row return it and the pool creates
    // nothing new.
    EXPECT_EQ(first, pool->Take());
    EXPECT_EQ(first, pool->Take());
    EXPECT_EQ(2, pool->createdCount);
}
