#pragma once
// ZentuEngine.GUIUtility and GUIClip: the managed side of a GUI pass and the managed entry to the
// native GUI state. The native GUI driver calls BeginGUI, EndGUI and EndGUIFromException by name
// around a receiver's GUI method; GUI calls made outside a pass are refused (CheckInsideGUIPass).
// Control ids, the hot and keyboard control, the copy buffer (one text for the whole process, not
// the desktop's clipboard) and the GUI scale live in the native state; the per-control state objects
// live here. Natives: Runtime/IMGUI/GUIInternalCalls.h.
//
// Main thread.
#include <cstdint>

#include "Managed/ZentuEngine/Geometry.h"
#include "Managed/ZentuEngine/QuaternionMatrix.h"
#include "Platform/ManagedRuntime/Dictionary.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/Type.h"

namespace ZentuEngine
{
class GUISkin;

// Which controls may take keyboard focus: Default (toggles), Keyboard (text fields), Passive (boxes,
// buttons that repeat, sliders, groups, scroll views; never focused).
enum class FocusType : int32_t
{
    Default = 0,
    Keyboard = 1,
    Passive = 2,
};
ZM_DECLARE_ENUM(FocusType);

// Thrown by GUI code to abandon the rest of a GUI pass quietly.
class GUIExitException : public System::Exception
{
    ZM_CLASS(GUIExitException, System::Exception)
public:
    void ctor() { System::Exception::ctor(); }
};

class GUIUtility : public System::Object
{
    ZM_CLASS(GUIUtility, System::Object)
public:
    static int32_t s_SkinMode;
    static int32_t s_OriginalID;
    // Control id to its state object; entries are replaced, never removed.
    static System::Collections::Generic::Dictionary<int32_t, System::Object*>* s_StateCache;

    // Layout kinds: 0 none, 1 layout, 2 full-screen layout.
    static void BeginGUI(int32_t skinMode, int32_t instanceID, int32_t layoutKind);
    static void EndGUI(int32_t layoutKind);
    // True when the exception (or its inner exception, one level deep) is a GUIExitException.
    static bool EndGUIFromException(System::Exception* exception);
    // ArgumentException unless a GUI pass is open.
    static void CheckInsideGUIPass();

    static GUISkin* GetDefaultSkin();
    static int32_t GetControlID(int32_t hint, FocusType focus);
    static int32_t GetControlIDForRect(FocusType focus, Rect position);
    static int32_t GetControlIDWithHintForRect(int32_t hint, FocusType focus, Rect position);
    // The object stored for the id when its class is exactly type's; otherwise a new one made by the
    // type's parameterless constructor, which replaces what was stored.
    static System::Object* GetControlStateObject(System::Type* type, int32_t controlID);
    template <class T> static T* GetControlStateObject(int32_t controlID)
    {
        return static_cast<T*>(GetControlStateObject(zm::TypeObjectOf(T::StaticClass()), controlID));
    }
    static int32_t GetHotControl();
    static void SetHotControl(int32_t value);
    static int32_t get_keyboardControl();
    static void set_keyboardControl(int32_t value);
    static System::String* get_systemCopyBuffer();
    static void set_systemCopyBuffer(System::String* value);
    static float GetPixelsPerPoint();
    static void set_mouseUsed(bool value);
    static void set_textFieldInput(bool value);
    static int32_t Internal_GetGUIDepth();
    static void Internal_ExitGUI();

private:
    static bool IsExitGUIException(System::Exception* exception);
};

class GUIClip : public System::Object
{
    ZM_CLASS(GUIClip, System::Object)
public:
    static void Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset);
    static void Pop();
    // The native side refuses a matrix that cannot be inverted.
    static void SetMatrix(Matrix4x4 matrix);
};
} // namespace ZentuEngine
