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
ZENTU_GAMEOBJECT_INTERNAL_CALLS(ZM_DECLARE_SLOT)
} // namespace

void GameObject::ctor()
{
    ZM_FRAME();
    Object::ctor();
    ZM_INTERNAL_CALL(GameObject_Internal_CreateGameObject)(this, nullptr);
}

void GameObject::ctor(System::String* name)
{
    ZM_FRAME();
    Object::ctor();
    ZM_INTERNAL_CALL(GameObject_Internal_CreateGameObject)(this, name);
}

Transform* GameObject::get_transform()
{
    ZM_FRAME();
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
    return tag != nullptr && own->Equals(tag);
}

Component* GameObject::GetComponent(System::Type* type)
{
    ZM_FRAME();
    return static_cast<Component*>(ZM_INTERNAL_CALL(GameObject_GetComponent)(this, type));
}

Component* GameObject::GetComponentFast(System::Type* type)
{
    ZM_FRAME();
    System::Object* result = nullptr;
    ZM_INTERNAL_CALL(GameObject_GetComponentFastPath)(this, type, &result + 1);
    return static_cast<Component*>(result);
}

Component* GameObject::AddComponent(System::Type* componentType)
{
    ZM_FRAME();
    return static_cast<Component*>(ZM_INTERNAL_CALL(GameObject_Internal_AddComponentWithType)(this, componentType));
}

void GameObject::SendMessage(System::String* methodName, System::Object* value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(GameObject_SendMessage)(this, methodName, value, 0);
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

ZM_BEGIN_CLASS(GameObject, ZentuEngineImage, "ZentuEngine", "GameObject")
    ZM_CTOR_OVERLOAD(ctor, void())
    ZM_CTOR_OVERLOAD(ctor, void(System::String*))
    ZM_PROPERTY_GET(transform, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(activeSelf, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(activeInHierarchy, zm::MethodAttr::Public)
    ZM_METHOD(SetActive, zm::MethodAttr::Public)
    ZM_PROPERTY(layer, zm::MethodAttr::Public)
    ZM_PROPERTY(tag, zm::MethodAttr::Public)
    ZM_METHOD(CompareTag, zm::MethodAttr::Public)
    ZM_METHOD(GetComponent, zm::MethodAttr::Public)
    ZM_METHOD(AddComponent, zm::MethodAttr::Public)
    ZM_METHOD(SendMessage, zm::MethodAttr::Public)
    ZM_METHOD(Find, zm::MethodAttr::Public)
    ZM_METHOD(FindWithTag, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine
