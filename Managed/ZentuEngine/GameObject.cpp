/*
 * Gives scripts their game object operations, nearly all by passing the call to the engine through
 * an internal-call slot. A constructor runs the base constructor and then has the engine create
 * the object for this wrapper, which the other instance methods rely on. Searches over children
 * and parents are put together here: they test the object itself, then walk the transform
 * hierarchy, and accept a result when IsAlive does. The class table at the end registers
 * constructors, properties and methods with the runtime, telling overloads apart by signature.
 */
#include "Managed/ZentuEngine/GameObject.h"

#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/Transform.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Platform/ManagedRuntime/Type.h"
#include "Runtime/Mono/InternalCalls/ObjectInternalCalls.h"

namespace ZentuEngine
{
namespace
{
// Declares the slots that ZM_INTERNAL_CALL names in the methods below. The unnamed namespace keeps
// them private to this translation unit, so other classes can declare their own lists without
// clashes.
ZENTU_GAMEOBJECT_INTERNAL_CALLS(ZM_DECLARE_SLOT)
} // namespace

void GameObject::ctor()
{
    ZM_FRAME();
    Object::ctor();
    // The null stands for no name given, which is how the object comes by its default name.
    ZM_INTERNAL_CALL(GameObject_Internal_CreateGameObject)(this, nullptr);
}

void GameObject::ctor(System::String* name)
{
    ZM_FRAME();
    Object::ctor();
    ZM_INTERNAL_CALL(GameObject_Internal_CreateGameObject)(this, name);
}

void GameObject::ctor(System::String* name, zm::Array<System::Type*>* components)
{
    ZM_FRAME();
    // The named constructor already runs the base constructor and the engine creation, so neither
    // may be repeated here. It must also come before the loop, because AddComponent needs an
    // existing engine object.
    ctor(name);
    zm::NotNull(components);
    // Components are added in array order, so a type that depends on another belongs after it. The
    // result of AddComponent is dropped: a null result does not stop the loop. An empty array
    // leaves just the named object.
    for (int32_t i = 0; i < components->Length(); ++i)
        AddComponent(components->Data()[i]);
}

Transform* GameObject::get_transform()
{
    ZM_FRAME();
    // The cast has no run-time check, so the slot must return a Transform or null.
    return static_cast<Transform*>(ZM_INTERNAL_CALL(GameObject_get_transform)(this));
}

bool GameObject::get_activeSelf()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(GameObject_get_activeSelf)(this);
}

bool GameObject::get_activeInHierarchy()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(GameObject_get_activeInHierarchy)(this);
}

void GameObject::SetActive(bool value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(GameObject_SetActive)(this, value);
}

int32_t GameObject::get_layer()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(GameObject_get_layer)(this);
}

void GameObject::set_layer(int32_t value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(GameObject_set_layer)(this, value);
}

System::String* GameObject::get_tag()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(GameObject_get_tag)(this);
}

void GameObject::set_tag(System::String* value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(GameObject_set_tag)(this, value);
}

bool GameObject::CompareTag(System::String* tag)
{
    ZM_FRAME();
    System::String* own = get_tag();
    // Compares by string value in managed code. A null argument gives false before Equals is
    // reached, although the object's own tag has been fetched by then.
    return tag != nullptr && own->Equals(tag);
}

Component* GameObject::GetComponent(System::Type* type)
{
    ZM_FRAME();
    return static_cast<Component*>(ZM_INTERNAL_CALL(GameObject_GetComponent)(this, type));
}

// Recursive search in which the first match wins. For a root with children A and B, where A has a
// child A1, the order is root, A, A1, B, so a match on A1 hides one on B.
Component* GameObject::GetComponentInChildren(System::Type* type)
{
    ZM_FRAME();
    // An inactive object skips just its own components. The walk still goes on to its children,
    // and each of them makes this test for itself.
    if (get_activeInHierarchy())
    {
        Component* own = GetComponent(type);
        // IsAlive decides instead of a plain null test, so a non-null reference that it rejects
        // counts as no match and the search continues.
        if (IsAlive(own))
            return own;
    }
    Transform* transform = zm::NotNull(get_transform());
    // The count is read once, so the loop relies on the children staying the same while the search
    // runs.
    int32_t childCount = transform->get_childCount();
    for (int32_t i = 0; i < childCount; ++i)
    {
        Transform* child = CheckedCast<Transform>(transform->GetChild(i));
        // A null child or game object raises here instead of being skipped. The recursion goes as
        // deep as the hierarchy below this object.
        Component* found = zm::NotNull(zm::NotNull(child)->get_gameObject())->GetComponentInChildren(type);
        if (IsAlive(found))
            return found;
    }
    return nullptr;
}

Component* GameObject::GetComponentInParent(System::Type* type)
{
    ZM_FRAME();
    if (get_activeInHierarchy())
    {
        Component* own = GetComponent(type);
        if (IsAlive(own))
            return own;
    }
    // The walk ends at the first parent that is not alive, which covers the null parent of a root.
    // The loop header moves to the next parent, so the continue below passes over an inactive
    // parent without ending the search.
    for (Transform* parent = zm::NotNull(get_transform())->get_parent(); IsAlive(parent); parent = parent->get_parent())
    {
        GameObject* gameObject = parent->get_gameObject();
        // The null check here also covers the use of gameObject in the GetComponent call that
        // follows.
        if (!zm::NotNull(gameObject)->get_activeInHierarchy())
            continue;
        Component* found = gameObject->GetComponent(type);
        if (IsAlive(found))
            return found;
    }
    return nullptr;
}

