/*
 * Runs each laid-out control in two steps: get a rectangle that fits the content, style and
 * options, then call the matching plain GUI control on that rectangle. The text variants wrap
 * their string in a temporary content and take a style from the current skin before joining the
 * same path. Areas and scroll views open a layout group together with a GUI clip, so their begin
 * and end calls must pair up and nest. They fill in the group's fields on the layout event alone,
 * and hand the group's rectangle to GUI on the other events as well.
 */
#include "Managed/ZentuEngine/GUILayout.h"

#include "Managed/ZentuEngine/GUI.h"
#include "Managed/ZentuEngine/GUIContent.h"
#include "Managed/ZentuEngine/GUIEvent.h"
#include "Managed/ZentuEngine/GUILayoutScrollGroup.h"
#include "Managed/ZentuEngine/GUILayoutUtility.h"
#include "Managed/ZentuEngine/GUISkin.h"
#include "Managed/ZentuEngine/GUIStyle.h"
#include "Managed/ZentuEngine/GUIUtility.h"
#include "Managed/ZentuEngine/ManagedChecks.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/Boxing.h"
#include "Platform/ManagedRuntime/StackTrace.h"

namespace ZentuEngine
{
namespace
{
// The value must be boxed as the type ApplyOptions unboxes for that kind: a float for sizes, an
// int32_t for stretch counts and spacing.
GUILayoutOption* NewOption(int32_t type, System::Object* value)
{
    GUILayoutOption* option = zm::New<GUILayoutOption>();
    option->Construct(type, value);
    return option;
}
} // namespace

void GUILayout::LabelText(System::String* text, GUILayoutOptions* options)
{
    ZM_FRAME();
    DoLabel(GUIContent::TempText(text), GUI::GetSkin()->GetLabelStyle(), options);
}

void GUILayout::LabelTextWithStyle(System::String* text, GUIStyle* style, GUILayoutOptions* options)
{
    ZM_FRAME();
    DoLabel(GUIContent::TempText(text), style, options);
}

// The rectangle is requested on every event, even when nothing will be drawn, because a group
// hands out its entries in call order. Skipping one request would give each later control its
// neighbour's place.
void GUILayout::DoLabel(GUIContent* content, GUIStyle* style, GUILayoutOptions* options)
{
    ZM_FRAME();
    GUI::LabelWithStyle(GUILayoutUtility::GetRectForContentWithOptions(content, style, options), content, style);
}

bool GUILayout::ButtonText(System::String* text, GUILayoutOptions* options)
{
    ZM_FRAME();
    return DoButton(GUIContent::TempText(text), GUI::GetSkin()->GetButtonStyle(), options);
}

// The same content and style serve for measuring and for running the button, so the reserved room
// matches what is shown.
bool GUILayout::DoButton(GUIContent* content, GUIStyle* style, GUILayoutOptions* options)
{
    ZM_FRAME();
    return GUI::ButtonWithStyle(GUILayoutUtility::GetRectForContentWithOptions(content, style, options), content,
                                style);
}

bool GUILayout::ToggleText(bool value, System::String* text, GUILayoutOptions* options)
{
    ZM_FRAME();
    return DoToggle(value, GUIContent::TempText(text), GUI::GetSkin()->GetToggleStyle(), options);
}

// Nothing here stores the toggle's state: the new value is just returned, and the caller passes it
// back in on the next event.
bool GUILayout::DoToggle(bool value, GUIContent* content, GUIStyle* style, GUILayoutOptions* options)
{
    ZM_FRAME();
    return GUI::ToggleWithStyle(GUILayoutUtility::GetRectForContentWithOptions(content, style, options), value,
                                content, style);
}

float GUILayout::HorizontalScrollbar(float value, float size, float leftValue, float rightValue,
                                     GUILayoutOptions* options)
{
    ZM_FRAME();
    return HorizontalScrollbarWithStyle(value, size, leftValue, rightValue,
                                        GUI::GetSkin()->GetHorizontalScrollbarStyle(), options);
}

// The scrollbar has no content of its own to measure, so its room comes from the style, a
// placeholder text and the options. The value range plays no part in the size.
float GUILayout::HorizontalScrollbarWithStyle(float value, float size, float leftValue, float rightValue,
                                              GUIStyle* style, GUILayoutOptions* options)
{
    ZM_FRAME();
    // Any short text gives the scrollbar style a sensible size.
    const Rect position =
        GUILayoutUtility::GetRectForContentWithOptions(GUIContent::TempText(zm::NewString("mmmm")), style, options);
    return GUI::HorizontalScrollbar(position, value, size, leftValue, rightValue, style);
}

// Reserves the gap as an entry carrying the shared space style, by which the group code recognises
// a spacer and leaves out margins and spacing. Space(10) asks for 0 by 10 in a vertical group and
// for 10 by 0 in a horizontal one.
void GUILayout::Space(float pixels)
{
    ZM_FRAME();
    GUIUtility::CheckInsideGUIPass();
    // The static field current is read directly below, so the class must be constructed first.
    zm::EnsureClassConstructed(GUILayoutUtility::StaticClass());
    GUIStyle* spaceStyle = GUILayoutUtility::GetSpaceStyle();
    GUILayoutGroup* group = GUILayoutUtility::current->topLevel;
    const bool vertical = group->isVertical;
    GUILayoutUtility::GetRectForSize(vertical ? 0.0f : pixels, vertical ? pixels : 0.0f, spaceStyle, nullptr);
    // On the layout event the entry just recorded is the last of the group. On other events the
    // list already holds the whole frame's controls, and its last entry may be a different one.
    if (Event::GetCurrent()->get_type() != EventType::Layout)
        return;
    // What a fixed size along the stacking axis would do, without making an option every frame: the
    // size is already fixed, only stretching is turned off.
    GUILayoutEntry* space = group->entries->get_Item(group->entries->get_Count() - 1);
    // With a stretch count left on, Distribute would add a share of the spare room to the gap.
    if (vertical)
        space->stretchHeight = 0;
    else
        space->stretchWidth = 0;
}

void GUILayout::BeginArea(Rect screenRect)
{
    ZM_FRAME();
    BeginAreaWithStyle(screenRect, GUIContent::None(), GUIStyle::GetNone());
}

void GUILayout::BeginAreaWithStyle(Rect screenRect, GUIContent* content, GUIStyle* style)
{
    ZM_FRAME();
    GUIUtility::CheckInsideGUIPass();
    GUILayoutGroup* group = GUILayoutUtility::BeginLayoutArea(style, TypeOf<GUILayoutGroup>());
    if (Event::GetCurrent()->get_type() == EventType::Layout)
    {
        // Children are placed from 0 rather than from the screen position, to suit the GUI group
        // opened below at the area's corner.
        group->resetCoords = true;
        // Equal, nonzero limits pin the size and make FinishCalc drop stretching, though contents
        // with a larger minimum still push both limits up.
        group->minWidth = group->maxWidth = screenRect.GetWidth();
        group->minHeight = group->maxHeight = screenRect.GetHeight();
        // Moves the near corner and keeps the far edges as they were. With a cleared rectangle and
        // a corner at (10, 20) the width is -10 and the height -20 until SetHorizontal and
        // SetVertical give the real size.
        group->rect = Rect::MinMaxRect(screenRect.GetXMin(), screenRect.GetYMin(), group->rect.GetXMax(),
                                       group->rect.GetYMax());
    }
    GUI::BeginGroupWithStyle(group->rect, content, style);
}

void GUILayout::EndArea()
{
    ZM_FRAME();
    GUIUtility::CheckInsideGUIPass();
    if (Event::GetCurrent()->get_type() == EventType::Used)
        return;
    // Popping the area's group uncovers the enclosing one, which becomes topLevel again so that
    // later controls land there. The stack must therefore still hold a group after the pop. The
    // clip removed last is the one BeginAreaWithStyle opened.
    LayoutCache* current = GUILayoutUtility::current;
    current->layoutGroups->Pop();
    current->topLevel = CheckedCast<GUILayoutGroup>(current->layoutGroups->Peek());
    GUIClip::Pop();
}

Vector2 GUILayout::BeginScrollView(Vector2 scrollPosition, GUILayoutOptions* options)
{
    ZM_FRAME();
    GUISkin* skin = zm::NotNull(GUI::GetSkin());
    return BeginScrollViewFull(scrollPosition, false, false, skin->GetHorizontalScrollbarStyle(),
                               skin->GetVerticalScrollbarStyle(), skin->GetScrollViewStyle(), options);
}

// Returns the scroll position as GUI leaves it; the caller keeps it and passes it in on the next
// event.
Vector2 GUILayout::BeginScrollViewFull(Vector2 scrollPosition, bool alwaysShowHorizontal, bool alwaysShowVertical,
                                       GUIStyle* horizontalScrollbar, GUIStyle* verticalScrollbar,
                                       GUIStyle* background, GUILayoutOptions* options)
{
    ZM_FRAME();
    GUIUtility::CheckInsideGUIPass();
    zm::EnsureClassConstructed(GUILayoutUtility::StaticClass());
    // The cast relies on getting a group of the type asked for. Options go in as null here because
    // they are applied further down, after the defaults they may override.
    auto* group = static_cast<GUILayoutScrollGroup*>(
        GUILayoutUtility::BeginLayoutGroup(background, nullptr, TypeOf<GUILayoutScrollGroup>()));
    if (Event::GetCurrent()->get_type() == EventType::Layout)
    {
        // The content is placed from the view's corner; the clip of the view moves it into place.
        group->resetCoords = true;
        // Filling the available room is the default, and ApplyOptions runs last so that it can be
        // switched off: a width option of 300 sets both widths to 300 and stretchWidth to 0.
        group->stretchWidth = group->stretchHeight = 1;
        group->needsHorizontalScrollbar = alwaysShowHorizontal;
        group->needsVerticalScrollbar = alwaysShowVertical;
        group->horizontalScrollbar = zm::NotNull(horizontalScrollbar);
        group->verticalScrollbar = zm::NotNull(verticalScrollbar);
        group->ApplyOptions(options);
    }
    // The content rectangle starts at (0, 0) to match resetCoords and has the group's client size,
    // while the visible part is the group's own rectangle.
    return GUI::BeginScrollViewFull(group->rect, scrollPosition, {0.0f, 0.0f, group->clientWidth, group->clientHeight},
                                    alwaysShowHorizontal, alwaysShowVertical, horizontalScrollbar, verticalScrollbar,
                                    background);
}

// Closes both things BeginScrollViewFull opened, the layout group and then GUI's scroll view.
void GUILayout::EndScrollView()
{
    ZM_FRAME();
    GUILayoutUtility::EndLayoutGroup();
    GUI::EndScrollView();
}

// Boxes a float, as ApplyOptions expects. The option sets the minimum and the maximum alike and
// turns off stretching on that axis.
GUILayoutOption* GUILayout::WidthOption(float width)
{
    return NewOption(GUILayoutOption::fixedWidth, zm::Box(width));
}

GUILayoutOption* GUILayout::HeightOption(float height)
{
    return NewOption(GUILayoutOption::fixedHeight, zm::Box(height));
}

Rect GUILayout::WindowText(int32_t id, Rect clientRect, WindowFunction* function, System::String* text)
{
    ZM_FRAME();
    GUIUtility::CheckInsideGUIPass();
    GUISkin* skin = zm::NotNull(GUI::GetSkin());
    return WindowWithStyle(id, clientRect, function, GUI::WindowTitle(id, text), skin->GetWindowStyle());
}

// Unlike the controls above, this asks the enclosing group for no rectangle, so no entry is
// recorded here for the window.
Rect GUILayout::WindowWithStyle(int32_t id, Rect clientRect, WindowFunction* function, GUIContent* title,
                                GUIStyle* style)
{
    ZM_FRAME();
    return GUI::DoWindow(id, clientRect, function, title, style, GUI::GetSkin(), false);
}

// ZM_METHOD_AS gives a C++ method a separate managed name, which lets several variants share one:
// LabelText and LabelTextWithStyle are both Label, told apart by their parameters. The quoted
// names are what managed callers see.
ZM_BEGIN_CLASS(GUILayout, ZentuEngineImage, "ZentuEngine", "GUILayout")
    ZM_TYPE_ATTRIBUTES(zm::TypeAttr::Sealed)
    ZM_METHOD_AS(LabelText, "Label", zm::MethodAttr::Public)
    ZM_METHOD_AS(LabelTextWithStyle, "Label", zm::MethodAttr::Public)
    ZM_METHOD(DoLabel, zm::MethodAttr::Private)
    ZM_METHOD_AS(ButtonText, "Button", zm::MethodAttr::Public)
    ZM_METHOD(DoButton, zm::MethodAttr::Private)
    ZM_METHOD_AS(ToggleText, "Toggle", zm::MethodAttr::Public)
    ZM_METHOD(DoToggle, zm::MethodAttr::Private)
    ZM_METHOD(HorizontalScrollbar, zm::MethodAttr::Public)
    ZM_METHOD_AS(HorizontalScrollbarWithStyle, "HorizontalScrollbar", zm::MethodAttr::Public)
    ZM_METHOD(Space, zm::MethodAttr::Public)
    ZM_METHOD(BeginArea, zm::MethodAttr::Public)
    ZM_METHOD_AS(BeginAreaWithStyle, "BeginArea", zm::MethodAttr::Public)
    ZM_METHOD(EndArea, zm::MethodAttr::Public)
    ZM_METHOD(BeginScrollView, zm::MethodAttr::Public)
    ZM_METHOD_AS(BeginScrollViewFull, "BeginScrollView", zm::MethodAttr::Public)
    ZM_METHOD(EndScrollView, zm::MethodAttr::Public)
    ZM_METHOD_AS(WidthOption, "Width", zm::MethodAttr::Public)
    ZM_METHOD_AS(HeightOption, "Height", zm::MethodAttr::Public)
    ZM_METHOD_AS(WindowText, "Window", zm::MethodAttr::Public)
    ZM_METHOD_AS(WindowWithStyle, "Window", zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine
