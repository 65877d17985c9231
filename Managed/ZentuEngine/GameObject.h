#pragma once
// ZentuEngine.GameObject: an object of a scene that holds components. Members are internal calls
// through the slots of their keys (ObjectInternalCalls.h).
#include "Managed/ZentuEngine/Object.h"
#include "Platform/ManagedRuntime/Type.h"

namespace ZentuEngine
{
class Component;
class Transform;

class GameObject : public Object
{
    ZM_CLASS(GameObject, Object)
public:
    // A new active game object with a Transform, named "New Game Object" or name.
    void ctor();
    void ctor(System::String* name);

    Transform* get_transform();
    bool get_activeSelf();
    bool get_activeInHierarchy();
    void SetActive(bool value);
    int32_t get_layer();
    void set_layer(int32_t value);
    System::String* get_tag();
    void set_tag(System::String* value);
    bool CompareTag(System::String* tag);

    // The first component of the type on this game object, inactive ones included; null when none.
    Component* GetComponent(System::Type* type);
    // The same without building the general query: the fast path of the generic form.
    Component* GetComponentFast(System::Type* type);
    Component* AddComponent(System::Type* componentType);
    void SendMessage(System::String* methodName, System::Object* value);

    static GameObject* Find(System::String* name);
    static GameObject* FindWithTag(System::String* tag);
};
} // namespace ZentuEngine
