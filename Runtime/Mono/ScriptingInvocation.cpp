/*
 * Calls managed methods from native code, with or without arguments, and runs script methods by
 * name after a delay. An invocation is given a method, a target and arguments in order, then
 * Invoke checks that the call can be made, runs it and hands any exception to HandleException.
 * Refused calls take the same path as thrown exceptions, so callers see one kind of failure: a
 * null result with the exception set. An invocation without a method does nothing and reports
 * nothing. Delayed calls keep their own copy of the method name and look the method up each time
 * they fire.
 */
#include "Runtime/Mono/ScriptingInvocation.h"

#include <cstring>

#include "Platform/ManagedRuntime/Boxing.h"
#include "Platform/ManagedRuntime/CoreLibrary.h"
#include "Platform/ManagedRuntime/Invoke.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingStackTraces.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/Object.h"

namespace
{
// An instance method without a target would run on null: refused like managed code refuses it.
System::Exception* MissingTargetException(const zm::MethodRecord* method, System::Object* target)
{
    // Static methods need no target, so null is refused for instance methods only. A null return
    // means the call may go ahead.
    if (target != nullptr || zm::IsStatic(method))
        return nullptr;
    return zm::CreateException(zm::CoreImage(), "System", "NullReferenceException", "");
}

// A method that takes more parameters than it was given would read past the argument block: it is
// refused with an exception of its own instead of being called.
System::Exception* MissingArgumentsException(const zm::MethodRecord* method, int given)
{
    // A fixed buffer is enough: snprintf cuts a long method name and still terminates the text.
    char message[256];
    std::snprintf(message, sizeof(message), "Method '%s' takes %u arguments, %d given.", method->name,
                  method->parameterCount, given);
    return zm::CreateException(zm::CoreImage(), "System", "ArgumentException", message);
}
} // namespace

// ---- Without arguments -----------------------------------------------------------------------------

namespace
{
// The log flag silences only the log entry; the unhandled exception event is raised either way.
void ReportException(System::Exception* caught, int32_t instanceID, bool log)
{
    if (log)
        LogScriptingException(caught, instanceID, "");
    zm::RaiseUnhandledExceptionEvent(caught);
}

// A body to call on a target: nothing left for the runtime to look up.
bool CallsDirectly(const zm::MethodRecord* method, System::Object* target)
{
    return method->invoker != nullptr && target != nullptr && !zm::IsStatic(method);
}
} // namespace

void ScriptingInvocationNoArgs::HandleException(System::Exception* caught)
{
    exception = caught;
    ReportException(caught, objectInstanceIDContextForException, logException);
}

// A short path for calls without arguments: when the method can be called directly, no invocation
// object is built.
void InvokeFrameMethod(ScriptingMethodRef method, System::Object* target, int32_t instanceIDForException)
{
    const zm::MethodRecord* callee = method.method;
    // Everything unusual goes the long way, where Invoke ignores a missing method and reports a
    // missing target or missing arguments. The direct call below can then rely on a callee with a
    // body and a target that is not null.
    if (callee == nullptr || callee->parameterCount > 0 || !CallsDirectly(callee, target))
    {
        ScriptingInvocationNoArgs invocation(method);
        invocation.object = target;
        invocation.objectInstanceIDContextForException = instanceIDForException;
        invocation.InvokeDiscardingException();
        return;
    }
    System::Exception* exception = nullptr;
    zm::InvokeInstanceWithoutArguments(callee, target, &exception);
    if (exception != nullptr)
        ReportException(exception, instanceIDForException, true);
}

// exceptionOut must not be null, since it is written first and read throughout. On return it is
// null after success and holds the exception after a refusal or a throw, which has then already
// been reported.
System::Object* ScriptingInvocationNoArgs::Invoke(System::Exception** exceptionOut)
{
    *exceptionOut = nullptr;
    if (method.method == nullptr)
        return nullptr;
    if (method.method->parameterCount > 0)
        *exceptionOut = MissingArgumentsException(method.method, 0);
    else
        *exceptionOut = MissingTargetException(method.method, object);
    if (*exceptionOut)
    {
        HandleException(*exceptionOut);
        return nullptr;
    }
    const zm::MethodRecord* callee = method.method;
    System::Object* result = CallsDirectly(callee, object)
                                 ? zm::InvokeInstanceWithoutArguments(callee, object, exceptionOut)
                                 : InvokeScriptingMethod(method, object, nullptr, exceptionOut);
    if (*exceptionOut == nullptr)
        return result;
    HandleException(*exceptionOut);
    return nullptr;
}

System::Object* ScriptingInvocationNoArgs::InvokeDiscardingException()
{
    // Invoke needs somewhere to put the exception. Discarding means only that the caller does not
    // receive it: HandleException has run by then.
    System::Exception* local = nullptr;
    return Invoke(&local);
}

System::Object* ScriptingInvocationNoArgs::InvokeIfValidFor(System::Object* target)
{
    if (!IsValidFor(target))
        return nullptr;
    System::Exception* local = nullptr;
    return Invoke(&local);
}

