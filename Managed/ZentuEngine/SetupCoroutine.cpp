#include "Managed/ZentuEngine/SetupCoroutine.h"

#include <string>

#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/Invoke.h"
#include "Platform/ManagedRuntime/StackTrace.h"

namespace ZentuEngine
{
namespace
{
System::Object* InvokeByName(zm::ClassRecord* klass, System::Object* target, System::String* name,
                             System::Object* variable)
{
    std::string methodName = zm::ToUTF8(zm::NotNull(name));
    int count = variable ? 1 : 0;
    const zm::MethodRecord* method = zm::FindMethod(klass, methodName.c_str(), count);
    if (method == nullptr)
        zm::RaiseException("System", "MissingMethodException", "Method '%s.%s' not found.", klass->name,
                           methodName.c_str());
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
    return InvokeByName(zm::NotNull(behaviour)->GetClass(), behaviour, name, variable);
}

System::Object* SetupCoroutine::InvokeStatic(System::Type* klass, System::String* name, System::Object* variable)
{
    ZM_FRAME();
    return InvokeByName(zm::NotNull(klass)->Class(), nullptr, name, variable);
}

ZM_BEGIN_CLASS(SetupCoroutine, ZentuEngineImage, "ZentuEngine", "SetupCoroutine")
    ZM_METHOD(InvokeMember, zm::MethodAttr::Public)
    ZM_METHOD(InvokeStatic, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine
