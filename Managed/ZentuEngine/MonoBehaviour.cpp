/*
 * Carries script calls for delayed invokes, coroutines and ScriptableObject creation to the
 * engine, which does the scheduling and keeps the state. Coroutines start either from an
 * enumerator or from a method name, and both ways end in a native that returns the Coroutine
 * object a script can later pass to StopCoroutine. No list of running coroutines or pending
 * invokes is kept here. Shorter overloads call the fuller ones, so a change to the latter reaches
 * both.
 */
#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/Debug.h"
#include "Managed/ZentuEngine/YieldInstructions.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Mono/InternalCalls/AssetInternalCalls.h"
#include "Runtime/Mono/InternalCalls/ObjectInternalCalls.h"

namespace ZentuEngine
{
namespace
{
// Slots for both classes of this unit, each list matching the natives its class calls.
ZENTU_MONOBEHAVIOUR_INTERNAL_CALLS(ZM_DECLARE_SLOT)
ZENTU_SCRIPTABLEOBJECT_INTERNAL_CALLS(ZM_DECLARE_SLOT)

// The engine hands back either null or its own ZentuEngine.Coroutine.
Coroutine* AsCoroutine(System::Object* object)
{
    // An unchecked downcast: null stays null, and any other class coming from a native would go
    // unnoticed.
    return static_cast<Coroutine*>(object);
}
} // namespace

// The method is named by string and resolved on the engine's side, so renaming a script method
// does not fail at compile time here.
void MonoBehaviour::Invoke(System::String* methodName, float time)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(MonoBehaviour_Invoke)(this, methodName, time);
}

void MonoBehaviour::InvokeRepeating(System::String* methodName, float time, float repeatRate)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(MonoBehaviour_InvokeRepeating)(this, methodName, time, repeatRate);
}

void MonoBehaviour::CancelInvoke(System::String* methodName)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(MonoBehaviour_CancelInvoke)(this, methodName);
}

// Uses a native of its own instead of passing a null name, so cancelling everything and cancelling
// by name stay separate requests.
void MonoBehaviour::CancelInvoke()
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(MonoBehaviour_Internal_CancelInvokeAll)(this);
}

// Adds nothing to StartCoroutine_Auto; both are registered because scripts can call either name.
Coroutine* MonoBehaviour::StartCoroutine(System::Collections::IEnumerator* routine)
{
    ZM_FRAME();
    return StartCoroutine_Auto(routine);
}

Coroutine* MonoBehaviour::StartCoroutine_Auto(System::Collections::IEnumerator* routine)
{
    ZM_FRAME();
    // The native's parameter is a plain object. IEnumerator is a separate interface type here, so
    // the pointer is reinterpreted, with its address unchanged.
    return AsCoroutine(
        ZM_INTERNAL_CALL(MonoBehaviour_StartCoroutine_Auto)(this, reinterpret_cast<System::Object*>(routine)));
}

Coroutine* MonoBehaviour::StartCoroutine(System::String* methodName, System::Object* value)
{
    ZM_FRAME();
    return AsCoroutine(ZM_INTERNAL_CALL(MonoBehaviour_StartCoroutine)(this, methodName, value));
}

// Same as starting by name with a null argument value.
Coroutine* MonoBehaviour::StartCoroutine(System::String* methodName)
{
    ZM_FRAME();
    return StartCoroutine(methodName, nullptr);
}

// Finds the coroutine by its enumerator, so it needs the same enumerator object that was given to
// StartCoroutine; a second one from the same method is a different object.
void MonoBehaviour::StopCoroutine(System::Collections::IEnumerator* routine)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(MonoBehaviour_StopCoroutineViaEnumerator_Auto)(this, reinterpret_cast<System::Object*>(routine));
}

// Takes the object StartCoroutine returned and uses a different native from the enumerator form.
void MonoBehaviour::StopCoroutine(Coroutine* routine)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(MonoBehaviour_StopCoroutine_Auto)(this, reinterpret_cast<System::Object*>(routine));
}

// Shorthand for Debug::Log; the receiver plays no part in the message.
void MonoBehaviour::print(System::Object* message)
{
    ZM_FRAME();
    Debug::Log(message);
}

// The base constructor comes first, then the native creates the engine side for this object. A
// script class deriving from ScriptableObject has to run this constructor to get that.
void ScriptableObject::ctor()
{
    ZM_FRAME();
    Object::ctor();
    ZM_INTERNAL_CALL(ScriptableObject_Internal_CreateScriptableObject)(this);
}

// The cast is unchecked and passes a null result through, so callers have to allow for null.
ScriptableObject* ScriptableObject::CreateInstance(System::String* className)
{
    ZM_FRAME();
    return static_cast<ScriptableObject*>(ZM_INTERNAL_CALL(ScriptableObject_CreateInstance)(className));
}

// The type form has its own native and skips the lookup by class name.
ScriptableObject* ScriptableObject::CreateInstance(System::Type* type)
{
    ZM_FRAME();
    return static_cast<ScriptableObject*>(ZM_INTERNAL_CALL(ScriptableObject_CreateInstanceFromType)(type));
}

// Signatures of overloads, named for the registration macros.
using StartByEnumerator = Coroutine*(System::Collections::IEnumerator*);
using StartByName = Coroutine*(System::String*);
using StartByNameWithValue = Coroutine*(System::String*, System::Object*);
using StopByEnumerator = void(System::Collections::IEnumerator*);
using StopByCoroutine = void(Coroutine*);
using CancelByName = void(System::String*);
using CancelAll = void();
using CreateByName = ScriptableObject*(System::String*);
using CreateByType = ScriptableObject*(System::Type*);

// Overloads are told apart by the signature aliases above, so a changed parameter list needs its
// alias changed too. CreateInstance uses the static form of the macro, as it has no receiver.
ZM_BEGIN_CLASS(MonoBehaviour, ZentuEngineImage, "ZentuEngine", "MonoBehaviour")
    ZM_CTOR(ctor)
    ZM_METHOD(Invoke, zm::MethodAttr::Public)
    ZM_METHOD(InvokeRepeating, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(CancelInvoke, CancelAll, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(CancelInvoke, CancelByName, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(StartCoroutine, StartByEnumerator, zm::MethodAttr::Public)
    ZM_METHOD(StartCoroutine_Auto, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(StartCoroutine, StartByNameWithValue, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(StartCoroutine, StartByName, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(StopCoroutine, StopByEnumerator, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(StopCoroutine, StopByCoroutine, zm::MethodAttr::Public)
    ZM_METHOD(print, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(ScriptableObject, ZentuEngineImage, "ZentuEngine", "ScriptableObject")
    ZM_CTOR(ctor)
    ZM_STATIC_METHOD_OVERLOAD(CreateInstance, CreateByName, zm::MethodAttr::Public)
    ZM_STATIC_METHOD_OVERLOAD(CreateInstance, CreateByType, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine
