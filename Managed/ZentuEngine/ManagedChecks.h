#pragma once
// The checks the managed engine API makes in its own code before or after an internal call: the
// checked cast of a result to the type a generic member asked for, and the type object of a C++
// managed class. Null dereferences go through zm::NotNull (Exception.h).
//
// Any thread that runs managed code. A cast costs one walk up the class's parents; the message is
// built only when the cast fails.
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/Type.h"

namespace ZentuEngine
{
// InvalidCastException "Unable to cast object of type 'From' to type 'To'." with full class names.
[[noreturn]] void RaiseInvalidCast(zm::ClassRecord* from, zm::ClassRecord* to);

// The object as a T: null stays null, an object of another class raises InvalidCastException.
template <class T> T* CheckedCast(System::Object* object)
{
    if (object != nullptr && !zm::IsSubclassOf(object->GetClass(), zm::ClassOf<T>()))
        RaiseInvalidCast(object->GetClass(), zm::ClassOf<T>());
    return static_cast<T*>(object);
}

// The object as a T, or null when it is none (no exception).
template <class T> T* CastOrNull(System::Object* object)
{
    if (object == nullptr || !zm::IsSubclassOf(object->GetClass(), zm::ClassOf<T>()))
        return nullptr;
    return static_cast<T*>(object);
}

// System.Type of T, its class constructor run first as any use of System.Type's statics requires.
// Made once: type objects are never collected, and typed queries such as GetComponent<T> ask for it
// on every call.
template <class T> System::Type* TypeOf()
{
    static System::Type* const type = [] {
        zm::EnsureClassConstructed(System::Type::StaticClass());
        return zm::TypeObjectOf(zm::ClassOf<T>());
    }();
    return type;
}
} // namespace ZentuEngine
