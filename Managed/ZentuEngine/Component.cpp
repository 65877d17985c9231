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
    return static_cast<GameObject*>(ZM_INTERNAL_CALL(Component_get_gameObject)(this));
}

Transform* Component::get_transform()
{
    ZM_FRAME();
    return static_cast<Transform*>(ZM_INTERNAL_CALL(Component_get_transform)(this));
}

Component* Component::GetComponent(System::Type* type)
{
    ZM_FRAME();
    System::Object* result = nullptr;
    ZM_INTERNAL_CALL(Component_GetComponentFastPath)(this, type, &result + 1);
    return static_cast<Component*>(result);
}

void Component::SendMessage(System::String* methodName, System::Object* value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Component_SendMessage)(this, methodName, value, 0);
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

ZM_BEGIN_CLASS(Component, ZentuEngineImage, "ZentuEngine", "Component")
    ZM_CTOR(ctor)
    ZM_PROPERTY_GET(gameObject, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(transform, zm::MethodAttr::Public)
    ZM_METHOD(GetComponent, zm::MethodAttr::Public)
    ZM_METHOD(SendMessage, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Behaviour, ZentuEngineImage, "ZentuEngine", "Behaviour")
    ZM_CTOR(ctor)
    ZM_PROPERTY(enabled, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(isActiveAndEnabled, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(MonoBehaviour, ZentuEngineImage, "ZentuEngine", "MonoBehaviour")
    ZM_CTOR(ctor)
ZM_END_CLASS()

ZM_BEGIN_CLASS(ScriptableObject, ZentuEngineImage, "ZentuEngine", "ScriptableObject")
    ZM_CTOR(ctor)
ZM_END_CLASS()

ZM_BEGIN_CLASS(StateMachineBehaviour, ZentuEngineImage, "ZentuEngine", "StateMachineBehaviour")
    ZM_CTOR(ctor)
ZM_END_CLASS()
} // namespace ZentuEngine
