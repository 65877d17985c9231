/*
 * Declares the native side of the GUI style classes from three lists, so that function name,
 * managed key and signature stand in one place. Each list hands its entries to a macro X; at the
 * end of the header X is ZM_DECLARE_NATIVE, and another macro can walk the same lists for another
 * purpose. Two draw calls take their inputs as one struct by address, which makes the order and
 * size of its fields part of the contract with the managed caller.
 */
#pragma once
// The natives of the managed GUIStyle, GUIStyleState and RectOffset: the records behind them (made
// by Init, freed by Cleanup), their fields, the addresses of a style's embedded states and offsets,
// and the drawing and measuring of a style through the GUI (IMGUIOperations). Keys in
// ZENTU_GUISTYLE_INTERNAL_CALLS, ZENTU_GUISTYLESTATE_INTERNAL_CALLS and ZENTU_RECTOFFSET_INTERNAL_CALLS;
// RegisterIMGUIModule registers them.
//
// Main thread, inside GUI passes. Natives on an object raise NullReferenceException "GetRef" when it
// holds no record; the style-pointer forms (a GUIStyle* first, or an argument record starting with
// one) trust the pointer, which the managed GUI only takes from a style it made.
#include <cstdint>

#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/IMGUI/GUIStyle.h"

namespace System
{
// Forward declarations are enough: managed objects and strings appear in this header only as
// pointers.
class Object;
class String;
} // namespace System

// Arguments of Internal_Draw, passed by address; flags are 32-bit, non-zero meaning true.
struct Internal_DrawArguments
{
    // A borrowed pointer: the draw call uses the style and does not free it. It takes 8 bytes on a
    // 64-bit build, so rect starts at offset 8, and the caller's struct must agree.
    GUIStyle* style;
    // Held by value, so the struct carries its own copy of the rectangle and needs no second
    // pointer.
    Rectf rect;
    // Four int32 flags start here, 4 bytes apart. Their fixed width keeps the layout independent
    // of how either side sizes a bool; MakeDrawFlags compares each with 0.
    int32_t isHover;
    // Must follow isHover: swapping two flags still compiles, yet the caller's hover value would
    // then be read as active.
    int32_t isActive;
    // Becomes the third draw flag, the same one that DrawFrame in GUIWindows.cpp sets for the
    // window that has the focus.
    int32_t on;
    // A new field belongs after this one, and in the caller's struct as well, so that the earlier
    // offsets stay as they are.
    int32_t hasKeyboardFocus;
};

// Arguments of Internal_DrawWithTextSelection, passed by address.
struct Internal_DrawWithTextSelectionArguments
{
    GUIStyle* style;
    // Both structs start with style and rect, but here the flags do not follow at once, so one
    // struct cannot stand in for the other.
    Rectf rect;
    // Handed on together with lastPos exactly as given: GUIStyle_Internal_DrawWithTextSelection
    // neither sorts the two nor compares them with the text.
    int32_t firstPos;
    int32_t lastPos;
    // The colours are embedded by value, the cursor's before the selection's. Both have the same
    // type, so the compiler would not notice a swap.
    ColorRGBA cursorColor;
    ColorRGBA selectionColor;
    // These four flags have the order and meaning of those in Internal_DrawArguments but sit at
    // larger offsets, behind the positions and colours.
    int32_t isHover;
    int32_t isActive;
    int32_t on;
    int32_t hasKeyboardFocus;
    // Separate from the four look flags: it is no part of GUIStyleDrawFlags and goes to
    // DrawWithTextSelection as a bool of its own, true for any non-zero value.
    int32_t drawSelectionAsComposition;
};

