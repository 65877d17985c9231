#pragma once
// ZentuEngine.SetupCoroutine: calls a script method by name with an argument the engine could not
// convert itself (messages and coroutines started by name). The lookup follows the reflection binding
// rules of the flags each call uses: public and non-public members, instance methods (inherited ones
// too, except a base's private ones) or the type's own static methods. The method is the first of the
// name that takes no parameter (for a null argument) or one; the runtime converts the argument to its
// parameter type and raises ArgumentException when it cannot.
#include <cstdint>

#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Type.h"

namespace ZentuEngine
{
// The reflection binding flags the calls use, with their published values.
namespace BindingFlags
{
enum : int32_t
{
    Instance = 0x4,
    Static = 0x8,
    Public = 0x10,
    NonPublic = 0x20,
    InvokeMethod = 0x100,
};
}

class SetupCoroutine : public System::Object
{
    ZM_CLASS(SetupCoroutine, System::Object)
public:
    static constexpr int32_t kInvokeMemberFlags =
        BindingFlags::InvokeMethod | BindingFlags::Public | BindingFlags::NonPublic | BindingFlags::Instance;
    static constexpr int32_t kInvokeStaticFlags =
        BindingFlags::InvokeMethod | BindingFlags::Public | BindingFlags::NonPublic | BindingFlags::Static;

    // The method's result; NullReferenceException for a null target, MissingMethodException when the
    // class has no such method.
    static System::Object* InvokeMember(System::Object* behaviour, System::String* name, System::Object* variable);
    static System::Object* InvokeStatic(System::Type* klass, System::String* name, System::Object* variable);
};
} // namespace ZentuEngine
