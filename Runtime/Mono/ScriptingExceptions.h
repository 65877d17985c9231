#pragma once
// Raising managed exceptions from natives. None of these returns: the exception unwinds through the
// native (hold locks and temporary memory through RAII) into the managed caller of the internal call,
// and from there to the invocation that called managed code, which logs it. Messages are formatted
// with printf rules into a 5,120-byte buffer; longer ones are cut to 5,119 bytes.
//
// Only for natives, which run inside an invocation; calling them from plain engine code would unwind
// into engine frames.
#include <cstdint>

namespace System
{
class Object;
}

// The exception namespace.name of the core library with the formatted message; an unknown class
// raises System.Exception with the message.
[[noreturn]] void RaiseManagedException(const char* namespaze, const char* name, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// ZentuEngine.ZentuException of the engine image. Without an engine image (no scripting manager, or
// none loaded) the message arrives as a System.Exception.
[[noreturn]] void RaiseZentuException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseNullReferenceExceptionFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseSecurityException(const char* format, ...) __attribute__((format(printf, 1, 2)));
// System.NullReferenceException with an empty message; the object is not looked at.
[[noreturn]] void RaiseNullReferenceException(const void* object);

// The null guards of natives: the value, or System.NullReferenceException "(null)".
template <class T> T* ScriptingNullGuard(T* value)
{
    if (value == nullptr)
        RaiseNullReferenceExceptionFormatted("(null)");
    return value;
}
inline int64_t ScriptingNullGuard(int64_t value)
{
    if (value == 0)
        RaiseNullReferenceExceptionFormatted("(null)");
    return value;
}
