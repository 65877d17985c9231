/*
 * Creates managed exceptions and throws them through C++ as ManagedException. The raising
 * functions that take a class name format the message, create the object, record the stack trace
 * and throw; Raise does the last two steps for an object it is given. Creating an object can fail,
 * so RaiseWithMessage falls back to a plain System.Exception and then to the object
 * PrepareExceptions made, which is why that has to run before anything raises.
 */
#include "Platform/ManagedRuntime/Exception.h"

#include <cstdio>
#include <string>

#include "Platform/ManagedRuntime/CoreLibrary.h"
#include "Platform/ManagedRuntime/GCHandle.h"
#include "Platform/ManagedRuntime/StackTrace.h"

namespace System
{
void Exception::ctor()
{
}

void Exception::ctor(String* message)
{
    // A null message is allowed: get_Message then builds the default text.
    _message = message;
}

void Exception::ctor(String* message, Exception* innerException)
{
    _message = message;
    _innerException = innerException;
}

String* Exception::get_Message()
{
    if (_message)
        return _message;
    // Named after the object's actual class, so subclasses need no override. The name is released
    // before NewString, which may raise and would otherwise leak it.
    char* name = zm::TypeFullName(&GetClass()->byValue);
    std::string text = std::string("Exception of type '") + name + "' was thrown.";
    zm::FreeRuntimeText(name);
    return zm::NewString(text.c_str());
}

String* Exception::ToString()
{
    char* name = zm::TypeFullName(&GetClass()->byValue);
    std::string text = name;
    zm::FreeRuntimeText(name);
    // Asks the virtual getter, so a null message shows the default text, while an empty one leaves
    // just the class name.
    std::string message = zm::ToUTF8(get_Message());
    if (!message.empty())
        text += ": " + message;
    // Recursive: the inner exception adds its own inner one, giving "A: x ---> B: y ---> C: z".
    if (_innerException)
        text += " ---> " + zm::ToUTF8(_innerException->ToString());
    return zm::NewString(text.c_str());
}

ZM_BEGIN_CLASS(Exception, CoreLibraryImage, "System", "Exception")
    ZM_SERIALIZABLE()
    ZM_FIELD(_message, zm::FieldAttr::Private)
    ZM_FIELD(_innerException, zm::FieldAttr::Private)
    ZM_FIELD(_stackTraceString, zm::FieldAttr::Private)
    ZM_CTOR_OVERLOAD(ctor, void())
    ZM_CTOR_OVERLOAD(ctor, void(String*))
    ZM_CTOR_OVERLOAD(ctor, void(String*, Exception*))
    ZM_PROPERTY_GET(Message, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_PROPERTY_GET(InnerException, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(StackTrace, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(ToString, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_END_CLASS()

// The subclasses construct through the base's constructors.
#define ZM_REGISTER_EXCEPTION(Name, namespaze)                                                               \
    ZM_BEGIN_CLASS(Name, CoreLibraryImage, namespaze, #Name)                                                 \
        ZM_SERIALIZABLE()                                                                                    \
    ZM_END_CLASS()
ZM_REGISTER_EXCEPTION(SystemException, "System")
ZM_REGISTER_EXCEPTION(ApplicationException, "System")
ZM_REGISTER_EXCEPTION(ArgumentException, "System")
ZM_REGISTER_EXCEPTION(ArgumentNullException, "System")
ZM_REGISTER_EXCEPTION(ArgumentOutOfRangeException, "System")
ZM_REGISTER_EXCEPTION(ArithmeticException, "System")
ZM_REGISTER_EXCEPTION(DivideByZeroException, "System")
ZM_REGISTER_EXCEPTION(OverflowException, "System")
ZM_REGISTER_EXCEPTION(FormatException, "System")
ZM_REGISTER_EXCEPTION(IndexOutOfRangeException, "System")
ZM_REGISTER_EXCEPTION(InvalidCastException, "System")
ZM_REGISTER_EXCEPTION(InvalidOperationException, "System")
ZM_REGISTER_EXCEPTION(ObjectDisposedException, "System")
ZM_REGISTER_EXCEPTION(MissingMethodException, "System")
ZM_REGISTER_EXCEPTION(NotImplementedException, "System")
ZM_REGISTER_EXCEPTION(NotSupportedException, "System")
ZM_REGISTER_EXCEPTION(NullReferenceException, "System")
ZM_REGISTER_EXCEPTION(OutOfMemoryException, "System")
ZM_REGISTER_EXCEPTION(TypeInitializationException, "System")
} // namespace System

namespace System::Collections::Generic
{
ZM_REGISTER_EXCEPTION(KeyNotFoundException, "System.Collections.Generic")
}

namespace System::Security
{
ZM_REGISTER_EXCEPTION(SecurityException, "System.Security")
}

namespace zm
{
namespace
{
// 0 until PrepareExceptions has run.
uint32_t g_OutOfMemoryHandle;
} // namespace

// Made at start-up while memory is plentiful; kept by a strong handle for the life of the process.
void PrepareExceptions()
{
    System::Exception* exception = CreateException(CoreImage(), "System", "OutOfMemoryException",
                                                   "Insufficient memory to continue the execution of the program.");
    g_OutOfMemoryHandle = NewGCHandle(exception, GCHandleKind::Strong);
}

ManagedException::ManagedException(System::Exception* exception)
    : m_Handle(NewGCHandle(exception, GCHandleKind::Strong))
{
}

// Each copy takes a handle of its own, because each destructor frees one; sharing the number would
// free the same slot twice.
ManagedException::ManagedException(const ManagedException& other)
    : m_Handle(NewGCHandle(other.Exception(), GCHandleKind::Strong))
{
}

ManagedException::~ManagedException()
{
    FreeGCHandle(m_Handle);
}

System::Exception* ManagedException::Exception() const
{
    return static_cast<System::Exception*>(GCHandleTarget(m_Handle));
}

System::Exception* CreateException(ImageRecord* image, const char* namespaze, const char* name, const char* message)
{
    ClassRecord* klass = FindClass(image, namespaze, name);
    // Checked before the cast below, which would treat an object of another class as an exception.
    if (klass == nullptr || !IsSubclassOf(klass, System::Exception::StaticClass(), false))
        return nullptr;
    try
    {
        System::Exception* exception = static_cast<System::Exception*>(NewObject(klass));
        exception->_message = NewString(message);
        return exception;
    }
    catch (const ManagedException&)
    {
        // A failure while making the object or its message becomes null, so the caller can fall
        // back instead of raising from within a raise.
        return nullptr;
    }
}

namespace
{
// The trace of the raise, kept with the exception; a trace that cannot be allocated is left out.
void RecordStackTrace(System::Exception* exception)
{
    // The first trace wins: raising the same object again keeps the place where it was first
    // raised. With no managed frames on the shadow stack there is nothing to record.
    if (exception->_stackTraceString || ShadowStackDepth() == 0)
        return;
    try
    {
        exception->_stackTraceString = NewString(CurrentStackTrace().c_str());
    }
    catch (const ManagedException&)
    {
    }
}
} // namespace

void Raise(System::Exception* exception)
{
    // RaiseNullReference does not return, so the exception is not null below.
    if (exception == nullptr)
        RaiseNullReference();
    RecordStackTrace(exception);
    throw ManagedException(exception);
}

namespace
{
// Takes finished text, not a format, so percent signs in the message are left alone.
[[noreturn]] void RaiseWithMessage(const char* namespaze, const char* name, const char* message)
{
    System::Exception* exception = CreateException(CoreImage(), namespaze, name, message);
    // Reached for an unknown class as well as for a failed allocation. If the plain exception
    // cannot be made either, only the prepared object is left.
    if (exception == nullptr)
        exception = CreateException(CoreImage(), "System", "Exception", message);
    if (exception == nullptr)
        RaiseOutOfMemory();
    RecordStackTrace(exception);
    throw ManagedException(exception);
}
} // namespace

void RaiseExceptionV(const char* namespaze, const char* name, const char* format, va_list arguments)
{
    char message[kExceptionMessageBufferSize];
    std::vsnprintf(message, sizeof(message), format, arguments);
    RaiseWithMessage(namespaze, name, message);
}

void RaiseException(const char* namespaze, const char* name, const char* format, ...)
{
    char message[kExceptionMessageBufferSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof(message), format, arguments);
    // Has to come before RaiseWithMessage, which leaves by throwing.
    va_end(arguments);
    RaiseWithMessage(namespaze, name, message);
}

void RaiseOutOfMemory()
{
    // No trace is recorded, as its text would need memory. Each call throws the same shared
    // object, so nothing specific to one failure should be stored in it.
    throw ManagedException(static_cast<System::Exception*>(GCHandleTarget(g_OutOfMemoryHandle)));
}

void RaiseNullReference()
{
    // No message at all: a dereference of null in managed code, told apart from the empty message of
    // a native that found no engine object.
    RaiseWithMessage("System", "NullReferenceException", nullptr);
}

void RaiseIndexOutOfRange()
{
    RaiseException("System", "IndexOutOfRangeException", "Index was outside the bounds of the array.");
}
} // namespace zm
