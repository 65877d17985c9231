#pragma once
// The natives of the managed GUI, Graphics.DrawTexture, GUILayoutUtility, GUISettings, GUIUtility, GUIClip and Cursor: the
// GUI state's values (GetGUIState), the built-in controls, the GUI's materials and default skin, layout windows, control IDs and clipping
// through the GUI (IMGUIOperations), the process's copy buffer and the screen's cursor. Keys in the
// lists below; RegisterIMGUIModule registers them.
//
// Main thread, inside GUI passes. None of them raises.
#include <cstdint>

#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/IMGUI/GUIStyle.h"

namespace System
{
class Object;
class String;
} // namespace System

// clang-format off
#define ZENTU_GUI_INTERNAL_CALLS(X) \
    X(GUI_INTERNAL_get_color, "ZentuEngine.GUI::INTERNAL_get_color", void, (ColorRGBA * value)) \
    X(GUI_INTERNAL_set_color, "ZentuEngine.GUI::INTERNAL_set_color", void, (const ColorRGBA* value)) \
    X(GUI_set_changed, "ZentuEngine.GUI::set_changed", void, (bool value)) \
    X(GUI_get_enabled, "ZentuEngine.GUI::get_enabled", bool, ()) \
    X(GUI_set_enabled, "ZentuEngine.GUI::set_enabled", void, (bool value)) \
    X(GUI_INTERNAL_CALL_DoLabel, "ZentuEngine.GUI::INTERNAL_CALL_DoLabel", void, \
      (const Rectf* rect, System::Object* content, GUIStyle* style)) \
    X(GUI_INTERNAL_CALL_DoButton, "ZentuEngine.GUI::INTERNAL_CALL_DoButton", bool, \
      (const Rectf* rect, System::Object* content, GUIStyle* style)) \
    X(GUI_INTERNAL_CALL_DoToggle, "ZentuEngine.GUI::INTERNAL_CALL_DoToggle", bool, \
      (const Rectf* rect, int32_t controlID, bool value, System::Object* content, GUIStyle* style)) \
    X(GUI_get_usePageScrollbars, "ZentuEngine.GUI::get_usePageScrollbars", bool, ()) \
    X(GUI_InternalRepaintEditorWindow, "ZentuEngine.GUI::InternalRepaintEditorWindow", void, ()) \
    X(GUI_get_blendMaterial, "ZentuEngine.GUI::get_blendMaterial", System::Object*, ()) \
    X(GUI_get_blitMaterial, "ZentuEngine.GUI::get_blitMaterial", System::Object*, ()) \
    X(GUI_INTERNAL_CALL_DoWindow, "ZentuEngine.GUI::INTERNAL_CALL_DoWindow", Rectf, \
      (int32_t windowID, const Rectf* clientRect, System::Object* function, System::Object* title, \
       System::Object* style, System::Object* skin, bool forceRect)) \
    X(GUI_INTERNAL_CALL_DragWindow, "ZentuEngine.GUI::INTERNAL_CALL_DragWindow", bool, (const Rectf* position)) \
    X(GUI_FocusWindow, "ZentuEngine.GUI::FocusWindow", void, (int32_t windowID)) \
    X(GUI_BringWindowToFront, "ZentuEngine.GUI::BringWindowToFront", void, (int32_t windowID)) \
    X(GUI_BringWindowToBack, "ZentuEngine.GUI::BringWindowToBack", void, (int32_t windowID))

#define ZENTU_GUILAYOUTUTILITY_INTERNAL_CALLS(X) \
    X(GUILayoutUtility_Internal_GetWindowRect, "ZentuEngine.GUILayoutUtility::Internal_GetWindowRect", Rectf, (int32_t windowID)) \
    X(GUILayoutUtility_INTERNAL_CALL_Internal_MoveWindow, "ZentuEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow", \
      void, (int32_t windowID, const Rectf* rect))

#define ZENTU_GUISETTINGS_INTERNAL_CALLS(X) \
    X(GUISettings_Internal_GetCursorFlashSpeed, "ZentuEngine.GUISettings::Internal_GetCursorFlashSpeed", float, ())

