/*
 * Builds managed exceptions from printf-style messages and raises them out of native code. Each
 * formatting entry writes its text into a buffer on its own stack, then passes it with an image
 * and class name to one helper that creates and raises the exception. The entries differ only in
 * which class they ask for and in which image.
 */
#include "Runtime/Mono/ScriptingExceptions.h"

#include <cstdarg>
#include <cstdio>

#include "Platform/ManagedRuntime/CoreLibrary.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Runtime/Mono/ScriptingManager.h"

namespace
{
// Wrapped in a struct so that the array is passed by reference with its size kept, which sizeof in
// the formatting macro relies on.
struct ExceptionMessage
{
    char text[zm::kExceptionMessageBufferSize];
};

[[noreturn]] void RaiseFromImage(zm::ImageRecord* image, const char* namespaze, const char* name,
                                 const ExceptionMessage& message)
{
    System::Exception* exception = image ? zm::CreateException(image, namespaze, name, message.text) : nullptr;
    if (exception == nullptr)
        exception = zm::CreateException(zm::CoreImage(), "System", "Exception", message.text);
    zm::Raise(exception);
}
} // namespace

// Each entry formats before raising, so that its argument list is closed before the unwinding starts.
#define ZENTU_FORMAT_EXCEPTION_MESSAGE(message, format)                                                                \
    ExceptionMessage message;                                                                                          \
    {                                                                                                                  \
        va_list arguments;                                                                                             \
        va_start(arguments, format);                                                                                   \
        std::vsnprintf(message.text, sizeof(message.text), format, arguments);                                         \
        va_end(arguments);                                                                                             \
    }

void RaiseManagedException(const char* namespaze, const char* name, const char* format, ...)
{
    // A macro does this work because va_start must run in the variadic function itself. It
    // declares the message outside its inner block, so the text is still there for the raise.
    ZENTU_FORMAT_EXCEPTION_MESSAGE(message, format)
    RaiseFromImage(zm::CoreImage(), namespaze, name, message);
}

void RaiseZentuException(const char* format, ...)
{
    ZENTU_FORMAT_EXCEPTION_MESSAGE(message, format)
    ScriptingManager* manager = GetScriptingManagerOrNull();
    // Image 0 is where the engine's exception class is looked up. Without a manager the null image
    // leads straight to the helper's fallback.
    RaiseFromImage(manager ? manager->GetImageAt(0) : nullptr, "ZentuEngine", "ZentuException", message);
}

void RaiseNullReferenceExceptionFormatted(const char* format, ...)
{
    ZENTU_FORMAT_EXCEPTION_MESSAGE(message, format)
    RaiseFromImage(zm::CoreImage(), "System", "NullReferenceException", message);
}

void RaiseArgumentException(const char* format, ...)
{
    ZENTU_FORMAT_EXCEPTION_MESSAGE(message, format)
    RaiseFromImage(zm::CoreImage(), "System", "ArgumentException", message);
}

void RaiseSecurityException(const char* format, ...)
{
    ZENTU_FORMAT_EXCEPTION_MESSAGE(message, format)
    RaiseFromImage(zm::CoreImage(), "System.Security", "SecurityException", message);
}

void RaiseNullReferenceException(const void*)
{
    // Nothing is formatted here, so the shared helper and its buffer are bypassed.
    zm::Raise(zm::CreateException(zm::CoreImage(), "System", "NullReferenceException", ""));
}
