#pragma once
// The natives of the managed Input's touch and acceleration members and of the managed
// TouchScreenKeyboard: the frame's touch list (TouchInput), the latest acceleration (MotionInput) and
// the engine's keyboard record (OnScreenKeyboard), whose address the managed keyboard holds in its
// one field. Keys in ZENTU_TOUCH_INPUT_INTERNAL_CALLS; RegisterPlatformModule registers them.
//
// Main thread. GetTouch raises ArgumentException "Index out of bounds." for an index outside the
// frame's list; the keyboard calls raise nothing and answer false or the empty string without a
// keyboard record.
#include <cstdint>

#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Platform/TouchInput.h"

namespace System
{
class Object;
class String;
} // namespace System

// The managed keyboard's arguments record: five unsigned 32-bit fields.
struct TouchScreenKeyboardArguments
{
    uint32_t keyboardType;
    uint32_t autocorrection;
    uint32_t multiline;
    uint32_t secure;
    uint32_t alert;
};

// clang-format off
#define ZENTU_TOUCH_INPUT_INTERNAL_CALLS(X) \
    X(Input_get_touchCount, "ZentuEngine.Input::get_touchCount", int32_t, ()) \
    X(Input_GetTouch, "ZentuEngine.Input::GetTouch", Touch, (int32_t index)) \
    X(Input_INTERNAL_get_acceleration, "ZentuEngine.Input::INTERNAL_get_acceleration", void, (Vector3f * value)) \
    X(TouchScreenKeyboard_TouchScreenKeyboard_InternalConstructorHelper, \
      "ZentuEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper", void, \
      (System::Object * self, TouchScreenKeyboardArguments* arguments, System::String* text, System::String* placeholder)) \
    X(TouchScreenKeyboard_Destroy, "ZentuEngine.TouchScreenKeyboard::Destroy", void, (System::Object * self)) \
    X(TouchScreenKeyboard_get_active, "ZentuEngine.TouchScreenKeyboard::get_active", bool, (System::Object * self)) \
    X(TouchScreenKeyboard_set_active, "ZentuEngine.TouchScreenKeyboard::set_active", void, (System::Object * self, bool active)) \
    X(TouchScreenKeyboard_get_done, "ZentuEngine.TouchScreenKeyboard::get_done", bool, (System::Object * self)) \
    X(TouchScreenKeyboard_get_wasCanceled, "ZentuEngine.TouchScreenKeyboard::get_wasCanceled", bool, (System::Object * self)) \
    X(TouchScreenKeyboard_get_text, "ZentuEngine.TouchScreenKeyboard::get_text", System::String*, (System::Object * self)) \
    X(TouchScreenKeyboard_set_text, "ZentuEngine.TouchScreenKeyboard::set_text", void, (System::Object * self, System::String* text)) \
    X(TouchScreenKeyboard_set_hideInput, "ZentuEngine.TouchScreenKeyboard::set_hideInput", void, (bool hidden))
// clang-format on

ZENTU_TOUCH_INPUT_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