// clang-format off
#define ZENTU_GUISTYLE_INTERNAL_CALLS(X) \
    X(GUIStyle_Init, "ZentuEngine.GUIStyle::Init", void, (System::Object * self)) \
    X(GUIStyle_Cleanup, "ZentuEngine.GUIStyle::Cleanup", void, (System::Object * self)) \
    X(GUIStyle_get_name, "ZentuEngine.GUIStyle::get_name", System::String*, (System::Object * self)) \
    X(GUIStyle_set_name, "ZentuEngine.GUIStyle::set_name", void, (System::Object * self, System::String * value)) \
    X(GUIStyle_GetStyleStatePtr, "ZentuEngine.GUIStyle::GetStyleStatePtr", void*, (System::Object * self, int32_t index)) \
    X(GUIStyle_GetRectOffsetPtr, "ZentuEngine.GUIStyle::GetRectOffsetPtr", void*, (System::Object * self, int32_t index)) \
    X(GUIStyle_get_imagePosition, "ZentuEngine.GUIStyle::get_imagePosition", int32_t, (System::Object * self)) \
    X(GUIStyle_get_alignment, "ZentuEngine.GUIStyle::get_alignment", int32_t, (System::Object * self)) \
    X(GUIStyle_set_alignment, "ZentuEngine.GUIStyle::set_alignment", void, (System::Object * self, int32_t value)) \
    X(GUIStyle_get_wordWrap, "ZentuEngine.GUIStyle::get_wordWrap", bool, (System::Object * self)) \
    X(GUIStyle_INTERNAL_get_contentOffset, "ZentuEngine.GUIStyle::INTERNAL_get_contentOffset", void, \
      (System::Object * self, Vector2f * value)) \
    X(GUIStyle_INTERNAL_set_contentOffset, "ZentuEngine.GUIStyle::INTERNAL_set_contentOffset", void, \
      (System::Object * self, const Vector2f* value)) \
    X(GUIStyle_INTERNAL_set_Internal_clipOffset, "ZentuEngine.GUIStyle::INTERNAL_set_Internal_clipOffset", void, \
      (System::Object * self, const Vector2f* value)) \
    X(GUIStyle_get_fixedWidth, "ZentuEngine.GUIStyle::get_fixedWidth", float, (System::Object * self)) \
    X(GUIStyle_get_fixedHeight, "ZentuEngine.GUIStyle::get_fixedHeight", float, (System::Object * self)) \
    X(GUIStyle_get_stretchWidth, "ZentuEngine.GUIStyle::get_stretchWidth", bool, (System::Object * self)) \
    X(GUIStyle_set_stretchWidth, "ZentuEngine.GUIStyle::set_stretchWidth", void, (System::Object * self, bool value)) \
    X(GUIStyle_get_stretchHeight, "ZentuEngine.GUIStyle::get_stretchHeight", bool, (System::Object * self)) \
    X(GUIStyle_set_stretchHeight, "ZentuEngine.GUIStyle::set_stretchHeight", void, (System::Object * self, bool value)) \
    X(GUIStyle_SetFontInternal, "ZentuEngine.GUIStyle::SetFontInternal", void, (System::Object * self, System::Object * font)) \
    X(GUIStyle_GetFontInternal, "ZentuEngine.GUIStyle::GetFontInternal", System::Object*, (System::Object * self)) \
    X(GUIStyle_get_fontSize, "ZentuEngine.GUIStyle::get_fontSize", int32_t, (System::Object * self)) \
    X(GUIStyle_set_fontSize, "ZentuEngine.GUIStyle::set_fontSize", void, (System::Object * self, int32_t value)) \
    X(GUIStyle_Internal_GetLineHeight, "ZentuEngine.GUIStyle::Internal_GetLineHeight", float, (GUIStyle * style)) \
    X(GUIStyle_Internal_Draw, "ZentuEngine.GUIStyle::Internal_Draw", void, \
      (System::Object * content, const Internal_DrawArguments* arguments)) \
    X(GUIStyle_INTERNAL_CALL_Internal_Draw2, "ZentuEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2", void, \
      (GUIStyle * style, const Rectf* rect, System::Object* content, int32_t controlID, bool on)) \
    X(GUIStyle_Internal_GetCursorFlashOffset, "ZentuEngine.GUIStyle::Internal_GetCursorFlashOffset", float, ()) \
    X(GUIStyle_INTERNAL_CALL_Internal_DrawCursor, "ZentuEngine.GUIStyle::INTERNAL_CALL_Internal_DrawCursor", void, \
      (GUIStyle * style, const Rectf* rect, System::Object* content, int32_t index, const ColorRGBA* color)) \
    X(GUIStyle_Internal_DrawWithTextSelection, "ZentuEngine.GUIStyle::Internal_DrawWithTextSelection", void, \
      (System::Object * content, const Internal_DrawWithTextSelectionArguments* arguments)) \
    X(GUIStyle_SetDefaultFont, "ZentuEngine.GUIStyle::SetDefaultFont", void, (System::Object * font)) \
    X(GUIStyle_INTERNAL_CALL_Internal_GetCursorPixelPosition, "ZentuEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorPixelPosition", \
      void, (GUIStyle * style, const Rectf* rect, System::Object* content, int32_t index, Vector2f* result)) \
    X(GUIStyle_INTERNAL_CALL_Internal_GetCursorStringIndex, "ZentuEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorStringIndex", \
      int32_t, (GUIStyle * style, const Rectf* rect, System::Object* content, const Vector2f* point)) \
    X(GUIStyle_Internal_CalcSize, "ZentuEngine.GUIStyle::Internal_CalcSize", void, \
      (GUIStyle * style, System::Object * content, Vector2f * result)) \
    X(GUIStyle_Internal_CalcHeight, "ZentuEngine.GUIStyle::Internal_CalcHeight", float, \
      (GUIStyle * style, System::Object * content, float width)) \
    X(GUIStyle_Internal_CalcMinMaxWidth, "ZentuEngine.GUIStyle::Internal_CalcMinMaxWidth", void, \
      (GUIStyle * style, System::Object * content, float* minWidth, float* maxWidth))

