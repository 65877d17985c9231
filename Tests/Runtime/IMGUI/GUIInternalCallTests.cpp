// The natives of the managed GUI classes: event records and their fields, style, style-state and
// rect-offset records (with the checked pointer accessors and the clearing cleanups), the GUI state's
// values, the copy buffer and cursor, forwarding to the GUI's operations (a fake records what it was
// given) and the defined results without them, and the module's registration.
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Managed/ZentuEngine/NativeHolders.h"
#include "Managed/ZentuEngine/Object.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/IMGUI/EventInternalCalls.h"
#include "Runtime/IMGUI/GUIInternalCalls.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleInternalCalls.h"
#include "Runtime/IMGUI/IMGUIHolders.h"
#include "Runtime/IMGUI/IMGUIOperations.h"
#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Objects/ClassID.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/GUIEventManager.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/NativeInputEvent.h"
#include "Runtime/Player/ScreenManager.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"

namespace
{
// Any managed object whose first field is a pointer stands in for the GUI's holder classes.
System::Object* NewHolder()
{
    // Only the layout of this class matters: its first field takes the record pointer that the
    // Init calls and SetGUIHolderRecord store.
    return zm::New<ZentuEngine::Gradient>();
}

// The cast is unchecked, so the caller must name the type the holder was set up with. A holder
// that was cleaned up gives null.
template <class Record> Record* RecordOf(System::Object* holder)
{
    return static_cast<Record*>(GetGUIHolderRecord(holder));
}

// What a native raises when its holder is null or has no record, in the form RaisedBy returns it:
// the exception type, then the message.
const std::string kGetRef = "System.NullReferenceException: GetRef";

// Records each forwarded call as text, and answers with fixed values.
class FakeIMGUIOperations : public IMGUIOperations
{
public:
    // The comma operator notes the call first and then yields the fixed answer. The tests send
    // type 0, so a 4 coming back can only be this answer.
    int32_t GetEventType(GUIState&, const NativeInputEvent& event) override { return Note("type", event.type), 4; }
    int32_t GetEventTypeForControl(GUIState&, const NativeInputEvent&, int32_t controlID) override
    {
        return Note("typeFor", controlID), 11;
    }
    int32_t GetControlID(GUIState&, int32_t hint, int32_t focus) override { return Note("id", hint, focus), 77; }
    // Answers 78 where GetControlID answers 77, so a native wired to the wrong one of the two is
    // noticed.
    int32_t GetControlIDForRect(GUIState&, int32_t hint, int32_t focus, const Rectf& rect) override
    {
        return Note("idRect", hint, focus, int(rect.width)), 78;
    }
    Rectf GetLayoutWindowRect(GUIState&, int32_t windowID) override { return Note("window", windowID), Rectf{1, 2, 3, 4}; }
    void MoveLayoutWindow(GUIState&, int32_t windowID, const Rectf& rect) override
    {
        Note("move", windowID, int(rect.x));
    }
    // Takes the render offset and the reset flag before the scroll offset, while the managed
    // native takes the scroll first. The values are noted in this order, so swapped offsets change
    // the text.
    void PushClip(GUIState&, const Rectf& screenRect, const Vector2f& renderOffset, bool resetOffset,
                  const Vector2f& scrollOffset) override
    {
        Note("push", int(screenRect.width), int(renderOffset.x), resetOffset, int(scrollOffset.x), int(scrollOffset.y));
    }
    void PopClip(GUIState&) override { Note("pop"); }
    // Notes the x translation, the one element the test changes from the identity.
    void SetClipMatrix(GUIState&, const Matrix4x4f& matrix) override { Note("matrix", int(matrix.Get(0, 3))); }
    void DoLabel(GUIState&, const Rectf&, System::Object*, GUIStyle* style) override { Note("label", style != nullptr); }
    bool DoButton(GUIState&, const Rectf&, System::Object*, GUIStyle*) override { return Note("button"), true; }
    // Returns the inverse, which differs from the unchanged value that the native gives when no
    // operations are set.
    bool DoToggle(GUIState&, const Rectf&, bool value, System::Object*, GUIStyle*, int32_t controlID) override
    {
        return Note("toggle", value, controlID), !value;
    }
    float GetLineHeight(GUIStyle& style) override { return float(style.m_FontSize) + 2; }
    void Draw(GUIStyle& style, GUIState&, const Rectf& rect, System::Object*, const GUIStyleDrawFlags& f) override
    {
        Note("draw " + std::string(style.m_Name.c_str()), int(rect.x), f.isHover, f.isActive, f.on, f.hasKeyboardFocus);
    }
    void DrawWithControlID(GUIStyle&, GUIState&, const Rectf&, System::Object*, int32_t controlID, bool on) override
    {
        Note("draw2", controlID, on);
    }
    float GetCursorFlashOffset() override { return 0.25f; }
    void DrawCursor(GUIStyle&, GUIState&, const Rectf&, System::Object*, int32_t index, const ColorRGBA& color) override
    {
        Note("cursor", index, int(color.g));
    }
    // Of the four draw flags just hover and on are noted, together with the composition flag, the
    // selection range and one channel of each colour.
    void DrawWithTextSelection(GUIStyle&, GUIState&, const Rectf&, System::Object*, const GUIStyleDrawFlags& f,
                               bool composition, int32_t firstPos, int32_t lastPos, const ColorRGBA& cursorColor,
                               const ColorRGBA& selectionColor) override
    {
        Note("select", f.isHover, f.on, composition, firstPos, lastPos, int(cursorColor.r), int(selectionColor.b));
    }
    void SetDefaultFont(Object* font) override { Note("font", font != nullptr); }
    Vector2f GetCursorPixelPosition(GUIStyle&, const Rectf&, System::Object*, int32_t index) override
    {
        return Vector2f(float(index), 1);
    }
    // Hands the point's x back as the index, so the test sees that the point arrived.
    int32_t GetCursorStringIndex(GUIStyle&, const Rectf&, System::Object*, const Vector2f& point) override
    {
        return int32_t(point.x);
    }
    Vector2f CalcSize(GUIStyle&, System::Object*) override { return Vector2f(30, 12); }
    float CalcHeight(GUIStyle&, System::Object*, float width) override { return width / 2; }
    void CalcMinMaxWidth(GUIStyle&, System::Object*, float& minWidth, float& maxWidth) override
    {
        minWidth = 5;
        maxWidth = 50;
    }

