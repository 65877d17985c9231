// GUI windows end to end: a script declares windows from its GUI method, the GUI passes run their
// functions (input to the focused and front windows first, repaint back to front), a press brings a
// window to the front and never reaches what lies under it, dragging moves it, and a laid-out window
// takes its contents' size.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Managed/ZentuEngine/GUI.h"
#include "Managed/ZentuEngine/GUIContent.h"
#include "Managed/ZentuEngine/GUIEvent.h"
#include "Managed/ZentuEngine/GUILayout.h"
#include "Managed/ZentuEngine/GUILayoutUtility.h"
#include "Managed/ZentuEngine/GUISkin.h"
#include "Managed/ZentuEngine/GUIStyle.h"
#include "Managed/ZentuEngine/GUIUtility.h"
#include "Platform/ManagedRuntime/Delegate.h"
#include "Platform/ManagedRuntime/GCHandle.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIOperations.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ComponentRules.h"
#include "Runtime/Player/NativeInputEvent.h"
#include "Runtime/Player/ScreenManager.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Runtime/Mono/MonoTestScripts.h"
#include "Tests/Support/ConsoleCapture.h"

// A script whose GUI method and window functions are the running test's.
class WindowTestScript : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(WindowTestScript, ZentuEngine::MonoBehaviour)
public:
    // Static, because the engine creates the script instance and DrawWindow has no instance at
    // all. The tests' lambdas capture the fixture or test locals, so TearDown empties both before
    // those go away.
    static inline std::function<void()> onGUI;
    static inline std::function<void(int32_t)> onWindow;

    void ctor() { ZentuEngine::MonoBehaviour::ctor(); }
    void OnGUI()
    {
        // An unset function means an empty GUI. Calling an empty std::function would throw, and
        // several tests leave onWindow null on purpose.
        if (onGUI)
            onGUI();
    }
    // Static with a single int32_t parameter, which is what WindowDelegate looks up by name and
    // binds without a target object.
    static void DrawWindow(int32_t id)
    {
        if (onWindow)
            onWindow(id);
    }
};

ZM_BEGIN_CLASS(WindowTestScript, MonoTestScriptsImage, "", "WindowTestScript")
ZM_CTOR(ctor)
ZM_METHOD(OnGUI, zm::MethodAttr::Private)
ZM_METHOD(DrawWindow, zm::MethodAttr::Public)
ZM_END_CLASS()

namespace ZentuEngine
{
namespace
{
// The GUI's own event handling, with style drawings recorded as "<style> <x>".
class WindowDrawRecorder : public GUIOperations
{
public:
    void Draw(::GUIStyle& style, GUIState&, const Rectf& rect, System::Object*, const GUIStyleDrawFlags&) override
    {
        // The x is cut to a whole number, so a window drawn with the style "back" at x 10 is
        // recorded as "back 10". That is enough to tell the windows apart and see their order.
        draws.push_back(std::string(style.m_Name.c_str()) + " " + std::to_string(int(rect.x)));
    }
    // Leaves no entry, so draws that come through this call stay out of the list the tests compare
    // with the windows' own styles.
    void DrawWithControlID(::GUIStyle&, GUIState&, const Rectf&, System::Object*, int32_t, bool) override {}
    void SetDefaultFont(::Object*) override {}

