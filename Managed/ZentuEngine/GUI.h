#pragma once
// ZentuEngine.GUI: the immediate-mode controls scripts call from their GUI methods. Each call is one
// control for the current event: the same calls run for the layout, input and repaint events of a
// pass, and each control draws, reacts or does nothing and answers its value. Colour, enabled,
// changed, control ids, hot and keyboard control and the clip stack live in the native GUI state;
// the skin, the open scroll views and the arrow-button repeat timing live here.
//
// Held arrow buttons step on the press, then every 30 ms after a first wait of 250 ms, measured on a
// monotonic clock (SetGUIClock lets tests drive it). Main thread, inside GUI passes.
#include <cstdint>

#include "Managed/ZentuEngine/Color.h"
#include "Managed/ZentuEngine/Geometry.h"
#include "Managed/ZentuEngine/QuaternionMatrix.h"
#include "Managed/ZentuEngine/GUIStack.h"
#include "Managed/ZentuEngine/GUIUtility.h"
#include "Platform/ManagedRuntime/Delegate.h"
#include "Platform/ManagedRuntime/Dictionary.h"
#include "Platform/ManagedRuntime/List.h"
#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/String.h"

namespace ZentuEngine
{
class GUIContent;
class GUILayoutGroup;
class GUISkin;
class GUIStyle;
class Material;
class Texture;
class TextFieldEditor;

// Milliseconds on a clock that never goes back; null restores the steady clock.
using GUIClock = int64_t (*)();
void SetGUIClock(GUIClock clock);
int64_t GUIClockNow();

// How DrawTexture fits an image into its rectangle.
enum class ScaleMode : int32_t
{
    StretchToFill = 0,
    ScaleAndCrop = 1,
    ScaleToFit = 2,
};
ZM_DECLARE_ENUM(ScaleMode);

// The suffixes that name a scrollbar's thumb and arrow-button styles in the skin.
inline constexpr const char* kScrollbarThumbSuffix = "-thumb";
inline constexpr const char* kScrollbarLeftSuffix = "-left";
inline constexpr const char* kScrollbarRightSuffix = "-right";
inline constexpr const char* kScrollbarUpSuffix = "-up";
inline constexpr const char* kScrollbarDownSuffix = "-down";

// One scroll view's state between events, kept under its control id.
class ScrollViewState : public System::Object
{
    ZM_CLASS(ScrollViewState, System::Object)
public:
    Rect position;
    Rect visibleRect;
    Rect viewRect;
    Vector2 scrollPosition;
    // The next begin takes scrollPosition (a wheel scroll) instead of the caller's.
    bool apply;

    void ctor() {}
};

// (window id), no result: draws a window's contents, in the window's own coordinates.
class WindowFunction : public System::MulticastDelegate
{
    ZM_CLASS(WindowFunction, System::MulticastDelegate)
};

class GUI : public System::Object
{
    ZM_CLASS(GUI, System::Object)
public:
    static float s_ScrollStepSize;
    static int32_t s_ScrollControlID;
    static int32_t s_HotTextField;
    static int32_t s_BoxHash;
    static int32_t s_RepeatButtonHash;
    static int32_t s_ToggleHash;
    static int32_t s_SliderHash;
    static int32_t s_BeginGroupHash;
    static int32_t s_ScrollviewHash;
    static GUISkin* s_Skin;
    static GUIStack* s_ScrollViewStates;
    // The title of each window declared with a plain text: the shared temporary content would be
    // overwritten before the window draws.
    static System::Collections::Generic::Dictionary<int32_t, GUIContent*>* s_WindowTitles;
    // Milliseconds of GUIClockNow.
    static int64_t s_NextScrollStepTime;
    static int32_t s_ScrollTroughSide;

    static void StaticInit();
    static int64_t GetNextScrollStepTime();
    static void SetNextScrollStepTime(int64_t value);
    static int32_t GetScrollTroughSide();
    static void SetScrollTroughSide(int32_t value);

    static GUISkin* GetSkin();
    static void SetSkin(GUISkin* value);
    static void DoSetSkin(GUISkin* newSkin);
    static void SetMatrix(Matrix4x4 value);
    static Color get_color();
    static void set_color(Color value);
    static bool get_enabled();
    static void set_enabled(bool value);
    static void set_changed(bool value);
    static bool get_usePageScrollbars();
    static Material* get_blendMaterial();
    static Material* get_blitMaterial();
    static void InternalRepaintEditorWindow();

