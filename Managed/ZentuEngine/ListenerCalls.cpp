/*
 * Builds, compares and runs the delegates behind event listeners, and defines the class records
 * that the generic forms in the header are made from. A constructor combines its delegate into
 * callback; Invoke checks that the target is alive and then runs the chain through CallChain. The
 * static checks of ListenerCall are shared by the plain form here and the templates in the header.
 */
#include "Managed/ZentuEngine/ListenerCalls.h"

#include <cstdio>
#include "Platform/ManagedRuntime/Invoke.h"

namespace ZentuEngine::Events
{
// The number after the backtick is the count of type arguments. EventCallbackDefinition<N> and
// DelegateListenerCallDefinition<N> choose among these records by that count, so name, record and
// count have to stay in step.
ZM_DEFINE_GENERIC(EventCallback1Definition, ZentuEngineImage, "ZentuEngine.Events", "EventCallback`1",
                  System::MulticastDelegate);
ZM_DEFINE_GENERIC(EventCallback2Definition, ZentuEngineImage, "ZentuEngine.Events", "EventCallback`2",
                  System::MulticastDelegate);
ZM_DEFINE_GENERIC(EventCallback3Definition, ZentuEngineImage, "ZentuEngine.Events", "EventCallback`3",
                  System::MulticastDelegate);
ZM_DEFINE_GENERIC(EventCallback4Definition, ZentuEngineImage, "ZentuEngine.Events", "EventCallback`4",
                  System::MulticastDelegate);
ZM_DEFINE_GENERIC(DelegateListenerCall1Definition, ZentuEngineImage, "ZentuEngine.Events", "DelegateListenerCall`1",
                  ListenerCall);
ZM_DEFINE_GENERIC(DelegateListenerCall2Definition, ZentuEngineImage, "ZentuEngine.Events", "DelegateListenerCall`2",
                  ListenerCall);
ZM_DEFINE_GENERIC(DelegateListenerCall3Definition, ZentuEngineImage, "ZentuEngine.Events", "DelegateListenerCall`3",
                  ListenerCall);
ZM_DEFINE_GENERIC(DelegateListenerCall4Definition, ZentuEngineImage, "ZentuEngine.Events", "DelegateListenerCall`4",
                  ListenerCall);
ZM_DEFINE_GENERIC(FixedArgumentListenerCallDefinition, ZentuEngineImage, "ZentuEngine.Events",
                  "FixedArgumentListenerCall`1", ListenerCall);

bool ListenerCall::IsTargetAlive(System::Delegate* delegate)
{
    System::Object* target = zm::NotNull(delegate)->m_target;
    // Only engine objects can be destroyed while still referenced, so a null target or one of
    // another class counts as alive without asking Object::IsAlive.
    if (target == nullptr || !zm::IsSubclassOf(target->GetClass(), ZentuEngine::Object::StaticClass(), false))
        return true;
    return ZentuEngine::Object::IsAlive(static_cast<ZentuEngine::Object*>(target));
}

void ListenerCall::CheckTargetAndMethod(System::Object* target, const zm::MethodRecord* method)
{
    if (target == nullptr)
        zm::RaiseException("System", "ArgumentNullException", "target");
    if (method == nullptr)
        zm::RaiseException("System", "ArgumentNullException", "method");
}

bool ListenerCall::DelegateMatches(System::Delegate* callback, System::Object* target, const zm::MethodRecord* method)
{
    zm::NotNull(callback);
    // Both comparisons are by pointer: an equal but distinct target object does not match.
    return callback->m_target == target && callback->method == method;
}

void ListenerCall::CheckArgumentCount(zm::Array<System::Object*>* args, int32_t count)
{
    if (zm::NotNull(args)->Length() != count)
        zm::RaiseException("System", "ArgumentException", "The listener takes %d argument(s) but was given %d.",
                           static_cast<int>(count), static_cast<int>(args->Length()));
}

void ListenerCall::CallChain(System::Delegate* callback, void** arguments)
{
    System::Exception* exception = nullptr;
    // The invoker hands a callback's exception back through the pointer instead of throwing it, so
    // it has to be raised again here or it would be lost.
    zm::InvokeDelegate(callback, arguments, &exception);
    if (exception)
        zm::Raise(exception);
}

void ListenerCall::RaiseWrongArgumentType(zm::ClassRecord* given, zm::ClassRecord* expected)
{
    char* givenName = zm::TypeFullName(zm::ClassType(given));
    char* expectedName = zm::TypeFullName(zm::ClassType(expected));
    char message[512];
    // A longer text is cut to 511 characters and the terminator.
    std::snprintf(message, sizeof message, "The listener was given an argument of type %s where it takes %s.",
                  givenName, expectedName);
    // The names are already copied into message and RaiseException does not return, so they have
    // to be freed before it.
    zm::FreeRuntimeText(givenName);
    zm::FreeRuntimeText(expectedName);
    // Passing the text through %s keeps a percent sign in a type name from being read as a format.
    zm::RaiseException("System", "ArgumentException", "%s", message);
}

void DelegateListenerCall::ctor(ZentuEngine::Object* target, const zm::MethodRecord* method)
{
    CheckTargetAndMethod(target, method);
    System::Delegate* made = zm::NewDelegate(EventCallback::StaticClass(), target, method);
    // Combine with a null callback gives the new delegate alone; otherwise the new one goes at the
    // end of the chain.
    callback = static_cast<EventCallback*>(System::Delegate::Combine(callback, made));
}

void DelegateListenerCall::ctor(EventCallback* value)
{
    // A null value added to a null callback leaves it null, and a later Invoke or Matches then
    // raises NullReferenceException.
    callback = static_cast<EventCallback*>(System::Delegate::Combine(callback, value));
}

void DelegateListenerCall::Invoke(zm::Array<System::Object*>*)
{
    if (!IsTargetAlive(callback))
        return;
    // C++ has no zero-length arrays, so a single null stands for no arguments; the generic forms
    // end their packed arguments with the same null.
    void* none[1] = {nullptr};
    CallChain(callback, none);
}

bool DelegateListenerCall::Matches(System::Object* target, const zm::MethodRecord* method)
{
    return DelegateMatches(callback, target, method);
}
} // namespace ZentuEngine::Events



// The generic forms describe their fields in the header; these classes are described here, outside
// the namespace and so by full name.
ZM_BEGIN_CLASS(ZentuEngine::Events::EventCallback, ZentuEngineImage, "ZentuEngine.Events", "EventCallback")
ZM_END_CLASS()

ZM_BEGIN_CLASS(ZentuEngine::Events::ListenerCall, ZentuEngineImage, "ZentuEngine.Events", "ListenerCall")
ZM_END_CLASS()

ZM_BEGIN_CLASS(ZentuEngine::Events::DelegateListenerCall, ZentuEngineImage, "ZentuEngine.Events", "DelegateListenerCall")
ZM_FIELD(callback, zm::FieldAttr::Private)
ZM_END_CLASS()