    std::vector<std::string> draws;
};

// Puts the same padding on all four sides, so a padding of 5 adds 10 to both the width and the
// height of a laid-out window.
GUIStyle* WindowStyle(const char* name, int32_t padding = 0)
{
    GUIStyle* style = zm::New<GUIStyle>();
    style->ctor();
    style->set_name(zm::NewString(name));
    RectOffset* offset = style->GetPadding();
    offset->set_left(padding);
    offset->set_right(padding);
    offset->set_top(padding);
    offset->set_bottom(padding);
    return style;
}

WindowFunction* WindowDelegate()
{
    // The 1 is the parameter count of DrawWindow. The delegate gets a null target because the
    // method is static.
    const zm::MethodRecord* method = zm::FindMethod(WindowTestScript::StaticClass(), "DrawWindow", 1);
    return static_cast<WindowFunction*>(zm::NewDelegate(WindowFunction::StaticClass(), nullptr, method));
}

Rect R(float x, float y, float width, float height)
{
    return Rect{x, y, width, height};
}

class GUIWindows : public InternalCallTest
{
protected:
    void SetUp() override
    {
        // Registered internal calls outlive a single test, so one known name is looked up first
        // and the module is registered when it does not resolve.
        if (zm::ResolveInternalCall("ZentuEngine.GUI::get_enabled") == nullptr)
            RegisterIMGUIModule();
        InitializeIMGUIModule();
        // Saved before the recorder is installed, so that TearDown can put it back. The recorder
        // is a member of this fixture and must not stay installed after the fixture is gone.
        m_PreviousOperations = GetIMGUIOperations();
        SetIMGUIOperations(&m_Recorder);
        // Remembers whether this fixture made the screen manager. One that was there before
        // belongs to someone else and is left alone in TearDown.
        m_OwnScreen = GetScreenManagerPtr() == nullptr;
        if (m_OwnScreen)
            CreateScreenManager();
        // The hot control is shared GUI state. A value left from an earlier test would make some
        // control look as if it still held the mouse.
        GetGUIState().m_Shared->hotControl = 0;
        Event::Internal_MakeMasterEventCurrent();
        m_Skin = ScriptableObject::CreateInstance<GUISkin>();
        m_Skin->Apply();
        if (::Object* native = static_cast<::Object*>(m_Skin->GetCachedPtr()))
            Adopt(*native);
        m_Function = Keep(WindowDelegate());
        m_Front = Keep(WindowStyle("front"));
        m_Back = Keep(WindowStyle("back"));
        // Comes last, when the skin, the delegate and the styles that the declared windows use
        // already exist.
        AddScript();
    }
    void TearDown() override
    {
        // Emptied first, so that nothing run during the rest of the teardown can call back into a
        // test body that has already returned.
        WindowTestScript::onGUI = nullptr;
        WindowTestScript::onWindow = nullptr;
        GetGUIState().m_Shared->hotControl = 0;
        SetIMGUIOperations(m_PreviousOperations);
        // Each handle made by Keep is freed exactly once here. Until then the strong handles keep
        // the delegate and the two window styles alive between passes.
        for (uint32_t handle : m_Kept)
            zm::FreeGCHandle(handle);
        InternalCallTest::TearDown();
        CleanupIMGUIModule();
        if (m_OwnScreen)
            DestroyScreenManager();
    }
    // The fixture lives in memory the collector does not scan: its managed objects are held here.
    template <class T> T* Keep(T* object)
    {
        m_Kept.push_back(zm::NewGCHandle(object, zm::GCHandleKind::Strong));
        return object;
    }
    void AddScript()
    {
        zm::ClassRecord* klass = WindowTestScript::StaticClass();
        ::GameObject& gameObject = NewGameObject("harbour");
        m_ScriptObject = &gameObject;
        // The class keeps its script from one test to the next unless it was destroyed, so a new
        // one is created just when the lookup finds none.
        if (FindScriptForClass(reinterpret_cast<ScriptingClassPtr>(klass)) == nullptr)
            Adopt(*CreateMonoScriptForClass(klass));
        EngineString error;
        AddComponent(gameObject, kClassMonoBehaviour, reinterpret_cast<ScriptingClassPtr>(klass), &error);
        ASSERT_TRUE(error.empty()) << error;
    }
    // One pass of an event (a layout pass first, as always); the type it ends with.
    static int32_t Pass(int32_t type, float x = -100.0f, float y = -100.0f, float dx = 0.0f, float dy = 0.0f)
    {
        // The default position of (-100, -100) lies outside all the windows and buttons declared
        // here, so a plain repaint has no pointer over anything.
        NativeInputEvent event;
        event.type = type;
        event.mousePositionX = x;
        event.mousePositionY = y;
        event.mouseDeltaX = dx;
        event.mouseDeltaY = dy;
        // The second argument is true for every type but the repaint.
        GetGUIManagerPtr()->DoGUIEvent(event, type != kRepaintEvent);
        // The event is passed on as a local that the GUI may change, so its type afterwards tells
        // whether something used it: kUsedEventType in place of kMouseDownEvent, for example.
        return event.type;
    }
    // Window ids from front to back: {2, 1} means that window 2 lies over window 1.
    static std::vector<int32_t> Order() { return GetGUIState().m_Windows.GetOrder(); }

