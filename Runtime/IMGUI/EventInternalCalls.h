#pragma once
// The natives of the managed Event: the input-event record behind it (made by Init and InitCopy,
// freed by Cleanup), its fields, the type as the current GUI pass sees it, the current event of the
// GUI and the GUI event queue. Keys in ZENTU_EVENT_INTERNAL_CALLS (the bridge's list form);
// RegisterIMGUIModule registers them.
//
// Main thread, inside GUI passes. Natives on an event other than Init, Cleanup, InitPtr and the
// static ones raise NullReferenceException "GetRef" for an object without a record.
#include <cstdint>

#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Objects/Transform/Vector2.h"

namespace System
{
class Object;
class String;
} // namespace System

// clang-format off
#define ZENTU_EVENT_INTERNAL_CALLS(X) \
    X(Event_Init, "ZentuEngine.Event::Init", void, (System::Object * self)) \
    X(Event_Cleanup, "ZentuEngine.Event::Cleanup", void, (System::Object * self)) \
    X(Event_InitCopy, "ZentuEngine.Event::InitCopy", void, (System::Object * self, System::Object * other)) \
    X(Event_InitPtr, "ZentuEngine.Event::InitPtr", void, (System::Object * self, void* record)) \
    X(Event_get_rawType, "ZentuEngine.Event::get_rawType", int32_t, (System::Object * self)) \
    X(Event_get_type, "ZentuEngine.Event::get_type", int32_t, (System::Object * self)) \
    X(Event_set_type, "ZentuEngine.Event::set_type", void, (System::Object * self, int32_t value)) \
    X(Event_GetTypeForControl, "ZentuEngine.Event::GetTypeForControl", int32_t, (System::Object * self, int32_t controlID)) \
    X(Event_INTERNAL_CALL_Internal_SetMousePosition, "ZentuEngine.Event::INTERNAL_CALL_Internal_SetMousePosition", void, \
      (System::Object * self, const Vector2f* value)) \
    X(Event_Internal_GetMousePosition, "ZentuEngine.Event::Internal_GetMousePosition", void, (System::Object * self, Vector2f * value)) \
    X(Event_INTERNAL_CALL_Internal_SetMouseDelta, "ZentuEngine.Event::INTERNAL_CALL_Internal_SetMouseDelta", void, \
      (System::Object * self, const Vector2f* value)) \
    X(Event_Internal_GetMouseDelta, "ZentuEngine.Event::Internal_GetMouseDelta", void, (System::Object * self, Vector2f * value)) \
    X(Event_get_button, "ZentuEngine.Event::get_button", int32_t, (System::Object * self)) \
    X(Event_set_button, "ZentuEngine.Event::set_button", void, (System::Object * self, int32_t value)) \
    X(Event_get_modifiers, "ZentuEngine.Event::get_modifiers", int32_t, (System::Object * self)) \
    X(Event_set_modifiers, "ZentuEngine.Event::set_modifiers", void, (System::Object * self, int32_t value)) \
    X(Event_get_pressure, "ZentuEngine.Event::get_pressure", float, (System::Object * self)) \
    X(Event_set_pressure, "ZentuEngine.Event::set_pressure", void, (System::Object * self, float value)) \
    X(Event_get_clickCount, "ZentuEngine.Event::get_clickCount", int32_t, (System::Object * self)) \
    X(Event_set_clickCount, "ZentuEngine.Event::set_clickCount", void, (System::Object * self, int32_t value)) \
    X(Event_get_character, "ZentuEngine.Event::get_character", char16_t, (System::Object * self)) \
    X(Event_set_character, "ZentuEngine.Event::set_character", void, (System::Object * self, char16_t value)) \
    X(Event_get_commandName, "ZentuEngine.Event::get_commandName", System::String*, (System::Object * self)) \
    X(Event_set_commandName, "ZentuEngine.Event::set_commandName", void, (System::Object * self, System::String * value)) \
    X(Event_get_keyCode, "ZentuEngine.Event::get_keyCode", int32_t, (System::Object * self)) \
    X(Event_set_keyCode, "ZentuEngine.Event::set_keyCode", void, (System::Object * self, int32_t value)) \
    X(Event_Internal_SetNativeEvent, "ZentuEngine.Event::Internal_SetNativeEvent", void, (void* record)) \
    X(Event_Use, "ZentuEngine.Event::Use", void, (System::Object * self)) \
    X(Event_PopEvent, "ZentuEngine.Event::PopEvent", bool, (System::Object * out)) \
    X(Event_GetEventCount, "ZentuEngine.Event::GetEventCount", int32_t, ())
// clang-format on

ZENTU_EVENT_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
