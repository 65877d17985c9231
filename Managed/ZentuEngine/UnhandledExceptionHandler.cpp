/*
 * Hooks a static method into the domain's unhandled-exception event and turns what arrives there
 * into error logs. RegisterUECatcher finds the handler through the class's own method table, so
 * the registrations at the end of the code must stay in step with it.
 */
#include "Managed/ZentuEngine/UnhandledExceptionHandler.h"

#include "Managed/ZentuEngine/Debug.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/Domain.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Mono/BridgeInternalCalls.h"

namespace ZentuEngine
{
namespace
{
ZENTU_BRIDGE_INTERNAL_CALLS(ZM_DECLARE_SLOT)
} // namespace

void UnhandledExceptionHandler::RegisterUECatcher()
{
    ZM_FRAME();
    if (zm::CurrentDomain() == nullptr)
        zm::RaiseNullReference();
    // Looked up by name and parameter count: both must match the ZM_METHOD entry and the handler's
    // two parameters.
    const zm::MethodRecord* handler = zm::FindMethod(StaticClass(), "HandleUnhandledException", 2);
    // The target is null because the handler is static. The delegate is new on every call, so the
    // removal below has to match an earlier one by its contents.
    System::Delegate* catcher = zm::NewDelegate(System::MulticastDelegate::StaticClass(), nullptr, handler);
    // A second registration (a scripting manager woken again) must not report each exception twice.
    zm::RemoveUnhandledExceptionHandler(catcher);
    zm::AddUnhandledExceptionHandler(catcher);
}

void UnhandledExceptionHandler::HandleUnhandledException(System::Object*, System::UnhandledExceptionEventArgs* args)
{
    ZM_FRAME();
    // The event carries a plain object, so its class is checked before the cast; null or a
    // non-exception logs nothing but still reaches the native call.
    System::Object* exception = zm::NotNull(args)->get_ExceptionObject();
    if (exception && zm::IsSubclassOf(exception->GetClass(), System::Exception::StaticClass()))
        PrintException(zm::NewString("Unhandled Exception: "), static_cast<System::Exception*>(exception));
    ZM_INTERNAL_CALL(UnhandledExceptionHandler_NativeUnhandledExceptionHandler)();
}

void UnhandledExceptionHandler::PrintException(System::String* title, System::Exception* exception)
{
    ZM_FRAME();
    Debug::LogError(System::String::Concat(title, exception->ToString()));
    // An exception A wrapping B wrapping C gives three errors: the title with A, then B, then C.
    for (System::Exception* inner = exception->get_InnerException(); inner; inner = inner->get_InnerException())
        Debug::LogError(System::String::Concat(zm::NewString("Inner Exception: "), inner->ToString()));
}

ZM_BEGIN_CLASS(UnhandledExceptionHandler, ZentuEngineImage, "ZentuEngine", "UnhandledExceptionHandler")
    ZM_METHOD(RegisterUECatcher, zm::MethodAttr::Private)
    ZM_METHOD(HandleUnhandledException, zm::MethodAttr::Private)
    ZM_METHOD(PrintException, zm::MethodAttr::Private)
ZM_END_CLASS()
} // namespace ZentuEngine
