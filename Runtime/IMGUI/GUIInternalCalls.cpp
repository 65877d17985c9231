#include "Runtime/IMGUI/GUIInternalCalls.h"

#include "Runtime/Camera/GUITexture.h"
#include "Runtime/Core/Utilities/CopyBuffer.h"
#include "Runtime/IMGUI/GUIResources.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIOperations.h"
#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/ScreenManager.h"

namespace
{
// The managed InternalDrawTextureArguments record, field for field.
struct ManagedDrawTextureArguments
{
    Rectf screenRect;
    System::Object* texture;
    Rectf sourceRect;
    int32_t leftBorder;
    int32_t rightBorder;
    int32_t topBorder;
    int32_t bottomBorder;
    PackedColorRGBA color;
    System::Object* material;
};

// The text cursor blinks twice a second.
constexpr float kCursorFlashSpeed = 2.0f;
} // namespace

// ---- GUI -------------------------------------------------------------------------------------------

void GUI_INTERNAL_get_color(ColorRGBA* value)
{
    *value = GetGUIState().m_Color;
}

void GUI_INTERNAL_set_color(const ColorRGBA* value)
{
    GetGUIState().m_Color = *value;
}

void GUI_set_changed(bool value)
{
    GetGUIState().m_Changed = value;
}

bool GUI_get_enabled()
{
    return GetGUIState().m_Enabled;
}

void GUI_set_enabled(bool value)
{
    GetGUIState().m_Enabled = value;
}

void GUI_INTERNAL_CALL_DoLabel(const Rectf* rect, System::Object* content, GUIStyle* style)
{
    if (IMGUIOperations* gui = GetIMGUIOperations())
        gui->DoLabel(GetGUIState(), *rect, content, style);
}

bool GUI_INTERNAL_CALL_DoButton(const Rectf* rect, System::Object* content, GUIStyle* style)
{
    IMGUIOperations* gui = GetIMGUIOperations();
    return gui ? gui->DoButton(GetGUIState(), *rect, content, style) : false;
}

bool GUI_INTERNAL_CALL_DoToggle(const Rectf* rect, int32_t controlID, bool value, System::Object* content,
                                GUIStyle* style)
{
    IMGUIOperations* gui = GetIMGUIOperations();
    return gui ? gui->DoToggle(GetGUIState(), *rect, value, content, style, controlID) : value;
}

bool GUI_get_usePageScrollbars()
{
    return true;
}

void GUI_InternalRepaintEditorWindow()
{
    // The player has no editor windows to repaint.
}

Rectf GUI_INTERNAL_CALL_DoWindow(int32_t windowID, const Rectf* clientRect, System::Object* function,
                                 System::Object* title, System::Object* style, System::Object* skin, bool forceRect)
{
    GUIState& state = GetGUIState();
    return state.m_Windows.DoWindow(state, windowID, *clientRect, function, title, style, skin, forceRect);
}

bool GUI_INTERNAL_CALL_DragWindow(const Rectf* position)
{
    GUIState& state = GetGUIState();
    return state.m_Windows.DragWindow(state, *position);
}

void GUI_FocusWindow(int32_t windowID)
{
    GetGUIState().m_Windows.FocusWindow(windowID);
}

void GUI_BringWindowToFront(int32_t windowID)
{
    GetGUIState().m_Windows.BringWindowToFront(windowID);
}

void GUI_BringWindowToBack(int32_t windowID)
{
    GetGUIState().m_Windows.BringWindowToBack(windowID);
}

System::Object* GUI_get_blendMaterial()
{
    Material* material = GetGUIBlendMaterial();
    return material != nullptr ? GetOrCreateScriptingWrapper(material) : nullptr;
}

System::Object* GUI_get_blitMaterial()
{
    Material* material = GetGUIBlitMaterial();
    return material != nullptr ? GetOrCreateScriptingWrapper(material) : nullptr;
}

// ---- Graphics --------------------------------------------------------------------------------------

void Graphics_DrawTexture(void* arguments)
{
    const ManagedDrawTextureArguments& a = *static_cast<const ManagedDrawTextureArguments*>(arguments);
    Material* material = ScriptingArgumentToNative<Material>(a.material);
    if (material == nullptr)
        material = GetGUIBlitMaterial();
    // Inside a GUI pass the draw keeps within the current clip, as the GUI's own drawing does.
    const GUIClip& clip = GetGUIState().m_Clip;
    if (!clip.IsEmpty() && !clip.PrepareClippedDraw())
        return;
    DrawTexture(a.screenRect, ScriptingArgumentToNative<Texture>(a.texture), a.sourceRect, a.leftBorder,
                a.rightBorder, a.topBorder, a.bottomBorder, a.color, material);
}