// ---- With arguments --------------------------------------------------------------------------------

void ScriptingInvocation::InitWithMethodName(const char* assemblyName, const char* namespaze, const char* className,
                                             const char* methodName)
{
    method = FindScriptingMethodByName(assemblyName, namespaze, className, methodName);
}

void ScriptingInvocation::InitWithClassMethodName(zm::ClassRecord* klass, const char* methodName)
{
    // A null class leaves an empty method reference, which Invoke treats as nothing to do.
    method = klass ? FindScriptingMethod(klass, methodName, -1) : ScriptingMethodRef();
}

// Makes the invocation ready for a new set of arguments; the method and target are kept.
void ScriptingInvocation::ClearArguments()
{
    std::memset(m_Values, 0, sizeof(m_Values));
    std::memset(m_Pointers, 0, sizeof(m_Pointers));
    std::memset(m_Kinds, 0, sizeof(m_Kinds));
    m_Count = 0;
}

// Slots are handed out in call order, so the order of the Add calls is the parameter order. With
// all slots taken it logs an error and returns -1, and the callers then store nothing.
int ScriptingInvocation::TakeSlot(ScriptingArgumentKind kind)
{
    if (m_Count == kMaxArguments)
    {
        LogMessageWithSource("A scripting invocation takes at most 10 arguments; the extra one was dropped.", 0, "", 0,
                             kLogError, 0);
        return -1;
    }
    m_Kinds[m_Count] = kind;
    return m_Count++;
}

ScriptingInvocation::ValueSlot* ScriptingInvocation::AddValue(ScriptingArgumentKind kind)
{
    int slot = TakeSlot(kind);
    if (slot < 0)
        return nullptr;
    // The runtime takes value arguments by address, so the pointer refers to this object's own
    // storage. A bytewise copy of the invocation would still point into the original.
    m_Pointers[slot] = &m_Values[slot];
    return &m_Values[slot];
}

void ScriptingInvocation::AddPointer(ScriptingArgumentKind kind, void* pointer)
{
    int slot = TakeSlot(kind);
    if (slot >= 0)
        m_Pointers[slot] = pointer;
}

void ScriptingInvocation::AddBoolArgument(bool value)
{
    if (ValueSlot* slot = AddValue(kScriptingArgumentBool))
        slot->boolValue = value;
}

void ScriptingInvocation::AddIntArgument(int32_t value)
{
    if (ValueSlot* slot = AddValue(kScriptingArgumentInt))
        slot->intValue = value;
}

void ScriptingInvocation::AddFloatArgument(float value)
{
    if (ValueSlot* slot = AddValue(kScriptingArgumentFloat))
        slot->floatValue = value;
}

System::String* ScriptingInvocation::AddStringArgument(const char* text)
{
    // The string is created and returned even when no slot is left for it.
    System::String* string = CreateScriptingString(text);
    AddPointer(kScriptingArgumentString, string);
    return string;
}

void ScriptingInvocation::AddObjectArgument(System::Object* value)
{
    AddPointer(kScriptingArgumentObject, value);
}

void ScriptingInvocation::AddStructArgument(void* address)
{
    AddPointer(kScriptingArgumentStruct, address);
}

void ScriptingInvocation::AddArrayArgument(System::Array* value)
{
    AddPointer(kScriptingArgumentArray, value);
}

void ScriptingInvocation::AddEnumArgument(int32_t value)
{
    if (ValueSlot* slot = AddValue(kScriptingArgumentEnum))
        slot->intValue = value;
}

void ScriptingInvocation::AddRawPointerArgument(void* pointer)
{
    // The pointer is itself the value, so it is stored in a value slot and passed by address.
    // AddObjectArgument, by contrast, passes its pointer directly.
    if (ValueSlot* slot = AddValue(kScriptingArgumentRawPointer))
        slot->pointerValue = pointer;
}

void ScriptingInvocation::AdjustArgumentCount()
{
    // Drops surplus arguments from the end: with three added and a method that takes one, the
    // count becomes 1. It never raises the count, so too few arguments are still refused by
    // Invoke.
    if (method.method && method.method->parameterCount < uint32_t(m_Count))
        m_Count = int32_t(method.method->parameterCount);
}

bool ScriptingInvocation::ArgumentCountMatches() const
{
    return method.method && method.method->parameterCount == uint32_t(m_Count);
}