    static void LabelText(Rect position, System::String* text);
    static void LabelTextWithStyle(Rect position, System::String* text, GUIStyle* style);
    static void LabelWithStyle(Rect position, GUIContent* content, GUIStyle* style);
    static void BoxTextWithStyle(Rect position, System::String* text, GUIStyle* style);
    static void BoxWithStyle(Rect position, GUIContent* content, GUIStyle* style);
    static bool ButtonText(Rect position, System::String* text);
    static bool ButtonImage(Rect position, Texture* image);
    static bool ButtonTextWithStyle(Rect position, System::String* text, GUIStyle* style);
    static bool ButtonWithStyle(Rect position, GUIContent* content, GUIStyle* style);
    static bool RepeatButtonText(Rect position, System::String* text);
    static bool DoRepeatButton(Rect position, GUIContent* content, GUIStyle* style, FocusType focus);
    static bool ToggleText(Rect position, bool value, System::String* text);
    static bool ToggleWithStyle(Rect position, bool value, GUIContent* content, GUIStyle* style);
    static void DrawTexture(Rect position, Texture* image);
    static void DrawTextureScaleMode(Rect position, Texture* image, ScaleMode scaleMode);
    static void DrawTextureAlphaBlend(Rect position, Texture* image, ScaleMode scaleMode, bool alphaBlend);
    static void DrawTextureFull(Rect position, Texture* image, ScaleMode scaleMode, bool alphaBlend,
                                float imageAspect);
    static System::String* TextFieldText(Rect position, System::String* text);
    static System::String* TextFieldTextMaxLength(Rect position, System::String* text, int32_t maxLength);
    static System::String* PasswordFieldText(Rect position, System::String* password, char16_t maskChar);
    static System::String* TextAreaText(Rect position, System::String* text);
    static void DoTextField(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength,
                            GUIStyle* style);
    static void DoTextFieldSecure(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength,
                                  GUIStyle* style, System::String* secureText);
    // A negative maxLength is no limit. This player edits through the on-screen keyboard.
    static void DoTextFieldFull(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength,
                                GUIStyle* style, System::String* secureText, char16_t maskChar);
    // On repaint and mouse down a mask character for every character of text; otherwise text.
    static System::String* PasswordMaskText(System::String* text, char16_t maskChar);
    static float Slider(Rect position, float value, float size, float start, float end, GUIStyle* slider,
                        GUIStyle* thumb, bool horiz, int32_t id);
    static float HorizontalScrollbar(Rect position, float value, float size, float leftValue, float rightValue,
                                     GUIStyle* style);
    static float VerticalScrollbar(Rect position, float value, float size, float topValue, float bottomValue,
                                   GUIStyle* style);
    static float Scroller(Rect position, float value, float size, float leftValue, float rightValue,
                          GUIStyle* slider, GUIStyle* thumb, GUIStyle* leftButton, GUIStyle* rightButton,
                          bool horiz);
    static bool ScrollerRepeatButton(int32_t scrollerID, Rect rect, GUIStyle* style);
    static void BeginGroup(Rect position);
    static void BeginGroupWithStyle(Rect position, GUIContent* content, GUIStyle* style);
    static void EndGroup();
    static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect);
    static Vector2 BeginScrollViewFull(Rect position, Vector2 scrollPosition, Rect viewRect,
                                       bool alwaysShowHorizontal, bool alwaysShowVertical,
                                       GUIStyle* horizontalScrollbar, GUIStyle* verticalScrollbar,
                                       GUIStyle* background);
    static void EndScrollView();
    static void EndScrollViewHandleWheel(bool handleScrollWheel);

    // Windows: declared on every event of the owner's GUI method; the answer is the window's
    // rectangle, which dragging and (for laid-out windows) the layout change, so the caller keeps it
    // for the next declaration. ArgumentException for a null function.
    static Rect WindowText(int32_t id, Rect clientRect, WindowFunction* function, System::String* text);
    static Rect WindowWithStyle(int32_t id, Rect clientRect, WindowFunction* function, GUIContent* title,
                                GUIStyle* style);
    // The window's own title content holding text (kept per window id, reused every event).
    static GUIContent* WindowTitle(int32_t id, System::String* text);
    // forceRect: the window keeps its rectangle's size; otherwise its layout sizes it to its contents.
    static Rect DoWindow(int32_t id, Rect clientRect, WindowFunction* function, GUIContent* title, GUIStyle* style,
                         GUISkin* skin, bool forceRect);
    // Called by the native GUI for each window: the window's layout cache, its skin, its function.
    static void CallWindowDelegate(WindowFunction* function, int32_t id, GUISkin* skin, int32_t forceRect,
                                   float width, float height, GUIStyle* style);
    // Inside a window function: pressing in the area (window coordinates) and dragging moves the
    // window; without an area the whole window drags. Logs an error outside a window function.
    static void DragWindowArea(Rect position);
    static void DragWindow();
    static void FocusWindow(int32_t windowID);
    static void BringWindowToFront(int32_t windowID);
    static void BringWindowToBack(int32_t windowID);

    // Without an on-screen keyboard: the mouse places and drags the caret, the focused field takes
    // keys through its editor (tab never, return only in a text area, no character its font lacks)
    // and draws its caret. Public for the tests, which run on a device with an on-screen keyboard.
    static void HandleTextFieldDesktop(Rect position, int32_t id, GUIContent* content, bool multiline,
                                       int32_t maxLength, GUIStyle* style, TextFieldEditor* editor);

private:
    static void EnsureInitialized();
    static void HandleTextFieldTouch(Rect position, int32_t id, GUIContent* content, bool multiline,
                                     int32_t maxLength, GUIStyle* style, System::String* secureText,
                                     char16_t maskChar, TextFieldEditor* editor);
    static void CutToMaxLength(GUIContent* content, int32_t maxLength);
    static GUIStyle* ScrollbarPartStyle(GUIStyle* style, const char* suffix);
    static void ReserveScrollbarIDs();
    static void RestoreAfterWindow(GUISkin* skin, GUILayoutGroup* topLevel, GUIStack* groups,
                                   GUILayoutGroup* windows);
};
} // namespace ZentuEngine
