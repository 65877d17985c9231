// Automatic layout: entries applying their options, groups sizing and placing their children, and the
// layout utility recording entries on the layout event and handing the laid-out rectangles back on
// the events after it, with per-owner caches and areas.
#include <string>

#include <gtest/gtest.h>

#include "Managed/ZentuEngine/GUIContent.h"
#include "Managed/ZentuEngine/GUIEvent.h"
#include "Managed/ZentuEngine/GUILayout.h"
#include "Managed/ZentuEngine/GUILayoutGroup.h"
#include "Managed/ZentuEngine/GUILayoutScrollGroup.h"
#include "Managed/ZentuEngine/GUILayoutUtility.h"
#include "Managed/ZentuEngine/GUIStyle.h"
#include "Managed/ZentuEngine/ManagedChecks.h"
#include "Platform/ManagedRuntime/Boxing.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/InternalCalls/SettingsInternalCalls.h"
#include "Runtime/Player/HeadlessScreenManager.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace ZentuEngine
{
namespace
{
// Builds a managed style by hand: the constructor is called explicitly after allocation. The
// result stretches in width until set_stretchWidth(false) is called, and several tests below count
// on that default.
GUIStyle* LayoutStyle(const char* name)
{
    GUIStyle* style = zm::New<GUIStyle>();
    style->ctor();
    style->set_name(zm::NewString(name));
    return style;
}

// The value is boxed as a float, and the box's type matters: an option holding a boxed int makes
// the entry raise a cast error when it is applied.
GUILayoutOption* Option(int32_t type, float value)
{
    GUILayoutOption* option = zm::New<GUILayoutOption>();
    option->Construct(type, zm::Box(value));
    return option;
}

// An empty list gives an array of length zero, not null. Entries treat the two differently, so
// tests pass Options({}) when they want the range clean-up without any option.
GUILayoutOptions* Options(std::initializer_list<GUILayoutOption*> list)
{
    GUILayoutOptions* options = GUILayoutOptions::New(int64_t(list.size()));
    int32_t i = 0;
    for (GUILayoutOption* option : list)
        (*options)[i++] = option;
    return options;
}

// Leaving out options passes null, which skips the option step entirely and keeps the four sizes
// exactly as given.
GUILayoutEntry* Entry(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style,
                      GUILayoutOptions* options = nullptr)
{
    GUILayoutEntry* entry = zm::New<GUILayoutEntry>();
    entry->ConstructWithOptions(minWidth, maxWidth, minHeight, maxHeight, style, options);
    return entry;
}

// SetStyle is called only when a style is given, so otherwise the group keeps whatever Construct
// left in place. The tests that check margins moving outwards use such groups.
GUILayoutGroup* Group(bool vertical, GUIStyle* style = nullptr)
{
    GUILayoutGroup* group = zm::New<GUILayoutGroup>();
    group->Construct();
    group->isVertical = vertical;
    if (style != nullptr)
        group->SetStyle(style);
    return group;
}

// The order is left, right, top, bottom. The offsets are written through the object GetMargin
// returns, so this relies on that object referring to the style's own margin.
void SetMargin(GUIStyle* style, int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    RectOffset* margin = style->GetMargin();
    margin->set_left(left);
    margin->set_right(right);
    margin->set_top(top);
    margin->set_bottom(bottom);
}

// Compares field by field with gtest's float tolerance. A failure is reported at these lines
// rather than at the caller, and the failing member shows which side is off.
void ExpectRect(const Rect& expected, const Rect& actual)
{
    EXPECT_FLOAT_EQ(expected.GetX(), actual.GetX());
    EXPECT_FLOAT_EQ(expected.GetY(), actual.GetY());
    EXPECT_FLOAT_EQ(expected.GetWidth(), actual.GetWidth());
    EXPECT_FLOAT_EQ(expected.GetHeight(), actual.GetHeight());
}

// A GUI pass open on the master event, with the layout natives and a 1024x768 screen.
class GUILayoutTest : public InternalCallTest
{
protected:
    void SetUp() override
    {
        // The static's initialiser runs once per process, however many tests use the fixture. Each
        // registration first checks whether a name already resolves, so natives added by other
        // tests in the same binary are not added twice.
        static const bool registered = [] {
            if (zm::ResolveInternalCall("ZentuEngine.GUI::get_enabled") == nullptr)
                RegisterIMGUIModule();
            if (zm::ResolveInternalCall("ZentuEngine.Screen::get_width") == nullptr)
            {
                zm::AddInternalCallWithoutParameters("ZentuEngine.Screen::get_width",
                                                     reinterpret_cast<const void*>(&Screen_get_width));
                zm::AddInternalCallWithoutParameters("ZentuEngine.Screen::get_height",
                                                     reinterpret_cast<const void*>(&Screen_get_height));
            }
            return true;
        }();
        (void)registered;
        // Remembers whether the screen manager was absent, so that TearDown destroys only one that
        // was created here.
        m_OwnScreen = GetScreenManagerPtr() == nullptr;
        if (m_OwnScreen)
            CreateScreenManager();
        // The size is fixed because the top-level layout test expects exact numbers worked out
        // from 1024x768.
        GetScreenManager().SetResolutionImmediate(1024, 768, false, 60);
        GUIState& state = GetGUIState();
        // The GUI state is global, and one test changes the pixel ratio, so the old value is kept
        // for TearDown.
        m_PixelsPerPoint = state.m_PixelsPerPoint;
        state.BeginGUICall(m_IDs);
        // SetEvent changes the type of the current event, so there has to be a current event
        // before a test starts.
        Event::Internal_MakeMasterEventCurrent();
        m_None = GUIStyle::GetNone();
        m_Plain = LayoutStyle("plain");
        // Without stretching, an entry takes just the width it was given, which keeps the expected
        // rectangles simple to work out.
        m_Plain->set_stretchWidth(false);
    }
    void TearDown() override
    {
        GUIState& state = GetGUIState();
        // The clip reset takes the current event, so it comes before the open GUI calls are ended.
        state.m_Clip.Reset(*state.m_CurrentEvent);
        // Loops until the nesting is zero, so a GUI call left open by a test does not leak into
        // the next one.
        while (state.m_GUINesting > 0)
            state.EndGUICall();
        state.m_PixelsPerPoint = m_PixelsPerPoint;
        if (m_OwnScreen)
            DestroyScreenManager();
        InternalCallTest::TearDown();
    }
    // Changes the type of the current event in place. Control ids and the clip stack are not
    // restarted; NextEvent does that as well.
    static void SetEvent(EventType type) { Event::GetCurrent()->set_type(type); }
    // Acts as the start of a further event in the same GUI call: the id list restarts, then the
    // type is set, and only then does the clip stack begin with that event.
    void NextEvent(EventType type)
    {
        m_IDs.BeginGUICall();
        SetEvent(type);
        GetGUIState().m_Clip.Begin(*GetGUIState().m_CurrentEvent);
    }

    GUIIDList m_IDs;
    GUIStyle* m_None = nullptr;
    GUIStyle* m_Plain = nullptr;
    float m_PixelsPerPoint = 1.0f;
    // True only when SetUp created the screen manager.
    bool m_OwnScreen = false;
};

// ---- Entries and options -----------------------------------------------------------------------------

TEST_F(GUILayoutTest, OptionsFixAndOrderTheSizeRange)
{
    // Each case applies one option to a starting range. A minimum of 80 over a maximum of 60 pulls
    // the maximum up to 80, while a maximum of 40 under a minimum of 60 pulls the minimum down to
    // 40. In the last case the option is on the height, so the width range 30 to 0 meets only the
    // clean-up, which leaves a maximum of 0 alone.
    struct Case
    {
        const char* name;
        float minWidth, maxWidth;
        int32_t type;
        float value;
        float expectedMin, expectedMax;
        int32_t expectedStretch;
    } cases[] = {
        {"fixed", 0, 100, GUILayoutOption::fixedWidth, 50, 50, 50, 0},
        {"min over max", 0, 60, GUILayoutOption::minWidth, 80, 80, 80, 1},
        {"max under min", 60, 100, GUILayoutOption::maxWidth, 40, 40, 40, 0},
        {"max of 0 kept", 30, 0, GUILayoutOption::minHeight, 0, 30, 0, 1},
    };
    // The style stretches, so an expected stretch of 0 can only come from the option: a fixed or
    // maximum width turns stretching off, a minimum width does not.
    GUIStyle* stretching = LayoutStyle("stretching");
    for (const Case& c : cases)
    {
        GUILayoutEntry* entry =
            Entry(c.minWidth, c.maxWidth, 0, 0, stretching, Options({Option(c.type, c.value)}));
        EXPECT_EQ(c.expectedMin, entry->minWidth) << c.name;
        EXPECT_EQ(c.expectedMax, entry->maxWidth) << c.name;
        EXPECT_EQ(c.expectedStretch, entry->stretchWidth) << c.name;
    }
}

// The clean-up raises a maximum that lies below the minimum. With null options the range 30 to 10
// stays as it is; with an empty array the maximum becomes 30. A maximum of 0 is exempt and stays 0
// even under a minimum of 30.
TEST_F(GUILayoutTest, TheCleanUpRunsOnlyWithAnOptionArray)
{
    EXPECT_EQ(10.0f, Entry(30, 10, 0, 0, m_Plain)->maxWidth);
    EXPECT_EQ(30.0f, Entry(30, 10, 0, 0, m_Plain, Options({}))->maxWidth);
    GUILayoutEntry* unbounded = Entry(30, 0, 10, 0, m_Plain, Options({}));
    EXPECT_EQ(0.0f, unbounded->maxWidth);
    EXPECT_EQ(0.0f, unbounded->maxHeight);
}

TEST_F(GUILayoutTest, AFixedWidthStyleDoesNotStretchAndWrongOptionTypesRaise)
{
    GUIStyle* fixed = LayoutStyle("fixed");
    // The fixed width of 20 is written straight to the native style. It must win over the stretch
    // flag set on the next line.
    fixed->GetNativeStyle()->m_FixedWidth = 20.0f;
    fixed->set_stretchWidth(true);
    EXPECT_EQ(0, Entry(0, 0, 0, 0, fixed)->stretchWidth);
    EXPECT_EQ(1, Entry(0, 0, 0, 0, LayoutStyle("free"))->stretchWidth);

    // Unboxing needs the exact type, so a boxed int 5 is not converted to 5.0f but raises.
    GUILayoutOption* intWidth = zm::New<GUILayoutOption>();
    intWidth->Construct(GUILayoutOption::fixedWidth, zm::Box(int32_t(5)));
    EXPECT_EQ("System.InvalidCastException: Specified cast is not valid.",
              RaisedBy([&] { Entry(0, 0, 0, 0, m_Plain, Options({intWidth})); }));
    // Comparing the find result with 0 demands that the message begins with the exception name; a
    // missing name gives npos and fails too.
    EXPECT_EQ(0u, RaisedBy([] { Entry(0, 0, 0, 0, nullptr, Options({})); }).find("System.NullReferenceException"));
}

// ---- Groups ----------------------------------------------------------------------------------------

TEST_F(GUILayoutTest, AnEmptyGroupIsItsPadding)
{
    GUIStyle* padded = LayoutStyle("padded");
    RectOffset* padding = padded->GetPadding();
    padding->set_left(4);
    padding->set_right(6);
    padding->set_top(2);
    padding->set_bottom(3);
    GUILayoutGroup* group = Group(true, padded);
    group->CalcWidth();
    group->CalcHeight();
    // With no children only the padding counts, for the minimum and maximum alike: 4 + 6 = 10
    // across and 2 + 3 = 5 down.
    EXPECT_EQ(10.0f, group->minWidth);
    EXPECT_EQ(10.0f, group->maxWidth);
    EXPECT_EQ(5.0f, group->minHeight);
    EXPECT_EQ(5.0f, group->maxHeight);
}

// Between two children the gap is the larger of the touching margins, not their sum. The margins
// at the outer edges are not part of a plain group's size; they become the group's own margin.
TEST_F(GUILayoutTest, NeighbouringMarginsOverlapAndOuterMarginsMoveToAPlainGroup)
{
    GUIStyle* spaced = LayoutStyle("spaced");
    spaced->set_stretchWidth(false);
    SetMargin(spaced, 4, 4, 0, 0);
    GUILayoutGroup* row = Group(false);
    for (int i = 0; i < 3; ++i)
        row->Add(Entry(10, 10, 5, 5, spaced));
    row->CalcWidth();
    // Three widths of 10 and two gaps of 4 make 38. Summed margins would have given gaps of 8 and
    // a width of 46.
    EXPECT_EQ(38.0f, row->minWidth);
    EXPECT_EQ(4, row->GetMargin()->get_left());
    EXPECT_EQ(4, row->GetMargin()->get_right());
    row->SetHorizontal(0, 38);
    // Each child starts 10 + 4 after the one before it, and the first starts at 0 because its left
    // margin now belongs to the group.
    EXPECT_EQ(0.0f, row->entries->get_Item(0)->rect.GetX());
    EXPECT_EQ(14.0f, row->entries->get_Item(1)->rect.GetX());
    EXPECT_EQ(28.0f, row->entries->get_Item(2)->rect.GetX());

    GUIStyle* narrow = LayoutStyle("narrow");
    SetMargin(narrow, 3, 0, 0, 0);
    GUIStyle* wide = LayoutStyle("wide");
    SetMargin(wide, 5, 0, 0, 0);
    GUILayoutGroup* column = Group(true);
    column->Add(Entry(10, 10, 5, 5, narrow));
    column->Add(Entry(10, 10, 5, 5, wide));
    column->CalcWidth();
    // Across the stacking direction the group takes the smallest left margin, 3. The entry with
    // margin 5 is still inset by the remaining 2, so the column needs 2 + 10 = 12.
    EXPECT_EQ(3, column->GetMargin()->get_left());
    EXPECT_EQ(12.0f, column->minWidth);
}

TEST_F(GUILayoutTest, AWidthOptionMakesAPlainGroupKeepItsPaddingInHeight)
{
    GUIStyle* marginTop = LayoutStyle("top");
    SetMargin(marginTop, 0, 0, 7, 0);
    GUILayoutGroup* group = Group(true);
    // Only the width is given, yet the height calculation below changes as well: the group no
    // longer passes its vertical margins outwards.
    group->ApplyOptions(Options({Option(GUILayoutOption::fixedWidth, 40)}));
    group->Add(Entry(10, 10, 5, 5, marginTop));
    group->CalcHeight();
    // The child's top margin of 7 stays inside as padding, so the height is 7 + 5 = 12 and the
    // group's own top margin is 0.
    EXPECT_EQ(0, group->GetMargin()->get_top());
    EXPECT_EQ(12.0f, group->minHeight);
}

// The running positions are 0, 2.5 and 3.5, rounded only when stored: 2.5 goes to 2 and 3.5 to 4.
// Had the rounded position been carried on, the third entry would sit at 3.
TEST_F(GUILayoutTest, PositionsRoundHalvesToEvenWhileTheRunningPositionKeepsFractions)
{
    GUILayoutGroup* row = Group(false);
    row->Add(Entry(2.5f, 2.5f, 1, 1, m_Plain));
    row->Add(Entry(1, 1, 1, 1, m_Plain));
    row->Add(Entry(1, 1, 1, 1, m_Plain));
    row->CalcWidth();
    row->SetHorizontal(0, 4.5f);
    EXPECT_EQ(0.0f, row->entries->get_Item(0)->rect.GetX());
    EXPECT_EQ(2.0f, row->entries->get_Item(0)->rect.GetWidth());
    EXPECT_EQ(2.0f, row->entries->get_Item(1)->rect.GetX());
    EXPECT_EQ(4.0f, row->entries->get_Item(2)->rect.GetX());
}

// At 30 the content fits exactly and nobody grows. At 40 the spare 10 is split between the two
// stretching entries, giving widths 15, 10 and 15 at positions 0, 15 and 25.
TEST_F(GUILayoutTest, SpareRoomIsSharedByTheStretchingChildrenOnly)
{
    GUIStyle* stretching = LayoutStyle("stretching");
    GUILayoutGroup* row = Group(false);
    row->Add(Entry(10, 10, 1, 1, stretching));
    row->Add(Entry(10, 10, 1, 1, m_Plain));
    row->Add(Entry(10, 10, 1, 1, stretching));
    row->CalcWidth();
    row->SetHorizontal(0, 30);
    EXPECT_EQ(10.0f, row->entries->get_Item(0)->rect.GetWidth());
    // The group can be placed again without another CalcWidth, since placing does not use up the
    // calculated sizes.
    row->SetHorizontal(0, 40);
    EXPECT_EQ(15.0f, row->entries->get_Item(0)->rect.GetWidth());
    EXPECT_EQ(15.0f, row->entries->get_Item(1)->rect.GetX());
    EXPECT_EQ(10.0f, row->entries->get_Item(1)->rect.GetWidth());
    EXPECT_EQ(25.0f, row->entries->get_Item(2)->rect.GetX());
    EXPECT_EQ(15.0f, row->entries->get_Item(2)->rect.GetWidth());
}

TEST_F(GUILayoutTest, TheCursorHandsOutChildrenInOrderAndComplainsBeforeAndAfter)
{
    GUILayoutGroup* group = Group(true);
    group->Add(Entry(10, 10, 5, 5, m_Plain));
    // The rectangle is set by hand so that it can be told apart from the 0, 0, 1, 1 placeholder.
    group->entries->get_Item(0)->rect = {1, 2, 3, 4};
    ConsoleCapture console;
    // Nothing has been handed out yet, so GetLast returns the placeholder and logs a message
    // instead of raising.
    ExpectRect({0, 0, 1, 1}, group->GetLast());
    EXPECT_NE(std::string::npos, console.Text().find("GetLast"));
    EXPECT_EQ(group->entries->get_Item(0), group->GetNext());
    ExpectRect({1, 2, 3, 4}, group->GetLast());
    // The event type appears as a number in the message below, where Repaint is 7.
    SetEvent(EventType::Repaint);
    // The only child has been handed out, so the cursor stands at index 1 and GetNext raises,
    // unlike GetLast, which only logs.
    EXPECT_EQ("System.ArgumentException: Getting control 1's position in a group with only 1 controls when doing "
              "event type 7. A GUI method must make the same layout calls on every event of a frame.",
              RaisedBy([&] { group->GetNext(); }));
    group->ResetCursor();
    // Cleared so that the text checked below can come only from the GetLast call after the reset.
    console.Clear();
    ExpectRect({0, 0, 1, 1}, group->GetLast());
    EXPECT_FALSE(console.Text().empty());
}

TEST_F(GUILayoutTest, AWordWrapEntryKeepsBothForcedHeights)
{
    GUIStyle* wrapping = LayoutStyle("wrapping");
    wrapping->GetNativeStyle()->m_WordWrap = true;
    GUIContent* content = GUIContent::TempText(zm::NewString("a long line of kelp"));
    GUIWordWrapEntry* entry = zm::New<GUIWordWrapEntry>();
    entry->Construct(wrapping, content,
                     Options({Option(GUILayoutOption::minHeight, 30), Option(GUILayoutOption::maxHeight, 40)}));
    // The height of wrapped text depends on the width, so the width is set before CalcHeight. With
    // both limits given by options, the calculation must leave 30 and 40 untouched.
    entry->rect.SetWidth(5);
    entry->CalcHeight();
    EXPECT_EQ(30.0f, entry->minHeight);
    EXPECT_EQ(40.0f, entry->maxHeight);
    // The entry has to hold a content object of its own, not the temporary one passed in.
    EXPECT_NE(content, entry->m_Content);
}

TEST_F(GUILayoutTest, AScrollGroupAsksForAtMost32OnAScrollingAxisAndKeepsGivenSizes)
{
    GUILayoutScrollGroup* group = zm::New<GUILayoutScrollGroup>();
    group->Construct();
    group->Add(Entry(80, 80, 300, 300, m_Plain));
    group->CalcWidth();
    // Only the minimum is capped, so the group may shrink below its content and scroll. The
    // content's real need of 80 is kept in calcMinWidth.
    EXPECT_EQ(32.0f, group->minWidth) << "the content's 80 capped";
    EXPECT_EQ(80.0f, group->maxWidth);
    EXPECT_EQ(80.0f, group->calcMinWidth);

    GUILayoutScrollGroup* fixed = zm::New<GUILayoutScrollGroup>();
    fixed->Construct();
    fixed->Add(Entry(80, 80, 300, 300, m_Plain));
    fixed->ApplyOptions(Options({Option(GUILayoutOption::fixedHeight, 120)}));
    fixed->CalcWidth();
    // The width is placed before the height is calculated, as in a real layout pass. 100 is enough
    // for the content's 80, so no horizontal scrollbar is needed.
    fixed->SetHorizontal(0, 100);
    fixed->CalcHeight();
    EXPECT_EQ(120.0f, fixed->minHeight) << "a given height stays";
    EXPECT_EQ(120.0f, fixed->maxHeight);
    EXPECT_EQ(0, fixed->stretchHeight);
    // The given 120 replaces the group's height range, while the content's need of 300 is still
    // recorded beside it.
    EXPECT_EQ(300.0f, fixed->calcMinHeight);
    EXPECT_FALSE(fixed->needsHorizontalScrollbar);
}

// ---- Layout utility --------------------------------------------------------------------------------

TEST_F(GUILayoutTest, TheLayoutEventRecordsAndTheNextEventReadsTheLaidOutRectangles)
{
    SetEvent(EventType::Layout);
    // Each layout test passes an owner id of its own, so that it does not pick up groups cached by
    // another test.
    GUILayoutUtility::Begin(7001);
    ExpectRect({0, 0, 1, 1},
               GUILayoutUtility::GetRectForSize(40, 20, m_Plain, Options({Option(GUILayoutOption::fixedWidth, 60)})));
    GUILayout::Space(8);
    ExpectRect({0, 0, 1, 1}, GUILayoutUtility::GetRectForSize(30, 10, m_Plain, nullptr));
    GUILayoutGroup* top = GUILayoutUtility::current->topLevel;
    ASSERT_EQ(3, top->entries->get_Count());
    EXPECT_EQ(60.0f, top->entries->get_Item(0)->minWidth);
    EXPECT_EQ(60.0f, top->entries->get_Item(0)->maxWidth);
    GUILayoutEntry* space = top->entries->get_Item(1);
    // In a vertical group a space takes up height only; its width stays 0 so that it does not
    // widen the group.
    EXPECT_EQ(0.0f, space->maxWidth);
    EXPECT_EQ(8.0f, space->minHeight);
    EXPECT_EQ(8.0f, space->maxHeight);
    GUILayoutUtility::Layout();

    // The same calls follow in the same order, because the rectangles are handed out by position,
    // not matched by their arguments.
    SetEvent(EventType::Repaint);
    GUILayoutUtility::Begin(7001);
    // The options are left out on purpose: the width is still 60, because the rectangle comes from
    // the recorded entry and not from this call's 40.
    ExpectRect({0, 0, 60, 20}, GUILayoutUtility::GetRectForSize(40, 20, m_Plain, nullptr));
    GUILayout::Space(8);
    // The y position is the first entry's 20 plus the space of 8.
    ExpectRect({0, 28, 30, 10}, GUILayoutUtility::GetRectForSize(30, 10, m_Plain, nullptr));
    ExpectRect({0, 28, 30, 10}, GUILayoutUtility::GetLastRect());
    // All three entries have been handed out, so reading another would raise. On a used event the
    // call returns the placeholder without touching the cursor.
    SetEvent(EventType::Used);
    ExpectRect({0, 0, 1, 1}, GUILayoutUtility::GetRectForSize(30, 10, m_Plain, nullptr));
}

TEST_F(GUILayoutTest, SpaceInAHorizontalGroupIsAWidth)
{
    SetEvent(EventType::Layout);
    GUILayoutUtility::Begin(7002);
    // Space looks at the direction of the group it is added to, so the flag must be set before the
    // call.
    GUILayoutUtility::current->topLevel->isVertical = false;
    GUILayout::Space(12);
    GUILayoutEntry* space = GUILayoutUtility::current->topLevel->entries->get_Item(0);
    EXPECT_EQ(12.0f, space->minWidth);
    EXPECT_EQ(12.0f, space->maxWidth);
    EXPECT_EQ(0.0f, space->maxHeight);
}

TEST_F(GUILayoutTest, TheTopLevelFillsTheScreenInPointsUpToItsMaximum)
{
    // Layout works in points: at two pixels per point the 1024x768 screen is 512x384. The entry's
    // maximum of 5000 is larger, so the screen is the limit.
    GetGUIState().m_PixelsPerPoint = 2.0f;
    SetEvent(EventType::Layout);
    GUILayoutUtility::Begin(7003);
    GUILayoutUtility::GetRectForSizeRange(0, 5000, 0, 5000, m_Plain, nullptr);
    GUILayoutUtility::Layout();
    ExpectRect({0, 0, 512, 384}, GUILayoutUtility::current->topLevel->rect);

    // A second layout pass for the same owner starts with no entries, so the earlier 5000 no
    // longer counts. Now the content's maximum of 300x10 is below the screen size and becomes the
    // limit.
    GUILayoutUtility::Begin(7003);
    GUILayoutUtility::GetRectForSize(300, 10, m_Plain, nullptr);
    GUILayoutUtility::Layout();
    ExpectRect({0, 0, 300, 10}, GUILayoutUtility::current->topLevel->rect);
}

TEST_F(GUILayoutTest, AnAreaKeepsItsRectangleWhateverItsContentNeeds)
{
    NextEvent(EventType::Layout);
    GUILayoutUtility::Begin(7004);
    GUILayout::BeginArea({10, 20, 200, 100});
    GUILayoutUtility::GetRectForSize(500, 300, m_Plain, nullptr);
    GUILayout::EndArea();
    GUILayoutUtility::Layout();
    // Areas are kept in the windows group rather than among the top level's entries, so the
    // content of 500x300 does not change the given 200x100.
    GUILayoutGroup* area = static_cast<GUILayoutGroup*>(GUILayoutUtility::current->windows->entries->get_Item(0));
    ExpectRect({10, 20, 200, 100}, area->rect);

    NextEvent(EventType::Repaint);
    GUILayoutUtility::Begin(7004);
    GUILayout::BeginArea({10, 20, 200, 100});
    // The position is relative to the area, so the area's 10, 20 does not appear. The child keeps
    // its full size although it is larger than the area.
    ExpectRect({0, 0, 500, 300}, GUILayoutUtility::GetRectForSize(500, 300, m_Plain, nullptr));
    GUILayout::EndArea();
    // BeginArea pushes a group and EndArea must pop it; if it stayed, later controls would be laid
    // out in the area.
    EXPECT_EQ(1, GUILayoutUtility::current->layoutGroups->get_Count());
    EXPECT_EQ(GUILayoutUtility::current->layoutGroups->Peek(), GUILayoutUtility::current->topLevel);
}

// The same id selects one cache for a script and another for a window, and repeated calls return
// the same object.
TEST_F(GUILayoutTest, OwnersKeepTheirCacheAndWindowsNeverShareOne)
{
    LayoutCache* script = GUILayoutUtility::SelectLayoutCache(7005, false);
    EXPECT_EQ(script, GUILayoutUtility::SelectLayoutCache(7005, false));
    LayoutCache* window = GUILayoutUtility::SelectLayoutCache(7005, true);
    EXPECT_NE(script, window);
    EXPECT_EQ(window, GUILayoutUtility::SelectLayoutCache(7005, true));
    // The current cache is a separate object that takes over the selected one's groups: the top
    // level is shared, the cache itself is not.
    EXPECT_EQ(window->topLevel, GUILayoutUtility::current->topLevel);
    EXPECT_NE(GUILayoutUtility::current, window);
}

TEST_F(GUILayoutTest, TheNextLayoutEventMakesLastOnesGroupAgainAsANewOne)
{
    NextEvent(EventType::Layout);
    GUILayoutUtility::Begin(7007);
    // The first pass gives the group a fixed width, a horizontal direction and two children, so
    // that there is old state for the second pass to clear.
    GUILayoutGroup* row = GUILayoutUtility::BeginLayoutGroup(m_Plain, Options({Option(GUILayoutOption::fixedWidth, 90)}),
                                                             TypeOf<GUILayoutGroup>());
    row->isVertical = false;
    GUILayoutUtility::GetRectForSize(40, 20, m_Plain, nullptr);
    GUILayoutUtility::GetRectForSize(40, 20, m_Plain, nullptr);
    GUILayoutUtility::EndLayoutGroup();
    GUILayoutUtility::Layout();
    // Asserted because the comparison with a new group's rectangle below proves something only if
    // the old one really was laid out.
    ASSERT_EQ(90.0f, row->rect.GetWidth());

    NextEvent(EventType::Layout);
    GUILayoutUtility::Begin(7007);
    GUILayoutGroup* again = GUILayoutUtility::BeginLayoutGroup(m_None, nullptr, TypeOf<GUILayoutGroup>());
    // The object is reused, so a pointer kept from the last layout event now refers to the reset
    // group.
    EXPECT_EQ(row, again) << "made again in the place it had";
    // A newly constructed group serves as the yardstick, which avoids spelling out the default
    // values here.
    GUILayoutGroup* fresh = Group(true, m_None);
    EXPECT_EQ(0, again->entries->get_Count());
    EXPECT_EQ(fresh->isVertical, again->isVertical);
    EXPECT_EQ(fresh->m_UserSpecifiedHeight, again->m_UserSpecifiedHeight);
    EXPECT_EQ(fresh->stretchWidth, again->stretchWidth);
    EXPECT_EQ(fresh->maxWidth, again->maxWidth);
    ExpectRect(fresh->rect, again->rect);
    GUILayoutUtility::GetRectForSize(30, 10, m_Plain, nullptr);
    GUILayoutUtility::EndLayoutGroup();
    GUILayoutUtility::Layout();

    NextEvent(EventType::Repaint);
    GUILayoutUtility::Begin(7007);
    GUILayoutUtility::BeginLayoutGroup(m_None, nullptr, TypeOf<GUILayoutGroup>());
    // The size comes from the second layout event; anything left of the first would show up as
    // 40x20 here.
    ExpectRect({0, 0, 30, 10}, GUILayoutUtility::GetRectForSize(30, 10, m_Plain, nullptr));
    GUILayoutUtility::EndLayoutGroup();
}

// The layout event recorded no entries, so the first request on repaint already runs past the end
// and reports control 0. Only the start of the message is matched, wherever it appears in the
// raised text.
TEST_F(GUILayoutTest, AskingForMoreThanTheLayoutEventRecordedRaises)
{
    SetEvent(EventType::Layout);
    GUILayoutUtility::Begin(7006);
    GUILayoutUtility::Layout();
    SetEvent(EventType::Repaint);
    GUILayoutUtility::Begin(7006);
    EXPECT_NE(std::string::npos, RaisedBy([&] { GUILayoutUtility::GetRectForSize(1, 1, m_Plain, nullptr); })
                                     .find("System.ArgumentException: Getting control 0's position"));
}
} // namespace
} // namespace ZentuEngine
