#pragma once
// The internal call of the managed ZentuEngine.Coroutine: its finalizer hands the native record back
// (Coroutine::ReleaseFromManaged). One list drives both sides (InternalCalls.h): the bridge registers
// the native at runtime start, the managed engine library declares its slot from the same list.
#include "Platform/ManagedRuntime/InternalCalls.h"

namespace System
{
class Object;
} // namespace System

#define ZENTU_COROUTINE_INTERNAL_CALLS(X)                                                                              \
    X(Coroutine_ReleaseCoroutine, "ZentuEngine.Coroutine::ReleaseCoroutine", void, (System::Object * self))

ZENTU_COROUTINE_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