// An entry reads function, managed key, return type, parameter list. The parameter list keeps its
// own parentheses so that its commas do not split it into further macro arguments. The key joins
// class and method with two colons: GUIStyleState_Init goes with ZentuEngine.GUIStyleState::Init.
#define ZENTU_GUISTYLESTATE_INTERNAL_CALLS(X) \
    X(GUIStyleState_Init, "ZentuEngine.GUIStyleState::Init", void, (System::Object * self)) \
    X(GUIStyleState_Cleanup, "ZentuEngine.GUIStyleState::Cleanup", void, (System::Object * self)) \
    X(GUIStyleState_SetBackgroundInternal, "ZentuEngine.GUIStyleState::SetBackgroundInternal", void, \
      (System::Object * self, System::Object * texture)) \
    X(GUIStyleState_GetBackgroundInternal, "ZentuEngine.GUIStyleState::GetBackgroundInternal", System::Object*, \
      (System::Object * self)) \
    X(GUIStyleState_INTERNAL_get_textColor, "ZentuEngine.GUIStyleState::INTERNAL_get_textColor", void, \
      (System::Object * self, ColorRGBA * value)) \
    X(GUIStyleState_INTERNAL_set_textColor, "ZentuEngine.GUIStyleState::INTERNAL_set_textColor", void, \
      (System::Object * self, const ColorRGBA* value))

// The four sides have a getter and a setter each, while horizontal and vertical can only be read.
// An entry added here also needs a definition with the same signature in
// GUIStyleInternalCalls.cpp, or code that uses the function fails to link.
#define ZENTU_RECTOFFSET_INTERNAL_CALLS(X) \
    X(RectOffset_Init, "ZentuEngine.RectOffset::Init", void, (System::Object * self)) \
    X(RectOffset_Cleanup, "ZentuEngine.RectOffset::Cleanup", void, (System::Object * self)) \
    X(RectOffset_get_left, "ZentuEngine.RectOffset::get_left", int32_t, (System::Object * self)) \
    X(RectOffset_set_left, "ZentuEngine.RectOffset::set_left", void, (System::Object * self, int32_t value)) \
    X(RectOffset_get_right, "ZentuEngine.RectOffset::get_right", int32_t, (System::Object * self)) \
    X(RectOffset_set_right, "ZentuEngine.RectOffset::set_right", void, (System::Object * self, int32_t value)) \
    X(RectOffset_get_top, "ZentuEngine.RectOffset::get_top", int32_t, (System::Object * self)) \
    X(RectOffset_set_top, "ZentuEngine.RectOffset::set_top", void, (System::Object * self, int32_t value)) \
    X(RectOffset_get_bottom, "ZentuEngine.RectOffset::get_bottom", int32_t, (System::Object * self)) \
    X(RectOffset_set_bottom, "ZentuEngine.RectOffset::set_bottom", void, (System::Object * self, int32_t value)) \
    X(RectOffset_get_horizontal, "ZentuEngine.RectOffset::get_horizontal", int32_t, (System::Object * self)) \
    X(RectOffset_get_vertical, "ZentuEngine.RectOffset::get_vertical", int32_t, (System::Object * self)) \
    X(RectOffset_INTERNAL_CALL_Remove, "ZentuEngine.RectOffset::INTERNAL_CALL_Remove", Rectf, \
      (System::Object * self, const Rectf* rect))
// clang-format on

ZENTU_GUISTYLE_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
ZENTU_GUISTYLESTATE_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
ZENTU_RECTOFFSET_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