    // Two overlapping windows, 1 at (10, 10) and 2 at (60, 40), each 100 x 80 and filled by a button
    // whose clicks are counted; the script's own button lies under both.
    void DeclareOverlappingWindows()
    {
        // Window 1 covers x 10 to 110 and y 10 to 90, window 2 covers x 60 to 160 and y 40 to 120,
        // so they share x 60 to 110 and y 40 to 90. The returned rectangles are stored back, so a
        // moved window is declared at its new place in the next pass.
        WindowTestScript::onGUI = [this]
        {
            GUI::SetSkin(m_Skin);
            if (GUI::ButtonText(R(0, 0, 400, 300), zm::NewString("sea")))
                m_Clicks.push_back(0);
            m_Rects[0] = GUI::WindowWithStyle(1, m_Rects[0], m_Function, GUIContent::None(), m_Back);
            m_Rects[1] = GUI::WindowWithStyle(2, m_Rects[1], m_Function, GUIContent::None(), m_Front);
        };
        WindowTestScript::onWindow = [this](int32_t id)
        {
            // The rectangle is in window coordinates, so it fills the window wherever the window
            // stands.
            if (GUI::ButtonText(R(0, 0, 100, 80), zm::NewString("deck")))
                m_Clicks.push_back(id);
        };
    }
    // The button needs both halves at the same point: the press takes the mouse and the release
    // counts as the click.
    void Click(float x, float y)
    {
        Pass(kMouseDownEvent, x, y);
        Pass(kMouseUpEvent, x, y);
    }

