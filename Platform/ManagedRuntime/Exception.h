#pragma once
// Managed exceptions: the System.Exception classes of the core library, and how native code raises
// them. A raised managed exception travels through C++ frames as one C++ type, ManagedException,
// which keeps the exception object alive through a strong GC handle (a C++ exception object lives in
// memory the collector does not scan). Every boundary to engine code catches it; nothing unwinds into
// engine frames. Natives hold locks and temporary memory through RAII, since raising unwinds them.
#include <cstdarg>
#include <cstdint>

#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/String.h"

namespace System
{
class Exception : public Object
{
    ZM_CLASS(Exception, Object)
public:
    String* _message;
    Exception* _innerException;
    String* _stackTraceString;

    void ctor();
    void ctor(String* message);
    void ctor(String* message, Exception* innerException);
    // The message given at construction, or "Exception of type '<full name>' was thrown.".
    virtual String* get_Message();
    Exception* get_InnerException() { return _innerException; }
    // The managed stack where the exception was raised, one frame a line (null before the raise).
    String* get_StackTrace() { return _stackTraceString; }
    // "<full name>: <message>", the inner exception after " ---> ".
    String* ToString() override;
};

// The common subclasses. They add no fields; their constructors are the base's.
#define ZM_EXCEPTION_CLASS(Name, Base)                                                                       \
    class Name : public Base                                                                                 \
    {                                                                                                        \
        ZM_CLASS(Name, Base)                                                                                 \
    };
ZM_EXCEPTION_CLASS(SystemException, Exception)
ZM_EXCEPTION_CLASS(ApplicationException, Exception)
ZM_EXCEPTION_CLASS(ArgumentException, SystemException)
ZM_EXCEPTION_CLASS(ArgumentNullException, ArgumentException)
ZM_EXCEPTION_CLASS(ArgumentOutOfRangeException, ArgumentException)
ZM_EXCEPTION_CLASS(ArithmeticException, SystemException)
ZM_EXCEPTION_CLASS(DivideByZeroException, ArithmeticException)
ZM_EXCEPTION_CLASS(OverflowException, ArithmeticException)
ZM_EXCEPTION_CLASS(FormatException, SystemException)
ZM_EXCEPTION_CLASS(IndexOutOfRangeException, SystemException)
ZM_EXCEPTION_CLASS(InvalidCastException, SystemException)
ZM_EXCEPTION_CLASS(InvalidOperationException, SystemException)
ZM_EXCEPTION_CLASS(ObjectDisposedException, InvalidOperationException)
ZM_EXCEPTION_CLASS(MissingMethodException, SystemException)
ZM_EXCEPTION_CLASS(NotImplementedException, SystemException)
ZM_EXCEPTION_CLASS(NotSupportedException, SystemException)
ZM_EXCEPTION_CLASS(NullReferenceException, SystemException)
ZM_EXCEPTION_CLASS(OutOfMemoryException, SystemException)
ZM_EXCEPTION_CLASS(TypeInitializationException, SystemException)
} // namespace System

namespace System::Collections::Generic
{
ZM_EXCEPTION_CLASS(KeyNotFoundException, SystemException)
}

namespace System::Security
{
ZM_EXCEPTION_CLASS(SecurityException, SystemException)
}

namespace zm
{
// The C++ exception that carries a managed exception.
class ManagedException
{
public:
    explicit ManagedException(System::Exception* exception);
    ManagedException(const ManagedException& other);
    ManagedException& operator=(const ManagedException&) = delete;
    ~ManagedException();

    System::Exception* Exception() const;

private:
    uint32_t m_Handle;
};

// Messages from natives are cut to this many bytes, terminator included.
constexpr int kExceptionMessageBufferSize = 5120;

// A new exception object of the class namespace.name in the image with the message (UTF-8, may be
// null), or null when the class is unknown or is no exception class.
System::Exception* CreateException(ImageRecord* image, const char* namespaze, const char* name, const char* message);

// Throws the exception; a null exception raises NullReferenceException instead.
[[noreturn]] void Raise(System::Exception* exception);
// Formats the message with printf rules into the 5,120-byte buffer, creates the exception of the
// core library's class namespace.name and raises it. An unknown class raises
// System.Exception with the message.
[[noreturn]] void RaiseException(const char* namespaze, const char* name, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] void RaiseExceptionV(const char* namespaze, const char* name, const char* format, va_list arguments)
    __attribute__((format(printf, 3, 0)));
// The exception object made at start-up, so that running out of memory can still be reported.
[[noreturn]] void RaiseOutOfMemory();
// NullReferenceException without a message (its Message is the class's default text).
[[noreturn]] void RaiseNullReference();
[[noreturn]] void RaiseIndexOutOfRange();

// The checked dereference of managed code: the reference, or NullReferenceException when null.
template <class T>
T* NotNull(T* reference)
{
    if (reference == nullptr)
        RaiseNullReference();
    return reference;
}
} // namespace zm
