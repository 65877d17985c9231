// Messages of the object model delivered to script methods, calls of script methods by name with no
// or one argument, invokes and their cancellation.
#include <cstring>

#include "Platform/ManagedRuntime/Boxing.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourPropertyBinding.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingStackTraces.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/IPhysics.h"
#include "Runtime/Player/ModuleInterfaces.h"

namespace
{
// Null while no scripting manager exists, so each caller tests the result before it reads a class
// or method from it.
const CommonScriptingClasses* Common()
{
    ScriptingManager* manager = GetScriptingManagerOrNull();
    return manager ? &manager->GetCommonClasses() : nullptr;
}

// Message slots follow the common script methods in the cache: message 0 sits at slot
// kScriptCommonMethodCount, message 3 three slots further. The cache must be filled in this same
// order.
int MessageEntry(int messageIndex)
{
    return kScriptCommonMethodCount + messageIndex;
}

int TypeCodeOf(zm::ClassRecord* klass)
{
    return klass ? GetScriptingTypeCode(GetScriptingClassType(klass)) : 0;
}

// A boxed number converted to another numeric parameter type: double and float from each other and
// from a 32-bit integer, and a 32-bit integer from either (toward zero). Null for any other pair.
System::Object* ConvertNumber(System::Object* argument, int from, int to)
{
    const auto i4 = int(zm::TypeCode::I4), r4 = int(zm::TypeCode::R4), r8 = int(zm::TypeCode::R8);
    // A double holds each 32-bit integer and each float exactly, so passing through it loses
    // nothing; rounding can only come from the final cast to float or integer.
    double value;
    if (from == i4)
        value = zm::Unbox<int32_t>(argument);
    else if (from == r4)
        value = zm::Unbox<float>(argument);
    else if (from == r8)
        value = zm::Unbox<double>(argument);
    else
        return nullptr;
    if (to == r8 && (from == r4 || from == i4))
        return zm::Box<double>(value);
    if (to == r4 && (from == r8 || from == i4))
        return zm::Box<float>(float(value));
    // The cast drops the fraction: 2.9 becomes 2 and -2.9 becomes -2.
    if (to == i4 && (from == r8 || from == r4))
        return zm::Box<int32_t>(int32_t(value));
    // Equal types end here as well, since no branch above accepts them; the caller passes such a
    // value on directly and never asks for a conversion.
    return nullptr;
}

// The predicate CancelInvoke hands to the delayed calls: userData is the name being cancelled, the
// other pointer is the one kept with a pending call. Names are compared by content, so the two
// need not be the same string in memory.
bool InvokeNameEquals(void* userData, void* name)
{
    return std::strcmp(static_cast<const char*>(userData), static_cast<const char*>(name)) == 0;
}

DelayedCallManager* DelayedCalls()
{
    return static_cast<DelayedCallManager*>(GetManagerInSlotOrNull(kDelayedCallManagerSlot));
}

// Plain function that the message table can store. The cast holds because it is registered for
// kClassMonoBehaviour only, and that class's receivers are MonoBehaviours.
void HandleScriptMessage(void* receiver, int messageID, MessageData& data)
{
    static_cast<MonoBehaviour*>(receiver)->HandleMessage(messageID, data);
}

bool CanHandleScriptMessage(void* receiver, int messageID)
{
    return static_cast<MonoBehaviour*>(receiver)->CanHandleMessage(messageID);
}
} // namespace

void MonoBehaviour::InitializeClass()
{
    RegisterScriptMessageHandlers(kClassMonoBehaviour, &HandleScriptMessage, &CanHandleScriptMessage);
    InstallCoroutineRunner();
    RegisterMonoBehaviourPropertyBinding();
}

// Tells only whether the script has the method. HandleMessage may still drop the message, for a
// template state-machine behaviour or a disabled one, so true does not promise a call.
bool MonoBehaviour::CanHandleMessage(int messageIndex) const
{
    return GetInstance() != nullptr && GetMethod(MessageEntry(messageIndex));
}