#define ZENTU_GUIUTILITY_INTERNAL_CALLS(X) \
    X(GUIUtility_Internal_GetPixelsPerPoint, "ZentuEngine.GUIUtility::Internal_GetPixelsPerPoint", float, ()) \
    X(GUIUtility_GetControlID, "ZentuEngine.GUIUtility::GetControlID", int32_t, (int32_t hint, int32_t focus)) \
    X(GUIUtility_INTERNAL_CALL_Internal_GetNextControlID2, "ZentuEngine.GUIUtility::INTERNAL_CALL_Internal_GetNextControlID2", \
      int32_t, (int32_t hint, int32_t focus, const Rectf* rect)) \
    X(GUIUtility_Internal_GetHotControl, "ZentuEngine.GUIUtility::Internal_GetHotControl", int32_t, ()) \
    X(GUIUtility_Internal_SetHotControl, "ZentuEngine.GUIUtility::Internal_SetHotControl", void, (int32_t value)) \
    X(GUIUtility_get_keyboardControl, "ZentuEngine.GUIUtility::get_keyboardControl", int32_t, ()) \
    X(GUIUtility_set_keyboardControl, "ZentuEngine.GUIUtility::set_keyboardControl", void, (int32_t value)) \
    X(GUIUtility_get_systemCopyBuffer, "ZentuEngine.GUIUtility::get_systemCopyBuffer", System::String*, ()) \
    X(GUIUtility_set_systemCopyBuffer, "ZentuEngine.GUIUtility::set_systemCopyBuffer", void, (System::String * value)) \
    X(GUIUtility_Internal_ExitGUI, "ZentuEngine.GUIUtility::Internal_ExitGUI", void, ()) \
    X(GUIUtility_Internal_GetGUIDepth, "ZentuEngine.GUIUtility::Internal_GetGUIDepth", int32_t, ()) \
    X(GUIUtility_set_mouseUsed, "ZentuEngine.GUIUtility::set_mouseUsed", void, (bool value)) \
    X(GUIUtility_set_textFieldInput, "ZentuEngine.GUIUtility::set_textFieldInput", void, (bool value)) \
    X(GUIUtility_Internal_GetDefaultSkin, "ZentuEngine.GUIUtility::Internal_GetDefaultSkin", System::Object*, (int32_t skinMode))

#define ZENTU_GUICLIP_INTERNAL_CALLS(X) \
    X(GUIClip_INTERNAL_CALL_Push, "ZentuEngine.GUIClip::INTERNAL_CALL_Push", void, \
      (const Rectf* screenRect, const Vector2f* scrollOffset, const Vector2f* renderOffset, bool resetOffset)) \
    X(GUIClip_Pop, "ZentuEngine.GUIClip::Pop", void, ()) \
    X(GUIClip_INTERNAL_CALL_SetMatrix, "ZentuEngine.GUIClip::INTERNAL_CALL_SetMatrix", void, (const Matrix4x4f* matrix))

// Graphics.DrawTexture as the GUI uses it: the record's texture quad (nine-slice with borders) with its
// material, else the GUI blit material, cut by the current GUI clip inside a GUI pass.
#define ZENTU_GUI_GRAPHICS_INTERNAL_CALLS(X) \
    X(Graphics_DrawTexture, "ZentuEngine.Graphics::DrawTexture", void, (void* arguments))

#define ZENTU_CURSOR_INTERNAL_CALLS(X) \
    X(Cursor_get_visible, "ZentuEngine.Cursor::get_visible", bool, ()) \
    X(Cursor_set_visible, "ZentuEngine.Cursor::set_visible", void, (bool value)) \
    X(Cursor_set_lockState, "ZentuEngine.Cursor::set_lockState", void, (int32_t mode))
// clang-format on

ZENTU_GUI_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
ZENTU_GUILAYOUTUTILITY_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
ZENTU_GUISETTINGS_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
ZENTU_GUIUTILITY_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
ZENTU_GUICLIP_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
ZENTU_GUI_GRAPHICS_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
ZENTU_CURSOR_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
