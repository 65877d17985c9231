/*
 * Carries the members of components and behaviours into the engine. Some pass this straight to an
 * internal call; the tag and the component queries first fetch the game object and delegate to it,
 * so a component that has none raises NullReferenceException before the query starts. The shorter
 * message overloads fill in defaults and end in the full overload of their family, which makes the
 * engine call. Nothing is cached here, so a repeated read asks the engine again. The macros at the
 * end register the members under their managed names.
 */
#include "Managed/ZentuEngine/Component.h"

#include "Managed/ZentuEngine/GameObject.h"
#include "Managed/ZentuEngine/Transform.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Mono/InternalCalls/ObjectInternalCalls.h"

namespace ZentuEngine
{
namespace
{
ZENTU_COMPONENT_INTERNAL_CALLS(ZM_DECLARE_SLOT)
ZENTU_BEHAVIOUR_INTERNAL_CALLS(ZM_DECLARE_SLOT)
} // namespace

GameObject* Component::get_gameObject()
{
    ZM_FRAME();
    // The cast is unchecked: the internal call has to answer a GameObject or null, and null goes
    // on to the caller, which is why the delegating members below wrap this getter in NotNull.
    return static_cast<GameObject*>(ZM_INTERNAL_CALL(Component_get_gameObject)(this));
}

Transform* Component::get_transform()
{
    ZM_FRAME();
    return static_cast<Transform*>(ZM_INTERNAL_CALL(Component_get_transform)(this));
}

System::String* Component::get_tag()
{
    ZM_FRAME();
    return zm::NotNull(get_gameObject())->get_tag();
}

void Component::set_tag(System::String* value)
{
    ZM_FRAME();
    zm::NotNull(get_gameObject())->set_tag(value);
}

Component* Component::GetComponent(System::Type* type)
{
    ZM_FRAME();
    return zm::NotNull(get_gameObject())->GetComponent(type);
}

Component* Component::GetComponentInChildren(System::Type* type)
{
    ZM_FRAME();
    return zm::NotNull(get_gameObject())->GetComponentInChildren(type);
}

Component* Component::GetComponentInParent(System::Type* type)
{
    ZM_FRAME();
    return zm::NotNull(get_gameObject())->GetComponentInParent(type);
}

// The engine writes its result into the pointer-sized slot just before addressBehindResult.
// GetComponent<T> therefore passes the address of slot[1] and reads slot[0], which it set to null
// beforehand. No cast check follows, so type must match the pointer type the caller reads the slot
// as.
void Component::GetComponentFastPath(System::Type* type, void* addressBehindResult)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Component_GetComponentFastPath)(this, type, addressBehindResult);
}

// The list arrives as a plain object, so nothing here checks that its element type agrees with
// type. GetComponents<T> keeps the two in step by deriving both from the same T; a direct caller
// must do the same.
void Component::GetComponentsForListInternal(System::Type* type, System::Object* results)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Component_GetComponentsForListInternal)(this, type, results);
}

// Without options a receiver is required and the value is null. These short forms open no frame of
// their own, since the full overload does so before it calls the engine.
void Component::SendMessage(System::String* methodName)
{
    SendMessage(methodName, nullptr, SendMessageOptions::RequireReceiver);
}

void Component::SendMessage(System::String* methodName, System::Object* value)
{
    SendMessage(methodName, value, SendMessageOptions::RequireReceiver);
}

void Component::SendMessage(System::String* methodName, SendMessageOptions options)
{
    SendMessage(methodName, nullptr, options);
}

void Component::SendMessage(System::String* methodName, System::Object* value, SendMessageOptions options)
{
    ZM_FRAME();
    // The options cross as their 32-bit integer value, so the enum's numbers are part of the
    // contract with the engine.
    ZM_INTERNAL_CALL(Component_SendMessage)(this, methodName, value, int32_t(options));
}

void Component::SendMessageUpwards(System::String* methodName, SendMessageOptions options)
{
    SendMessageUpwards(methodName, nullptr, options);
}

void Component::SendMessageUpwards(System::String* methodName, System::Object* value, SendMessageOptions options)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Component_SendMessageUpwards)(this, methodName, value, int32_t(options));
}

bool Behaviour::get_enabled()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Behaviour_get_enabled)(this);
}

void Behaviour::set_enabled(bool value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Behaviour_set_enabled)(this, value);
}

bool Behaviour::get_isActiveAndEnabled()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Behaviour_get_isActiveAndEnabled)(this);
}

// Signatures of overloads, named for the registration macros.
using ComponentQuery = Component*(System::Type*);
using ComponentMessage = void(System::String*);
using ComponentMessageWithValue = void(System::String*, System::Object*);
using ComponentMessageWithOptions = void(System::String*, SendMessageOptions);
using ComponentMessageFull = void(System::String*, System::Object*, SendMessageOptions);

// Overloads share one managed name, so each registration picks its method by a signature alias
// from above; a new overload needs a matching alias and its own line. The template forms of the
// queries are for C++ callers and are not registered.
ZM_DEFINE_ENUM(SendMessageOptions, ZentuEngineImage, "ZentuEngine", "SendMessageOptions")

ZM_BEGIN_CLASS(Component, ZentuEngineImage, "ZentuEngine", "Component")
    ZM_CTOR(ctor)
    ZM_PROPERTY_GET(gameObject, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(transform, zm::MethodAttr::Public)
    ZM_PROPERTY(tag, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(GetComponent, ComponentQuery, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(GetComponentInChildren, ComponentQuery, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(GetComponentInParent, ComponentQuery, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(SendMessage, ComponentMessage, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(SendMessage, ComponentMessageWithValue, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(SendMessage, ComponentMessageWithOptions, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(SendMessage, ComponentMessageFull, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(SendMessageUpwards, ComponentMessageWithOptions, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(SendMessageUpwards, ComponentMessageFull,
                       zm::MethodAttr::Public)
    ZM_METHOD(GetComponentFastPath, zm::MethodAttr::Private)
    ZM_METHOD(GetComponentsForListInternal, zm::MethodAttr::Private)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Behaviour, ZentuEngineImage, "ZentuEngine", "Behaviour")
    ZM_CTOR(ctor)
    ZM_PROPERTY(enabled, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(isActiveAndEnabled, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(StateMachineBehaviour, ZentuEngineImage, "ZentuEngine", "StateMachineBehaviour")
    ZM_CTOR(ctor)
ZM_END_CLASS()
} // namespace ZentuEngine