// Finds the method by cache slot, turns the message's parameter into one managed argument
// according to its type, invokes it and hands a returned enumerator to the coroutine hook. Without
// an instance or a method it quietly does nothing.
void MonoBehaviour::HandleMessage(int messageIndex, MessageData& data)
{
    System::Object* instance = GetInstance();
    if (instance == nullptr || IsTemplateStateMachineBehaviour())
        return;
    ScriptingMethodRef method = GetMethod(MessageEntry(messageIndex));
    if (!method)
        return;
    // Being disabled does not block a message by itself; only messages flagged kDontSendToDisabled
    // are held back. Without a message table the flag cannot be read and the call goes ahead.
    if (!GetEnabled())
    {
        MessageHandler* table = GetMessageHandlerTable();
        if (table && (table->MessageIdentifierForID(messageIndex).options & MessageIdentifier::kDontSendToDisabled))
            return;
    }
    ScriptingInvocation invocation(method);
    invocation.object = instance;
    invocation.objectInstanceIDContextForException = GetInstanceID();
    switch (data.parameterType)
    {
    // No parameter type: the method is called with an empty argument list.
    case 0:
        break;
    case MessageIdentifier::kParameterInt:
        invocation.AddIntArgument(data.GetInt());
        break;
    case MessageIdentifier::kParameterBool:
        invocation.AddBoolArgument(data.GetBool());
        break;
    case MessageIdentifier::kParameterFloat:
        invocation.AddFloatArgument(data.GetFloat());
        break;
    case MessageIdentifier::kParameterManagedObject:
    {
        auto* argument = static_cast<System::Object*>(data.managedObject);
        const zm::TypeRecord* parameter = GetScriptingMethodParameterType(method, 0);
        zm::ClassRecord* parameterClass = parameter ? parameter->klass : nullptr;
        // The invocation passes the reference as it is, so the class has to fit the declared
        // parameter here. A null argument, or a method whose parameter class is not known, skips
        // the test.
        if (argument != nullptr && parameterClass != nullptr &&
            !IsScriptingSubclassOf(argument->GetClass(), parameterClass))
        {
            ErrorString(FormatString("%s couldn't be called because the expected parameter %s doesn't match %s.",
                                     GetScriptingMethodName(method), parameterClass->name, argument->GetClass()->name)
                            .c_str(),
                        GetInstanceID());
            return;
        }
        invocation.AddObjectArgument(argument);
        break;
    }
    case MessageIdentifier::kParameterCollision:
    {
        // The physics step sends its contact record; the physics module turns it into the managed object.
        auto* record = reinterpret_cast<const ContactReportRecord*>(data.value);
        IPhysics* physics = GetPhysicsModule();
        // A missing record or physics module still adds an argument, a null one, so that the
        // argument count stays the same for the method.
        invocation.AddObjectArgument(record != nullptr && physics != nullptr
                                         ? static_cast<System::Object*>(physics->CollisionToScripting(*record))
                                         : nullptr);
        break;
    }
    case MessageIdentifier::kParameterCollision2D:
        // No 2D physics is built: its collision records have no managed form yet.
        invocation.AddObjectArgument(nullptr);
        break;
    // Other types carry an engine object, which the script receives as its managed wrapper.
    default:
        invocation.AddObjectArgument(GetOrCreateScriptingWrapper(data.GetObject()));
        break;
    }
    System::Exception* exception = nullptr;
    System::Object* result = invocation.Invoke(&exception);
    // The script may have destroyed this behaviour during the call, so the test goes through the
    // instance on the stack before this is used again. The leading :: is needed because the member
    // of the same name, with other parameters, would hide the free function.
    if (result != nullptr && exception == nullptr && GetNativeObjectFromWrapper(instance) != nullptr)
        ::TryStartCoroutineFromMethod(*this, method, result);
}

uint32_t MonoBehaviour::GetMessageInterest() const
{
    return GetHandledMessageMask();
}

// Each bit stands for one message or a group of them, set when the script has at least one method
// of the group. A script with OnCollisionEnter and OnTriggerStay gives 2 + 512 = 514; having
// OnCollisionExit too leaves it at 514.
uint32_t MonoBehaviour::GetHandledMessageMask() const
{
    MessageHandler* table = GetMessageHandlerTable();
    if (GetInstance() == nullptr || table == nullptr)
        return 0;
    auto has = [&](const char* name)
    {
        int id = table->MessageIDForName(name);
        // A name the table does not know gives a negative ID, which must not reach the slot
        // lookup: added to the common count it would land on an unrelated method.
        return id >= 0 && GetMethod(MessageEntry(id));
    };
    uint32_t mask = 0;
    mask |= has("OnCollisionStay") ? 1u : 0u;
    mask |= has("OnCollisionEnter") || has("OnCollisionExit") ? 2u : 0u;
    mask |= has("OnWillRenderObject") ? 16u : 0u;
    mask |= has("OnAnimatorMove") ? 64u : 0u;
    mask |= has("OnAnimatorIK") ? 128u : 0u;
    mask |= has("OnCollisionEnter2D") || has("OnCollisionExit2D") || has("OnCollisionStay2D") ? 256u : 0u;
    mask |= has("OnTriggerStay") ? 512u : 0u;
    return mask;
}