// ---- GUILayoutUtility ------------------------------------------------------------------------------

Rectf GUILayoutUtility_Internal_GetWindowRect(int32_t windowID)
{
    IMGUIOperations* gui = GetIMGUIOperations();
    return gui ? gui->GetLayoutWindowRect(GetGUIState(), windowID) : Rectf{};
}

void GUILayoutUtility_INTERNAL_CALL_Internal_MoveWindow(int32_t windowID, const Rectf* rect)
{
    if (IMGUIOperations* gui = GetIMGUIOperations())
        gui->MoveLayoutWindow(GetGUIState(), windowID, *rect);
}

// ---- GUISettings -----------------------------------------------------------------------------------

float GUISettings_Internal_GetCursorFlashSpeed()
{
    return kCursorFlashSpeed;
}

// ---- GUIUtility ------------------------------------------------------------------------------------

float GUIUtility_Internal_GetPixelsPerPoint()
{
    return GetGUIState().m_PixelsPerPoint;
}

int32_t GUIUtility_GetControlID(int32_t hint, int32_t focus)
{
    IMGUIOperations* gui = GetIMGUIOperations();
    return gui ? gui->GetControlID(GetGUIState(), hint, focus) : -1;
}

int32_t GUIUtility_INTERNAL_CALL_Internal_GetNextControlID2(int32_t hint, int32_t focus, const Rectf* rect)
{
    IMGUIOperations* gui = GetIMGUIOperations();
    return gui ? gui->GetControlIDForRect(GetGUIState(), hint, focus, *rect) : -1;
}

int32_t GUIUtility_Internal_GetHotControl()
{
    return GetGUIState().m_Shared->hotControl;
}

void GUIUtility_Internal_SetHotControl(int32_t value)
{
    GetGUIState().m_Shared->hotControl = value;
}

int32_t GUIUtility_get_keyboardControl()
{
    return GetGUIState().m_KeyboardControl;
}

void GUIUtility_set_keyboardControl(int32_t value)
{
    GetGUIState().m_KeyboardControl = value;
}

System::String* GUIUtility_get_systemCopyBuffer()
{
    return CreateScriptingString(GetCopyBuffer().c_str());
}

void GUIUtility_set_systemCopyBuffer(System::String* value)
{
    SetCopyBuffer(ScriptingStringArgumentToUTF8(value));
}

void GUIUtility_Internal_ExitGUI()
{
    // Leaving a GUI pass early is the managed side's exception; nothing native is held open.
}

int32_t GUIUtility_Internal_GetGUIDepth()
{
    return GetGUIState().m_GUINesting;
}

void GUIUtility_set_mouseUsed(bool value)
{
    GetGUIState().m_MouseUsed = value;
}

void GUIUtility_set_textFieldInput(bool value)
{
    GetInputManager().SetTextFieldInput(value);
}

System::Object* GUIUtility_Internal_GetDefaultSkin(int32_t)
{
    // Every skin mode gets the game skin.
    Object* skin = GetDefaultGUISkin();
    return skin != nullptr ? GetOrCreateScriptingWrapper(skin) : nullptr;
}

// ---- GUIClip ---------------------------------------------------------------------------------------

void GUIClip_INTERNAL_CALL_Push(const Rectf* screenRect, const Vector2f* scrollOffset, const Vector2f* renderOffset,
                                bool resetOffset)
{
    if (IMGUIOperations* gui = GetIMGUIOperations())
        gui->PushClip(GetGUIState(), *screenRect, *renderOffset, resetOffset, *scrollOffset);
}

void GUIClip_Pop()
{
    if (IMGUIOperations* gui = GetIMGUIOperations())
        gui->PopClip(GetGUIState());
}

void GUIClip_INTERNAL_CALL_SetMatrix(const Matrix4x4f* matrix)
{
    if (IMGUIOperations* gui = GetIMGUIOperations())
        gui->SetClipMatrix(GetGUIState(), *matrix);
}

// ---- Cursor ----------------------------------------------------------------------------------------

bool Cursor_get_visible()
{
    return GetScreenManager().GetShowCursor();
}

void Cursor_set_visible(bool value)
{
    GetScreenManager().SetShowCursor(value);
}

void Cursor_set_lockState(int32_t mode)
{
    GetScreenManager().SetCursorLock(mode != 0);
}