// The address given is one pointer past the place of the result. The GetComponent template in the
// header passes &slot[1] and reads slot[0], which it has set to null beforehand, so nothing
// written there reads as no component.
void GameObject::GetComponentFastPath(System::Type* type, void* addressBehindResult)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(GameObject_GetComponentFastPath)(this, type, addressBehindResult);
}

// One slot serves the whole family of list queries, told apart by the flags. The header's
// templates pass recursive with searchUpward false for children, both true for parents, and
// recursive false with includeInactive true for the object alone.
System::Object* GameObject::GetComponentsInternal(System::Type* type, bool typedArray, bool recursive,
                                                  bool includeInactive, bool searchUpward, System::Object* results)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(GameObject_GetComponentsInternal)(this, type, typedArray, recursive, includeInactive,
                                                              searchUpward, results);
}

Component* GameObject::AddComponent(System::Type* componentType)
{
    ZM_FRAME();
    return static_cast<Component*>(ZM_INTERNAL_CALL(GameObject_Internal_AddComponentWithType)(this, componentType));
}

void GameObject::SendMessage(System::String* methodName)
{
    SendMessage(methodName, nullptr, SendMessageOptions::RequireReceiver);
}

void GameObject::SendMessage(System::String* methodName, System::Object* value)
{
    SendMessage(methodName, value, SendMessageOptions::RequireReceiver);
}

void GameObject::SendMessage(System::String* methodName, SendMessageOptions options)
{
    // A second argument of type SendMessageOptions selects this overload, so it is taken as the
    // options and the message carries a null value.
    SendMessage(methodName, nullptr, options);
}

void GameObject::SendMessage(System::String* methodName, System::Object* value, SendMessageOptions options)
{
    ZM_FRAME();
    // The shorter overloads all end here, so a change to sending belongs in this one place. The
    // slot takes the options as a plain integer.
    ZM_INTERNAL_CALL(GameObject_SendMessage)(this, methodName, value, int32_t(options));
}

GameObject* GameObject::Find(System::String* name)
{
    ZM_FRAME();
    return static_cast<GameObject*>(ZM_INTERNAL_CALL(GameObject_Find)(name));
}

GameObject* GameObject::FindWithTag(System::String* tag)
{
    ZM_FRAME();
    return static_cast<GameObject*>(ZM_INTERNAL_CALL(GameObject_FindGameObjectWithTag)(tag));
}

zm::Array<GameObject*>* GameObject::FindGameObjectsWithTag(System::String* tag)
{
    ZM_FRAME();
    return zm::Array<GameObject*>::FromArray(ZM_INTERNAL_CALL(GameObject_FindGameObjectsWithTag)(tag));
}

// Signatures of overloads, named for the registration macros.
using GameObjectQuery = Component*(System::Type*);
using GameObjectMessage = void(System::String*);
using GameObjectMessageWithValue = void(System::String*, System::Object*);
using GameObjectMessageWithOptions = void(System::String*, SendMessageOptions);
using GameObjectMessageFull = void(System::String*, System::Object*, SendMessageOptions);
using GameObjectCreateWithComponents = void(System::String*, zm::Array<System::Type*>*);

// Overloaded names need one of the signature aliases above, since the name alone would not tell
// which function is meant. GetComponentFastPath and GetComponentsInternal are registered as
// private, although C++ code can call them through the public part of the header.
ZM_BEGIN_CLASS(GameObject, ZentuEngineImage, "ZentuEngine", "GameObject")
    ZM_CTOR_OVERLOAD(ctor, void())
    ZM_CTOR_OVERLOAD(ctor, void(System::String*))
    ZM_CTOR_OVERLOAD(ctor, GameObjectCreateWithComponents)
    ZM_PROPERTY_GET(gameObject, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(transform, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(activeSelf, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(activeInHierarchy, zm::MethodAttr::Public)
    ZM_METHOD(SetActive, zm::MethodAttr::Public)
    ZM_PROPERTY(layer, zm::MethodAttr::Public)
    ZM_PROPERTY(tag, zm::MethodAttr::Public)
    ZM_METHOD(CompareTag, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(GetComponent, GameObjectQuery, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(GetComponentInChildren, GameObjectQuery, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(GetComponentInParent, GameObjectQuery, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(AddComponent, GameObjectQuery, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(SendMessage, GameObjectMessage, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(SendMessage, GameObjectMessageWithValue, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(SendMessage, GameObjectMessageWithOptions, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(SendMessage, GameObjectMessageFull, zm::MethodAttr::Public)
    ZM_METHOD(Find, zm::MethodAttr::Public)
    ZM_METHOD(FindWithTag, zm::MethodAttr::Public)
    ZM_METHOD(FindGameObjectWithTag, zm::MethodAttr::Public)
    ZM_METHOD(FindGameObjectsWithTag, zm::MethodAttr::Public)
    ZM_METHOD(GetComponentFastPath, zm::MethodAttr::Private)
    ZM_METHOD(GetComponentsInternal, zm::MethodAttr::Private)
ZM_END_CLASS()
} // namespace ZentuEngine