ScriptingMethodRef MonoBehaviour::FindScriptMethod(const char* name) const
{
    System::Object* instance = GetInstance();
    if (instance == nullptr || GetClass() == nullptr)
        return ScriptingMethodRef();
    return FindScriptingMethodWithFlags(GetClass(), name, kScriptingInstanceMethodsOnly);
}

// The method's return value is dropped, so an enumerator returned here does not start a coroutine;
// CallMethodHandlingCoroutine is the way for that.
bool MonoBehaviour::InvokeMethodLogged(ScriptingMethodRef method)
{
    ScriptingInvocationNoArgs invocation(method);
    invocation.object = GetInstance();
    invocation.objectInstanceIDContextForException = GetInstanceID();
    System::Exception* exception = nullptr;
    invocation.Invoke(&exception);
    // Reads only the local, because the script may have destroyed the behaviour during the call.
    return exception == nullptr;
}

// Tries to fit the argument to the single parameter by type code and adds it to the invocation
// only when it fits; an argument that was not added sends the call to the managed fallback. A null
// result with no exception can mean a void method, a null return or a refused call.
System::Object* MonoBehaviour::InvokeMethodWithArgumentCheck(ScriptingMethodRef method, System::Object* argument,
                                                             System::Exception** exception)
{
    *exception = nullptr;
    int count = GetScriptingMethodParameterCount(method);
    ScriptingInvocation invocation(method);
    invocation.object = GetInstance();
    invocation.objectInstanceIDContextForException = GetInstanceID();
    // The exception is handed to the caller, which decides about logging; leaving this on would
    // report it twice through CallMethodHandlingCoroutine.
    invocation.logException = false;
    // An argument given to a method without parameters is ignored.
    if (count == 0)
        return invocation.Invoke(exception);
    const char* name = GetScriptingMethodName(method);
    // Null is refused even for a method with one reference parameter, since it counts here as no
    // argument given; the message then says the function requires 1.
    if (argument == nullptr || count > 1)
    {
        EngineString message =
            FormatString("Failed to call function %s of class %s\n", name, GetScriptClassName().c_str());
        if (argument == nullptr)
            message +=
                FormatString("Calling function %s with no parameters but the function requires %d.", name, count);
        else
            message += FormatString("Calling function %s with 1 parameter but the function requires %d.", name, count);
        ErrorString(message.c_str(), GetInstanceID());
        return nullptr;
    }
    const zm::TypeRecord* parameter = GetScriptingMethodParameterType(method, 0);
    int parameterCode = GetScriptingTypeCode(parameter);
    zm::ClassRecord* argumentClass = argument->GetClass();
    int argumentCode = TypeCodeOf(argumentClass);
    // A converted number lives in this frame's box until the call returns.
    System::Object* converted = nullptr;
    if (parameterCode >= 2 && parameterCode <= 13)
    {
        // Equal codes pass the value straight from its box. An integer 3 for a float parameter
        // goes through ConvertNumber and arrives as 3.0; a pair it does not know adds nothing and
        // leaves the call to the fallback.
        if (argumentCode == parameterCode)
            invocation.AddStructArgument(zm::UnboxAddress(argument, argumentClass));
        else if ((converted = ConvertNumber(argument, argumentCode, parameterCode)) != nullptr)
            invocation.AddStructArgument(zm::UnboxAddress(converted, converted->GetClass()));
    }
    else if (parameterCode == int(zm::TypeCode::String))
    {
        const CommonScriptingClasses* common = Common();
        if (common && argumentClass == common->systemString)
            invocation.AddObjectArgument(argument);
    }
    else if (parameterCode == int(zm::TypeCode::ValueType))
    {
        // A struct must be of exactly the parameter's class, as its bytes are passed by address.
        if (argumentClass == parameter->klass)
            invocation.AddStructArgument(zm::UnboxAddress(argument, argumentClass));
    }
    else if (parameterCode == int(zm::TypeCode::Class))
    {
        if (IsScriptingSubclassOf(argumentClass, parameter->klass))
            invocation.AddObjectArgument(argument);
    }
    else if (parameterCode == int(zm::TypeCode::Object))
        invocation.AddObjectArgument(argument);

    // The count is still 0 when no branch above accepted the argument.
    if (invocation.ArgumentCount() == 1)
        return invocation.Invoke(exception);

    // The managed side converts what the engine cannot.
    const CommonScriptingClasses* common = Common();
    ScriptingInvocation fallback(common ? common->setupCoroutine_InvokeMember : ScriptingMethodRef());
    fallback.logException = false;
    fallback.objectInstanceIDContextForException = GetInstanceID();
    // The behaviour travels as the first argument, followed by the method's name and the original,
    // unconverted argument; the invocation's own object stays unset.
    fallback.AddObjectArgument(GetInstance());
    fallback.AddStringArgument(name);
    fallback.AddObjectArgument(argument);
    return fallback.Invoke(exception);
}