    // Holds the calls in the order they came in. The tests compare the whole list, so an extra
    // call fails them as much as a missing one.
    std::vector<std::string> calls;

private:
    // The fold appends each value as an int, so flags read 0 or 1 and floats lose their fraction:
    // Note("toggle", true, 3) gives "toggle 1 3". Without values the line is just the name, as in
    // "pop".
    template <class... Values> void Note(const std::string& what, Values... values)
    {
        std::string line = what;
        ((line += " " + std::to_string(int(values))), ...);
        calls.push_back(line);
    }
};

class GUIInternalCalls : public InternalCallTest
{
protected:
    void TearDown() override
    {
        // The fake is a local of the test body and already gone here, so the pointer to it is
        // cleared before anything else runs.
        SetIMGUIOperations(nullptr);
        // The current event may be one of the records freed below, so the state has to let go of
        // it first.
        GetGUIState().m_CurrentEvent = nullptr;
        GetGUIEventManager().Clear();
        // Holders that a test already cleaned up are harmless in this list, because a cleanup
        // clears the field and a second one finds nothing to free.
        for (System::Object* holder : m_Events)
            Event_Cleanup(holder);
        for (System::Object* holder : m_Styles)
            GUIStyle_Cleanup(holder);
        // The base fixture goes last, since the cleanups above still work on managed holders.
        InternalCallTest::TearDown();
    }
    // Makes a holder with its own record and remembers it for TearDown. A test that calls
    // NewHolder directly has to clean up or detach the record itself.
    System::Object* NewEvent()
    {
        System::Object* holder = NewHolder();
        Event_Init(holder);
        m_Events.push_back(holder);
        return holder;
    }
    // Styles have their own list because their records need a different cleanup from events.
    System::Object* NewStyle()
    {
        System::Object* holder = NewHolder();
        GUIStyle_Init(holder);
        m_Styles.push_back(holder);
        return holder;
    }

private:
    std::vector<System::Object*> m_Events;
    std::vector<System::Object*> m_Styles;
};

TEST_F(GUIInternalCalls, ANewEventReadsTheDefaultsAndItsFieldsRoundTrip)
{
    System::Object* event = NewEvent();
    EXPECT_EQ(11, Event_get_rawType(event));
    // The 9s would stay if a getter wrote nothing, so the zeros below show that both vectors were
    // really filled.
    Vector2f position(9, 9), delta(9, 9);
    Event_Internal_GetMousePosition(event, &position);
    Event_Internal_GetMouseDelta(event, &delta);
    EXPECT_EQ(Vector2f(0, 0), position);
    EXPECT_EQ(Vector2f(0, 0), delta);
    EXPECT_EQ(0, Event_get_button(event));
    EXPECT_EQ(0, Event_get_modifiers(event));
    EXPECT_EQ(0.0f, Event_get_pressure(event));
    EXPECT_EQ(0, Event_get_clickCount(event));
    EXPECT_EQ(u'\0', Event_get_character(event));
    EXPECT_EQ(0, Event_get_keyCode(event));
    EXPECT_EQ("", Text(Event_get_commandName(event)));

    const Vector2f at(3, 4), moved(-1, 2);
    Event_INTERNAL_CALL_Internal_SetMousePosition(event, &at);
    Event_INTERNAL_CALL_Internal_SetMouseDelta(event, &moved);
    Event_set_button(event, 2);
    Event_set_modifiers(event, 5);
    Event_set_pressure(event, 0.5f);
    Event_set_clickCount(event, 3);
    Event_set_character(event, u'\u00e9');
    Event_set_keyCode(event, 0x12345); // 16 bits are stored
    Event_set_type(event, 1);
    Event_Internal_GetMousePosition(event, &position);
    Event_Internal_GetMouseDelta(event, &delta);
    EXPECT_EQ(at, position);
    EXPECT_EQ(moved, delta);
    EXPECT_EQ(2, Event_get_button(event));
    EXPECT_EQ(5, Event_get_modifiers(event));
    EXPECT_EQ(0.5f, Event_get_pressure(event));
    EXPECT_EQ(3, Event_get_clickCount(event));
    EXPECT_EQ(u'\u00e9', Event_get_character(event));
    // Only the low 16 bits are left: 0x12345 & 0xFFFF = 0x2345.
    EXPECT_EQ(0x2345, Event_get_keyCode(event));
    EXPECT_EQ(1, Event_get_rawType(event));

    // Use marks the event by overwriting its type with 12, so the type 1 set above is lost.
    Event_Use(event);
    EXPECT_EQ(12, Event_get_rawType(event));

    // The name goes in through the native record, because the managed setter below leaves the
    // stored name as it is.
    RecordOf<NativeInputEvent>(event)->SetCommandName("Copy");
    Event_set_commandName(event, CreateScriptingString("Paste"));
    EXPECT_EQ("Copy", Text(Event_get_commandName(event))) << "scripts cannot set the command name";
}

TEST_F(GUIInternalCalls, InitCopyOwnsItsCommandNameAndAFailedCopyKeepsTheOldRecord)
{
    System::Object* source = NewEvent();
    RecordOf<NativeInputEvent>(source)->SetCommandName("SelectAll");
    Event_set_button(source, 1);
    System::Object* copy = NewHolder();
    Event_InitCopy(copy, source);
    // Freeing the source before reading the copy is the point of the test: a name shared between
    // the two records would be gone by the next line.
    Event_Cleanup(source);
    EXPECT_EQ("SelectAll", Text(Event_get_commandName(copy)));
    EXPECT_EQ(1, Event_get_button(copy));

    // A source without a record: the new block is freed, the target keeps what it had.
    NativeInputEvent* before = RecordOf<NativeInputEvent>(copy);
    // The source was cleaned up above, so it has no record now and the copy raises.
    EXPECT_EQ(kGetRef, RaisedBy([&] { Event_InitCopy(copy, source); }));
    EXPECT_EQ(kGetRef, RaisedBy([&] { Event_InitCopy(copy, nullptr); }));
    // Comparing the addresses shows that the failed copies did not swap the record, not merely
    // that its values look the same.
    EXPECT_EQ(before, RecordOf<NativeInputEvent>(copy));
    // This holder came from NewHolder, so TearDown does not know it.
    Event_Cleanup(copy);
}

TEST_F(GUIInternalCalls, CleanupClearsTheFieldSoASecondCleanupAndLaterCallsAreSafe)
{
    // Made without NewEvent, since this test does all the cleaning up itself.
    System::Object* event = NewHolder();
    Event_Init(event);
    Event_Cleanup(event);
    EXPECT_EQ(nullptr, RecordOf<NativeInputEvent>(event));
    Event_Cleanup(event);
    Event_Cleanup(nullptr);
    // After a cleanup the getters raise a managed exception instead of reading freed memory.
    EXPECT_EQ(kGetRef, RaisedBy([&] { Event_get_button(event); }));

    // The three pairs can share one loop because their init and cleanup functions have the same
    // signatures.
    for (auto [init, cleanup] : {std::pair{&GUIStyle_Init, &GUIStyle_Cleanup},
                                 std::pair{&GUIStyleState_Init, &GUIStyleState_Cleanup},
                                 std::pair{&RectOffset_Init, &RectOffset_Cleanup}})
    {
        // Each round needs a fresh holder, as an init stores a record of its own type in it.
        System::Object* holder = NewHolder();
        init(holder);
        EXPECT_NE(nullptr, GetGUIHolderRecord(holder));
        cleanup(holder);
        EXPECT_EQ(nullptr, GetGUIHolderRecord(holder));
        cleanup(holder);
        cleanup(nullptr);
    }
}

TEST_F(GUIInternalCalls, PopEventTakesTheOldestQueuedEventAndLeavesTheTargetOnAnEmptyQueue)
{
    System::Object* event = NewEvent();
    // The 7 is a marker: it must still be there after a pop from an empty queue, which returns
    // false and writes nothing.
    Event_set_button(event, 7);
    EXPECT_EQ(0, Event_GetEventCount());
    EXPECT_FALSE(Event_PopEvent(event));
    EXPECT_EQ(7, Event_get_button(event));

    // The different button numbers tell the two events apart, so reading 1 after the pop shows
    // that the first one queued came out first.
    NativeInputEvent first, second;
    first.type = 0;
    first.button = 1;
    second.type = 1;
    second.button = 2;
    GetGUIEventManager().QueueEvent(first);
    GetGUIEventManager().QueueEvent(second);
    EXPECT_EQ(2, Event_GetEventCount());
    EXPECT_TRUE(Event_PopEvent(event));
    EXPECT_EQ(1, Event_get_button(event));
    EXPECT_EQ(1, Event_GetEventCount());
    // The target is checked before the queue is touched; otherwise the second event would be lost
    // with nowhere to go. It stays queued until TearDown clears the queue.
    EXPECT_EQ(kGetRef, RaisedBy([&] { Event_PopEvent(nullptr); }));
    EXPECT_EQ(1, Event_GetEventCount()) << "a refused call takes nothing";
}

TEST_F(GUIInternalCalls, EventTypesGoThroughTheGUIWhenItIsThereAndTheNativeEventBecomesCurrent)
{
    System::Object* event = NewEvent();
    Event_set_type(event, 0);
    // Without operations both natives fall back to the raw type that was just set.
    EXPECT_EQ(0, Event_get_type(event));
    EXPECT_EQ(0, Event_GetTypeForControl(event, 5));

    FakeIMGUIOperations gui;
    SetIMGUIOperations(&gui);
    // With operations set, the answers are the fake's 4 and 11 and no longer the stored 0.
    EXPECT_EQ(4, Event_get_type(event));
    EXPECT_EQ(11, Event_GetTypeForControl(event, 5));
    EXPECT_EQ((std::vector<std::string>{"type 0", "typeFor 5"}), gui.calls);

    NativeInputEvent* record = RecordOf<NativeInputEvent>(event);
    // The state keeps this very pointer and not a copy, so the record must outlive its time as the
    // current event.
    Event_Internal_SetNativeEvent(record);
    EXPECT_EQ(record, GetGUIState().m_CurrentEvent);
    System::Object* view = NewHolder();
    Event_InitPtr(view, record);
    EXPECT_EQ(0, Event_get_rawType(view)) << "a view of the record, not a copy";
    // The record belongs to the first holder, which TearDown cleans up. Detaching the view instead
    // of cleaning it up keeps the record from being freed twice.
    SetGUIHolderRecord(view, nullptr);
}

TEST_F(GUIInternalCalls, RectOffsetKeepsItsEdgesAndRemovesThemFromARectangle)
{
    System::Object* offset = NewHolder();
    RectOffset_Init(offset);
    EXPECT_EQ(0, RectOffset_get_left(offset));
    // Four different values, so a mixed-up edge shows in the getters and in the sums: 2 + 3 = 5
    // across and 5 + 7 = 12 down.
    RectOffset_set_left(offset, 2);
    RectOffset_set_right(offset, 3);
    RectOffset_set_top(offset, 5);
    RectOffset_set_bottom(offset, 7);
    EXPECT_EQ(2, RectOffset_get_left(offset));
    EXPECT_EQ(3, RectOffset_get_right(offset));
    EXPECT_EQ(5, RectOffset_get_top(offset));
    EXPECT_EQ(7, RectOffset_get_bottom(offset));
    EXPECT_EQ(5, RectOffset_get_horizontal(offset));
    EXPECT_EQ(12, RectOffset_get_vertical(offset));
    const Rectf rect{10, 10, 100, 50};
    // The corner moves by left and top, to 10 + 2 = 12 and 10 + 5 = 15. The size shrinks by both
    // edges, to 100 - 5 = 95 and 50 - 12 = 38.
    EXPECT_EQ((Rectf{12, 15, 95, 38}), RectOffset_INTERNAL_CALL_Remove(offset, &rect));
    // The rectangle is passed by pointer, and the caller's own must stay as it was.
    EXPECT_EQ((Rectf{10, 10, 100, 50}), rect);
    RectOffset_Cleanup(offset);
    // The cleaned-up holder raises for a plain getter and for the call that takes a rectangle.
    EXPECT_EQ(kGetRef, RaisedBy([&] { RectOffset_get_left(offset); }));
    EXPECT_EQ(kGetRef, RaisedBy([&] { RectOffset_INTERNAL_CALL_Remove(offset, &rect); }));
}

TEST_F(GUIInternalCalls, ANewStyleHasItsDefaultsAndItsFieldsRoundTrip)
{
    System::Object* style = NewStyle();
    GUIStyle& record = *RecordOf<GUIStyle>(style);
    EXPECT_TRUE(record.m_RichText);
    EXPECT_TRUE(GUIStyle_get_stretchWidth(style));
    EXPECT_FALSE(GUIStyle_get_wordWrap(style));
    EXPECT_FALSE(GUIStyle_get_stretchHeight(style));
    // Each state starts without a background, which is ID 0, and with opaque black text.
    for (const GUIStyleState& state : record.m_States)
    {
        EXPECT_EQ(0, state.background);
        EXPECT_EQ(ColorRGBA(0, 0, 0, 1), state.textColor);
    }
    EXPECT_EQ("", Text(GUIStyle_get_name(style)));

    // The umlaut checks that the name survives the way from a managed string into the record and
    // back.
    GUIStyle_set_name(style, CreateScriptingString("Box \u00fc"));
    EXPECT_EQ("Box \u00fc", Text(GUIStyle_get_name(style)));
    GUIStyle_set_alignment(style, 4);
    GUIStyle_set_fontSize(style, 14);
    GUIStyle_set_stretchWidth(style, false);
    GUIStyle_set_stretchHeight(style, true);
    const Vector2f offset(1, 2), clip(3, 4);
    GUIStyle_INTERNAL_set_contentOffset(style, &offset);
    GUIStyle_INTERNAL_set_Internal_clipOffset(style, &clip);
    Vector2f read(0, 0);
    GUIStyle_INTERNAL_get_contentOffset(style, &read);
    EXPECT_EQ(offset, read);
    // The clip offset is read straight from the record, as the test has just its setter to go
    // through.
    EXPECT_EQ(clip, record.m_ClipOffset);
    EXPECT_EQ(4, GUIStyle_get_alignment(style));
    EXPECT_EQ(14, GUIStyle_get_fontSize(style));
    EXPECT_FALSE(GUIStyle_get_stretchWidth(style));
    EXPECT_TRUE(GUIStyle_get_stretchHeight(style));
    // These three are written into the record directly, so the getters are tested on their own.
    record.m_FixedWidth = 20;
    record.m_FixedHeight = 10;
    record.m_ImagePosition = 2;
    EXPECT_EQ(20.0f, GUIStyle_get_fixedWidth(style));
    EXPECT_EQ(10.0f, GUIStyle_get_fixedHeight(style));
    EXPECT_EQ(2, GUIStyle_get_imagePosition(style));
}

TEST_F(GUIInternalCalls, StateAndOffsetPointersAddressTheStylesRecordsAndBadIndicesAreRefused)
{
    System::Object* style = NewStyle();
    GUIStyle& record = *RecordOf<GUIStyle>(style);
    // The pointers lead into the style's own arrays, so they are valid only as long as the style's
    // record is.
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
        EXPECT_EQ(&record.m_States[i], GUIStyle_GetStyleStatePtr(style, i));
    for (int i = 0; i < GUIStyle::kRectOffsetCount; ++i)
        EXPECT_EQ(&record.m_Offsets[i], GUIStyle_GetRectOffsetPtr(style, i));
    // -1 and 8 are the nearest indices outside 0 to 7, and 1000 is far off. Each must raise
    // instead of giving an address beyond the array.
    for (int bad : {-1, 8, 1000})
        EXPECT_EQ("System.ArgumentException: Style state index " + std::to_string(bad) + " is out of range (0 to 7).",
                  RaisedBy([&] { GUIStyle_GetStyleStatePtr(style, bad); }));
    for (int bad : {-1, 4})
        EXPECT_EQ("System.ArgumentException: Rect offset index " + std::to_string(bad) + " is out of range (0 to 3).",
                  RaisedBy([&] { GUIStyle_GetRectOffsetPtr(style, bad); }));

    // A managed state made from the pointer writes into the style.
    System::Object* hover = NewHolder();
    // The holder borrows the style's state. It must not be cleaned up, because the memory belongs
    // to the style and goes with it.
    SetGUIHolderRecord(hover, GUIStyle_GetStyleStatePtr(style, 1));
    const ColorRGBA red(1, 0, 0, 1);
    GUIStyleState_INTERNAL_set_textColor(hover, &red);
    EXPECT_EQ(red, record.m_States[1].textColor);
    ColorRGBA read;
    GUIStyleState_INTERNAL_get_textColor(hover, &read);
    EXPECT_EQ(red, read);
    System::Object* padding = NewHolder();
    SetGUIHolderRecord(padding, GUIStyle_GetRectOffsetPtr(style, 2));
    // Writing through the borrowed offset changes the style itself, which the next line reads from
    // its record.
    RectOffset_set_top(padding, 6);
    EXPECT_EQ(6, record.m_Offsets[2].top);
}

TEST_F(GUIInternalCalls, AssetReferencesAreStoredAsInstanceIDsAndReadBackAsWrappers)
{
    System::Object* style = NewStyle();
    // A game object is enough here, because the style stores the instance ID of whatever wrapper
    // it is given.
    GameObject& asset = NewGameObject("font stand-in");
    System::Object* wrapper = WrapperOf(asset);
    GUIStyle_SetFontInternal(style, wrapper);
    EXPECT_EQ(asset.GetInstanceID(), RecordOf<GUIStyle>(style)->m_Font);
    EXPECT_EQ(wrapper, GUIStyle_GetFontInternal(style));
    // A null wrapper is stored as ID 0, and ID 0 reads back as null.
    GUIStyle_SetFontInternal(style, nullptr);
    EXPECT_EQ(0, RecordOf<GUIStyle>(style)->m_Font);
    EXPECT_EQ(nullptr, GUIStyle_GetFontInternal(style));

    System::Object* state = NewHolder();
    // Unlike a state borrowed from a style, this one has its own record, so the test has to clean
    // it up at the end.
    GUIStyleState_Init(state);
    GUIStyleState_SetBackgroundInternal(state, wrapper);
    EXPECT_EQ(wrapper, GUIStyleState_GetBackgroundInternal(state));
    // A wrapper whose object is gone stores 0.
    System::Object* stale = zm::New<ZentuEngine::Object>();
    GUIStyleState_SetBackgroundInternal(state, stale);
    EXPECT_EQ(0, RecordOf<GUIStyleState>(state)->background);
    EXPECT_EQ(nullptr, GUIStyleState_GetBackgroundInternal(state));
    GUIStyleState_Cleanup(state);
    EXPECT_EQ(kGetRef, RaisedBy([&] { GUIStyleState_GetBackgroundInternal(state); }));
}

TEST_F(GUIInternalCalls, StyleDrawingAndMeasuringForwardTheirArgumentsWithFlagsAsBooleans)
{
    System::Object* style = NewStyle();
    GUIStyle* record = RecordOf<GUIStyle>(style);
    record->m_Name = "Button";
    record->m_FontSize = 10;
    const Rectf rect{8, 0, 40, 20};
    const Vector2f point(6, 0);
    const ColorRGBA green(0, 1, 0, 1);
    // The -1 values make the zeros below meaningful: they show that the natives write their
    // results even when there is nothing to measure with.
    Vector2f size(-1, -1);
    float minWidth = -1, maxWidth = -1;

    // Without the GUI: nothing drawn, zero sizes, the toggle keeps its value, IDs are -1.
    GUIStyle_Internal_CalcSize(record, nullptr, &size);
    GUIStyle_Internal_CalcMinMaxWidth(record, nullptr, &minWidth, &maxWidth);
    EXPECT_EQ(Vector2f(0, 0), size);
    EXPECT_EQ(0.0f, minWidth);
    EXPECT_EQ(0.0f, maxWidth);
    EXPECT_EQ(0.0f, GUIStyle_Internal_GetLineHeight(record));
    EXPECT_TRUE(GUI_INTERNAL_CALL_DoToggle(&rect, 3, true, nullptr, record));
    EXPECT_FALSE(GUI_INTERNAL_CALL_DoButton(&rect, nullptr, record));
    EXPECT_EQ(-1, GUIUtility_GetControlID(1, 2));
    EXPECT_EQ((Rectf{}), GUILayoutUtility_Internal_GetWindowRect(1));

    FakeIMGUIOperations gui;
    SetIMGUIOperations(&gui);
    // The flags arrive as integers and any nonzero one counts as true, so 1, 0, 7, 0 is noted as 1
    // 0 1 0.
    const Internal_DrawArguments draw{record, rect, 1, 0, 7, 0};
    GUIStyle_Internal_Draw(nullptr, &draw);
    GUIStyle_INTERNAL_CALL_Internal_Draw2(record, &rect, nullptr, 9, true);
    GUIStyle_INTERNAL_CALL_Internal_DrawCursor(record, &rect, nullptr, 2, &green);
    // The five integers at the end are hover, active, on, keyboard focus and composition. The -5,
    // 1 and 2 each become 1, which with the range 1 to 4 and the two colour channels gives "select
    // 1 1 1 1 4 1 1".
    const Internal_DrawWithTextSelectionArguments select{record, rect, 1, 4, ColorRGBA(1, 0, 0, 1),
                                                         ColorRGBA(0, 0, 1, 1), -5, 0, 1, 0, 2};
    GUIStyle_Internal_DrawWithTextSelection(nullptr, &select);
    GUIStyle_SetDefaultFont(nullptr);
    EXPECT_EQ((std::vector<std::string>{"draw Button 8 1 0 1 0", "draw2 9 1", "cursor 2 1", "select 1 1 1 1 4 1 1",
                                        "font 0"}),
              gui.calls);

    // The fake adds 2 to the font size set above, so 10 gives 12.
    EXPECT_EQ(12.0f, GUIStyle_Internal_GetLineHeight(record));
    EXPECT_EQ(0.25f, GUIStyle_Internal_GetCursorFlashOffset());
    GUIStyle_Internal_CalcSize(record, nullptr, &size);
    EXPECT_EQ(Vector2f(30, 12), size);
    // The fake halves the width it is given, so 40 gives 20 and shows that the width was passed
    // on.
    EXPECT_EQ(20.0f, GUIStyle_Internal_CalcHeight(record, nullptr, 40));
    GUIStyle_Internal_CalcMinMaxWidth(record, nullptr, &minWidth, &maxWidth);
    EXPECT_EQ(5.0f, minWidth);
    EXPECT_EQ(50.0f, maxWidth);
    // The index 3 comes back as x, which shows that it was forwarded; the size variable is merely
    // reused for the result.
    GUIStyle_INTERNAL_CALL_Internal_GetCursorPixelPosition(record, &rect, nullptr, 3, &size);
    EXPECT_EQ(Vector2f(3, 1), size);
    EXPECT_EQ(6, GUIStyle_INTERNAL_CALL_Internal_GetCursorStringIndex(record, &rect, nullptr, &point));
}

TEST_F(GUIInternalCalls, ControlsLayoutAndClippingGoToTheGUIWithTheirArgumentsInItsOrder)
{
    FakeIMGUIOperations gui;
    SetIMGUIOperations(&gui);
    const Rectf rect{5, 0, 30, 10};
    const Vector2f scroll(1, 2), render(3, 4);
    Matrix4x4f matrix;
    matrix.SetIdentity();
    // Get returns a reference, so the x translation can be set in place; the fake reads the same
    // element.
    matrix.Get(0, 3) = 6;

    // A null style is passed on as null, which the fake notes as 0.
    GUI_INTERNAL_CALL_DoLabel(&rect, nullptr, nullptr);
    EXPECT_TRUE(GUI_INTERNAL_CALL_DoButton(&rect, nullptr, nullptr));
    // The native takes the control ID before the value and the operations take the value first, so
    // 3 and true turn into "toggle 1 3". The result is false because the fake inverts the value.
    EXPECT_FALSE(GUI_INTERNAL_CALL_DoToggle(&rect, 3, true, nullptr, nullptr));
    EXPECT_EQ(77, GUIUtility_GetControlID(1, 2));
    EXPECT_EQ(78, GUIUtility_INTERNAL_CALL_Internal_GetNextControlID2(1, 2, &rect));
    EXPECT_EQ((Rectf{1, 2, 3, 4}), GUILayoutUtility_Internal_GetWindowRect(5));
    GUILayoutUtility_INTERNAL_CALL_Internal_MoveWindow(5, &rect);
    // The scroll (1, 2) goes in before the render offset (3, 4) and is noted after it: width 30,
    // render x 3, reset 1, scroll 1 and 2.
    GUIClip_INTERNAL_CALL_Push(&rect, &scroll, &render, true);
    GUIClip_INTERNAL_CALL_SetMatrix(&matrix);
    GUIClip_Pop();
    EXPECT_EQ((std::vector<std::string>{"label 0", "button", "toggle 1 3", "id 1 2", "idRect 1 2 30", "window 5",
                                        "move 5 5", "push 30 3 1 1 2", "matrix 6", "pop"}),
              gui.calls);
}

TEST_F(GUIInternalCalls, StateValuesCopyBufferSettingsAndCursorReadAndWriteTheirOwners)
{
    // The text field flag is kept by the input manager, so the natives that set it need one to be
    // present.
    InputManager& input = Provide<InputManager>(kInputManagerSlot, kClassInputManager);
    GUIState& state = GetGUIState();
    // All four channels are exact in binary, so comparing the colour for equality is reliable.
    const ColorRGBA tint(0.5f, 0.25f, 1, 1);
    GUI_INTERNAL_set_color(&tint);
    ColorRGBA read;
    GUI_INTERNAL_get_color(&read);
    EXPECT_EQ(tint, read);
    GUI_set_changed(true);
    EXPECT_TRUE(state.m_Changed);
    GUI_set_enabled(false);
    EXPECT_FALSE(GUI_get_enabled());
    GUI_set_enabled(true);
    GUIUtility_Internal_SetHotControl(42);
    EXPECT_EQ(42, state.m_Shared->hotControl);
    EXPECT_EQ(42, GUIUtility_Internal_GetHotControl());
    GUIUtility_set_keyboardControl(9);
    EXPECT_EQ(9, GUIUtility_get_keyboardControl());
    GUIUtility_set_mouseUsed(true);
    EXPECT_TRUE(state.m_MouseUsed);
    // Nesting depth and pixel scale are set straight in the state, since the natives tested here
    // just read them.
    state.m_GUINesting = 3;
    state.m_PixelsPerPoint = 2;
    EXPECT_EQ(3, GUIUtility_Internal_GetGUIDepth());
    EXPECT_EQ(2.0f, GUIUtility_Internal_GetPixelsPerPoint());
    GUIUtility_set_textFieldInput(true);
    EXPECT_TRUE(input.GetTextFieldInput());
    GUIUtility_set_textFieldInput(false);
    EXPECT_FALSE(input.GetTextFieldInput());
    // The GUI state is shared and outlives this test, so the values go back to their resting
    // state: no controls, no nesting and one pixel per point.
    GUIUtility_set_mouseUsed(false);
    GUIUtility_Internal_SetHotControl(0);
    GUIUtility_set_keyboardControl(0);
    state.m_GUINesting = 0;
    state.m_PixelsPerPoint = 1;

    // The umlaut and the euro sign take two and three bytes in UTF-8, so a buffer that cuts or
    // narrows characters would fail.
    GUIUtility_set_systemCopyBuffer(CreateScriptingString("Fisch \u00e4\u20ac"));
    EXPECT_EQ("Fisch \u00e4\u20ac", Text(GUIUtility_get_systemCopyBuffer()));

    EXPECT_EQ(2.0f, GUISettings_Internal_GetCursorFlashSpeed());
    EXPECT_TRUE(GUI_get_usePageScrollbars());
    // Nothing to compare for these two; they just have to return without raising.
    GUI_InternalRepaintEditorWindow();
    GUIUtility_Internal_ExitGUI();

    // The cursor belongs to the screen manager (the device's ignores both; the headless one keeps them).
    EXPECT_TRUE(Cursor_get_visible());
    Cursor_set_visible(false);
    EXPECT_FALSE(GetScreenManager().GetShowCursor());
    EXPECT_FALSE(Cursor_get_visible());
    // Shown again, so that the hidden cursor does not carry over into later tests.
    Cursor_set_visible(true);
    Cursor_set_lockState(0);
    EXPECT_FALSE(GetScreenManager().GetCursorLock());
}

TEST(IMGUIModule, RegistrationCompletesEveryGUIClass)
{
    size_t count = 0;
    const InternalCallEntry* const* entries = GetModuleInternalCalls(&count);
    std::map<std::string, int> perClass;
    for (size_t i = 0; i < count; ++i)
    {
        // Looking the key up by name must lead to the function in this very entry, so a key that
        // was never registered, or registered to another function, fails and is printed.
        EXPECT_EQ(entries[i]->function, zm::ResolveInternalCall(entries[i]->key)) << entries[i]->key;
        ++perClass[InternalCallClassPart(entries[i]->key).c_str()];
    }
    // The engine API's counts for these classes.
    EXPECT_EQ((std::map<std::string, int>{{"Cursor", 3},
                                          {"Event", 30},
                                          {"GUI", 17},
                                          {"GUIClip", 3},
                                          {"GUILayoutUtility", 2},
                                          {"GUISettings", 1},
                                          {"GUIStyle", 35},
                                          {"GUIStyleState", 6},
                                          {"GUIUtility", 14},
                                          {"RectOffset", 13}}),
              perClass);
}
} // namespace
