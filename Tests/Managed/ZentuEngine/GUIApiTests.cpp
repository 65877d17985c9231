// The managed GUI as scripts use it: events parsed from key descriptions and compared as dictionary
// keys, the shared contents, style wrappers over the native records, the skin's style cache, the pass
// control and state cache of GUIUtility, and the controls, driven event by event through the real
// GUI state with drawing recorded by a fake and the repeat clock injected.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Managed/ZentuEngine/GUI.h"
#include "Managed/ZentuEngine/GUIContent.h"
#include "Managed/ZentuEngine/GUIEvent.h"
#include "Managed/ZentuEngine/GUILayout.h"
#include "Managed/ZentuEngine/GUILayoutScrollGroup.h"
#include "Managed/ZentuEngine/GUILayoutUtility.h"
#include "Managed/ZentuEngine/GUISkin.h"
#include "Managed/ZentuEngine/GUISliderHandler.h"
#include "Managed/ZentuEngine/GUIStyle.h"
#include "Managed/ZentuEngine/GUITextFieldEditor.h"
#include "Managed/ZentuEngine/GUIUtility.h"
#include "Managed/ZentuEngine/ManagedChecks.h"
#include "Managed/ZentuEngine/RenderingSettings.h"
#include "Managed/ZentuEngine/Texture.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIOperations.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Player/FunctionKeyEvent.h"
#include "Runtime/Player/GUIReceiver.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ComponentRules.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/KeyCodes.h"
#include "Runtime/Player/NativeInputEvent.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Managed/ZentuEngine/TouchScreenKeyboard.h"
#include "Tests/Managed/ZentuEngine/RenderingApiFakes.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Runtime/Mono/MonoTestScripts.h"
#include "Tests/Support/ConsoleCapture.h"

// A script whose GUI method counts its calls and, when asked, throws.
class TestGUIScript : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(TestGUIScript, ZentuEngine::MonoBehaviour)
public:
    // Selects what the next GUI call raises. The value is static, so a test sets it without
    // holding the script object, and it stays in force until GUIReceivers::SetUp puts back
    // kNothing.
    enum Throw
    {
        kNothing,
        kExit,
        kOther,
    };
    // Counts calls over all instances of the script. It is static and outlives a test, so
    // GUIReceivers::SetUp sets it to zero before a script is added.
    static inline int calls = 0;
    static inline Throw throws = kNothing;

    void ctor() { ZentuEngine::MonoBehaviour::ctor(); }
    void OnGUI()
    {
        // Counted before anything is raised, so a call that ends in an exception is still counted.
        // The last test needs this, as it expects three equal shares of calls although two of its
        // three repaints throw.
        ++calls;
        if (throws == kExit)
        {
            ZentuEngine::GUIExitException* exit = zm::New<ZentuEngine::GUIExitException>();
            exit->ctor();
            zm::Raise(exit);
        }
        if (throws == kOther)
            zm::RaiseException("System", "InvalidOperationException", "the reef is closed");
    }
};

// Registers the class with the managed runtime under the test scripts' image. OnGUI is registered
// as private, and the receiver test still expects it to run, as it does for a script that declares
// it without an access modifier.
ZM_BEGIN_CLASS(TestGUIScript, MonoTestScriptsImage, "", "TestGUIScript")
ZM_CTOR(ctor)
ZM_METHOD(OnGUI, zm::MethodAttr::Private)
ZM_END_CLASS()

// Inside the managed namespace, so that the managed GUI classes hide the native records' names.
namespace ZentuEngine
{
namespace
{

// The GUI's own event masking, ids and clipping, with every drawing and built-in control recorded.
class RecordingGUIOperations : public GUIOperations
{
public:
    void DoLabel(GUIState&, const Rectf&, System::Object*, ::GUIStyle*) override { calls.push_back("label"); }
    // Answers that the button was not clicked, whatever the event. The laid-out menu test adds
    // this result to its click count and relies on the recorded "button" entry, not on a click, to
    // see that the control ran.
    bool DoButton(GUIState&, const Rectf&, System::Object*, ::GUIStyle*) override
    {
        calls.push_back("button");
        return false;
    }
    // Hands back a raw height chosen by the test, so that the rounding seen through get_lineHeight
    // is the managed wrapper's own work.
    float GetLineHeight(::GUIStyle&) override { return lineHeight; }
    // Records the style's name and adds " on" for a control that is switched on. Since Count
    // compares whole entries, "draw x" and "draw x on" are counted apart.
    void Draw(::GUIStyle& style, GUIState&, const Rectf&, System::Object*, const GUIStyleDrawFlags& flags) override
    {
        calls.push_back("draw " + std::string(style.m_Name.c_str()) + (flags.on ? " on" : ""));
    }
    void DrawWithControlID(::GUIStyle& style, GUIState&, const Rectf&, System::Object*, int32_t, bool) override
    {
        calls.push_back("draw " + std::string(style.m_Name.c_str()));
    }
    // Records only whether a font was passed. The two texts are different whole entries, so a
    // count of "font" leaves out the calls that passed none.
    void SetDefaultFont(::Object* font) override { calls.push_back(font ? "font" : "no font"); }
    float GetCursorFlashOffset() override { return 0.0f; }
    // Keeps the caret's character index and the whole part of its colour's alpha. A caret that is
    // drawn opaque at index 2 therefore reads "cursor 2 alpha 1".
    void DrawCursor(::GUIStyle&, GUIState&, const Rectf&, System::Object*, int32_t index, const ColorRGBA& color) override
    {
        calls.push_back("cursor " + std::to_string(index) + " alpha " + std::to_string(int(color.a)));
    }
    // Keeps the selected range and the three flags that depend on the mouse, the hot control and
    // the keyboard control. The flags print as 0 or 1. Tests that care only about the range
    // compare the start of the entry.
    void DrawWithTextSelection(::GUIStyle&, GUIState&, const Rectf&, System::Object*, const GUIStyleDrawFlags& flags,
                               bool, int32_t firstPos, int32_t lastPos, const ColorRGBA&, const ColorRGBA&) override
    {
        calls.push_back("selection " + std::to_string(firstPos) + "-" + std::to_string(lastPos) + " hover " +
                        std::to_string(flags.isHover) + " active " + std::to_string(flags.isActive) + " focus " +
                        std::to_string(flags.hasKeyboardFocus));
    }

    std::vector<std::string> calls;
    float lineHeight = 0.0f;
};

// Texture sizes and texture draws of the fakes below.
int32_t s_TextureWidth = 200;
// Together with the width of 200 this gives an image twice as wide as it is high, and the expected
// crop and fit rectangles of the texture test are worked out from that ratio.
int32_t s_TextureHeight = 100;
// Holds copies of the argument blocks, not pointers to them, so a test can read them after the
// drawing call has returned. The list outlives a test and is emptied in GUIApi::SetUp.
std::vector<InternalDrawTextureArguments> s_TextureDraws;

int32_t FakeTextureWidth(System::Object*)
{
    return s_TextureWidth;
}
int32_t FakeTextureHeight(System::Object*)
{
    return s_TextureHeight;
}
void FakeDrawTexture(void* arguments)
{
    s_TextureDraws.push_back(*static_cast<InternalDrawTextureArguments*>(arguments));
}

// The keyboard's natives: a record that is only an address, the text and the done flag below.
int s_KeyboardRecord;
const char* s_KeyboardText = "kelp forest";
bool s_KeyboardDone = false;

// Marks the keyboard as open by storing a non-null handle. The fakes here never read through it,
// so the address of any static object will do.
void FakeKeyboardOpen(System::Object* self, void*, System::String*, System::String*)
{
    static_cast<TouchScreenKeyboard*>(self)->nativeHandle = &s_KeyboardRecord;
}
void FakeKeyboardDestroy(System::Object* self)
{
    static_cast<TouchScreenKeyboard*>(self)->nativeHandle = nullptr;
}
// Makes a new managed string on each call, so tests have to compare the text and not the object.
System::String* FakeKeyboardText(System::Object*)
{
    return zm::NewString(s_KeyboardText);
}
bool FakeKeyboardDone(System::Object*)
{
    return s_KeyboardDone;
}

// Bound by the text-field tests only; keys another suite's fakes hold already keep them, which is why
// the tests compare with what the keyboard answers.
void BindKeyboardFakes()
{
    zm::AddInternalCallWithoutParameters(
        "ZentuEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper",
        reinterpret_cast<const void*>(&FakeKeyboardOpen));
    zm::AddInternalCallWithoutParameters("ZentuEngine.TouchScreenKeyboard::Destroy",
                                         reinterpret_cast<const void*>(&FakeKeyboardDestroy));
    zm::AddInternalCallWithoutParameters("ZentuEngine.TouchScreenKeyboard::get_text",
                                         reinterpret_cast<const void*>(&FakeKeyboardText));
    zm::AddInternalCallWithoutParameters("ZentuEngine.TouchScreenKeyboard::get_done",
                                         reinterpret_cast<const void*>(&FakeKeyboardDone));
}

// The time the GUI's repeat logic sees, in milliseconds. It moves only when a test assigns it,
// which makes the boundaries at 1249 and 1250 exact. SetUp starts it at 1000.
int64_t s_Now = 0;
int64_t FakeClock()
{
    return s_Now;
}

// Binds the GUI natives once per process: the lambda initialises a static, so later calls from
// either fixture do nothing.
void RegisterGUINatives()
{
    static const bool registered = [] {
        // Asks for one GUI native first, because another suite in the same process may have
        // registered the module already. The module is registered only when the lookup finds
        // nothing.
        if (zm::ResolveInternalCall("ZentuEngine.GUI::get_enabled") == nullptr)
            RegisterIMGUIModule();
        zm::AddInternalCallWithoutParameters("ZentuEngine.Texture::Internal_GetWidth",
                                             reinterpret_cast<const void*>(&FakeTextureWidth));
        zm::AddInternalCallWithoutParameters("ZentuEngine.Texture::Internal_GetHeight",
                                             reinterpret_cast<const void*>(&FakeTextureHeight));
        zm::AddInternalCallWithoutParameters("ZentuEngine.Graphics::DrawTexture",
                                             reinterpret_cast<const void*>(&FakeDrawTexture));
        return true;
    }();
    (void)registered;
}

GUIStyle* NewStyle(const char* name = "")
{
    GUIStyle* style = zm::New<GUIStyle>();
    style->ctor();
    style->set_name(zm::NewString(name));
    return style;
}

System::String* S(const char* text)
{
    return zm::NewString(text);
}

// Runs each test inside an open GUI pass on the real GUI state, with drawing and clock replaced.
// The state, the current operations and the clock are process-wide, so SetUp brings them to a
// known start and TearDown puts them back. Tests move through a pass by calling NextEvent and then
// the controls in a fixed order.
class GUIApi : public InternalCallTest
{
protected:
    void SetUp() override
    {
        RegisterGUINatives();
        ResetRenderingFakes();
        // Remembered before the recorder goes in, so that TearDown can hand the former operations
        // back to later suites.
        m_PreviousOperations = GetIMGUIOperations();
        SetIMGUIOperations(&m_Operations);
        SetGUIClock(&FakeClock);
        s_Now = 1000;
        s_TextureDraws.clear();
        GUIState& state = GetGUIState();
        // The hot control and the keyboard control live in the GUI state and outlast a test. A
        // leftover id could make a control of this test look held or focused.
        state.m_Shared->hotControl = 0;
        state.m_KeyboardControl = 0;
        // Opens the pass. GUI calls raise an exception outside one, so this has to come before the
        // skin is set. The id list belongs to the fixture, which lets tests count the ids that
        // were handed out.
        state.BeginGUICall(m_IDs);
        Event::Internal_MakeMasterEventCurrent();
        m_Skin = NewSkin();
        GUI::SetSkin(m_Skin);
        NextEvent(EventType::Repaint);
        // Cleared last, because making the skin current passes its font on and the recorder notes
        // that. Tests thus start from an empty list.
        m_Operations.calls.clear();
    }
    void TearDown() override
    {
        GUIState& state = GetGUIState();
        state.m_Clip.Reset(*state.m_CurrentEvent);
        // A loop and not a single call, since the depth is not fixed: the test of calls outside a
        // pass has already ended its own, which leaves nothing to do, while a test that stopped
        // early may leave more than one level.
        while (state.m_GUINesting > 0)
            state.EndGUICall();
        state.m_Shared->hotControl = 0;
        // The scroll repetition and the stack of open scroll views are static. A test that stops
        // between a begin and an end would otherwise pass its view on to the next one.
        GUI::s_ScrollControlID = 0;
        GUI::s_ScrollViewStates->Clear();
        SetGUIClock(nullptr);
        // The recorder is a member of this fixture and dies with it, so the global pointer has to
        // be turned away from it here.
        SetIMGUIOperations(m_PreviousOperations);
        InternalCallTest::TearDown();
    }