System::Object* MonoBehaviour::CallMethodHandlingCoroutine(ScriptingMethodRef method, System::Object* argument)
{
    // Taken before the call, because the script may destroy the behaviour; afterwards both the
    // log's ID and the liveness test come from this instance.
    System::Object* instance = GetInstance();
    System::Exception* exception = nullptr;
    System::Object* result = InvokeMethodWithArgumentCheck(method, argument, &exception);
    if (exception != nullptr)
    {
        LogScriptingException(exception, GetInstanceIDFromWrapper(instance), "");
        return nullptr;
    }
    if (result != nullptr && GetNativeObjectFromWrapper(instance) != nullptr)
        return ::TryStartCoroutineFromMethod(*this, method, result);
    return nullptr;
}

// Looks the name up at each call, in the class of the script cache. True means the method was
// found and run, whatever came of it.
bool MonoBehaviour::CallNamedMethodForInvoke(const char* name)
{
    if (m_ScriptCache == nullptr || m_ScriptCache->klass == nullptr)
        return false;
    ScriptingMethodRef method = FindScriptingMethodWithFlags(m_ScriptCache->klass, name, kScriptingParameterlessOnly);
    if (!method)
        return false;
    InvokeMethodLogged(method);
    return true;
}

void MonoBehaviour::CancelInvoke(const char* name)
{
    // Limited to this behaviour's calls made through ScriptInvokeCallback, then narrowed by name.
    // The const_cast only fits the void* parameter; the predicate does not write to the name.
    if (DelayedCallManager* calls = DelayedCalls())
        calls->CancelCalls(GetInstanceID(), &ScriptInvokeCallback, &InvokeNameEquals, const_cast<char*>(name));
}

void MonoBehaviour::CancelAllInvokes()
{
    // No predicate: the name plays no part, only the behaviour and the callback.
    if (DelayedCallManager* calls = DelayedCalls())
        calls->CancelCalls(GetInstanceID(), &ScriptInvokeCallback, nullptr, nullptr);
}

bool CallScriptMethodByNameInBehaviours(GameObject& gameObject, const char* methodName, const char* payload, int length)
{
    // The called methods may add or destroy components: walk a snapshot of IDs and re-resolve each.
    dynamic_array<int32_t> behaviours(kMemTempAlloc);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component& component = gameObject.GetComponentAtIndex(i);
        if (component.IsDerivedFrom(kClassMonoBehaviour))
            behaviours.push_back(component.GetInstanceID());
    }
    bool found = false;
    for (int32_t instanceID : behaviours)
    {
        // A behaviour destroyed by an earlier call is no longer found and is skipped; one added by
        // such a call is not in the snapshot and is not called. The cast relies on the loop above
        // taking only IDs of MonoBehaviours.
        auto* behaviour = static_cast<MonoBehaviour*>(FindObjectInMap(instanceID));
        if (behaviour == nullptr || !behaviour->GetEnabled() || behaviour->GetInstance() == nullptr)
            continue;
        ScriptingMethodRef method = behaviour->FindScriptMethod(methodName);
        if (!method)
            continue;
        // Set before the call, so the result is true even when the method throws or its parameters
        // do not fit.
        found = true;
        // Built from an explicit length and made anew for each behaviour. A method without
        // parameters is still called, and the text is ignored.
        System::Object* text = CreateScriptingStringWithLength(payload, size_t(length));
        behaviour->CallMethodHandlingCoroutine(method, text);
    }
    return found;
}
