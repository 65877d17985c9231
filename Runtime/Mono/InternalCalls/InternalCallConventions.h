#pragma once
// What every internal-call native has in common: turning its receiver into the engine object,
// reading other engine-object arguments, the GetRef check of native-pointer holders, and the result
// slot of the GetComponentFastPath form. Natives include this beside their own list header.
//
// Threads: the managed caller's (the main thread for scripts). Costs: a receiver conversion is one
// load and one test; nothing here looks anything up by name or by instance ID.
#include <cstdint>

#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"

// The engine object of the receiver. A null receiver, and a wrapper whose cached pointer is null
// (never bound, or its engine object destroyed), raise System.NullReferenceException with an empty
// message: there is no look-up by instance ID, so a stale wrapper never revives.
template <class T> T& ScriptingObjectToNative(System::Object* receiver)
{
    Object* object = GetNativeObjectFromWrapper(receiver);
    if (object == nullptr)
        RaiseNullReferenceException(receiver);
    return *static_cast<T*>(object);
}

// An engine-object argument other than the receiver: null for a null reference or an unbound wrapper.
// Nothing is raised; the operation decides what none means.
template <class T> T* ScriptingArgumentToNative(System::Object* argument)
{
    return static_cast<T*>(GetNativeObjectFromWrapper(argument));
}

// The record field of a native-pointer holder (a managed object whose first field holds a pointer to a
// native record), for the holder's constructor and destroy natives. The holder must not be null.
template <class T> T*& ScriptingHolderSlot(System::Object* holder)
{
    return *reinterpret_cast<T**>(reinterpret_cast<char*>(holder) + zm::kObjectHeaderSize);
}

// The record of a native-pointer holder. A null holder or a null field raises
// System.NullReferenceException "GetRef".
template <class T> T& ScriptingHolderGetRef(System::Object* holder)
{
    T* record = holder ? ScriptingHolderSlot<T>(holder) : nullptr;
    if (record == nullptr)
        RaiseNullReferenceExceptionFormatted("GetRef");
    return *record;
}

// The GetComponentFastPath form passes the address just behind a pointer-sized slot of its caller.
inline System::Object** ScriptingResultSlot(void* addressBehindSlot)
{
    return static_cast<System::Object**>(addressBehindSlot) - 1;
}
