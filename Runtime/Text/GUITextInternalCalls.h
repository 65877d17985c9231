#pragma once
// The natives of the managed GUIText: the text setter and the pixel offset. Keys in
// ZENTU_GUITEXT_INTERNAL_CALLS; RegisterTextModule registers them.
//
// Main thread (scripts). A null or destroyed receiver raises NullReferenceException.
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Objects/Transform/Vector2.h"

namespace System
{
class Object;
class String;
} // namespace System

// clang-format off
#define ZENTU_GUITEXT_INTERNAL_CALLS(X) \
    X(GUIText_set_text, "ZentuEngine.GUIText::set_text", void, (System::Object * self, System::String* text)) \
    X(GUIText_INTERNAL_CALL_Internal_SetPixelOffset, "ZentuEngine.GUIText::INTERNAL_CALL_Internal_SetPixelOffset", \
      void, (System::Object * self, const Vector2f* offset))
// clang-format on

ZENTU_GUITEXT_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