System::Object* ScriptingInvocation::Invoke(System::Exception** exceptionOut, bool convert)
{
    *exceptionOut = nullptr;
    if (method.method == nullptr)
        return nullptr;
    // Only too few arguments are refused here. Callers that need an exact match ask
    // ArgumentCountMatches first.
    if (method.method->parameterCount > uint32_t(m_Count))
        *exceptionOut = MissingArgumentsException(method.method, m_Count);
    else
        *exceptionOut = MissingTargetException(method.method, object);
    if (*exceptionOut)
    {
        HandleException(*exceptionOut);
        return nullptr;
    }
    System::Object* result;
    if (convert)
    {
        // The runtime converts objects: value kinds travel as boxes of their C++ type.
        System::Object* boxed[kMaxArguments];
        // An int 7 followed by a string gives a new box holding 7 and then the string itself.
        for (int i = 0; i < m_Count; ++i)
        {
            switch (m_Kinds[i])
            {
            case kScriptingArgumentBool:
                boxed[i] = zm::Box(m_Values[i].boolValue);
                break;
            case kScriptingArgumentInt:
            // Enums travel as plain 32-bit integers; the box does not carry the enum's type.
            case kScriptingArgumentEnum:
                boxed[i] = zm::Box(m_Values[i].intValue);
                break;
            case kScriptingArgumentFloat:
                boxed[i] = zm::Box(m_Values[i].floatValue);
                break;
            case kScriptingArgumentRawPointer:
                boxed[i] = zm::Box(m_Values[i].pointerValue);
                break;
            default:
                // Strings, objects and arrays are already managed references and need no box.
                boxed[i] = static_cast<System::Object*>(m_Pointers[i]);
                break;
            }
        }
        result = zm::InvokeWithConversion(method.method, object, boxed, m_Count, exceptionOut);
    }
    else
    {
        // Without conversion the argument block goes through as built: addresses for values,
        // references for objects.
        result = InvokeScriptingMethod(method, object, m_Pointers, exceptionOut);
    }
    if (*exceptionOut == nullptr)
        return result;
    HandleException(*exceptionOut);
    return nullptr;
}

bool ScriptingInvocation::InvokeReturningBool(System::Exception** exceptionOut, bool convert)
{
    System::Object* result = Invoke(exceptionOut, convert);
    // An exception and a null result both read as false; a caller that must tell them apart looks
    // at exceptionOut.
    if (*exceptionOut != nullptr || result == nullptr)
        return false;
    // The result is a boxed value, so the bool lies behind the object header. The method must
    // return bool, since one byte is read without checking the type.
    return *(reinterpret_cast<const uint8_t*>(result) + zm::kBoxedValueOffset) != 0;
}

void InvokeWithNativeObjectArgument(ScriptingMethodRef method, Object* object)
{
    // No target is set, so this suits static methods that take the object's wrapper as their
    // argument.
    ScriptingInvocation invocation(method);
    invocation.AddObjectArgument(GetOrCreateScriptingWrapper(object));
    invocation.objectInstanceIDContextForException = 0;
    System::Exception* exception = nullptr;
    invocation.Invoke(&exception, false);
}

// ---- Delayed invocation by name --------------------------------------------------------------------

namespace
{
constexpr int kScriptInvokeClocks = kRunFixedFrameRate | kRunDynamicFrameRate;

// Must match the allocation in ScheduleScriptInvoke, including its memory label.
void FreeInvokeName(void* userData)
{
    ZENTU_FREE(kMemMono, userData);
}
} // namespace

void ScriptInvokeCallback(Object* behaviour, void* userData)
{
    // The behaviour may be gone, or may have no managed instance, by the time the call comes due;
    // the call is then skipped silently.
    auto* instance = static_cast<System::Object*>(behaviour ? behaviour->GetCachedScriptingObject() : nullptr);
    if (instance == nullptr)
        return;
    const char* name = static_cast<const char*>(userData);
    // The lookup starts from the instance's own class and accepts only methods without parameters,
    // as no arguments are available. The name is not freed here, because a repeating call needs it
    // again.
    ScriptingMethodRef method = FindScriptingMethodWithFlags(instance->GetClass(), name, kScriptingParameterlessOnly);
    if (!method)
        return;
    ScriptingInvocationNoArgs invocation(method);
    invocation.object = instance;
    invocation.objectInstanceIDContextForException = behaviour->GetInstanceID();
    invocation.InvokeDiscardingException();
}

void ScheduleScriptInvoke(Object& behaviour, System::String* methodName, float delay, float repeatRate)
{
    // Checked before anything is allocated, since raising leaves the function at once. Zero is
    // allowed, and 0.5 passes; 0.000001, negative rates and NaN are refused. The condition is
    // written as a negation so that NaN, which fails both comparisons, is caught.
    if (!(repeatRate > 0.00001f || repeatRate == 0.0f))
        RaiseZentuException("Invoke repeat rate has to be larger than 0.00001F)");
    EngineString name = ScriptingStringToUTF8(methodName);
    // The converted name dies with this function, so the delayed call gets its own copy, with one
    // extra byte for the terminator. FreeInvokeName is handed over with it to release it.
    char* copy = static_cast<char*>(ZENTU_MALLOC(kMemMono, name.size() + 1));
    std::memcpy(copy, name.c_str(), name.size() + 1);
    // The behaviour is registered by instance ID rather than by pointer, so the pending call holds
    // no address that could go stale.
    ScheduleDelayedCall(&ScriptInvokeCallback, behaviour.GetInstanceID(), copy, &FreeInvokeName, kScriptInvokeClocks,
                        delay, repeatRate);
}
