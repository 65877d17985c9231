/*
 * Finds a method by name in the runtime's class records and invokes it, raising whatever goes
 * wrong in the caller. Both public calls share InvokeByName and differ in where the class comes
 * from, whether there is a target, and which binding flags apply.
 */
#include "Managed/ZentuEngine/SetupCoroutine.h"

#include <cstring>
#include <string>

#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/Invoke.h"
#include "Platform/ManagedRuntime/StackTrace.h"

namespace ZentuEngine
{
namespace
{
// Internal and protected methods count as non-public. A private method matches on the class the
// search began with but not on its bases.
bool MatchesBinding(const zm::MethodRecord& method, int32_t flags, bool declaredByBase)
{
    const bool isStatic = (method.attributes & zm::MethodAttr::Static) != 0;
    if (isStatic ? !(flags & BindingFlags::Static) : !(flags & BindingFlags::Instance))
        return false;
    const uint32_t access = method.attributes & zm::MethodAttr::AccessMask;
    if (access == zm::MethodAttr::Public)
        return (flags & BindingFlags::Public) != 0;
    return (flags & BindingFlags::NonPublic) != 0 && !(declaredByBase && access == zm::MethodAttr::Private);
}

// Static members are the type's own; instance members include the bases'.
const zm::MethodRecord* FindBoundMethod(const zm::ClassRecord* klass, const char* name, int parameterCount,
                                        int32_t flags)
{
    // The walk goes from the derived class upwards, so a method redeclared in a derived class is
    // found before the base's version.
    for (const zm::ClassRecord* current = klass; current; current = current->parent)
    {
        for (uint32_t i = 0; i < current->methodCount; ++i)
        {
            const zm::MethodRecord& method = current->methods[i];
            if (method.parameterCount == uint32_t(parameterCount) && std::strcmp(method.name, name) == 0 &&
                MatchesBinding(method, flags, current != klass))
                return &method;
        }
        // A lookup without the Instance flag ends after the first class.
        if (!(flags & BindingFlags::Instance))
            break;
    }
    return nullptr;
}

System::Object* InvokeByName(zm::ClassRecord* klass, System::Object* target, System::String* name,
                             System::Object* variable, int32_t flags)
{
    std::string methodName = zm::ToUTF8(zm::NotNull(name));
    // A null argument selects the overload without parameters; a method with one parameter is not
    // found in that case, even if it would accept null.
    int count = variable ? 1 : 0;
    const zm::MethodRecord* method = FindBoundMethod(klass, methodName.c_str(), count, flags);
    if (method == nullptr)
        zm::RaiseException("System", "MissingMethodException", "Method '%s.%s' not found.", klass->name,
                           methodName.c_str());
    // An exception thrown by the method comes back through this pointer and is raised again here,
    // so the result is returned only on success.
    System::Exception* exception = nullptr;
    System::Object* result = zm::InvokeWithConversion(method, target, &variable, count, &exception);
    if (exception)
        zm::Raise(exception);
    return result;
}
} // namespace

System::Object* SetupCoroutine::InvokeMember(System::Object* behaviour, System::String* name, System::Object* variable)
{
    ZM_FRAME();
    // The search starts at the object's runtime class, so methods of the most derived script are
    // found.
    return InvokeByName(zm::NotNull(behaviour)->GetClass(), behaviour, name, variable, kInvokeMemberFlags);
}

System::Object* SetupCoroutine::InvokeStatic(System::Type* klass, System::String* name, System::Object* variable)
{
    ZM_FRAME();
    return InvokeByName(zm::NotNull(klass)->Class(), nullptr, name, variable, kInvokeStaticFlags);
}

ZM_BEGIN_CLASS(SetupCoroutine, ZentuEngineImage, "ZentuEngine", "SetupCoroutine")
    ZM_METHOD(InvokeMember, zm::MethodAttr::Public)
    ZM_METHOD(InvokeStatic, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine
