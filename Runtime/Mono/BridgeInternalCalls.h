#pragma once
// The internal calls whose natives live in the scripting bridge itself: reporting unhandled managed
// exceptions and logging from managed code. One list drives both sides (InternalCalls.h): the bridge
// registers the natives at runtime start (RegisterAllInternalCalls), the managed engine library
// declares its slots from the same list.
#include <cstdint>

#include "Platform/ManagedRuntime/InternalCalls.h"

namespace System
{
class Object;
class String;
} // namespace System

#define ZENTU_BRIDGE_INTERNAL_CALLS(X)                                                                                 \
    X(UnhandledExceptionHandler_NativeUnhandledExceptionHandler,                                                       \
      "ZentuEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler", void, ())                              \
    X(Debug_Internal_Log, "ZentuEngine.Debug::Internal_Log", void,                                                     \
      (int32_t level, System::String * message, System::Object * context))

ZENTU_BRIDGE_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