    // A skin as scripts make one, its cache built.
    GUISkin* NewSkin()
    {
        GUISkin* skin = ScriptableObject::CreateInstance<GUISkin>();
        skin->Apply();
        if (::Object* native = static_cast<::Object*>(skin->GetCachedPtr()))
            Adopt(*native);
        return skin;
    }

    static Event* Current() { return Event::GetCurrent(); }
    // Changes the current event in place without restarting ids or clip. The default mouse
    // position of (-100, -100) lies outside the rectangles used in these tests, so a control is
    // hovered or pressed only when a test names a point.
    static void SetEvent(EventType type, Vector2 mouse = {-100.0f, -100.0f})
    {
        Current()->set_type(type);
        Current()->set_mousePosition(mouse);
    }
    // Starts the next event of the pass: ids are handed out again from the first.
    // The clip starts again from the screen, so that it sees the new mouse position.
    void NextEvent(EventType type, Vector2 mouse = {-100.0f, -100.0f})
    {
        // Restarting the list gives a control the same id on each event as long as the controls
        // are called in the same order. Without it a button pressed on one event would not be
        // recognised as the hot one on the next.
        m_IDs.BeginGUICall();
        SetEvent(type, mouse);
        // Comes after SetEvent, because the clip takes the mouse position from the event when it
        // begins.
        GetGUIState().m_Clip.Begin(*GetGUIState().m_CurrentEvent);
    }
    // Counts entries equal to the whole text, not those that merely contain it: "draw lonely" does
    // not match "draw lonely-thumb".
    static size_t Count(const std::vector<std::string>& calls, const std::string& call)
    {
        size_t count = 0;
        for (const std::string& each : calls)
            count += each == call;
        return count;
    }

