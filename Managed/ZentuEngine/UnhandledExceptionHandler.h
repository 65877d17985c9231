#pragma once
// ZentuEngine.UnhandledExceptionHandler: reports managed exceptions that no managed code caught. The
// scripting manager calls RegisterUECatcher by name once at start-up; from then on every exception an
// engine invocation catches reaches HandleUnhandledException, which logs it with its inner exceptions
// (outermost first, one error each) and then tells the native side. The native side lets the player
// go on: a script error is never a crash.
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/Invoke.h"

namespace ZentuEngine
{
class UnhandledExceptionHandler : public System::Object
{
    ZM_CLASS(UnhandledExceptionHandler, System::Object)
public:
    static void RegisterUECatcher();
    // NullReferenceException for null arguments.
    static void HandleUnhandledException(System::Object* sender, System::UnhandledExceptionEventArgs* args);
    static void PrintException(System::String* title, System::Exception* exception);
};
} // namespace ZentuEngine