    std::vector<uint32_t> m_Kept;
    ::GameObject* m_ScriptObject = nullptr;
    WindowDrawRecorder m_Recorder;
    IMGUIOperations* m_PreviousOperations = nullptr;
    bool m_OwnScreen = false;
    GUISkin* m_Skin = nullptr;
    WindowFunction* m_Function = nullptr;
    GUIStyle* m_Front = nullptr;
    GUIStyle* m_Back = nullptr;
    // Indexed by window id less one: m_Rects[0] belongs to window 1 and m_Rects[1] to window 2.
    Rect m_Rects[2] = {R(10, 10, 100, 80), R(60, 40, 100, 80)};
    // Clicks in the order they came, 0 for the script's own button and otherwise the id of the
    // window.
    std::vector<int32_t> m_Clicks;
};

TEST_F(GUIWindows, NewWindowsOpenInFrontAndTheRepaintDrawsThemBackToFrontAfterTheScriptsGUI)
{
    DeclareOverlappingWindows();
    Pass(kRepaintEvent);
    // Window 1 is declared first and window 2 then opens in front of it, which puts the later id
    // at the head of the list.
    EXPECT_EQ((std::vector<int32_t>{2, 1}), Order());
    // Painting runs through the order from its end, so window 1 at x 10 comes before window 2 at x
    // 60.
    EXPECT_EQ((std::vector<std::string>{"back 10", "front 60"}), m_Recorder.draws);
}

TEST_F(GUIWindows, FocusAndTheFrontAndBackRequestsReorderTheWindows)
{
    DeclareOverlappingWindows();
    Pass(kRepaintEvent);
    struct Case
    {
        std::function<void()> request;
        std::vector<int32_t> order;
        int32_t focused;
    };
    // The rows build on each other, starting from {2, 1}. Focusing a window also brings it to the
    // front, while sending window 1 to the back or to the front leaves the focus on it. The id 7
    // belongs to no window and changes neither the order nor the focus.
    const Case cases[] = {
        {[] { GUI::FocusWindow(1); }, {1, 2}, 1},
        {[] { GUI::BringWindowToBack(1); }, {2, 1}, 1},
        {[] { GUI::BringWindowToFront(1); }, {1, 2}, 1},
        {[] { GUI::FocusWindow(2); }, {2, 1}, 2},
        {[] { GUI::FocusWindow(7); }, {2, 1}, 2},
    };
    for (const Case& each : cases)
    {
        // Copied, because the wrapper replaces onGUI and still has to call the plain declaration.
        // It is put back after the pass, or the wrappers would nest and repeat the earlier
        // requests.
        auto declare = WindowTestScript::onGUI;
        WindowTestScript::onGUI = [&]
        {
            declare();
            // The script's GUI also runs for the layout pass. Without this test each request would
            // be made twice in one Pass.
            if (Event::GetCurrent()->get_type() == EventType::Repaint)
                each.request();
        };
        Pass(kRepaintEvent);
        WindowTestScript::onGUI = declare;
        EXPECT_EQ(each.order, Order());
        EXPECT_EQ(each.focused, GetGUIState().m_Windows.GetFocusedWindow());
    }
    // The list has been growing through six repaints by now. After clearing, one more repaint
    // shows that the last order, {2, 1}, is also the order of drawing.
    m_Recorder.draws.clear();
    Pass(kRepaintEvent);
    EXPECT_EQ((std::vector<std::string>{"back 10", "front 60"}), m_Recorder.draws);
}

TEST_F(GUIWindows, AClickOnTheUpperWindowReachesNeitherTheLowerWindowNorTheScript)
{
    DeclareOverlappingWindows();
    Pass(kRepaintEvent);
    Click(80, 60); // inside both windows
    EXPECT_EQ((std::vector<int32_t>{2}), m_Clicks);
    // The script's button spans 400 x 300, so this point is still on it and adds a 0.
    Click(300, 250); // outside both
    EXPECT_EQ((std::vector<int32_t>{2, 0}), m_Clicks);
}

TEST_F(GUIWindows, APressOnTheLowerWindowBringsItToTheFrontAndIsUsedEvenWithoutAControl)
{
    DeclareOverlappingWindows();
    // With no function set DrawWindow draws nothing, so no control inside the window can be what
    // uses the press.
    WindowTestScript::onWindow = nullptr;
    Pass(kRepaintEvent);
    // The point (20, 20) is inside window 1 alone, since window 2 starts at x 60.
    EXPECT_EQ(kUsedEventType, Pass(kMouseDownEvent, 20, 20));
    EXPECT_EQ((std::vector<int32_t>{1, 2}), Order());
    EXPECT_EQ(1, GetGUIState().m_Windows.GetFocusedWindow());
    EXPECT_TRUE(m_Clicks.empty());
}

TEST_F(GUIWindows, DraggingMovesTheWindowAndTheNextDeclarationAnswersTheNewRectangle)
{
    DeclareOverlappingWindows();
    // The drag area is the top strip of each window, 20 high in window coordinates. For window 1
    // at y 10 that is y 10 to 30 on the screen.
    WindowTestScript::onWindow = [](int32_t) { GUI::DragWindowArea(R(0, 0, 100, 20)); };
    Pass(kRepaintEvent);
    // This is (10, 5) inside window 1, within the strip.
    Pass(kMouseDownEvent, 20, 15);
    // The last two arguments are the mouse movement. The two drags add up to (13, 6), which takes
    // the window from (10, 10) to (23, 16).
    Pass(kMouseDragEvent, 30, 20, 10, 5);
    Pass(kMouseDragEvent, 33, 21, 3, 1);
    Pass(kMouseUpEvent, 33, 21);
    // The release has to give up the hot control, or the drag would go on holding the mouse.
    EXPECT_EQ(0, GetGUIState().m_Shared->hotControl);
    // Runs the declaration once more, so that m_Rects holds the final rectangle before it is read.
    Pass(kRepaintEvent);
    EXPECT_FLOAT_EQ(23.0f, m_Rects[0].GetX());
    EXPECT_FLOAT_EQ(16.0f, m_Rects[0].GetY());
    EXPECT_FLOAT_EQ(100.0f, m_Rects[0].GetWidth());
    // A press below the drag area moves nothing.
    Pass(kMouseDownEvent, 30, 60);
    // With the window now at (23, 16), the press at (30, 60) was at (7, 44) inside it, below the
    // 20 units of the strip, so this movement is not applied.
    Pass(kMouseDragEvent, 40, 70, 10, 10);
    Pass(kMouseUpEvent, 40, 70);
    Pass(kRepaintEvent);
    EXPECT_FLOAT_EQ(23.0f, m_Rects[0].GetX());
}

TEST_F(GUIWindows, ALaidOutWindowTakesItsContentsSizeAndKeepsAWiderRectangle)
{
    GUIStyle* padded = WindowStyle("padded", 5);
    // Starts with no size, so the contents alone decide it. The position is kept as given.
    Rect laidOut = R(300, 10, 0, 0);
    Rect wide = R(20, 200, 400, 0);
    WindowTestScript::onGUI = [&]
    {
        GUI::SetSkin(m_Skin);
        laidOut = GUILayout::WindowWithStyle(3, laidOut, m_Function, GUIContent::None(), padded);
        wide = GUILayout::WindowWithStyle(4, wide, m_Function, GUIContent::None(), padded);
    };
    std::vector<Rect> firstEntries;
    WindowTestScript::onWindow = [&](int32_t id)
    {
        if (id == 4)
        {
            // Contents that may stretch: the window keeps the wider rectangle.
            GUILayoutUtility::GetRectForSizeRange(50, 1000, 30, 30, GUIStyle::GetNone(), nullptr);
            return;
        }
        // The two entries are stacked, so the widest counts for the width and the sum for the
        // height.
        const Rect first = GUILayoutUtility::GetRectForSize(120, 30, GUIStyle::GetNone(), nullptr);
        GUILayoutUtility::GetRectForSize(80, 20, GUIStyle::GetNone(), nullptr);
        // The layout pass runs before the entries have their places, so just the rectangle seen by
        // the repaint is recorded.
        if (Event::GetCurrent()->get_type() == EventType::Repaint)
            firstEntries.push_back(first);
    };
    // Passing twice lets a size settled in one pass come back from the next declaration.
    Pass(kRepaintEvent);
    Pass(kRepaintEvent);
    EXPECT_FLOAT_EQ(300.0f, laidOut.GetX());
    EXPECT_FLOAT_EQ(10.0f, laidOut.GetY());
    // The wider entry, 120, plus 5 of padding on each side. The height below is 30 + 20 + 10 = 60.
    EXPECT_FLOAT_EQ(130.0f, laidOut.GetWidth());
    EXPECT_FLOAT_EQ(60.0f, laidOut.GetHeight());
    EXPECT_FLOAT_EQ(20.0f, wide.GetX());
    // The contents accept 50 to 1000, so the declared 400 stands. The height was declared as 0 and
    // becomes 30 + 10 = 40.
    EXPECT_FLOAT_EQ(400.0f, wide.GetWidth());
    EXPECT_FLOAT_EQ(40.0f, wide.GetHeight());
    // The contents are placed in window coordinates, inside the padding.
    ASSERT_FALSE(firstEntries.empty());
    // In screen coordinates the same corner would be (305, 15), as the window stands at (300, 10).
    EXPECT_FLOAT_EQ(5.0f, firstEntries.back().GetX());
    EXPECT_FLOAT_EQ(5.0f, firstEntries.back().GetY());
}

TEST_F(GUIWindows, AGUIWindowsLayoutHasTheWindowsFixedSizeAndTheOwnersGroupsComeBack)
{
    Rect window = R(50, 50, 200, 100);
    Rect windowEntry;
    GUILayoutGroup* ownerTopLevel = nullptr;
    WindowTestScript::onGUI = [&]
    {
        GUI::SetSkin(m_Skin);
        window = GUI::WindowWithStyle(5, window, m_Function, GUIContent::None(), GUIStyle::GetNone());
        // Read after the window call, within the script's own GUI, to be compared with the group
        // that is current once the pass is over.
        ownerTopLevel = GUILayoutUtility::current->topLevel;
    };
    WindowTestScript::onWindow = [&](int32_t)
    { windowEntry = GUILayoutUtility::GetRectForSize(20, 20, GUIStyle::GetNone(), nullptr); };
    Pass(kRepaintEvent);
    EXPECT_FLOAT_EQ(50.0f, window.GetX());
    EXPECT_FLOAT_EQ(200.0f, window.GetWidth());
    // The 20 x 20 entry does not shrink the window: unlike a laid-out window, this one keeps its
    // declared 200 x 100.
    EXPECT_FLOAT_EQ(100.0f, window.GetHeight());
    EXPECT_FLOAT_EQ(20.0f, windowEntry.GetHeight());
    EXPECT_FLOAT_EQ(0.0f, windowEntry.GetX());
    // The window function runs with layout groups of its own. If they were left in place, the
    // owner's later entries would land in the window's layout.
    EXPECT_EQ(ownerTopLevel, GUILayoutUtility::current->topLevel);
}

TEST_F(GUIWindows, TabMovesTheKeyboardFocusFromTheScriptsControlsIntoItsWindowsAndBack)
{
    // Both fields use the same hint on purpose: the window's field must still get an id different
    // from the script's.
    constexpr int32_t kFieldHint = 4711;
    int32_t scriptField = 0, windowField = 0, focus = 0;
    // Lets the first run set the focus and no later one, otherwise each pass would undo what Tab
    // did.
    bool focusScriptField = true;
    WindowTestScript::onGUI = [&]
    {
        GUI::SetSkin(m_Skin);
        scriptField = GUIUtility::GetControlID(kFieldHint, FocusType::Keyboard);
        if (focusScriptField)
        {
            GUIUtility::set_keyboardControl(scriptField);
            focusScriptField = false;
        }
        // Read on every run before the window is declared, so it shows the focus as the previous
        // event left it.
        focus = GUIUtility::get_keyboardControl();
        m_Rects[0] = GUI::WindowWithStyle(1, m_Rects[0], m_Function, GUIContent::None(), m_Back);
    };
    WindowTestScript::onWindow = [&](int32_t) { windowField = GUIUtility::GetControlID(kFieldHint, FocusType::Keyboard); };
    Pass(kRepaintEvent);
    NativeInputEvent tab;
    tab.type = kKeyDownEvent;
    // Character 9 is the tab character.
    tab.character = 9;
    // 1 stands for the window's field after the first Tab, 0 for the script's field after the
    // second.
    for (int32_t expected : {1, 0})
    {
        // A fresh copy for each round, because handling the event can change it, its type
        // included.
        NativeInputEvent event = tab;
        GetGUIManagerPtr()->DoGUIEvent(event, true);
        // Runs the script again, so that focus picks up the control that Tab chose.
        Pass(kRepaintEvent);
        EXPECT_NE(scriptField, windowField);
        EXPECT_EQ(expected == 1 ? windowField : scriptField, focus);
    }
}

TEST_F(GUIWindows, WindowsNotDeclaredAnyMoreAreDropped)
{
    DeclareOverlappingWindows();
    Pass(kRepaintEvent);
    auto declare = WindowTestScript::onGUI;
    WindowTestScript::onGUI = [this]
    {
        GUI::SetSkin(m_Skin);
        m_Rects[1] = GUI::WindowWithStyle(2, m_Rects[1], m_Function, GUIContent::None(), m_Front);
    };
    // Window 1 goes through a whole pass without being declared, and that alone removes it.
    Pass(kRepaintEvent);
    EXPECT_EQ((std::vector<int32_t>{2}), Order());
    // A dropped id answers a rectangle with no width, so no stale rectangle is left behind.
    EXPECT_FLOAT_EQ(0.0f, GetGUIState().GetLayoutWindowRect(1).width);
}

TEST_F(GUIWindows, AWindowGoesWithItsOwnersScript)
{
    DeclareOverlappingWindows();
    Pass(kRepaintEvent);
    ASSERT_EQ(2u, Order().size());
    // The script goes with its game object. onGUI is still set, but nothing calls it any more, so
    // the next pass declares no window and drops both.
    DestroyObjectImmediate(m_ScriptObject);
    m_ScriptObject = nullptr;
    Pass(kRepaintEvent);
    EXPECT_TRUE(Order().empty());
}

TEST_F(GUIWindows, ANullFunctionRaisesAndDragOutsideAWindowAndRepeatedIdsAreReported)
{
    ConsoleCapture console;
    WindowTestScript::onGUI = [this]
    {
        GUI::SetSkin(m_Skin);
        // Called from the script's GUI rather than a window function, so there is no window to
        // move and a message is logged.
        GUI::DragWindow();
        GUI::WindowWithStyle(8, R(0, 0, 10, 10), m_Function, GUIContent::None(), m_Front);
        GUI::WindowWithStyle(8, R(0, 0, 10, 10), m_Function, GUIContent::None(), m_Front);
        // Has to stay last: the exception leaves the lambda, and calls after it would not run.
        GUI::WindowWithStyle(9, R(0, 0, 10, 10), nullptr, GUIContent::None(), m_Front);
    };
    Pass(kRepaintEvent);
    const std::string text = console.Text();
    EXPECT_NE(std::string::npos, text.find("Windows can only be dragged from inside their window function.")) << text;
    EXPECT_NE(std::string::npos, text.find("Two windows use the id 8 in one GUI pass")) << text;
    EXPECT_NE(std::string::npos, text.find("A window needs a function that draws its contents (window id 9).")) << text;
    // The repeated id makes one window, not two, and the window refused for its null function
    // never joins the order.
    EXPECT_EQ((std::vector<int32_t>{8}), Order());
}

TEST_F(GUIWindows, AWindowFunctionThatThrowsIsLoggedAndTheNextPassRunsAgain)
{
    DeclareOverlappingWindows();
    int32_t calls = 0;
    WindowTestScript::onWindow = [&](int32_t id)
    {
        ++calls;
        // Window 2 still returns normally, so just one of the two functions fails.
        if (id == 1)
            zm::RaiseException("System", "InvalidOperationException", "the mast broke");
    };
    ConsoleCapture console;
    Pass(kRepaintEvent);
    EXPECT_NE(std::string::npos, console.Text().find("the mast broke")) << console.Text();
    // Drawing a window pushes a clip. It must be popped when the function throws too, or all later
    // drawing would stay inside that window.
    EXPECT_EQ(0u, GetGUIState().m_Clip.GetDepth());
    const int32_t firstPass = calls;
    Pass(kRepaintEvent);
    // Compared with the first pass rather than a fixed number: a window switched off after its
    // exception would make the second pass add fewer calls.
    EXPECT_EQ(2 * firstPass, calls);
}
} // namespace
} // namespace ZentuEngine
