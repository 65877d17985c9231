#pragma once
// ZentuEngine.SetupCoroutine: calls a script method by name with an argument the engine could not
// convert itself (messages and coroutines started by name). The method is the first of the name that
// takes no parameter (for a null argument) or one; the runtime converts the argument to its parameter
// type and raises ArgumentException when it cannot.
#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Type.h"

namespace ZentuEngine
{
class SetupCoroutine : public System::Object
{
    ZM_CLASS(SetupCoroutine, System::Object)
public:
    // The method's result; MissingMethodException when the class has no such method.
    static System::Object* InvokeMember(System::Object* behaviour, System::String* name, System::Object* variable);
    static System::Object* InvokeStatic(System::Type* klass, System::String* name, System::Object* variable);
};
} // namespace ZentuEngine