    RecordingGUIOperations m_Operations;
    IMGUIOperations* m_PreviousOperations = nullptr;
    GUIIDList m_IDs;
    GUISkin* m_Skin = nullptr;
};

// ---- Event -----------------------------------------------------------------------------------------

TEST_F(GUIApi, KeyDescriptionsGiveTheirKeyCharacterAndModifiers)
{
    const int32_t shift = int32_t(EventModifiers::Shift);
    const int32_t function = int32_t(EventModifiers::FunctionKey);
    // In the descriptions # stands for shift, % for command, & for alt and ^ for control, in any
    // number before the name. Names ignore case, so "A" gives 97 and the UTF-8 bytes C3 84, a
    // capital A with diaeresis, give the small letter's code 0xE4. A letter with a modifier has no
    // character, while "#return" keeps its line feed. Keys such as "up" bring the function-key bit
    // with them.
    struct Case
    {
        const char* description;
        int32_t keyCode;
        char16_t character;
        int32_t modifiers;
    } cases[] = {
        {"#a", 97, 0, shift},
        {"a", 97, u'a', 0},
        {"A", 97, u'a', 0},
        {"I", 105, u'i', 0},
        {"\xC3\x84", 0xE4, 0xE4, 0},
        {"pgdown", 281, 0, function},
        {"page down", 281, 0, function},
        {"PgUp", 280, 0, function},
        {"page up", 280, 0, function},
        {"[=]", 272, u'=', 0},
        {"[equals]", 272, u'=', 0},
        {"[enter]", 271, u'\n', 0},
        {"[7]", 263, u'7', 0},
        {"up", 273, 0, function},
        {"left", 276, 0, function},
        {"#return", 13, u'\n', shift},
        {"space", 32, u' ', 0},
        {"f15", 296, 0, function},
        {"tab", 9, 0, 0},
        {"%&^x", 120, 0, int32_t(EventModifiers::Command) | int32_t(EventModifiers::Alt) |
                             int32_t(EventModifiers::Control)},
        {"LeftShift", StringToKeyCode("left shift"), 0, 0},
        {"", 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        Event* event = Event::ParseKeyEvent(S(c.description));
        // Checked for each row, the empty description included: the result is a key-down event
        // even when there is no key in it.
        EXPECT_EQ(EventType::KeyDown, event->get_rawType()) << c.description;
        EXPECT_EQ(c.keyCode, event->get_keyCode()) << c.description;
        EXPECT_EQ(int32_t(c.character), int32_t(event->get_character())) << c.description;
        EXPECT_EQ(c.modifiers, int32_t(event->get_modifiers())) << c.description;
    }
}

TEST_F(GUIApi, AKeyDescriptionWithoutAKnownNameLogsAnErrorAndKeepsItsModifiers)
{
    ConsoleCapture console;
    // Only the modifier sign is there, so nothing is left to look up once it is taken off. The
    // error is logged, the control modifier stays and the key code is 0.
    Event* event = Event::ParseKeyEvent(S("^"));
    EXPECT_EQ(int32_t(EventModifiers::Control), int32_t(event->get_modifiers()));
    EXPECT_EQ(0, event->get_keyCode());
    EXPECT_NE(std::string::npos, console.Text().find("Unknown key name")) << console.Text();
    console.Clear();
    EXPECT_EQ(0, Event::ParseKeyEvent(S("#nosuchkey"))->get_keyCode());
    EXPECT_NE(std::string::npos, console.Text().find("nosuchkey")) << console.Text();
}

TEST_F(GUIApi, EventsEqualAndHashAlikeIgnoringCapsLockOnly)
{
    Event* a = Event::ParseKeyEvent(S("#a"));
    Event* b = Event::ParseKeyEvent(S("#a"));
    // Set on one of the two events only, so the equality and the equal hash below show that caps
    // lock takes no part in either.
    b->set_capsLock(true);
    EXPECT_TRUE(a->Equals(b));
    EXPECT_EQ(a->GetHashCode(), b->GetHashCode());
    EXPECT_FALSE(a->Equals(Event::ParseKeyEvent(S("a"))));
    EXPECT_FALSE(a->Equals(Event::ParseKeyEvent(S("#b"))));
    // The comparison has to cope with null and with an object of another class, here the very
    // string the event was parsed from. Both answer false and do not raise.
    EXPECT_FALSE(a->Equals(nullptr));
    EXPECT_FALSE(a->Equals(S("#a")));

    auto mouseDown = [](int32_t button) {
        Event* event = zm::New<Event>();
        event->Construct();
        event->set_type(EventType::MouseDown);
        event->set_mousePosition({3.0f, 4.0f});
        event->set_button(button);
        return event;
    };
    // The button takes no part in comparing mouse events, so a left and a right press at the same
    // point are equal. Their hashes must agree too, because a dictionary would otherwise miss a
    // key that is equal.
    EXPECT_TRUE(mouseDown(0)->Equals(mouseDown(1)));
    EXPECT_EQ(mouseDown(0)->GetHashCode(), mouseDown(1)->GetHashCode());

    Event* repaint = mouseDown(0);
    repaint->set_type(EventType::Repaint);
    Event* otherRepaint = mouseDown(0);
    otherRepaint->set_type(EventType::Repaint);
    // A repaint is neither a key nor a mouse event. Two of them differ although they were built
    // alike, and such an event equals only itself.
    EXPECT_FALSE(repaint->Equals(otherRepaint));
    EXPECT_TRUE(repaint->Equals(repaint));
}

TEST_F(GUIApi, EventTypePredicatesAndModifierSetters)
{
    Event* event = zm::New<Event>();
    event->Construct();
    // Goes through the event types 0 to 14. The first four are the mouse events and 4 and 5 the
    // key events, so from 6 on both predicates must answer false.
    for (int32_t type = 0; type <= 14; ++type)
    {
        event->set_type(EventType(type));
        EXPECT_EQ(type <= 3, event->get_isMouse()) << type;
        EXPECT_EQ(type == 4 || type == 5, event->get_isKey()) << type;
    }
    // 0x6F has each of the low seven bits except 0x10, the numeric one. Setting numeric gives 0x7F
    // and clearing it gives 0x6F again, which shows that the setter touches its own bit alone.
    // Clearing shift then takes off bit 1 and leaves 0x6E.
    event->set_modifiers(EventModifiers(0x6F));
    event->set_numeric(true);
    EXPECT_EQ(0x7F, int32_t(event->get_modifiers()));
    event->set_numeric(false);
    EXPECT_EQ(0x6F, int32_t(event->get_modifiers()));
    event->set_shift(false);
    EXPECT_EQ(0x6E, int32_t(event->get_modifiers()));

    // Even after an empty ray has been set, the getter answers a ray whose origin and direction
    // both have 1 in y.
    event->set_mouseRay({});
    const Ray ray = event->get_mouseRay();
    EXPECT_EQ(1.0f, ray.m_Origin.y);
    EXPECT_EQ(1.0f, ray.m_Direction.y);
    EXPECT_EQ(0.0f, ray.m_Direction.x);
}

TEST_F(GUIApi, TheCurrentEventFollowsTheGUIStateAndReturnsToTheMaster)
{
    Event* master = Current();
    Event* own = zm::New<Event>();
    own->Construct();
    // Two things have to move together: the managed current event and the native event the GUI
    // state points to. Each step checks both. Passing null does not leave the pass without an
    // event but brings the master event back.
    Event::SetCurrent(own);
    EXPECT_EQ(own, Event::GetCurrent());
    EXPECT_EQ(own->m_Ptr, static_cast<void*>(GetGUIState().m_CurrentEvent));
    Event::SetCurrent(nullptr);
    EXPECT_EQ(master, Event::GetCurrent());
    EXPECT_EQ(master->m_Ptr, static_cast<void*>(GetGUIState().m_CurrentEvent));

    Event* copy = zm::New<Event>();
    EXPECT_EQ("System.ArgumentException: Event to copy from is null.", RaisedBy([&] { copy->ConstructCopy(nullptr); }));
}

// ---- Content ---------------------------------------------------------------------------------------

TEST_F(GUIApi, SharedContentsAreOneObjectEachAndClearedToNone)
{
    // Both calls fill one shared object, so the second overwrites what the first returned. Code
    // that needs a text for longer than one control call has to copy it.
    GUIContent* first = GUIContent::TempText(S("kelp"));
    GUIContent* second = GUIContent::TempText(S("reef"));
    EXPECT_EQ(first, second);
    EXPECT_EQ("reef", Text(second->GetText()));
    EXPECT_EQ(GUIContent::None(), GUIContent::None());
    EXPECT_EQ("", Text(GUIContent::None()->GetText()));
    // Clearing sets the shared content's text to null, while None keeps its empty string. The two
    // expectations differ for that reason.
    GUIContent::ClearStaticCache();
    EXPECT_EQ(nullptr, first->GetText());
    EXPECT_EQ("", Text(GUIContent::None()->GetText()));
}

// ---- Styles ----------------------------------------------------------------------------------------

TEST_F(GUIApi, StyleWrappersAreStableAndWriteThroughToTheRecord)
{
    EXPECT_EQ(GUIStyle::GetNone(), GUIStyle::GetNone());
    GUIStyle* style = NewStyle("coral");
    GUIStyleState* normal = style->GetNormal();
    EXPECT_EQ(normal, style->GetNormal());
    // Written through the managed wrapper and read from the native record below. The wrapper holds
    // no copy, and the normal state is entry 0 of the record's states.
    normal->set_textColor({0.0f, 1.0f, 0.0f, 1.0f});
    EXPECT_EQ(1.0f, style->GetNativeStyle()->m_States[0].textColor.g);

    ::GUIStyle& record = *style->GetNativeStyle();
    // Gives the offsets different values, 10 to 13, so that a wrapper bound to the wrong slot is
    // noticed: border must read slot 0, margin slot 1 and padding slot 2.
    for (int i = 0; i < 4; ++i)
        record.m_Offsets[i].left = 10 + i;
    EXPECT_EQ(10, style->GetBorder()->get_left());
    EXPECT_EQ(11, style->GetMargin()->get_left());
    EXPECT_EQ(12, style->GetPadding()->get_left());
    EXPECT_EQ(style->GetMargin(), style->GetMargin());
}

TEST_F(GUIApi, ABorrowedOffsetKeepsItsStyleAlive)
{
    // The style is made inside a lambda so that the test keeps no reference to it and holds only
    // the border. The border has no storage of its own but points into the style's record, so it
    // has to keep the style from being collected.
    RectOffset* border = [] {
        GUIStyle* style = NewStyle();
        style->GetBorder()->set_right(7);
        return style->GetBorder();
    }();
    // Finalizers run after each collection, since they are what would free an unreachable style's
    // record. Several rounds make sure a style that was not kept alive would really be gone before
    // the border is read.
    for (int i = 0; i < 3; ++i)
    {
        zm::CollectGarbage();
        zm::RunPendingFinalizers();
    }
    EXPECT_EQ(7, border->get_right());
    border->set_right(8);
    EXPECT_EQ(8, border->get_right());
}

TEST_F(GUIApi, LineHeightRoundsHalvesToEven)
{
    GUIStyle* style = NewStyle();
    // The first three rows are exact halves, which go to the even neighbour: 12.5 to 12, 13.5 to
    // 14 and -2.5 to -2. Rounding halves up would give 13 for the first. The last two show
    // ordinary rounding to the nearest number.
    const float cases[][2] = {{12.5f, 12.0f}, {13.5f, 14.0f}, {-2.5f, -2.0f}, {12.4f, 12.0f}, {12.6f, 13.0f}};
    for (const auto& c : cases)
    {
        m_Operations.lineHeight = c[0];
        EXPECT_EQ(c[1], style->get_lineHeight()) << c[0];
    }
}

TEST_F(GUIApi, RectOffsetRemovesItsEdges)
{
    RectOffset* offset = zm::New<RectOffset>();
    offset->ctor();
    offset->set_left(2);
    offset->set_right(3);
    offset->set_top(4);
    offset->set_bottom(5);
    // The position moves by left and top, giving (2, 4). The size shrinks by both edges of its
    // axis: 10 - 2 - 3 = 5 wide and 10 - 4 - 5 = 1 high.
    const Rect removed = offset->Remove({0.0f, 0.0f, 10.0f, 10.0f});
    EXPECT_EQ(2.0f, removed.m_XMin);
    EXPECT_EQ(4.0f, removed.m_YMin);
    EXPECT_EQ(5.0f, removed.m_Width);
    EXPECT_EQ(1.0f, removed.m_Height);
    EXPECT_EQ(5, offset->get_horizontal());
    EXPECT_EQ(9, offset->get_vertical());
    EXPECT_EQ("RectOffset (l:2 r:3 t:4 b:5)", Text(offset->ToString()));
    offset->Finalize();
}

TEST_F(GUIApi, HeightDependsOnWidthOnlyForWrappingStylesOfFreeHeight)
{
    GUIStyle* style = NewStyle();
    ::GUIStyle& record = *style->GetNativeStyle();
    // The answer is true only when word wrap is on, the image position is not 2 and the fixed
    // height is 0. From this state on each condition is broken alone and put right again before
    // the next, so a false answer has one cause.
    record.m_WordWrap = true;
    EXPECT_TRUE(style->get_isHeightDependantOnWidth());
    record.m_ImagePosition = 2;
    EXPECT_FALSE(style->get_isHeightDependantOnWidth());
    record.m_ImagePosition = 0;
    record.m_FixedHeight = 20.0f;
    EXPECT_FALSE(style->get_isHeightDependantOnWidth());
    record.m_FixedHeight = 0.0f;
    record.m_WordWrap = false;
    EXPECT_FALSE(style->get_isHeightDependantOnWidth());
}

TEST_F(GUIApi, ACursorThatNeverBlinksIsDrawnOnEveryRepaintAndOnlyThere)
{
    // Drawing the caret asks for the real time to work out its blinking, so a time manager has to
    // exist before the first call.
    Provide<TimeManager>(kTimeManagerSlot, kClassTimeManager);
    GUIStyle* style = NewStyle();
    // A speed of zero means the caret does not blink, so the result does not depend on when the
    // test runs. Three repaints draw it at index 2 and the layout event adds nothing, which leaves
    // exactly three entries.
    m_Skin->get_settings()->m_CursorFlashSpeed = 0.0f;
    for (int i = 0; i < 3; ++i)
        style->DrawCursor({0, 0, 50, 20}, GUIContent::None(), 7, 2);
    NextEvent(EventType::Layout);
    style->DrawCursor({0, 0, 50, 20}, GUIContent::None(), 7, 2);
    EXPECT_EQ(std::vector<std::string>(3, "cursor 2 alpha 1"), m_Operations.calls);
}

TEST_F(GUIApi, ASelectionOfAControlNeitherHotNorFocusedIsDrawnPlain)
{
    Provide<TimeManager>(kTimeManagerSlot, kClassTimeManager);
    GUIStyle* style = NewStyle();
    // The mouse is inside the rectangle in both calls, so hover is 1 each time. Active and focus
    // turn to 1 only after control 31 has been made hot and has been given the keyboard.
    NextEvent(EventType::Repaint, {5, 5});
    style->DrawWithTextSelection({0, 0, 50, 20}, GUIContent::None(), 31, 1, 3);
    GUIUtility::SetHotControl(31);
    GUIUtility::set_keyboardControl(31);
    style->DrawWithTextSelection({0, 0, 50, 20}, GUIContent::None(), 31, 1, 3);
    EXPECT_EQ((std::vector<std::string>{"selection 1-3 hover 1 active 0 focus 0", "selection 1-3 hover 1 active 1 focus 1"}),
              m_Operations.calls);
}

// ---- Skin ------------------------------------------------------------------------------------------

TEST_F(GUIApi, SkinLookupIgnoresCaseAndCustomStylesReplaceSlotsInTheCacheOnly)
{
    GUIStyle* button = m_Skin->GetButtonStyle();
    ASSERT_NE(nullptr, button) << "an empty slot is filled when the cache is built";
    EXPECT_EQ("button", Text(button->get_name()));
    EXPECT_EQ(button, m_Skin->GetStyle(S("BUTTON")));

    GUIStyle* ownLabel = NewStyle("Label");
    // Slot 1 is left unset on purpose: building the cache has to step over an empty entry and
    // still reach the style behind it.
    zm::Array<GUIStyle*>* custom = zm::Array<GUIStyle*>::New(3);
    custom->Data()[0] = NewStyle("Sand");
    custom->Data()[2] = ownLabel;
    m_Skin->set_customStyles(custom);
    // A custom style whose name matches a built-in one takes over the name in the lookup, but the
    // skin's own label slot is not changed. Code that asks by name and code that asks for the slot
    // thus get different styles.
    EXPECT_EQ(ownLabel, m_Skin->FindStyle(S("label")));
    EXPECT_NE(ownLabel, m_Skin->GetLabelStyle());
    EXPECT_EQ(custom->Data()[0], m_Skin->FindStyle(S("sand")));

    GUIStyle* renamed = NewStyle("anything");
    // Putting a style into a slot renames it to the slot's name, here from "anything" to "box",
    // and the lookup finds it at once under that name.
    m_Skin->SetBoxStyle(renamed);
    EXPECT_EQ("box", Text(renamed->get_name()));
    EXPECT_EQ(renamed, m_Skin->FindStyle(S("Box")));
}

TEST_F(GUIApi, AMissingStyleWarnsAndAnswersTheRedErrorStyle)
{
    ConsoleCapture console;
    GUIStyle* style = m_Skin->GetStyle(S("Seaweed"));
    EXPECT_EQ(GUISkin::GetErrorStyle(), style);
    EXPECT_EQ(1.0f, style->GetNormal()->get_textColor().r);
    EXPECT_EQ(0.0f, style->GetNormal()->get_textColor().g);
    EXPECT_TRUE(style->get_stretchHeight());
    EXPECT_NE(std::string::npos, console.Text().find("Seaweed")) << console.Text();
    // The warning also names the type of the current event, which is the repaint that SetUp
    // started.
    EXPECT_NE(std::string::npos, console.Text().find("Repaint")) << console.Text();
}

TEST_F(GUIApi, ASkinWithoutCustomStylesStillBuildsItsCache)
{
    GUISkin* skin = NewSkin();
    // The field is assigned directly, past its setter, so that the cache is built with no array at
    // all and not merely with an empty one.
    skin->m_CustomStyles = nullptr;
    ConsoleCapture console;
    skin->Apply();
    EXPECT_NE(std::string::npos, console.Text().find("no custom styles")) << console.Text();
    EXPECT_NE(nullptr, skin->FindStyle(S("scrollview")));
    // Without custom styles the list holds just the built-in slots, which number 20. Adding or
    // removing a slot changes this count.
    EXPECT_EQ(20, skin->GetStyles()->Length());
}

TEST_F(GUIApi, CursorFlashSpeedReadsTheEngineDefaultForNegativeValues)
{
    GUISettings* settings = m_Skin->get_settings();
    // Only a negative speed is replaced, by the engine's 2. Zero is a value of its own, a caret
    // that does not blink, and must not be taken for unset.
    const float cases[][2] = {{-1.0f, 2.0f}, {0.0f, 0.0f}, {0.75f, 0.75f}};
    for (const auto& c : cases)
    {
        settings->m_CursorFlashSpeed = c[0];
        EXPECT_EQ(c[1], settings->get_cursorFlashSpeed()) << c[0];
    }
}

TEST_F(GUIApi, OnlyTheCurrentSkinPassesItsFontOn)
{
    GUISkin* other = NewSkin();
    Font* font = NewFakeEngineObject<Font>();
    // Building the other skin may have recorded calls already. They are dropped here so that the
    // counts below belong to set_font and SetSkin alone.
    m_Operations.calls.clear();
    other->set_font(font);
    EXPECT_EQ(0u, Count(m_Operations.calls, "font"));
    // The font that was only stored before is passed on now, once, because its skin becomes the
    // current one.
    GUI::SetSkin(other);
    EXPECT_EQ(1u, Count(m_Operations.calls, "font"));
}

// ---- GUIUtility ------------------------------------------------------------------------------------

TEST_F(GUIApi, GUICallsOutsideAPassRaise)
{
    // Closes the pass SetUp opened, which leaves the nesting at zero. A getter, a control and a
    // group must then raise the same message.
    GetGUIState().EndGUICall();
    const std::string expected =
        "System.ArgumentException: GUI controls and skins can only be used while a GUI method runs.";
    EXPECT_EQ(expected, RaisedBy([] { GUI::GetSkin(); }));
    EXPECT_EQ(expected, RaisedBy([] { GUI::BoxTextWithStyle({0, 0, 10, 10}, S("x"), GUIStyle::GetNone()); }));
    EXPECT_EQ(expected, RaisedBy([] { GUI::BeginGroup({0, 0, 10, 10}); }));
}

TEST_F(GUIApi, OnlyAnExitExceptionAtMostOneLevelDeepEndsAPassQuietly)
{
    auto exit = [] {
        GUIExitException* exception = zm::New<GUIExitException>();
        exception->ctor();
        return static_cast<System::Exception*>(exception);
    };
    auto wrap = [](System::Exception* inner) {
        System::Exception* outer = zm::New<System::Exception>();
        outer->ctor(S("wrapped"), inner);
        return outer;
    };
    EXPECT_FALSE(GUIUtility::EndGUIFromException(nullptr));
    EXPECT_TRUE(GUIUtility::EndGUIFromException(exit()));
    EXPECT_TRUE(GUIUtility::EndGUIFromException(wrap(exit())));
    // Only the exception itself and its direct inner exception are looked at. An exit wrapped
    // twice is treated as an ordinary error, so the caller still reports it, and a wrapper without
    // an inner exception is handled the same way.
    EXPECT_FALSE(GUIUtility::EndGUIFromException(wrap(wrap(exit()))));
    EXPECT_FALSE(GUIUtility::EndGUIFromException(wrap(nullptr)));
}

TEST_F(GUIApi, TheStateCacheKeepsOneObjectPerIdAndReplacesOnATypeMismatch)
{
    ScrollViewState* first = GUIUtility::GetControlStateObject<ScrollViewState>(901);
    EXPECT_EQ(first, GUIUtility::GetControlStateObject<ScrollViewState>(901));
    EXPECT_NE(first, GUIUtility::GetControlStateObject<ScrollViewState>(902));
    // The id is already in use with another class. The stored object is replaced and not kept
    // beside the new one, so the first scroll state is lost, and asking for its class again gives
    // a third object.
    GUISliderState* other = GUIUtility::GetControlStateObject<GUISliderState>(901);
    EXPECT_NE(static_cast<System::Object*>(first), static_cast<System::Object*>(other));
    EXPECT_NE(first, GUIUtility::GetControlStateObject<ScrollViewState>(901));
}

TEST_F(GUIApi, EndingAPassClearsTheSharedContents)
{
    GUIContent* shared = GUIContent::TempText(S("pearl"));
    // The shared contents are emptied at the end of a pass, so a text set in one pass cannot be
    // read in the next. A content taken from TempText is therefore good only within its pass.
    GUIUtility::EndGUI(0);
    EXPECT_EQ(nullptr, shared->GetText());
}

// ---- Controls --------------------------------------------------------------------------------------

TEST_F(GUIApi, TextureDrawsFitTheImageByScaleMode)
{
    Texture* texture = NewFakeEngineObject<Texture2D>();
    const Rect position{10.0f, 20.0f, 100.0f, 100.0f};
    // The image is twice as wide as high and the target is square. Cropping keeps the full height
    // and 1 / 2 = 0.5 of the width, starting at (1 - 0.5) / 2 = 0.25 of the source. Fitting keeps
    // the full width of 100 and uses 100 / 2 = 50 of the height, centred at 20 + (100 - 50) / 2 =
    // 45.
    GUI::DrawTextureScaleMode(position, texture, ScaleMode::ScaleAndCrop);
    GUI::DrawTextureScaleMode(position, texture, ScaleMode::ScaleToFit);
    GUI::DrawTextureScaleMode(position, texture, ScaleMode::StretchToFill);
    GUI::DrawTextureScaleMode(position, texture, ScaleMode(3));
    ASSERT_EQ(3u, s_TextureDraws.size()) << "an unknown scale mode draws nothing";

    const Rect& crop = s_TextureDraws[0].sourceRect;
    EXPECT_EQ(0.25f, crop.m_XMin);
    EXPECT_EQ(0.0f, crop.m_YMin);
    EXPECT_EQ(0.5f, crop.m_Width);
    EXPECT_EQ(1.0f, crop.m_Height);
    const Rect& fit = s_TextureDraws[1].screenRect;
    EXPECT_EQ(10.0f, fit.m_XMin);
    EXPECT_EQ(45.0f, fit.m_YMin);
    EXPECT_EQ(100.0f, fit.m_Width);
    EXPECT_EQ(50.0f, fit.m_Height);
    EXPECT_EQ(255, s_TextureDraws[2].color.a);

    SetEvent(EventType::Layout);
    GUI::DrawTexture(position, texture);
    EXPECT_EQ(3u, s_TextureDraws.size()) << "texture draws happen on repaint only";
    SetEvent(EventType::Repaint);
    ConsoleCapture console;
    GUI::DrawTexture(position, nullptr);
    EXPECT_EQ(3u, s_TextureDraws.size());
    EXPECT_NE(std::string::npos, console.Text().find("null texture")) << console.Text();
}

TEST_F(GUIApi, ABoxTakesAnIdOnEveryEventAndDrawsOnRepaintOnly)
{
    GUIStyle* style = NewStyle("shell");
    for (EventType type : {EventType::Layout, EventType::MouseDown, EventType::Repaint})
    {
        // NextEvent restarts the ids, so one entry at the end means the box asked for its id on
        // each of the three events in the same way. If it skipped one of them, the controls after
        // it would change ids between events.
        NextEvent(type);
        GUI::BoxTextWithStyle({0, 0, 10, 10}, S("box"), style);
    }
    EXPECT_EQ(1u, m_IDs.entries.size()) << "the same id on every event";
    EXPECT_EQ(std::vector<std::string>{"draw shell"}, m_Operations.calls);
}

TEST_F(GUIApi, ARepeatButtonReleasedOutsideReturnsFalseButLetsGo)
{
    GUIStyle* style = NewStyle("oyster");
    const Rect rect{0, 0, 20, 20};
    NextEvent(EventType::MouseDown, {5, 5});
    // The press takes the hot control and uses the event but does not count as a hold yet, so the
    // answer is still false.
    EXPECT_FALSE(GUI::DoRepeatButton(rect, GUIContent::None(), style, FocusType::Passive));
    EXPECT_NE(0, GUIUtility::GetHotControl());
    EXPECT_EQ(EventType::Used, Current()->get_rawType());
    NextEvent(EventType::Repaint, {5, 5});
    // The button answers true on a repaint while it is hot and the mouse is over it, which is what
    // makes it repeat.
    EXPECT_TRUE(GUI::DoRepeatButton(rect, GUIContent::None(), style, FocusType::Passive));
    // The release is outside the rectangle, yet the button must still take it. If it ignored the
    // event it would stay hot, and other controls would stay blocked.
    NextEvent(EventType::MouseUp, {50, 50});
    EXPECT_FALSE(GUI::DoRepeatButton(rect, GUIContent::None(), style, FocusType::Passive));
    EXPECT_EQ(0, GUIUtility::GetHotControl());
    EXPECT_EQ(EventType::Used, Current()->get_rawType());
}

// Adds the measurements that the scrollbar and scroll view tests reckon with to the skin of
// GUIApi. The base SetUp has to run first, as it makes that skin.
class GUIScrollbars : public GUIApi
{
protected:
    void SetUp() override
    {
        GUIApi::SetUp();
        // Arrow buttons 10 wide, the thumb 10 wide: a horizontal scrollbar over (0, 0, 100, 10) has its
        // first button at 0-10, the trough at 10-90 and the second button at 90-100.
        for (GUIStyle* button :
             {m_Skin->GetHorizontalScrollbarLeftButtonStyle(), m_Skin->GetHorizontalScrollbarRightButtonStyle(),
              m_Skin->GetHorizontalScrollbarThumbStyle()})
            button->GetNativeStyle()->m_FixedWidth = 10.0f;
    }
    // The visible size is fixed at 10 of the range, so a range of 0 to 100 lets the value go no
    // further than 100 - 10 = 90.
    float Scrollbar(float value, float left, float right)
    {
        return GUI::HorizontalScrollbar({0, 0, 100, 10}, value, 10.0f, left, right,
                                        m_Skin->GetHorizontalScrollbarStyle());
    }
};

TEST_F(GUIScrollbars, AHeldArrowStepsOnThePressThenAfter250AndEvery30Milliseconds)
{
    // The point (5, 5) lies on the first arrow button, which takes up 0 to 10.
    NextEvent(EventType::MouseDown, {5, 5});
    float value = Scrollbar(50.0f, 0.0f, 100.0f);
    EXPECT_EQ(50.0f, value) << "the press itself only takes the button";
    // Each step is worth 10. The first repaint at 1000 steps at once and sets the next step for
    // 1250, and from then on one is due after each 30: 1280 and 1310. The rows at 1249, 1260 and
    // 1309 check that nothing moves before the time has come.
    struct Step
    {
        int64_t at;
        float expected;
    } steps[] = {{1000, 40}, {1100, 40}, {1249, 40}, {1250, 30}, {1260, 30}, {1280, 20}, {1309, 20}, {1310, 10}};
    for (const Step& step : steps)
    {
        s_Now = step.at;
        NextEvent(EventType::Repaint, {5, 5});
        value = Scrollbar(value, 0.0f, 100.0f);
        EXPECT_EQ(step.expected, value) << "at " << step.at;
    }
    NextEvent(EventType::MouseUp, {5, 5});
    Scrollbar(value, 0.0f, 100.0f);
    EXPECT_EQ(0, GUI::s_ScrollControlID) << "a used release ends the repetition";
}

TEST_F(GUIScrollbars, AReversedScrollbarStepsBackwardsAndClampsToItsReversedRange)
{
    // With left at 100 and right at 0 the first arrow raises the value: 85 + 10 = 95, which is
    // held at 90.
    NextEvent(EventType::MouseDown, {5, 5});
    Scrollbar(85.0f, 100.0f, 0.0f);
    NextEvent(EventType::Repaint, {5, 5});
    EXPECT_EQ(90.0f, Scrollbar(85.0f, 100.0f, 0.0f)) << "85 + 10 clamped to [0, 100 - 10]";
    // On a layout event with the mouse away no arrow is pressed, so these two calls show the
    // clamping alone: -5 comes back as 0 and 95 as 90.
    NextEvent(EventType::Layout);
    EXPECT_EQ(0.0f, Scrollbar(-5.0f, 100.0f, 0.0f));
    EXPECT_EQ(90.0f, Scrollbar(95.0f, 100.0f, 0.0f));
}

TEST_F(GUIScrollbars, AMissingPartStyleWarnsAndDrawsTheErrorStyle)
{
    GUIStyle* lonely = NewStyle("lonely");
    ConsoleCapture console;
    NextEvent(EventType::Repaint);
    GUI::HorizontalScrollbar({0, 0, 100, 10}, 0.0f, 10.0f, 0.0f, 100.0f, lonely);
    EXPECT_NE(std::string::npos, console.Text().find("lonely-thumb")) << console.Text();
    // Matches whole entries, so this finds the bar's own style. The parts are looked up by the
    // bar's name with an ending such as "-thumb", and a missing one does not stop the bar from
    // being drawn.
    EXPECT_NE(0u, Count(m_Operations.calls, "draw lonely"));
}

TEST_F(GUIScrollbars, AScrollViewReservesSixIdsOnLayoutAndShowsNoBarsWhenItsContentFits)
{
    const Rect position{0, 0, 100, 100};
    const Rect view{0, 0, 80, 80};
    // The bars are not shown here, but their ids are still taken during layout. Whether a bar is
    // needed may change between events, and the controls after the view must keep their ids all
    // the same.
    NextEvent(EventType::Layout);
    GUI::BeginScrollView(position, {30.0f, 30.0f}, view);
    GUI::EndScrollView();
    EXPECT_EQ(7u, m_IDs.entries.size()) << "the view's own id and six for its bars";

    NextEvent(EventType::Repaint);
    Vector2 scrolled = GUI::BeginScrollView(position, {30.0f, 30.0f}, view);
    GUI::EndScrollView();
    EXPECT_EQ(0.0f, scrolled.x);
    EXPECT_EQ(0.0f, scrolled.y);
    EXPECT_EQ(7u, m_IDs.entries.size());

    NextEvent(EventType::Repaint);
    // The content is 150 wide in a view of 100, so x may go from 0 to 50 and 30 stays. The content
    // is only 80 high, so y has no room and -4 becomes 0.
    scrolled = GUI::BeginScrollViewFull(position, {30.0f, -4.0f}, {0, 0, 150, 80}, false, false,
                                        GUIStyle::GetNone(), GUIStyle::GetNone(), GUIStyle::GetNone());
    GUI::EndScrollView();
    EXPECT_EQ(30.0f, scrolled.x) << "clamped to [0, 150 - 100] without a bar style";
    EXPECT_EQ(0.0f, scrolled.y);
}

TEST_F(GUIScrollbars, TheWheelMovesAScrollViewAtItsNextBegin)
{
    const Rect position{0, 0, 100, 100};
    const Rect view{0, 0, 80, 400};
    m_Skin->GetVerticalScrollbarStyle()->GetNativeStyle()->m_FixedWidth = 10.0f;
    NextEvent(EventType::ScrollWheel, {50, 50});
    // The wheel is handled when the view ends, after its position has been returned for this
    // event. The view keeps the movement in its state, and the next begin answers 2 * 20 = 40.
    Current()->set_mouseDelta({0.0f, 2.0f});
    Vector2 scrolled = GUI::BeginScrollView(position, {0.0f, 0.0f}, view);
    EXPECT_EQ(0.0f, scrolled.y);
    GUI::EndScrollView();
    EXPECT_EQ(EventType::Used, Current()->get_rawType());

    NextEvent(EventType::Layout);
    scrolled = GUI::BeginScrollView(position, {0.0f, 0.0f}, view);
    GUI::EndScrollView();
    EXPECT_EQ(40.0f, scrolled.y);
    // The same position is passed in again. The answer of 0 shows that the stored movement was
    // used up and is not added a second time.
    NextEvent(EventType::Layout);
    EXPECT_EQ(0.0f, GUI::BeginScrollView(position, {0.0f, 0.0f}, view).y) << "applied once";
    GUI::EndScrollView();
}

TEST_F(GUIScrollbars, TheVisibleRectangleAddsTheScrollbarMargin)
{
    GUIStyle* vertical = m_Skin->GetVerticalScrollbarStyle();
    vertical->GetNativeStyle()->m_FixedWidth = 10.0f;
    vertical->GetMargin()->set_left(3);
    NextEvent(EventType::Repaint);
    GUI::BeginScrollView({0, 0, 100, 100}, {0.0f, 0.0f}, {0, 0, 80, 400});
    // Read while the view is still open and on top of the stack, that is, before EndScrollView is
    // called.
    auto* state = CheckedCast<ScrollViewState>(GUI::s_ScrollViewStates->Peek());
    EXPECT_EQ(93.0f, state->visibleRect.m_Width) << "100 - 10 + 3";
    GUI::EndScrollView();
}

// A laid-out scroll view filling a 100x100 area at (10, 20) and holding one box; the bars 10 thick.
class GUILayoutScrollViews : public GUIScrollbars
{
protected:
    void SetUp() override
    {
        GUIScrollbars::SetUp();
        m_Skin->GetVerticalScrollbarStyle()->GetNativeStyle()->m_FixedWidth = 10.0f;
        m_Skin->GetHorizontalScrollbarStyle()->GetNativeStyle()->m_FixedHeight = 10.0f;
        m_Box = NewStyle("box");
        // Without this the box could grow to the width of its group. The tests need it to keep the
        // width they ask for, 80 in a client area of 90.
        m_Box->set_stretchWidth(false);
    }
    struct Frame
    {
        Vector2 scrolled;
        Rect box;
        GUIClipRecord clip;
    };
    // Every frame starts with a layout event, which hands the areas out again from the first.
    Frame RunFrame(EventType type, Vector2 scrollPosition, Vector2 boxSize)
    {
        NextEvent(type);
        // Selects the layout cache of this id. Layout and repaint have to use the same id, because
        // the repaint reads the rectangles that the layout event worked out.
        GUILayoutUtility::Begin(7100);
        GUILayout::BeginArea({10, 20, 100, 100});
        Frame frame;
        frame.scrolled = GUILayout::BeginScrollView(scrollPosition, nullptr);
        frame.box = GUILayoutUtility::GetRectForSize(boxSize.x, boxSize.y, m_Box, nullptr);
        // Taken between begin and end, when the scroll view's own clip is on top. After
        // EndScrollView it would be the area's.
        frame.clip = GetGUIState().m_Clip.GetTop();
        GUILayout::EndScrollView();
        GUILayout::EndArea();
        // Areas are laid out apart from the main group, once their contents are known, which is
        // only at the end of the layout event. Without this step the following repaint would find
        // no rectangles. Tests therefore run a layout frame before each repaint they check.
        if (type == EventType::Layout)
            GUILayoutUtility::LayoutFreeGroup(GUILayoutUtility::current->windows);
        return frame;
    }
    // The area is the first entry among the free groups and the scroll view the first entry of the
    // area. The casts do not check the class, so this is valid only after RunFrame has built that
    // structure.
    GUILayoutScrollGroup* ScrollGroup()
    {
        auto* area = static_cast<GUILayoutGroup*>(GUILayoutUtility::current->windows->entries->get_Item(0));
        return static_cast<GUILayoutScrollGroup*>(area->entries->get_Item(0));
    }
    GUIStyle* m_Box = nullptr;
};

TEST_F(GUILayoutScrollViews, TallContentGetsAVerticalBarAClampedPositionAndAScrolledClip)
{
    // A box 300 high does not fit into 100, so a vertical bar is added and leaves 100 - 10 = 90 of
    // the width. The box is 80 wide and still fits, so the bar does not bring a horizontal one
    // with it.
    RunFrame(EventType::Layout, {0.0f, 500.0f}, {80.0f, 300.0f});
    GUILayoutScrollGroup* group = ScrollGroup();
    EXPECT_TRUE(group->needsVerticalScrollbar);
    EXPECT_FALSE(group->needsHorizontalScrollbar);
    EXPECT_EQ(90.0f, group->clientWidth) << "the area less the vertical bar";
    EXPECT_EQ(300.0f, group->clientHeight);
    EXPECT_EQ(100.0f, group->rect.m_Height) << "the view keeps the room it was given";

    m_Operations.calls.clear();
    const Frame frame = RunFrame(EventType::Repaint, {0.0f, 500.0f}, {80.0f, 300.0f});
    // The position of 500 is held at 300 - 100 = 200, and the same value appears with its sign
    // turned as the clip's scroll offset.
    EXPECT_EQ(200.0f, frame.scrolled.y) << "clamped to the content height less the view's";
    EXPECT_EQ(0.0f, frame.scrolled.x);
    EXPECT_NE(0u, Count(m_Operations.calls, "draw verticalscrollbar-thumb")) << "the bar is drawn";
    EXPECT_EQ(0u, Count(m_Operations.calls, "draw horizontalscrollbar-thumb"));
    // The box is given in the content's own coordinates and so starts at (0, 0) even though the
    // view is scrolled by 200. The scrolling is left to the clip.
    EXPECT_EQ((std::vector<float>{0, 0, 80, 300}),
              (std::vector<float>{frame.box.m_XMin, frame.box.m_YMin, frame.box.m_Width, frame.box.m_Height}));
    const Rectf& clip = frame.clip.physicalRect;
    EXPECT_EQ((std::vector<float>{10, 20, 90, 100}), (std::vector<float>{clip.x, clip.y, clip.width, clip.height}))
        << "the view less its bar, inside the area";
    EXPECT_EQ(-200.0f, frame.clip.scrollOffset.y) << "the content moves up by the scroll position";
}

TEST_F(GUILayoutScrollViews, WideContentGetsAHorizontalBarAndFittingContentNone)
{
    RunFrame(EventType::Layout, {50.0f, 0.0f}, {300.0f, 40.0f});
    EXPECT_TRUE(ScrollGroup()->needsHorizontalScrollbar);
    EXPECT_FALSE(ScrollGroup()->needsVerticalScrollbar);
    EXPECT_EQ(300.0f, ScrollGroup()->clientWidth);
    EXPECT_EQ(50.0f, RunFrame(EventType::Repaint, {50.0f, 0.0f}, {300.0f, 40.0f}).scrolled.x);
    RunFrame(EventType::Layout, {900.0f, 0.0f}, {300.0f, 40.0f});
    EXPECT_EQ(200.0f, RunFrame(EventType::Repaint, {900.0f, 0.0f}, {300.0f, 40.0f}).scrolled.x)
        << "300 less the view's 100";

    // A box of 60 by 40 fits both ways, so no bar is needed and a position left over from larger
    // content goes back to zero on both axes.
    RunFrame(EventType::Layout, {50.0f, 50.0f}, {60.0f, 40.0f});
    EXPECT_FALSE(ScrollGroup()->needsHorizontalScrollbar);
    EXPECT_FALSE(ScrollGroup()->needsVerticalScrollbar);
    m_Operations.calls.clear();
    const Vector2 scrolled = RunFrame(EventType::Repaint, {50.0f, 50.0f}, {60.0f, 40.0f}).scrolled;
    EXPECT_EQ(0.0f, scrolled.x);
    EXPECT_EQ(0.0f, scrolled.y);
    EXPECT_EQ(0u, Count(m_Operations.calls, "draw verticalscrollbar-thumb"));
}

// A steady laid-out menu: after its first frame the layout cache makes every entry and group of the
// layout event again from the last one's, so a frame allocates no managed memory at all. The controls
// ask for fixed sizes, as no font is loaded here to measure their texts.
TEST_F(GUILayoutScrollViews, ASteadyLaidOutMenuAllocatesNothingAfterItsFirstFrame)
{
    GUIStyle* wrapping = NewStyle("wrapping");
    // With word wrap and no fixed height this style's height depends on its width, so its entry
    // takes the path for wrapped text. The fixed options then give the size without measuring a
    // font.
    wrapping->GetNativeStyle()->m_WordWrap = true;
    GUILayoutOptions* fixedSize = GUILayoutOptions::New(2);
    (*fixedSize)[0] = GUILayout::WidthOption(200);
    (*fixedSize)[1] = GUILayout::HeightOption(40);
    // The strings, like the options above, are made once outside the frame. Made inside, they
    // would count as allocations of the frame and hide what is being measured.
    System::String* texts[] = {S("Dive"), S("Depth 40 m"), S("Surface slowly and watch the gauge")};
    int32_t clicks = 0;
    auto frame = [&](EventType type) {
        NextEvent(type);
        GUILayoutUtility::Begin(7101);
        GUILayout::BeginArea({10, 20, 300, 1000});
        for (int entry = 0; entry < 10; ++entry)
        {
            clicks += GUI::ButtonText(GUILayoutUtility::GetRectForSize(100, 18, m_Box, nullptr), texts[0]);
            GUI::LabelText(GUILayoutUtility::GetRectForSize(100, 18, m_Box, nullptr), texts[1]);
        }
        GUILayout::Space(6);
        GUILayoutUtility::BeginLayoutGroup(m_Box, nullptr, TypeOf<GUILayoutGroup>())->isVertical = false;
        GUILayoutUtility::GetRectForSize(40, 20, m_Box, nullptr);
        GUILayout::Space(4);
        GUILayoutUtility::GetRectForSize(40, 20, m_Box, nullptr);
        GUILayoutUtility::EndLayoutGroup();
        GUILayout::BeginScrollView({0.0f, 0.0f}, nullptr);
        GUI::LabelText(GUILayoutUtility::GetRectForContentWithOptions(GUIContent::TempText(texts[2]), wrapping,
                                                                      fixedSize),
                       texts[2]);
        GUILayoutUtility::GetRectForSize(80, 30, m_Box, nullptr);
        GUILayout::EndScrollView();
        GUILayout::EndArea();
        if (type == EventType::Layout)
            GUILayoutUtility::LayoutFreeGroup(GUILayoutUtility::current->windows);
    };
    auto layoutAndRepaint = [&] {
        frame(EventType::Layout);
        frame(EventType::Repaint);
    };
    // The first frame makes the entries and groups and is expected to allocate. A second one
    // follows below before the measuring starts, so the cache has then been through one full
    // reuse.
    layoutAndRepaint();
    auto* area = static_cast<GUILayoutGroup*>(GUILayoutUtility::current->windows->entries->get_Item(0));
    // Entry 21 is the row: 0 to 19 are the ten buttons and ten labels, 20 is the space, and 22 is
    // the scroll view, which makes 23 in all.
    const Rect firstRow = area->entries->get_Item(21)->rect;
    ASSERT_EQ(23, area->entries->get_Count()) << "20 controls, a space, a row and a scroll view";
    layoutAndRepaint();
    GUILayoutGroup* warmArea = static_cast<GUILayoutGroup*>(GUILayoutUtility::current->windows->entries->get_Item(0));
    m_Operations.calls.clear();

    // The counter only ever grows, so equal values before and after mean no managed allocation at
    // all in between, not even one that has been collected since.
    const uint64_t before = zm::TotalAllocatedBytes();
    for (int steady = 0; steady < 3; ++steady)
        layoutAndRepaint();
    EXPECT_EQ(before, zm::TotalAllocatedBytes());
    // Ten buttons, ten labels and the label in the scroll view make 21 controls, run on two events
    // in each of three frames: 126 entries. This rules out that nothing was allocated because
    // nothing ran.
    EXPECT_EQ(21u * 2u * 3u, Count(m_Operations.calls, "button") + Count(m_Operations.calls, "label"))
        << "every control still ran on both events";
    area = static_cast<GUILayoutGroup*>(GUILayoutUtility::current->windows->entries->get_Item(0));
    // The same address shows that the group object was used again and not replaced. The count
    // after it shows that its old entries were removed first, as it would otherwise have grown.
    EXPECT_EQ(warmArea, area) << "the area's group is made again in its place";
    EXPECT_EQ(23, area->entries->get_Count());
    const Rect row = area->entries->get_Item(21)->rect;
    EXPECT_EQ((std::vector<float>{firstRow.m_XMin, firstRow.m_YMin, firstRow.m_Width, firstRow.m_Height}),
              (std::vector<float>{row.m_XMin, row.m_YMin, row.m_Width, row.m_Height}))
        << "the recycled row is laid out as the new one was";
}

// Drives the slider alone with styles of its own, so that positions can be reckoned from one thumb
// width and not from the skin.
class GUISliders : public GUIApi
{
protected:
    void SetUp() override
    {
        GUIApi::SetUp();
        m_Trough = NewStyle("trough");
        m_Thumb = NewStyle("thumb");
        m_Thumb->GetNativeStyle()->m_FixedWidth = 4.0f;
    }
    // Over (0, 0, 110, 10) a 4-pixel thumb leaves 106 pixels for the range: 1.06 pixels a unit.
    float Slide(float value, float size, float start, float end)
    {
        return GUI::Slider({0, 0, 110, 10}, value, size, start, end, m_Trough, m_Thumb, true, kSliderID);
    }
    // An id passed in by the caller, so the tests can compare it with the hot control directly and
    // need not find out which id was handed out.
    static constexpr int32_t kSliderID = 4242;
    GUIStyle* m_Trough = nullptr;
    GUIStyle* m_Thumb = nullptr;
};

TEST_F(GUISliders, AThinThumbIsGrabbedWithinTwelvePixelsAndDragsFromTheClampedValue)
{
    // The thumb at 50 spans 53 to 57; its grab area 49 to 61.
    NextEvent(EventType::MouseDown, {50.0f, 5.0f});
    // The press at 50 misses the drawn thumb by 3 pixels but lies within the wider grab area. It
    // takes the slider and does not page.
    EXPECT_EQ(50.0f, Slide(50.0f, 0.0f, 0.0f, 100.0f));
    EXPECT_EQ(kSliderID, GUIUtility::GetHotControl());
    // The mouse has moved 60.6 - 50 = 10.6 pixels, and 10.6 / 1.06 = 10 units, so the value goes
    // from 50 to 60.
    NextEvent(EventType::MouseDrag, {60.6f, 5.0f});
    EXPECT_NEAR(60.0f, Slide(50.0f, 0.0f, 0.0f, 100.0f), 1e-3f);

    // A value past the end shows the thumb at 100: 106 to 110.
    GUIUtility::SetHotControl(0);
    NextEvent(EventType::MouseDown, {107.0f, 5.0f});
    EXPECT_EQ(150.0f, Slide(150.0f, 0.0f, 0.0f, 100.0f)) << "the press returns the value unchanged";
    // The mouse has not moved since the press, so the change from 150 to 100 comes from the
    // clamping alone. Starting from 150, the thumb would not follow the mouse until the excess had
    // been dragged away.
    NextEvent(EventType::MouseDrag, {107.0f, 5.0f});
    EXPECT_EQ(100.0f, Slide(150.0f, 0.0f, 0.0f, 100.0f)) << "the drag starts from the clamped value";
}

TEST_F(GUISliders, ATroughPressPagesByNineTenthsOfTheSizeAndReversedRangesPageBack)
{
    // A page is 0.9 * 10 = 9. The press to the right of the thumb gives 20 + 9 = 29, the one to
    // its left 60 - 9 = 51. In the reversed range a press to the right goes towards 0: 20 - 9 =
    // 11.
    NextEvent(EventType::MouseDown, {80.0f, 5.0f});
    EXPECT_NEAR(29.0f, Slide(20.0f, 10.0f, 0.0f, 100.0f), 1e-4f);
    GUIUtility::SetHotControl(0);
    NextEvent(EventType::MouseDown, {5.0f, 5.0f});
    EXPECT_NEAR(51.0f, Slide(60.0f, 10.0f, 0.0f, 100.0f), 1e-4f);
    GUIUtility::SetHotControl(0);
    NextEvent(EventType::MouseDown, {100.0f, 5.0f});
    EXPECT_NEAR(11.0f, Slide(20.0f, 10.0f, 100.0f, 0.0f), 1e-4f) << "reversed: the step is negative";
    GUIUtility::SetHotControl(0);
    NextEvent(EventType::Layout);
    // Start and end are both 7, so there is no range to map pixels to. The value is returned as it
    // is, not clamped to 7, and neither event changes it.
    EXPECT_EQ(50.0f, Slide(50.0f, 0.0f, 7.0f, 7.0f)) << "an empty slider changes nothing";
    NextEvent(EventType::MouseDown, {50.0f, 5.0f});
    EXPECT_EQ(50.0f, Slide(50.0f, 0.0f, 7.0f, 7.0f));
}

class GUITextFields : public GUIApi
{
protected:
    void SetUp() override
    {
        GUIApi::SetUp();
        BindKeyboardFakes();
        s_KeyboardDone = false;
    }
    void TearDown() override
    {
        // This id is static and would otherwise make a later test see a field that still owns the
        // keyboard.
        GUI::s_HotTextField = -1;
        GUIApi::TearDown();
    }
    // Returns the editor stored for the id and makes one if there is none yet, so a test gets the
    // same object the field itself works with.
    static TextFieldEditor* EditorOf(int32_t id) { return GUIUtility::GetControlStateObject<TextFieldEditor>(id); }

    const Rect m_First{0, 0, 100, 20};
    const Rect m_Second{0, 30, 100, 20};
};

TEST_F(GUITextFields, APressOpensTheKeyboardAndRepaintsTakeItsTextCutToTheMaximum)
{
    NextEvent(EventType::MouseDown, {5, 5});
    // The given text is cut to the maximum length before the event is handled, so the press
    // already returns "re".
    EXPECT_EQ("re", Text(GUI::TextFieldTextMaxLength(m_First, S("reef"), 2)));
    EXPECT_EQ(EventType::Used, Current()->get_rawType());
    const int32_t id = GUIUtility::get_keyboardControl();
    ASSERT_NE(nullptr, EditorOf(id)->keyboardOnScreen);
    EXPECT_EQ(id, GUI::s_HotTextField);

    // Asks the keyboard for its text and does not use the fake's constant, and cuts it to 2
    // characters just as the field does.
    const std::string typed = Text(EditorOf(id)->keyboardOnScreen->get_text()).substr(0, 2);
    NextEvent(EventType::Repaint, {5, 5});
    EXPECT_EQ(typed, Text(GUI::TextFieldTextMaxLength(m_First, S("reef"), 2)));
    // The field already shows the keyboard's text, but the change is reported only when the
    // keyboard says it is done.
    EXPECT_FALSE(GetGUIState().m_Changed);

    s_KeyboardDone = true;
    NextEvent(EventType::Repaint, {5, 5});
    EXPECT_EQ(typed, Text(GUI::TextFieldTextMaxLength(m_First, S("reef"), 2)));
    EXPECT_TRUE(GetGUIState().m_Changed);
    EXPECT_EQ(nullptr, EditorOf(id)->keyboardOnScreen) << "a finished keyboard is let go";
    EXPECT_EQ("abcd", Text(GUI::TextFieldTextMaxLength(m_First, S("abcdef"), 4))) << "cut at the start of the call";
}

TEST_F(GUITextFields, AFieldPressedWhileAnotherOwnsTheKeyboardTakesItOver)
{
    // Both fields are called on each event and in the same order, so each keeps its id. The point
    // (5, 5) lies in the first, while (5, 35) below lies in the second, which goes from 30 to 50.
    NextEvent(EventType::MouseDown, {5, 5});
    GUI::TextFieldText(m_First, S("one"));
    GUI::TextAreaText(m_Second, S("two"));
    const int32_t first = GUIUtility::get_keyboardControl();
    ASSERT_NE(nullptr, EditorOf(first)->keyboardOnScreen);

    NextEvent(EventType::MouseDown, {5, 35});
    GUI::TextFieldText(m_First, S("one"));
    GUI::TextAreaText(m_Second, S("two"));
    const int32_t second = GUIUtility::get_keyboardControl();
    EXPECT_NE(first, second);
    EXPECT_EQ(nullptr, EditorOf(first)->keyboardOnScreen);
    EXPECT_NE(nullptr, EditorOf(second)->keyboardOnScreen);
    EXPECT_TRUE(EditorOf(second)->multiline);
}

TEST_F(GUITextFields, PasswordsAreMaskedOnRepaintAndMouseDownOnly)
{
    NextEvent(EventType::Repaint);
    EXPECT_EQ("***", Text(GUI::PasswordMaskText(S("abc"), u'*')));
    NextEvent(EventType::MouseDown);
    EXPECT_EQ("***", Text(GUI::PasswordMaskText(S("abc"), u'*')));
    // On a layout event the real text comes back. A caller must therefore not take the result as
    // masked whatever the event is.
    NextEvent(EventType::Layout);
    EXPECT_EQ("abc", Text(GUI::PasswordMaskText(S("abc"), u'*')));
    EXPECT_EQ("", Text(GUI::PasswordMaskText(S(""), u'*')));
}

// The fields of this device open the on-screen keyboard, so the desktop handling is run directly,
// after the same preparation as the field's own.
class DesktopTextFields : public GUITextFields
{
protected:
    // Editors outlive a test in the state store, so each test has a field of its own.
    static int32_t NextID()
    {
        // Counts up through the whole run. A repeated id would bring back an editor with the
        // caret, selection and focus of an earlier test.
        static int32_t next = 4711;
        return next++;
    }
    const int32_t m_ID = NextID();

    void SetUp() override
    {
        GUITextFields::SetUp();
        m_Input = &Provide<InputManager>(kInputManagerSlot, kClassInputManager);
        // The caret blinks by the real-time clock.
        Provide<TimeManager>(kTimeManagerSlot, kClassTimeManager);
    }

    // Runs the desktop handling once for the current event and returns the text the field leaves
    // in its content. The content is new on each call, as with a script that passes a plain
    // string, while the editor is kept by id. Caret, selection and focus therefore carry over from
    // one pass to the next.
    std::string Pass(const char* text, bool multiline, int32_t maxLength = -1)
    {
        m_Content = zm::New<GUIContent>();
        m_Content->Construct();
        m_Content->SetText(S(text));
        GUIStyle* style = multiline ? m_Skin->GetTextAreaStyle() : m_Skin->GetTextFieldStyle();
        TextFieldEditor* editor = EditorOf(m_ID);
        editor->content->SetText(m_Content->GetText());
        editor->SetPosition(m_First);
        editor->style = style;
        editor->multiline = multiline;
        editor->controlID = m_ID;
        // Comes after the editor has its text, style and id. Gaining the focus selects the whole
        // text, so the current text has to be there before the change is noticed.
        editor->DetectFocusChange();
        GUI::HandleTextFieldDesktop(m_First, m_ID, m_Content, multiline, maxLength, style, editor);
        return Text(m_Content->GetText());
    }
    // Parses the description into a separate event and copies its key, modifiers and character to
    // the current one, which is what the field reads. The character can be given by hand, since
    // "tab" for example is parsed without one.
    void Key(const char* description, char16_t character = 0)
    {
        Event* parsed = Event::ParseKeyEvent(S(description));
        NextEvent(EventType::KeyDown);
        Current()->set_keyCode(parsed->get_keyCode());
        Current()->set_modifiers(parsed->get_modifiers());
        Current()->set_character(character != 0 ? character : parsed->get_character());
    }
    bool Used() { return Current()->get_rawType() == EventType::Used; }

    GUIContent* m_Content = nullptr;
    InputManager* m_Input = nullptr;
};

TEST_F(DesktopTextFields, AFocusedFieldTakesKeysThroughItsEditorCutToTheMaximum)
{
    GUIUtility::set_keyboardControl(m_ID);
    GUIUtility::set_systemCopyBuffer(S("coral reef"));
    Key("^v");
    // Gaining focus selected the whole text, so the paste replaces it.
    EXPECT_EQ("coral ", Pass("sand", false, 6));
    EXPECT_TRUE(Used());
    EXPECT_TRUE(GetGUIState().m_Changed);
    EXPECT_EQ("coral reef", Text(EditorOf(m_ID)->content->GetText())) << "the editor keeps the whole edit";
    EXPECT_TRUE(m_Input->GetTextFieldInput());

    GetGUIState().m_Changed = false;
    // The text returned before goes in again, as a script would pass it. The caret is at its end,
    // so backspace removes the blank.
    Key("backspace");
    EXPECT_EQ("coral", Pass("coral ", false));
    EXPECT_TRUE(GetGUIState().m_Changed);

    GUIUtility::set_keyboardControl(m_ID + 1);
    Key("backspace");
    EXPECT_EQ("coral", Pass("coral", false)) << "a field without keyboard focus ignores keys";
    EXPECT_FALSE(Used());
}

// The keys a desktop host reports by name reach the editor's key table: each carries the function-key
// bit its table entry has, so the arrows move the caret and backspace deletes.
TEST_F(DesktopTextFields, NavigationKeysFromTheHostMatchTheEditorsKeyTable)
{
    GUIUtility::set_keyboardControl(m_ID);
    auto hostKey = [&](const char* name, int32_t modifiers) {
        NativeInputEvent key;
        // The assertion leaves only the lambda and not the whole test, so a name that is not known
        // shows up as a failure here and the steps after it still run.
        ASSERT_TRUE(MakeFunctionKeyEvent(name, modifiers, key)) << name;
        NextEvent(EventType::KeyDown);
        Current()->set_keyCode(key.keyCode);
        Current()->set_modifiers(EventModifiers(key.modifiers));
        Current()->set_character(key.character);
    };
    Pass("reef", false);
    TextFieldEditor* editor = EditorOf(m_ID);
    // Set after a first pass, because gaining the focus in that pass selects the whole text. Both
    // indices at 4 put a plain caret behind the last letter.
    editor->cursorIndex = editor->selectIndex = 4;
    hostKey("left", 0);
    Pass("reef", false);
    EXPECT_TRUE(Used()) << "the editor took the arrow";
    EXPECT_EQ(3, editor->cursorIndex);
    EXPECT_EQ(3, editor->selectIndex);
    // Modifier 1 is shift. The caret moves on to 2 while the other end stays at 3, which selects
    // the third letter. Backspace then turns "reef" into "ref".
    hostKey("left", 1);
    Pass("reef", false);
    EXPECT_EQ(2, editor->cursorIndex) << "shift and the arrow select";
    EXPECT_EQ(3, editor->selectIndex);
    hostKey("backspace", 0);
    EXPECT_EQ("ref", Pass("reef", false)) << "the selected letter deleted";

    NativeInputEvent untouched;
    // A letter is not a function key, so the call answers false and must leave the event as it
    // was, its type included.
    EXPECT_FALSE(MakeFunctionKeyEvent("a", 0, untouched));
    EXPECT_EQ(NativeInputEvent::kDefaultType, untouched.type);
}

TEST_F(DesktopTextFields, ReturnOnlyBreaksATextAreaAndTabIsNeverTaken)
{
    GUIUtility::set_keyboardControl(m_ID);
    // The text is empty in each row, so the result shows just what the key put in. Return breaks
    // the line in a text area, and in a one-line field only together with alt. Tab inserts nothing
    // in either, and its event stays unused for others.
    struct Case
    {
        const char* name;
        const char* key;
        char16_t character;
        bool multiline;
        const char* text;
        bool used;
    } cases[] = {
        {"return in a one-line field", "return", u'\n', false, "", false},
        {"alt and return in a one-line field", "&return", u'\n', false, "\n", true},
        {"return in a text area", "return", u'\n', true, "\n", true},
        {"tab in a one-line field", "tab", u'\t', false, "", false},
        {"tab in a text area", "tab", u'\t', true, "", false},
    };
    for (const Case& c : cases)
    {
        GetGUIState().m_Changed = false;
        Key(c.key, c.character);
        EXPECT_EQ(c.text, Pass("", c.multiline)) << c.name;
        EXPECT_EQ(c.used, Used()) << c.name;
        // The event is used exactly when the text has changed. The flag is cleared at the top of
        // the loop, so a row cannot pass on the change made by the one before it.
        EXPECT_EQ(c.used, GetGUIState().m_Changed) << c.name;
    }
}

TEST_F(DesktopTextFields, APressFocusesTheFieldAndAReleaseEndsTheDrag)
{
    NextEvent(EventType::MouseDown, {5, 5});
    Pass("reef", false);
    EXPECT_TRUE(Used());
    EXPECT_EQ(m_ID, GUIUtility::get_keyboardControl());
    EXPECT_EQ(m_ID, GUIUtility::GetHotControl());
    EXPECT_TRUE(EditorOf(m_ID)->hasFocus);

    NextEvent(EventType::MouseUp, {5, 5});
    // Set by hand to stand for a drag that a double click began, so that the check below shows the
    // release clearing it.
    EditorOf(m_ID)->dragSelectsWholeWords = true;
    Pass("reef", false);
    EXPECT_TRUE(Used());
    EXPECT_EQ(0, GUIUtility::GetHotControl());
    EXPECT_FALSE(EditorOf(m_ID)->dragSelectsWholeWords);

    // The field ends at y = 20, so a press at 50 misses it and the event has to stay unused.
    NextEvent(EventType::MouseDown, {5, 50});
    Pass("reef", false);
    EXPECT_FALSE(Used()) << "a press outside is another control's";
}

TEST_F(DesktopTextFields, ARepaintDrawsTheSelectionOnlyInTheFocusedField)
{
    auto startsWith = [](const std::string& call, const char* prefix) { return call.rfind(prefix, 0) == 0; };
    GUIUtility::set_keyboardControl(m_ID);
    NextEvent(EventType::Repaint);
    m_Operations.calls.clear();
    EXPECT_EQ("reef", Pass("reef", false));
    ASSERT_EQ(1u, m_Operations.calls.size());
    // Gaining the focus selected the whole of "reef", which gives the range 0 to 4.
    EXPECT_TRUE(startsWith(m_Operations.calls[0], "selection 0-4")) << m_Operations.calls[0];
    EXPECT_EQ("reef", Text(EditorOf(m_ID)->content->GetText()));

    // Taking the keyboard away is enough: the event is still the same repaint, and the field has a
    // fixed id, so no new event is needed.
    GUIUtility::set_keyboardControl(0);
    m_Operations.calls.clear();
    Pass("reef", false);
    ASSERT_EQ(1u, m_Operations.calls.size());
    EXPECT_TRUE(startsWith(m_Operations.calls[0], "draw ")) << m_Operations.calls[0];
}

TEST_F(DesktopTextFields, TheCaretDrawsScrolledWithASecondCaretAndPutsEverythingBack)
{
    NextEvent(EventType::Repaint);
    // Prepares the editor with its style and position. The text "old" is what has to be there
    // again after "new" has been drawn.
    Pass("old", false);
    TextFieldEditor* editor = EditorOf(m_ID);
    editor->SetCursorIndex(1);
    editor->SetSelectIndex(3);
    editor->altCursorIndex = 2;
    editor->scrollOffset = {5.0f, 0.0f};
    // Drawing shifts the style's content offset by the scroll position for a moment. The style is
    // shared with the skin, so an offset that was not put back would move other fields as well.
    const Vector2 offset = editor->style->get_contentOffset();
    m_Operations.calls.clear();
    editor->DrawCursor(S("new"));
    ASSERT_EQ(2u, m_Operations.calls.size());
    // rfind with position 0 looks only at the start of the entry, so the flags that follow the
    // range do not matter. The selection is drawn first and the second caret, at index 2, after
    // it.
    EXPECT_EQ(0u, m_Operations.calls[0].rfind("selection 1-3", 0)) << m_Operations.calls[0];
    EXPECT_EQ(0u, m_Operations.calls[1].rfind("cursor 2", 0)) << m_Operations.calls[1];
    EXPECT_EQ("old", Text(editor->content->GetText()));
    EXPECT_EQ(offset.x, editor->style->get_contentOffset().x);
}

TEST_F(GUIApi, AGroupWithoutStyleDrawsNothingAndClipsItsContent)
{
    NextEvent(EventType::Repaint);
    const size_t depth = GetGUIState().m_Clip.GetDepth();
    GUI::BeginGroup({10, 10, 50, 50});
    // A group adds one clip level and its end takes exactly that level off again. Without a style
    // there is nothing to draw, but the clipping still has to happen.
    EXPECT_EQ(depth + 1, GetGUIState().m_Clip.GetDepth());
    GUI::EndGroup();
    EXPECT_EQ(depth, GetGUIState().m_Clip.GetDepth());
    EXPECT_TRUE(m_Operations.calls.empty());
}

TEST_F(GUIApi, LabelsAndButtonsUseTheSkinsStylesAndSharedContent)
{
    GUI::LabelText({0, 0, 10, 10}, S("depth"));
    EXPECT_EQ("depth", Text(GUIContent::TempText(S("depth"))->GetText()));
    GUI::ButtonText({0, 0, 10, 10}, S("dive"));
    EXPECT_EQ((std::vector<std::string>{"label", "button"}), m_Operations.calls);
}

// ---- Scripts as GUI receivers ----------------------------------------------------------------------

class GUIReceivers : public InternalCallTest
{
protected:
    // Sets up the real GUI module, without the recorder and without a pass of its own, because
    // here the GUI manager itself opens the passes and calls the script.
    void SetUp() override
    {
        RegisterGUINatives();
        InitializeIMGUIModule();
        // The player makes the screen before any script runs; the layout run reads its size.
        m_OwnScreen = GetScreenManagerPtr() == nullptr;
        if (m_OwnScreen)
            CreateScreenManager();
        TestGUIScript::calls = 0;
        TestGUIScript::throws = TestGUIScript::kNothing;
    }
    void TearDown() override
    {
        // The objects go first, while the GUI module they are registered with still exists. The
        // screen comes last and only if this fixture made it, since another suite may own it.
        InternalCallTest::TearDown();
        CleanupIMGUIModule();
        if (m_OwnScreen)
            DestroyScreenManager();
    }
    // Adds the script to a new object the way the engine does, through its component rules. The
    // script object for the class is made only if none exists yet, and a refusal by the rules
    // shows up as a failure with its text.
    void AddScript()
    {
        zm::ClassRecord* klass = TestGUIScript::StaticClass();
        ::GameObject& gameObject = NewGameObject("lagoon");
        if (FindScriptForClass(reinterpret_cast<ScriptingClassPtr>(klass)) == nullptr)
            Adopt(*CreateMonoScriptForClass(klass));
        EngineString error;
        AddComponent(gameObject, kClassMonoBehaviour, reinterpret_cast<ScriptingClassPtr>(klass), &error);
        EXPECT_TRUE(error.empty()) << error;
    }
    // Sends a repaint through the GUI manager, so the script is reached by the same path as in a
    // running player and any exception it throws is dealt with there.
    static void Repaint()
    {
        NativeInputEvent event;
        event.type = kRepaintEvent;
        GetGUIManagerPtr()->DoGUIEvent(event, false);
    }

    bool m_OwnScreen = false;
};

TEST_F(GUIReceivers, AScriptsGUIMethodRunsInThePassesAndItsExitExceptionIsQuiet)
{
    AddScript();
    Repaint();
    // How often one repaint calls the method is measured and not assumed. The other two repaints
    // are compared with this number at the end.
    const int perPass = TestGUIScript::calls;
    EXPECT_GT(perPass, 0) << "the script registered as a receiver";

    ConsoleCapture console;
    TestGUIScript::throws = TestGUIScript::kExit;
    Repaint();
    EXPECT_EQ(std::string::npos, console.Text().find("GUIExitException")) << console.Text();
    TestGUIScript::throws = TestGUIScript::kOther;
    Repaint();
    EXPECT_NE(std::string::npos, console.Text().find("the reef is closed")) << console.Text();
    // One share from the plain repaint and one from each that throws. An exception, quiet or
    // reported, thus neither removes the script from the receivers nor leaves out any of its
    // calls.
    EXPECT_EQ(3 * perPass, TestGUIScript::calls);
}
} // namespace
} // namespace ZentuEngine
